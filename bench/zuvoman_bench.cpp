// One ZUVO-MAN tick (update and render) in play with all four ghosts out of the house.
#include <benchmark/benchmark.h>

#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/zuvoman.h"

namespace {

void BM_ZuvomanTick(benchmark::State& state) {
  rng::seed(5);
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(state.range(0) ? Season::halloween : Season::none);
  Zuvoman game;
  std::vector<GameEvent> events;
  Input start;
  start.pressed = bit(Button::confirm);
  game.update(start, sound, theme, events);
  // Past the ready pause, the house timers run out: tick until every ghost is out.
  game.core.state = Zuvoman::PLAY;
  for (zuvoman::Ghost& g : game.ghosts) g.house_timer = 1;
  Input steer;
  steer.held = bit(Button::left);
  const auto all_out = [&] {
    for (const zuvoman::Ghost& g : game.ghosts)
      if (g.mode != zuvoman::GhostMode::active) return false;
    return true;
  };
  for (int i = 0; i < 200 && !all_out() && game.core.state == Zuvoman::PLAY; ++i)
    game.update(steer, sound, theme, events);
  if (!all_out() || game.core.state != Zuvoman::PLAY) {
    state.SkipWithError("the ghosts did not all come out");
    return;
  }
  const Zuvoman mid = game;
  Canvas canvas(480, 270);
  canvas.set_viewport(128, 7, 224, 256);
  int n = 0;
  for (auto _ : state) {
    if (++n == 100 || game.core.state != Zuvoman::PLAY) {  // keep the scene mid-chase
      state.PauseTiming();
      game = mid;
      n = 0;
      state.ResumeTiming();
    }
    events.clear();
    game.update(steer, sound, theme, events);
    canvas.clear();
    game.render(canvas, theme, false);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
}
BENCHMARK(BM_ZuvomanTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
