// The title screen: the menu of the 17 games and the five fixed entries, its cursor and choices,
// and its drawing (logo, caption, the menu grid, the footer with the player and the season).
#include <memory>
#include <string>

#include "app/app.h"
#include "app/screens.h"
#include "engine/background.h"
#include "engine/i18n.h"

namespace {

// GOLD colours both the coffee cup and the donation hint line.
constexpr Colour GOLD = 0xFFDD00;

// Logo bird width at scale 3 plus the gap before the word.
constexpr std::int32_t LOGO_BIRD_AND_GAP = 58;

// The coffee cup beside OFFRIR UN CAFÉ.
constexpr std::array<std::string_view, 8> COFFEE_CUP = {
    "..#..#..", ".#..#...", "........", "#######.", "######.#", "######.#", "#######.", ".#####..",
};

// Labels of the fixed title entries 17 to 21.
constexpr std::array<std::string_view, 5> FIXED_ENTRY_LABELS = {
    "HALL OF FAME", "PSEUDO", "RÉGLAGES", "OFFRIR UN CAFÉ", "QUITTER",
};

// The canvas point of a title entry (centre of its label).
void title_entry_point(unsigned e, std::int32_t& x, std::int32_t& y) {
  // Game entries fill a grid of TITLE_COLUMNS per row, 112 pixels apart and 11 pixels high. Fixed
  // entries are centred, with y taken from the entry number itself: entry 17 sits at 11 × 17 − 26
  // = 161, entry 21 at 205.
  if (e < TITLE_GAME_ENTRIES) {
    x = 72 + 112 * std::int32_t(e % TITLE_COLUMNS);
    y = 100 + 11 * std::int32_t(e / TITLE_COLUMNS);
  } else {
    x = 240;
    y = 11 * std::int32_t(e) - 26;
  }
}

// The label of a title entry, translated.
std::string title_entry_label(unsigned e) {
  // Fixed entries index FIXED_ENTRY_LABELS from 0 by subtracting TITLE_GAME_ENTRIES.
  if (e < TITLE_GAME_ENTRIES) return game_title(MENU_ORDER[e]);
  return tr(FIXED_ENTRY_LABELS[e - TITLE_GAME_ENTRIES]);
}

}  // namespace

// An out-of-range cursor is treated as 0. Up is tested before down, and left before right. Up from
// the top row of games goes to ENTRY_QUIT. Down from the last row of games goes to ENTRY_HALL.
// Returns nullopt when no button moves the cursor.
std::optional<unsigned> title_cursor_move(unsigned c, std::uint32_t pressed) {
  if (c >= TITLE_ENTRIES) c = 0;
  if (pressed & bit(Button::up)) {
    if (c < TITLE_COLUMNS) return ENTRY_QUIT;
    // Within the grid, up moves one row; among the fixed entries it moves one entry. From the
    // first fixed entry, c − 1 lands on the last game.
    return c < TITLE_GAME_ENTRIES ? c - TITLE_COLUMNS : c - 1;
  }
  if (pressed & bit(Button::down)) {
    if (c + TITLE_COLUMNS < TITLE_GAME_ENTRIES) return c + TITLE_COLUMNS;
    if (c < TITLE_GAME_ENTRIES) return ENTRY_HALL;
    // Fixed entries step down one at a time, and the modulo wraps the last entry back to entry 0.
    return (c + 1) % TITLE_ENTRIES;
  }
  if (c >= TITLE_GAME_ENTRIES) return std::nullopt;  // left and right stay within the games
  if (pressed & bit(Button::left)) return c == 0 ? TITLE_GAME_ENTRIES - 1 : c - 1;
  if (pressed & bit(Button::right)) return c == TITLE_GAME_ENTRIES - 1 ? 0 : c + 1;
  return std::nullopt;
}

// Cursor moves, the chosen entry, back to QUITTER.
void App::title_input(const Input& input) {
  if (const auto moved = title_cursor_move(menu_cursor, input.pressed)) {
    menu_cursor = *moved;
    sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::action) || input.was_pressed(Button::confirm)) {
    sound.play(Sfx::confirm);
    const unsigned e = menu_cursor;
    if (e < TITLE_GAME_ENTRIES) {
      const GameId id = MENU_ORDER[e];
      // game_id and the online selection change only when the factory makes a game.
      std::unique_ptr<Minigame> fresh = game_factory(id);
      if (fresh) {  // a factory that makes no game starts nothing
        game_id = id;
        online.select_game(game_key(id));
        game = std::move(fresh);
        // The best score is read after the new game's key has been selected.
        game->set_best(online.best_score());
        screen = Screen::playing();
      }
    } else if (e == ENTRY_HALL) {
      // The hall opens on the game last chosen, not on the game under the cursor.
      online.select_game(game_key(game_id));
      screen.value = Screen::Hall{};
    } else if (e == ENTRY_NICKNAME) {
      // The status is reset so an old error or check does not show on entry.
      online.nickname_status = NicknameStatus::idle();
      screen = Screen::nickname(online.profile.nickname);
    } else if (e == ENTRY_SETTINGS) {
      screen.value = Screen::Settings{};
    } else if (e == ENTRY_DONATION) {
      open_page(*this, DONATION_PAGE_URL);
    } else if (e == ENTRY_QUIT) {
      quit = true;
    }
  }
  // Back only moves the cursor to QUITTER; quitting still needs a confirm.
  if (input.was_pressed(Button::back) && menu_cursor != ENTRY_QUIT) {
    menu_cursor = ENTRY_QUIT;
    sound.play(Sfx::tick);
  }
}

void App::draw_title() {
  draw_ambience(canvas, theme, 480, 270, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);

  // The text is drawn at scale 4, so its width is 4 × text_width. Adding the bird and the gap
  // gives the logo's full width, which is centred on x = 240.
  const std::int32_t half = (4 * text_width("ZUVO") + LOGO_BIRD_AND_GAP) / 2;
  const std::int32_t lx = 240 - half;
  // The bird bobs by one pixel every 20 frames; the word stays at y = 30.
  const std::int32_t ly = 22 + std::int32_t((frame / 20) % 2);
  draw_logo(canvas, lx, ly, 3);
  canvas.draw_text("ZUVO", lx + LOGO_BIRD_AND_GAP, 30, 4, LOGO_GREEN, Align::left);

  canvas.draw_text(tr("LA BORNE D'ARCADE RÉTRO"), 240, 76, 1, palette::GREY, Align::centre);
  if (!theme.caption.empty()) canvas.draw_text(tr(theme.caption), 240, 88, 1, sc, Align::centre);

  for (unsigned e = 0; e < TITLE_ENTRIES; ++e) {
    const std::string label = title_entry_label(e);
    std::int32_t x = 0, y = 0;
    title_entry_point(e, x, y);
    Colour colour = palette::WHITE;
    if (e == menu_cursor) {
      const std::int32_t w = text_width(label);
      const std::int32_t left = x - w / 2;
      // The highlight extends 14 pixels past each side of the label, leaving room for the blinking
      // arrow 11 pixels left of it.
      canvas.blend_rect(left - 14, y - 3, w + 28, 13, sc, HIGHLIGHT_ALPHA);
      if ((frame / 15) % 2 == 0) canvas.draw_text("▶", left - 11, y, 1, sc, Align::left);
      colour = sc;
    }
    canvas.draw_text(label, x, y, 1, colour, Align::centre);
    // The cup is drawn 5 pixels past the right edge of the centred label.
    if (e == ENTRY_DONATION) canvas.draw_pattern(COFFEE_CUP, x + text_width(label) / 2 + 5, y - 3, 1, GOLD);
  }
  if (menu_cursor == ENTRY_DONATION)
    canvas.draw_text(tr("CHAQUE CAFÉ FINANCE LES PROCHAINES MISES À JOUR"), 240, 221, 1, GOLD, Align::centre);

  canvas.fill_rect(16, 232, 448, 1, palette::RULE_GREEN);
  const std::string name = online.profile.nickname.empty() ? tr("ANONYME") : online.profile.nickname;
  canvas.draw_text(tr_fmt("JOUEUR : {}", name), 16, 240, 1, palette::WHITE, Align::left);
  // The season takes the footer's right side; the rank is shown only when no season is active.
  if (season != Season::none) {
    canvas.draw_text(tr_fmt("ÉVÉNEMENT : {}", tr(season_name(season))), 464, 240, 1, sc, Align::right);
  } else if (online.rank) {
    canvas.draw_text(tr("RANG") + " #" + std::to_string(*online.rank), 464, 240, 1, palette::GREY, Align::right);
  }
  canvas.draw_text(tr("← → ↑ ↓ CHOISIR   ENTRÉE VALIDER"), 240, 256, 1, palette::DARK_GREY, Align::centre);
  if (sound.muted) canvas.draw_text(tr("MUET"), 464, 8, 1, palette::RED, Align::right);
}
