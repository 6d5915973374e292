// ZUVOTRON's computer drivers on a crowded arena: choose_turn for the three computer bikes of a
// late round, and one whole tick (update with a step, and update with the drawing). The drivers'
// flood counts must stay far inside the 16.7 ms frame: the goal is a tick under 200 µs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/tron.h"

namespace {

// A one-player round with four bikes on an arena crossed by trail walls every fourth row, with a
// gap every ninth column: one winding region, so every flood runs until it meets the cap.
Tron crowded(std::uint32_t round) {
  Tron game;
  game.round = round;
  game.new_round();
  for (std::int32_t y = 0; y < tron::ROWS; y += 4)
    for (std::int32_t x = 0; x < tron::COLUMNS; ++x)
      if (x % 9 != 0) game.arena[tron::cell_index(x, y)] = 4;
  // The bikes ride along the corridors between the walls.
  const std::int32_t rows[] = {46, 6, 26, 38};
  const std::uint32_t dirs[] = {1, 3, 1, 3};
  for (std::size_t i = 0; i < game.bikes.size(); ++i) {
    tron::Bike& b = game.bikes[i];
    b.x = 20 + 4 * std::int32_t(i);
    b.y = rows[i];
    b.direction = dirs[i];
    game.arena[tron::cell_index(b.x, b.y)] = std::uint8_t(i + 1);
  }
  game.bonus = tron::Bonus{30, 25, 0};  // near bike 2: its chase is weighed too
  game.bonus_countdown = 1'000'000;
  return game;
}

void BM_TronChooseTurnThreeDrivers(benchmark::State& state) {
  rng::seed(7);
  const Tron game = crowded(std::uint32_t(state.range(0)));
  for (auto _ : state) {
    std::uint32_t d = game.choose_turn(1);
    d += game.choose_turn(2);
    d += game.choose_turn(3);
    benchmark::DoNotOptimize(d);
  }
  state.SetLabel("cap " + std::to_string(Tron::space_cap(std::uint32_t(state.range(0)))));
}
BENCHMARK(BM_TronChooseTurnThreeDrivers)->Arg(1)->Arg(12)->Unit(benchmark::kMicrosecond);

// One tick; from round 5 every tick carries a step. Fresh scene every 8 ticks.
void tick_bench(benchmark::State& state, bool draw) {
  rng::seed(7);
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(Season::halloween);
  const Tron start = crowded(std::uint32_t(state.range(0)));
  Tron game = start;
  Canvas canvas(480, 270);
  canvas.set_viewport(128, 7, 224, 256);
  std::vector<GameEvent> events;
  const Input none;
  int n = 0;
  for (auto _ : state) {
    if (++n == 8) {
      state.PauseTiming();
      game = start;
      n = 0;
      state.ResumeTiming();
    }
    events.clear();
    game.update(none, sound, theme, events);
    if (draw) {
      game.render(canvas, theme, false);
      benchmark::DoNotOptimize(canvas.pixels.data());
    }
    benchmark::DoNotOptimize(game.bikes.data());
  }
}

void BM_TronTick(benchmark::State& state) { tick_bench(state, false); }
void BM_TronTickAndRender(benchmark::State& state) { tick_bench(state, true); }
BENCHMARK(BM_TronTick)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TronTickAndRender)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace
