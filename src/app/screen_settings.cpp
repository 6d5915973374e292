// The settings screen: eight rows (volume, sound, music, CRT effect, fullscreen, season, the
// update check, back), the changes each row makes and saves, and its drawing.
#include <string>

#include "app/app.h"
#include "app/screens.h"
#include "base/numeric.h"
#include "engine/background.h"
#include "engine/calendar.h"
#include "engine/i18n.h"

namespace {

// The colour of the unlit volume segments.
constexpr Colour SEGMENT_OFF = 0x2A2E33;

// Labels of the settings rows.
constexpr std::array<std::string_view, SETTINGS_ROWS> SETTINGS_LABELS = {
    "VOLUME", "SON", "MUSIQUE", "EFFET CRT", "PLEIN ÉCRAN", "ÉVÉNEMENT", "MISES À JOUR", "RETOUR",
};

// The running version as the screens show it: "1.2.3 (17)".
std::string version_text() { return std::string(PROGRAM_VERSION) + " (" + std::to_string(PROGRAM_BUILD) + ")"; }

// "OUI" or "NON", translated.
std::string yes_no(bool on) { return tr(on ? "OUI" : "NON"); }

}  // namespace

// A name missing from SEASON_CHOICES counts as index 0; if a name appears twice, its last index is
// used. The step wraps both ways: with n = 5, i = 0 and d = −1 gives ((−1 % 5) + 5) % 5 = 4.
std::string_view step_season_choice(std::string_view current, int d) {
  const int n = int(SEASON_CHOICES.size());
  int i = 0;
  for (int k = 0; k < n; ++k)
    if (SEASON_CHOICES[std::size_t(k)] == current) i = k;
  i = ((i + d) % n + n) % n;
  return SEASON_CHOICES[std::size_t(i)];
}

// Moving between rows and changing the one under the cursor.
void App::settings_input(const Input& input) {
  unsigned& cursor = settings_cursor;
  if (input.was_pressed(Button::up)) {
    // Adding SETTINGS_ROWS − 1 instead of subtracting 1 keeps the unsigned cursor from wrapping:
    // with 8 rows, 0 goes to 7.
    cursor = (cursor + SETTINGS_ROWS - 1) % SETTINGS_ROWS;
    sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::down)) {
    cursor = (cursor + 1) % SETTINGS_ROWS;
    sound.play(Sfx::tick);
  }
  // Action and confirm step a row like right (d = 1). Left wins when both are pressed on the same
  // frame.
  const bool choose = input.was_pressed(Button::action) || input.was_pressed(Button::confirm);
  int d = 0;
  if (input.was_pressed(Button::left)) {
    d = -1;
  } else if (input.was_pressed(Button::right) || choose) {
    d = 1;
  }
  // Back is handled before any change, so a step pressed on the same frame is dropped.
  if (input.was_pressed(Button::back)) {
    sound.play(Sfx::tick);
    screen = Screen::title();
    return;
  }
  if (d == 0) return;

  Settings& s = settings;
  switch (cursor) {
    // The volume row plays a tick and returns, skipping the confirm sound at the end.
    case ROW_VOLUME:
      step_volume(d);
      sound.play(Sfx::tick);
      return;
    case ROW_SOUND: {
      // The new state comes from sound.muted, not from the stored setting, and is written to both.
      const bool muted = !sound.muted;
      sound.set_muted(muted);
      s.muted = muted;
      (void)s.save();
      break;
    }
    case ROW_MUSIC:
      s.music = !s.music;
      (void)s.save();
      break;
    case ROW_CRT:
      s.crt = !s.crt;
      (void)s.save();
      break;
    case ROW_FULLSCREEN:
      s.fullscreen = !s.fullscreen;
      (void)s.save();
      pending_fullscreen = s.fullscreen;
      break;
    case ROW_SEASON:
      s.season = std::string(step_season_choice(s.season, d));
      (void)s.save();
      apply_season();
      break;
    // Only action or confirm starts a check; left and right do nothing on this row, not even a
    // sound.
    case ROW_UPDATES:
      if (!choose) return;
      sound.play(Sfx::confirm);
      updater.start_check(true);
      open_update_popup();
      return;
    // Left and right on RETOUR fall through to the confirm sound without leaving the screen.
    case ROW_BACK:
      if (choose) screen = Screen::title();
      break;
    default:
      return;
  }
  sound.play(Sfx::confirm);
}

void App::draw_settings() {
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);
  const std::string today = tr(season_name(season_for_date(local_today())));

  canvas.draw_text(tr("RÉGLAGES"), 240, 20, 2, sc, Align::centre);
  for (unsigned r = 0; r < SETTINGS_ROWS; ++r) {
    const std::int32_t y = 54 + 20 * std::int32_t(r);
    const bool selected = r == settings_cursor;
    const Colour colour = selected ? sc : palette::WHITE;
    if (selected) canvas.blend_rect(100, y - 5, 280, 17, sc, HIGHLIGHT_ALPHA);
    canvas.draw_text(tr(SETTINGS_LABELS[r]), 112, y, 1, colour, Align::left);

    std::string value;
    switch (r) {
      case ROW_VOLUME: {
        // The lit segment count is the volume × 10, rounded and saturated; for example, 0.74 gives
        // 7 lit segments. Each segment is 7 pixels wide on a 9-pixel step. When sound is muted,
        // the lit segments are drawn dark grey.
        const std::int32_t lit = round_saturate<std::int32_t>(settings.volume * 10.0f);
        for (std::int32_t i = 0; i < 10; ++i) {
          const Colour segment = i < lit ? (sound.muted ? palette::DARK_GREY : colour) : SEGMENT_OFF;
          canvas.fill_rect(278 + 9 * i, y - 1, 7, 9, segment);
        }
        continue;
      }
      case ROW_SOUND: value = yes_no(!sound.muted); break;
      case ROW_MUSIC: value = yes_no(settings.music); break;
      case ROW_CRT: value = yes_no(settings.crt); break;
      case ROW_FULLSCREEN: value = yes_no(settings.fullscreen); break;
      case ROW_SEASON: {
        // A season value that parses to SEASON_COUNT or above is shown as automatic, followed by
        // the season of today's local date.
        const std::uint8_t s = parse_season(settings.season);
        value = s < SEASON_COUNT ? tr(season_name(Season(s))) : tr_fmt("AUTO ({})", today);
        break;
      }
      case ROW_UPDATES:
        // The updates row shows an action hint when selected and the version otherwise, without
        // the arrows of the other rows.
        value = selected ? tr("ENTRÉE VÉRIFIER") : tr_fmt("VERSION {}", version_text());
        canvas.draw_text(value, 368, y, 1, colour, Align::right);
        continue;
      default:
        continue;  // RETOUR has no value
    }
    // The arrows frame the value only on the selected row.
    if (selected) {
      canvas.draw_text(fill_placeholders("◀ {} ▶", {value}), 368, y, 1, sc, Align::right);
    } else {
      canvas.draw_text(value, 368, y, 1, palette::WHITE, Align::right);
    }
  }
  canvas.draw_text(fill_placeholders("{}   {}", {tr("← → MODIFIER"), tr("ÉCHAP RETOUR")}), 240, 256, 1, palette::DARK_GREY,
                   Align::centre);
}
