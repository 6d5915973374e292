// The game screen: its tick (the identity, the game's update and its events, a game over's stored
// result) and its drawing, the current game in its 224x256 viewport between two side panels. The
// left panel shows the player, the local record, games played, online rank, last result, the
// game's controls and the season; the right panel the top twenty of the game's online board.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/hall_rows.h"
#include "app/screens.h"
#include "app/flags.h"
#include "base/rfc3339.h"
#include "engine/i18n.h"
#include "games/registry.h"

namespace {

using namespace hall_rows;

constexpr Colour PANEL = 0x0B0D0A;
constexpr Colour RULE = palette::RULE_GREEN;
constexpr std::int32_t PANEL_WIDTH = 128;
constexpr std::int32_t RIGHT_PANEL_X = 352;
constexpr std::int32_t LEFT_X = 8;
constexpr std::int32_t LEFT_VALUE_X = 118;  // right edge of the left panel's values
constexpr std::int32_t HEADING_ROOM = 110;
constexpr std::int32_t RIGHT_X = 360;
constexpr std::int32_t RIGHT_SCORE_X = 472;
constexpr std::size_t PANEL_ROWS = 20;
constexpr std::size_t PANEL_NAME_CHARS = 9;

// The status line of an empty board on the side panel.
std::string_view empty_board_text(HallStatus status) {
  switch (status) {
    case HallStatus::loaded: return "PERSONNE N'A ENCORE JOUÉ";
    case HallStatus::unreachable: return "HORS LIGNE";
    case HallStatus::closed: return "BIENTÔT EN LIGNE";
    case HallStatus::idle:
    case HallStatus::loading: break;
  }
  return "CHARGEMENT…";
}

}  // namespace

// The identity for the match threads, the game's update, then its events in order.
void App::update_playing(const Input& input) {
  const auto& p = online.profile;
  if (p.nickname_synced && !p.nickname.empty()) {
    IDENTITY.set(Identity{p.player, p.nickname});
  } else {
    IDENTITY.set(std::nullopt);
  }
  if (!game) return;
  std::vector<GameEvent> events;
  game->update(input, sound, theme, events);
  for (const GameEvent& e : events) {
    switch (e.kind) {
      case GameEvent::Kind::leave:
        screen = Screen::title();
        break;
      case GameEvent::Kind::game_over:
        record_game_over(e.score, e.wave);
        break;
    }
  }
}

// The side panel's last result; a result above 0 is stored, kept to the best when the list is
// long, queued for the service and synced.
void App::record_game_over(std::uint32_t score, std::uint32_t wave) {
  online.last_result = LastResult{score, std::nullopt};
  if (score == 0) return;  // nothing stored, nothing saved, no sync
  Game result{online.hall_key, score, wave, UtcTime::now()};
  auto& games = online.profile.games;
  const bool cut = games.size() >= RESULTS_BEFORE_CUT;
  games.push_back(result);
  if (cut) {
    std::stable_sort(games.begin(), games.end(), [](const Game& a, const Game& b) { return a.score > b.score; });
    games.resize(RESULTS_AFTER_CUT);
  }
  online.profile.pending.push_back(std::move(result));
  online.save();
  online.start_sync();
}

