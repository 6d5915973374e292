// The hall-of-fame screen: cycling through the games' boards, and the drawing of the online board
// of one game in two columns of ten (rank, flag, nickname, wave, score), its status while it is
// empty, the player's rank, and the player's six best local results for that game with their
// dates in local time.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/hall_rows.h"
#include "app/screens.h"
#include "engine/background.h"
#include "app/flags.h"
#include "engine/i18n.h"

namespace {

using namespace hall_rows;

// The board's columns start at LEFT_COLUMN and RIGHT_COLUMN. Each row's tint band runs from x − 4
// for 196 pixels, and its score is right-aligned at x + 188, so the left column's row ends before
// the right column begins.
constexpr std::int32_t CENTRE_X = 240;
constexpr std::int32_t RIGHT_EDGE = 444;
constexpr std::int32_t LEFT_COLUMN = 36;
constexpr std::int32_t RIGHT_COLUMN = 256;
// BOARD_ROWS is two columns of COLUMN_ROWS each; entries past the twentieth are never drawn on
// this screen.
constexpr std::size_t BOARD_ROWS = 20;
constexpr std::size_t COLUMN_ROWS = 10;
constexpr std::size_t NAME_CHARS = 16;
constexpr std::size_t LOCAL_ROWS = 6;
constexpr std::uint8_t OWN_ROW_ALPHA = 40;

// The main status line of an empty board.
std::string_view empty_board_text(HallStatus status) {
  // Both idle and loading fall through to the loading text. The return after the switch also
  // covers any status value outside the listed ones.
  switch (status) {
    case HallStatus::loaded: return "PERSONNE N'A ENCORE JOUÉ";
    case HallStatus::unreachable: return "HALL OF FAME INJOIGNABLE";
    case HallStatus::closed: return "CLASSEMENT EN LIGNE BIENTÔT OUVERT POUR CE JEU";
    case HallStatus::idle:
    case HallStatus::loading: break;
  }
  return "CHARGEMENT…";
}

}  // namespace

// Cycling through the games' boards in menu order, and back to the title.
void App::hall_input(const Input& input) {
  const bool left = input.was_pressed(Button::left);
  if (left || input.was_pressed(Button::right)) {
    // The game changes by its place in MENU_ORDER, not by GameId order. Adding GAME_COUNT − 1
    // instead of subtracting 1 keeps the unsigned sum from wrapping: with 17 games, p = 0 gives (0
    // + 16) % 17 = 16, the last game.
    std::size_t p = menu_position(game_id);
    p = left ? (p + GAME_COUNT - 1) % GAME_COUNT : (p + 1) % GAME_COUNT;
    game_id = MENU_ORDER[p];
    // The online side is switched to the new game's key on the same press, so the board and the
    // local results below follow the arrows.
    online.select_game(game_key(game_id));
    sound.play(Sfx::tick);
  }
  // Any of the three buttons returns to the title; the current game_id is kept for the next visit.
  if (input.was_pressed(Button::action) || input.was_pressed(Button::confirm) || input.was_pressed(Button::back)) {
    sound.play(Sfx::tick);
    screen = Screen::title();
  }
}

// Returns nullopt, and the caller draws no date, in four cases: when the seconds do not survive
// the cast to time_t (a narrower time_t), when localtime_r fails, when the year is out of range,
// or when the formatted text is not exactly 10 characters. Those 10 characters are 2 + 1 + 2 + 1 +
// 4, day/month/year.
std::optional<std::string> App::local_date_text(UtcTime date) {
  const std::time_t t = static_cast<std::time_t>(date.seconds);
  if (static_cast<std::int64_t>(t) != date.seconds) return std::nullopt;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  // Four digits of year only: anything else would be cut or misread.
  const long year = long(local.tm_year) + 1900;
  if (year < 0 || year > 9999) return std::nullopt;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%02d/%02d/%04ld", local.tm_mday, local.tm_mon + 1, year);
  // A field wider than expected, such as a day or month out of its two-digit range, changes the
  // length and rejects the date.
  if (n != 10) return std::nullopt;
  return std::string(text, std::size_t(n));
}

