// See selftest.h.
#include "app/selftest.h"

#include <cstdio>
#include <vector>

#include "engine/gfx.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/sound.h"

namespace {

constexpr std::uint32_t directions = bit(Button::left) | bit(Button::right) | bit(Button::up) | bit(Button::down);

// The direction buttons of tick j.
void set_directions(Input& input, GameId id, std::uint32_t j) {
  if (id == GameId::game2048) {
    static constexpr Button cycle[4] = {Button::left, Button::right, Button::up, Button::down};
    hold_only(input, cycle[(j / 8) % 4], directions);
  } else if (id == GameId::chess) {
    random_directions(input);
  } else {
    hold_only(input, (j / 90) % 2 == 0 ? Button::right : Button::left, bit(Button::left) | bit(Button::right));
  }
}

// The action button for the tick after j.
void set_action(Input& input, GameId id, std::uint32_t j) {
  bool on = true;
  if (id == GameId::zuvris) on = j % 30 == 0;
  if (id == GameId::chess) on = j % 3 == 0;
  if (on) {
    input.held |= bit(Button::action);
    input.pressed |= bit(Button::action);
  } else {
    input.held &= ~bit(Button::action);
  }
}

// A text left-aligned in a field, never cut.
std::string pad(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

void hold_only(Input& input, Button b, std::uint32_t group) {
  input.held = (input.held & ~group) | bit(b);
  input.pressed |= bit(b);
}

void random_directions(Input& input) {
  for (Button b : {Button::left, Button::right, Button::up, Button::down}) {
    if (rng::range(0, 2) == 0) {
      input.held |= bit(b);
      input.pressed |= bit(b);
    } else {
      input.held &= ~bit(b);
    }
  }
}

SelftestRun run_selftest_game(GameId id, Season season, Sound& sound, std::uint32_t limit) {
  std::unique_ptr<Minigame> game = make_game(id);
  if (!game) return {};
  return run_selftest_game(id, *game, Theme::for_season(season), sound, limit);
}

SelftestRun run_selftest_game(GameId id, Minigame& game, const Theme& theme, Sound& sound, std::uint32_t limit) {
  SelftestRun run;
  Canvas canvas(224, 256);
  Input input;
  input.held = input.pressed = bit(Button::action);
  std::vector<GameEvent> events;
  for (std::uint32_t j = 0; j < limit; ++j) {
    set_directions(input, id, j);
    game.update(input, sound, theme, events);
    if (j % 7 == 0) game.render(canvas, theme, true);
    run.ticks = j + 1;
    if (!events.empty()) {
      const GameEvent last = events.back();
      events.pop_back();
      if (last.kind == GameEvent::Kind::game_over) {
        run.game_over = last;
        return run;
      }
    }
    input.pressed = 0;
    input.text.clear();
    set_action(input, id, j);
  }
  return run;
}

std::string selftest_line(GameId id, Season season, const SelftestRun& run) {
  const std::string who = pad(game_key(id), 9) + " " + pad(season_key(season), 11);
  if (!run.game_over) return "ÉCHEC " + who + " pas de game over";
  char score[16];
  std::snprintf(score, sizeof score, "%6u", unsigned(run.game_over->score));
  return "ok   " + who + " score " + score + ", vague " + std::to_string(run.game_over->wave);
}

bool run_selftest(std::ostream& out) {
  Sound sound(0.0f, true);
  bool failed = false;
  for (GameId id : MENU_ORDER) {
    std::vector<Season> seasons = {Season::none, Season::halloween};
    if (id == GameId::invaders) seasons.assign(ALL_SEASONS.begin(), ALL_SEASONS.end());
    for (Season season : seasons) {
      const SelftestRun run = run_selftest_game(id, season, sound);
      failed |= !run.game_over.has_value();
      out << selftest_line(id, season, run) << '\n' << std::flush;
    }
  }
  return failed;
}
