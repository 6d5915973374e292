// The nickname entry: typing, erasing and confirming a nickname (the registration runs in the
// background), and its drawing (the alien, the input box with its blinking cursor, the status).
#include <string>

#include "app/app.h"
#include "app/screens.h"
#include "base/utf8.h"
#include "engine/background.h"
#include "engine/i18n.h"

namespace {

// Alpha of the nickname panel.
constexpr std::uint8_t NICKNAME_PANEL_ALPHA = 235;

// The alien of the nickname screen, two frames.
constexpr std::array<std::string_view, 8> ALIEN_FRAME_0 = {
    "..#.....#..", "...#...#...", "..#######..", ".##.###.##.", "###########", "#.#######.#", "#.#.....#.#", "...##.##...",
};
// draw_nickname switches between the two frames every 30 frames.
constexpr std::array<std::string_view, 8> ALIEN_FRAME_1 = {
    "..#.....#..", "#..#...#..#", "#.#######.#", "###.###.###", "###########", ".#########.", "..#.....#..", ".#.......#.",
};

}  // namespace

// Counts decoded characters, not bytes, so the nickname limit applies to characters even when they
// are multi-byte.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) {
    (void)utf8::next(text, pos);
    ++n;
  }
  return n;
}

// Each typed character is appended as its original bytes, the slice from start to pos, rather than
// re-encoded. Undecodable characters, disallowed characters and characters past NICKNAME_MAX_CHARS
// are skipped without stopping the loop. Returns true only when at least one character was added.
bool append_nickname_text(std::string& text, std::string_view typed) {
  bool changed = false;
  std::size_t count = char_count(text);
  std::size_t pos = 0;
  while (pos < typed.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8::next(typed, pos);
    if (c == utf8::REPLACEMENT || count >= NICKNAME_MAX_CHARS || !is_nickname_char(c)) continue;
    text.append(typed.substr(start, pos - start));
    ++count;
    changed = true;
  }
  return changed;
}

// Walks from the start to find where the last character begins, so a multi-byte character is
// removed whole. For "aé", 'a' starts at 0 and 'é' at 1, so erasing from byte 1 leaves "a".
bool erase_last_char(std::string& text) {
  if (text.empty()) return false;
  std::size_t pos = 0, last = 0;
  while (pos < text.size()) {
    last = pos;
    (void)utf8::next(text, pos);
  }
  text.erase(last);
  return true;
}

// Typing, erasing, confirming, leaving.
void App::nickname_input(const Input& input) {
  auto* entry = screen.get<Screen::Nickname>();
  if (!entry) return;
  NicknameStatus& status = online.nickname_status;
  // A submission that has come back idle with no taken name means the registration answered; the
  // screen then leaves unless that answer was dropped.
  if (status.is_idle() && entry->submitted && !online.taken) {
    if (!online.registration_dropped) {
      screen = Screen::title();  // the registration went through
      return;
    }
    // Its answer held for another identity than the profile's now: the text is offered again.
    online.registration_dropped = false;
    entry->submitted = false;
  }
  // While a check runs, all input, including back, is ignored. This is also what keeps submitted
  // set across the frames of the check.
  if (status.is_checking()) return;

  const bool changed = append_nickname_text(entry->text, input.text);
  const bool erase = input.was_pressed(Button::erase);
  if (erase) erase_last_char(entry->text);
  // Any edit clears an error so the hint line returns; a check in progress is never cleared here,
  // because of the early return above.
  if ((changed || erase) && status.error_text()) status = NicknameStatus::idle();

  if (input.was_pressed(Button::confirm)) {
    if (is_valid_nickname(normalize_nickname(entry->text))) {
      sound.play(Sfx::confirm);
      online.submit_nickname(entry->text);
      // submitted is true only when submit_nickname left the status checking. A submission refused
      // at once, such as by an error status, leaves the text editable.
      entry->submitted = online.nickname_status.is_checking();
    } else {
      status = NicknameStatus::error(tr("PSEUDO INVALIDE"));
      entry->submitted = false;
    }
  } else {
    // On every frame without confirm, submitted is cleared. Frames during a check never reach this
    // line, so the flag survives until the idle check at the top.
    entry->submitted = false;
  }

  // Back resets the status so a later visit opens without the old error or hint.
  if (input.was_pressed(Button::back)) {
    online.nickname_status = NicknameStatus::idle();
    screen = Screen::title();
  }
}

void App::draw_nickname() {
  const auto* screen_state = screen.get<Screen::Nickname>();
  const std::string_view text = screen_state ? std::string_view(screen_state->text) : std::string_view();
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);

  canvas.blend_rect(70, 50, 340, 170, PANEL_TINT, NICKNAME_PANEL_ALPHA);
  canvas.draw_rect_outline(70, 50, 340, 170, dimmed_colour(sc));
  canvas.draw_pattern((frame / 30) % 2 == 0 ? ALIEN_FRAME_0 : ALIEN_FRAME_1, 229, 62, 2, sc);

  // When a name was reported taken, the heading repeats it instead of the prompt.
  const std::string heading =
      online.taken ? tr_fmt("« {} » EST DÉJÀ PRIS", *online.taken) : tr("CHOISISSEZ VOTRE PSEUDO");
  canvas.draw_text(heading, 240, 90, 1, sc, Align::centre);
  canvas.draw_text(tr("IL APPARAÎTRA DANS LE HALL OF FAME"), 240, 104, 1, palette::GREY, Align::centre);

  canvas.fill_rect(160, 124, 160, 18, palette::BLACK);
  canvas.draw_rect_outline(160, 124, 160, 18, sc);
  canvas.draw_text(text, 166, 130, 1, palette::WHITE, Align::left);

  const NicknameStatus& status = online.nickname_status;
  // The cursor blinks every 20 frames and is hidden during a check. It sits 2 pixels past the
  // text, which starts at x = 166.
  if ((frame / 20) % 2 == 0 && !status.is_checking()) canvas.fill_rect(168 + text_width(text), 129, 5, 9, sc);

  if (const std::string* error = status.error_text()) {
    canvas.draw_text(*error, 240, 152, 1, palette::RED, Align::centre);
  } else if (status.is_checking()) {
    canvas.draw_text(tr("VÉRIFICATION…"), 240, 152, 1, palette::WHITE, Align::centre);
  } else {
    canvas.draw_text(tr("2 À 16 CARACTÈRES : LETTRES, CHIFFRES, . - _"), 240, 152, 1, palette::DARK_GREY, Align::centre);
  }
  canvas.draw_text(tr("ENTRÉE VALIDER   ÉCHAP PLUS TARD"), 240, 200, 1, palette::GREY, Align::centre);
}
