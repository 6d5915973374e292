// One MISSILES tick (update and render) with a busy sky: many enemies, interceptors and explosions.
#include <benchmark/benchmark.h>

#include "games/missiles.h"
#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// Builds a busy sky once, copies it, then times idle ticks of update plus render, putting the copy
// back every 20 ticks; a nonzero argument selects the halloween theme.
void BM_MissilesTick(benchmark::State& state) {
  rng::seed(5);
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(state.range(0) ? Season::halloween : Season::none);
  Missiles game;
  std::vector<GameEvent> events;
  Input start;
  start.pressed = bit(Button::confirm);
  game.update(start, sound, theme, events);
  game.wave = 11;
  game.to_launch = 1;
  // A launch timer of 1 << 30 ticks lies far beyond the 20 ticks between restores.
  game.launch_timer = 1 << 30;
  for (int k = 0; k < 30; ++k) game.launch_enemy(false);
  // Twenty explosions with x from 10 to 200 in steps of 10, y from 60 to 117 in steps of 3, and
  // every other one flagged true.
  for (int k = 0; k < 20; ++k) game.explosions.push_back(Explosion{10.0f + 10 * k, 60.0f + 3 * k, k, k % 2 == 0});
  for (int k = 0; k < 6; ++k)
    game.interceptors.push_back(Interceptor{112, 226, 112, 226, 20.0f + 30 * k, 40, 5});
  const Missiles busy = game;
  Canvas canvas(480, 270);
  canvas.set_viewport(128, 7, 224, 256);
  Input idle;
  int n = 0;
  for (auto _ : state) {
    // The copy back is paused so it stays out of the timed work.
    if (++n == 20) {  // keep the sky busy
      state.PauseTiming();
      game = busy;
      n = 0;
      state.ResumeTiming();
    }
    events.clear();
    game.update(idle, sound, theme, events);
    canvas.clear();
    game.render(canvas, theme, false);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
}
BENCHMARK(BM_MissilesTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
