// Ticks per second of the self-test's scripted runs, per game.
#include <benchmark/benchmark.h>

#include "base/rng.h"
#include "app/selftest.h"
#include "engine/sound.h"

namespace {

// Times whole scripted self-test runs of the game at this menu position, with the benchmark's
// argument as the index.
void BM_SelftestTicks(benchmark::State& state) {
  const GameId id = MENU_ORDER[std::size_t(state.range(0))];
  static Sound sound = Sound::silent(0.0f, true);
  std::uint64_t ticks = 0;
  // The seed is set once, so later iterations continue the same random stream instead of replaying
  // the first run.
  rng::seed(1);
  for (auto _ : state) {
    const SelftestRun run = run_selftest_game(id, Season::halloween, sound, 5000);
    ticks += run.ticks;
    benchmark::DoNotOptimize(run.ticks);
  }
  state.SetLabel(std::string(game_key(id)));
  // Summed ticks over elapsed time give ticks simulated per second.
  state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
  state.counters["time_per_tick"] =
      benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

}  // namespace

// Registers one benchmark per game, for arguments 0 to GAME_COUNT - 1.
BENCHMARK(BM_SelftestTicks)->DenseRange(0, int(GAME_COUNT) - 1)->Unit(benchmark::kMillisecond);
