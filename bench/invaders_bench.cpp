// One INVADERS tick (update and render) in the middle of a wave.
#include <benchmark/benchmark.h>

#include "games/invaders.h"
#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

void BM_InvadersTick(benchmark::State& state) {
  rng::seed(5);
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(state.range(0) ? Season::halloween : Season::none);
  Invaders game;
  std::vector<GameEvent> events;
  Input start;
  start.pressed = bit(Button::confirm);
  game.update(start, sound, theme, events);
  // Into the wave: some aliens shot, shields chipped, bombs falling, the saucer out.
  Input fire;
  fire.held = bit(Button::action) | bit(Button::right);
  for (int i = 0; i < 600; ++i) game.update(fire, sound, theme, events);
  game.saucer = invaders::Saucer{true, 40, 1};
  game.lives = 3;
  game.core.state = Invaders::PLAY;
  const Invaders mid = game;
  Canvas canvas(480, 270);
  canvas.set_viewport(128, 7, 224, 256);
  int n = 0;
  for (auto _ : state) {
    if (++n == 200) {  // keep the scene mid-game
      state.PauseTiming();
      game = mid;
      n = 0;
      state.ResumeTiming();
    }
    events.clear();
    game.update(fire, sound, theme, events);
    canvas.clear();
    game.render(canvas, theme, false);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
}
BENCHMARK(BM_InvadersTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
