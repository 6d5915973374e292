// One GRENOUILLE tick (update and render) with every lane moving, the frog riding a log, four
// homes taken, the fly out and the saucer crossing.
#include <benchmark/benchmark.h>

#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/frog.h"

namespace {

void BM_FrogTick(benchmark::State& state) {
  rng::seed(5);
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(state.range(0) ? Season::halloween : Season::none);
  Frog game;
  std::vector<GameEvent> events;
  Input start;
  start.pressed = bit(Button::confirm);
  game.update(start, sound, theme, events);
  const Input none;
  for (int i = 0; i < 300; ++i) game.update(none, sound, theme, events);  // lanes well spread
  // The frog on the second log of row 3, its centre 20 pixels in.
  game.core.state = Frog::PLAY;
  game.row = 3;
  game.best_row = 3;
  game.x = 40;
  game.scroll[2] = game.x + 8 - 20 + 96 - frog::LANES[2].offsets[1];
  game.homes = {true, true, false, true, true};
  game.fly = frog::Fly{true, 2, 100000};
  game.flyer.active = true;
  game.flyer.x = -16;
  game.flyer.vx = 1;
  game.time = 1800;
  const Frog scene = game;
  Canvas canvas(480, 270);
  canvas.set_viewport(128, 7, 224, 256);
  int n = 0;
  for (auto _ : state) {
    if (++n == 100) {  // before the log carries the frog off the right edge
      state.PauseTiming();
      game = scene;
      n = 0;
      state.ResumeTiming();
    }
    events.clear();
    game.update(none, sound, theme, events);
    canvas.clear();
    game.render(canvas, theme, false);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  if (game.core.state != Frog::PLAY) state.SkipWithError("the frog left the log");
}
BENCHMARK(BM_FrogTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
