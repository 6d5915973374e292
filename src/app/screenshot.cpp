// Putting the App into a named screen for a screenshot (also used by an embedding host's show
// call): the season, the demonstration hall of fame, and the screen or game to show.
#include <algorithm>
#include <string_view>

#include "app/app.h"
#include "games/dada/dada.h"
#include "games/game.h"
#include "games/registry.h"
#include "app/selftest.h"

namespace {

struct DemoRow {
  const char* nickname;
  const char* country;
};

constexpr DemoRow demo_rows[18] = {
    {"ZuvoFan", "FR"}, {"Belgica", "BE"}, {"Heidi", "CH"}, {"Maple", "CA"}, {"Yankee", "US"}, {"Brit", "GB"},
    {"Olaf", "SE"},    {"Kenji", "JP"},   {"Nadia", "MA"}, {"Pedro", "BR"}, {"Luigi", "IT"},  {"Hans", "DE"},
    {"Ana", "ES"},     {"Nuno", "PT"},    {"Sami", "DZ"},  {"Ola", "NO"},   {"Joe", "NZ"},    {"Anon", ""},
};

constexpr std::uint32_t tick_frame = 200;

// DADA's picture: seat 0 choosing with a 6 on a fixed board, in round 2.
std::unique_ptr<Minigame> staged_dada() {
  constexpr std::uint8_t S = dada::STABLE;
  constexpr std::uint8_t DIE = 6;
  constexpr std::size_t CURSOR_HORSE = 2;
  auto d = std::make_unique<Dada>();
  d->state = Dada::PLAYING;
  d->phase = Dada::CHOOSING;
  d->turn = 0;
  d->die = DIE;
  d->shown_die = DIE;
  d->horses = {{{S, 8, 30, 53}, {23, 40, S, 56}, {5, 18, S, S}, {12, 47, 52, S}}};
  d->movable = dada::movable_horses(d->horses, 0, DIE);
  const auto at = std::find(d->movable.begin(), d->movable.end(), CURSOR_HORSE);
  d->cursor = at == d->movable.end() ? 0 : std::size_t(at - d->movable.begin());
  d->score = 1240;
  d->round = 2;
  d->frame = 12;
  return d;
}

}  // namespace

std::vector<Entry> demonstration_hall() {
  std::vector<Entry> rows;
  for (std::uint32_t i = 0; i < 18; ++i) {
    Entry e;
    e.rank = i + 1;
    e.nickname = demo_rows[i].nickname;
    e.score = 3000 - 150 * i;
    e.wave = 3;
    e.games = 4;
    e.app = "zuvo";
    e.me = i == 0;
    e.country = demo_rows[i].country;
    rows.push_back(std::move(e));
  }
  return rows;
}

std::vector<Game> demonstration_results(UtcTime now) {
  std::vector<Game> games;
  for (GameId id : MENU_ORDER) {
    const std::string key(game_key(id));
    games.push_back(Game{key, 3000, 3, UtcTime{now.seconds - 172'800, now.nanos}});
    games.push_back(Game{key, 2410, 2, UtcTime{now.seconds - 777'600, now.nanos}});
  }
  return games;
}

void App::setup_screenshot(std::string_view name, Season chosen) {
  season = chosen;
  theme = Theme::for_season(chosen);
  frame = tick_frame;

  if (read_variable(env, "ZUVO_FAKE_HALL")) {
    online.hall = demonstration_hall();
    online.hall_status = HallStatus::loaded;
    online.frozen = true;
    online.profile.nickname = "ZuvoFan";
    online.profile.nickname_synced = true;
    online.rank = 1;
    online.profile.games = demonstration_results(UtcTime::now());
  }

  if (name == "menu") {
    screen = Screen::title();
    return;
  }
  if (name == "hall") {
    game_id = GameId::invaders;
    online.hall_key = "invaders";
    screen.value = Screen::Hall{};
    return;
  }
  if (name == "settings") {
    screen.value = Screen::Settings{};
    return;
  }
  if (name == "nickname") {
    screen = Screen::nickname("ORVIEL");
    return;
  }
  if (name == "update") {
    UpdateOffer offer;
    offer.version = "1.1.0";
    offer.build = 18;
    updater.state.value = UpdateState::Available{offer};
    // The pop-up covers the saved screen as it stands (the title, unless a pop-up was last opened
    // from another screen), never the image drawn before, so that closing it leads where it shows.
    screen.value = Screen::UpdatePopup{0};
    return;
  }

  screen = Screen::playing();
  bool pre_run = true;
  if (name.starts_with("title-")) {
    name.remove_prefix(6);
    pre_run = false;
  }
  game_id = game_from_key(name).value_or(GameId::invaders);
  online.hall_key = std::string(game_key(game_id));
  game = game_factory(game_id);
  if (game_id == GameId::dada && pre_run) game = staged_dada();  // a fixed position, not a played one
  if (!game || !pre_run) return;

  shot_pre_run(*game, game_row(game_id).shot, sound, theme);
}