void App::draw_playing() {
  const Colour sc = screen_colour(season, theme);
  Canvas& c = canvas;

  // Every pixel: the middle black (what the game leaves of it stays so), the two panels.
  c.fill_rect(PANEL_WIDTH, 0, RIGHT_PANEL_X - PANEL_WIDTH, CANVAS_HEIGHT, palette::BLACK);
  c.fill_rect(0, 0, PANEL_WIDTH, CANVAS_HEIGHT, PANEL);
  c.fill_rect(RIGHT_PANEL_X, 0, PANEL_WIDTH, CANVAS_HEIGHT, PANEL);
  c.fill_rect(VIEWPORT_X - 1, 0, 1, CANVAS_HEIGHT, RULE);
  c.fill_rect(RIGHT_PANEL_X, 0, 1, CANVAS_HEIGHT, RULE);

  c.set_viewport(VIEWPORT_X, VIEWPORT_Y, VIEWPORT_WIDTH, VIEWPORT_HEIGHT);
  if (game) game->render(c, theme, sound.muted);
  c.reset_viewport();

  // Left panel: who plays, and the local record of this game.
  const std::string heading = tr("JOUEUR");
  c.draw_text(heading, LEFT_X, 10, 1, sc);
  const std::string title = game_title(game_id);
  if (text_width(heading) + text_width(title) + 6 <= HEADING_ROOM)
    c.draw_text(title, LEFT_VALUE_X, 10, 1, DARK_GREY, Align::right);

  const Stored& profile = online.profile;
  std::int32_t y0 = 36;
  if (profile.nickname.empty()) {
    c.draw_text(tr("ANONYME"), LEFT_X, 22, 1, WHITE);
  } else {
    c.draw_text(profile.nickname, LEFT_X, 22, 1, WHITE);
    if (!profile.nickname_synced) {
      c.draw_text(tr("HORS LIGNE"), LEFT_X, 32, 1, GREY);
      y0 = 46;
    }
  }

  std::uint32_t record = 0, played = 0;
  for (const Game& g : profile.games) {
    if (g.game != online.hall_key) continue;
    record = std::max(record, g.score);
    ++played;
  }
  const std::string rank_text = online.rank ? "#" + std::to_string(*online.rank) : "-";
  const std::array<std::pair<std::string_view, std::string>, 3> rows = {{
      {"RECORD", std::to_string(record)},
      {"PARTIES", std::to_string(played)},
      {"RANG", rank_text},
  }};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int32_t y = y0 + 10 * std::int32_t(i);
    c.draw_text(tr(rows[i].first), LEFT_X, y, 1, GREY);
    c.draw_text(rows[i].second, LEFT_VALUE_X, y, 1, WHITE, Align::right);
  }

  if (online.last_result) {
    c.draw_text(tr_fmt("DERNIÈRE : {}", online.last_result->score), LEFT_X, y0 + 34, 1, sc);
    if (online.last_result->rank)
      c.draw_text(tr_fmt("N° {} AU CLASSEMENT", *online.last_result->rank), LEFT_X, y0 + 44, 1, sc);
  }

  c.draw_text(tr("COMMANDES"), LEFT_X, 150, 1, sc);
  std::int32_t line_y = 162;
  for (std::string_view line : game_row(game_id).controls) {
    if (line.empty()) break;
    c.draw_text(tr(line), LEFT_X, line_y, 1, GREY);
    line_y += 10;
  }

  if (season != Season::none) c.draw_text(tr(season_name(season)), LEFT_X, 252, 1, sc);

  // Right panel: the top of the online board.
  c.draw_text(tr("HALL OF FAME"), RIGHT_X, 10, 1, sc);
  if (online.hall.empty()) c.draw_text(tr(empty_board_text(online.hall_status)), RIGHT_X, 26, 1, GREY);

  const std::size_t shown = std::min(online.hall.size(), PANEL_ROWS);
  bool me_shown = false;
  for (std::size_t i = 0; i < shown; ++i) {
    const Entry& e = online.hall[i];
    const std::int32_t y = 26 + 11 * std::int32_t(i);
    const Colour colour = e.me ? sc : rank_colour(e.rank);
    me_shown = me_shown || e.me;
    c.draw_text(rank_field(e.rank), RIGHT_X, y, 1, colour);
    draw_flag(c, e.country, 374, y + 1);
    c.draw_text(ellipsize(e.nickname, PANEL_NAME_CHARS), 388, y, 1, e.me ? sc : WHITE);
    c.draw_text(std::to_string(e.score), RIGHT_SCORE_X, y, 1, colour, Align::right);
  }
  if (online.rank && !me_shown) c.draw_text(tr_fmt("VOUS : N° {}", *online.rank), RIGHT_X, 252, 1, sc);
}