void App::draw_hall() {
  draw_ambience(canvas, theme, CANVAS_WIDTH, CANVAS_HEIGHT, std::int32_t(frame));
  const Colour sc = screen_colour(season, theme);
  Canvas& c = canvas;

  c.draw_text(tr("HALL OF FAME"), CENTRE_X, 8, 2, sc, Align::centre);
  c.draw_text(fill_placeholders("◀ {} ▶", {game_title(game_id)}), CENTRE_X, 26, 1, WHITE, Align::centre);
  c.draw_text(std::to_string(menu_position(game_id) + 1) + "/" + std::to_string(GAME_COUNT), RIGHT_EDGE, 26, 1,
              DARK_GREY, Align::right);
  // The invaders board gets a wider caption than the other games.
  const std::string_view caption = game_id == GameId::invaders
                                       ? "TOUS LES JOUEURS DE ZUVO ET BRAMBLO DU MONDE ENTIER"
                                       : "TOUS LES JOUEURS DE ZUVO DU MONDE ENTIER";
  c.draw_text(tr(caption), CENTRE_X, 38, 1, GREY, Align::centre);

  // The status lines appear only while the board is empty. The second line is shown just for the
  // unreachable and closed statuses, not while loading or when nobody has played yet.
  if (online.hall.empty()) {
    c.draw_text(tr(empty_board_text(online.hall_status)), CENTRE_X, 90, 1, WHITE, Align::centre);
    if (online.hall_status == HallStatus::unreachable || online.hall_status == HallStatus::closed)
      c.draw_text(tr("VOS PARTIES SERONT ENVOYÉES PLUS TARD"), CENTRE_X, 104, 1, GREY, Align::centre);
  }

  const std::size_t shown = std::min(online.hall.size(), BOARD_ROWS);
  for (std::size_t i = 0; i < shown; ++i) {
    const Entry& e = online.hall[i];
    // Rows 0 to 9 go in the left column and 10 to 19 in the right, each column restarting at y =
    // 54. For example, i = 13 lands in the right column at y = 54 + 12 × 3 = 90.
    const std::int32_t x = i < COLUMN_ROWS ? LEFT_COLUMN : RIGHT_COLUMN;
    const std::int32_t y = 54 + 12 * std::int32_t(i % COLUMN_ROWS);
    // The band is blended before the row's text so the text stays on top of it.
    if (e.me) c.blend_rect(x - 4, y - 2, 196, 11, sc, OWN_ROW_ALPHA);
    const Colour colour = e.me ? sc : rank_colour(e.rank);
    c.draw_text(rank_field(e.rank), x, y, 1, colour);
    draw_flag(c, e.country, x + 16, y + 1);
    c.draw_text(ellipsize(e.nickname, NAME_CHARS), x + 31, y, 1, e.me ? sc : WHITE);
    c.draw_text(tr_fmt("V{}", e.wave), x + 152, y, 1, DARK_GREY, Align::right);
    c.draw_text(std::to_string(e.score), x + 188, y, 1, colour, Align::right);
  }

  c.draw_text(tr("MES MEILLEURES PARTIES"), LEFT_COLUMN, 184, 1, sc);
  if (online.rank) c.draw_text(tr_fmt("VOUS : N° {}", *online.rank), RIGHT_EDGE, 184, 1, sc, Align::right);

  // The local results are copied from the profile, keeping only those whose key matches
  // online.hall_key. They are then ordered by sort_games_by_score, and only the first LOCAL_ROWS
  // are drawn.
  std::vector<Game> mine;
  for (const Game& g : online.profile.games)
    if (g.game == online.hall_key) mine.push_back(g);
  sort_games_by_score(mine);
  if (mine.empty()) c.draw_text(tr("AUCUNE PARTIE"), LEFT_COLUMN, 196, 1, GREY);
  for (std::size_t j = 0; j < mine.size() && j < LOCAL_ROWS; ++j) {
    const Game& g = mine[j];
    // Six results form two columns of three. For example, j = 4 goes to the right column at y =
    // 196 + 11 × 1 = 207.
    const std::int32_t x = j < LOCAL_ROWS / 2 ? LEFT_COLUMN : RIGHT_COLUMN;
    const std::int32_t y = 196 + 11 * std::int32_t(j % (LOCAL_ROWS / 2));
    // A date that cannot be formatted leaves its place blank, but the wave and score of that
    // result are still drawn.
    if (const auto date = local_date_text(g.date)) c.draw_text(*date, x, y, 1, GREY);
    c.draw_text(tr_fmt("V{}", g.wave), x + 140, y, 1, DARK_GREY, Align::right);
    c.draw_text(std::to_string(g.score), x + 188, y, 1, WHITE, Align::right);
  }

  c.draw_text(fill_placeholders("{}   {}   {}", {tr("← → JEU"), tr("R ACTUALISER"), tr("ÉCHAP RETOUR")}), CENTRE_X,
              256, 1, DARK_GREY, Align::centre);
}
