// One frame of the App on the game screen, as the player sees it: App::update (the game's tick)
// and App::draw (both side panels and the game in its viewport), per game in menu order, against
// one std::fill of a 480x270 canvas. As in the window loop, each of the two timed parts follows a
// present of the canvas into a 1440x810 window buffer with the CRT effect (not timed), which
// leaves the caches as a frame finds them. Each game starts as its screenshot shows it (the same
// scripted play before) and goes on with the same scripted input, so a run passes through play,
// interludes, game over and restarts; the first 3000 frames of that play are timed. Counters:
// frame_over_fill, the sum of the frame times over the sum of the fill times (the goal: at most
// 1.5), and median_over_fill, the median frame over the median fill. The case after the last
// game plays a game that draws nothing: the App's own share of every frame (clearing the canvas,
// the side panels). Run with --benchmark_repetitions and read the minima on a loaded machine.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/selftest.h"
#include "base/rng.h"
#include "games/registry.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t FRAMES = 3000;
// The window the canvas is presented into between two timed parts: 1440x810, CRT on.
constexpr std::int32_t WINDOW_SCALE = 3;

// The median of the values (reordered).
double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A game that does and draws nothing: what is left is the App's own part of the frame.
class Blank : public Minigame {
 public:
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>&) override {}
  void render(Canvas&, const Theme&, bool) const override {}
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }
};

// The App of a fresh data folder, silent, without workers, its profile frozen; with blank games
// when asked.
std::unique_ptr<App> quiet_app(const fs::path& data, bool blank) {
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online = OnlineWorkers::none();
  services.update = UpdateWorkers::none();
  if (blank) services.make_game = [](GameId) -> std::unique_ptr<Minigame> { return std::make_unique<Blank>(); };
  auto app = std::make_unique<App>(data, services);
  app->online.frozen = true;  // game overs store nothing on disk
  return app;
}

void BM_AppFrame(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  // Past the last game: the blank game, on the screen of the first.
  const bool blank = std::size_t(state.range(0)) >= GAME_COUNT;
  const GameId id = MENU_ORDER[blank ? 0 : std::size_t(state.range(0))];
  const Season season = state.range(1) != 0 ? Season::halloween : Season::none;
  state.SetLabel((blank ? std::string("nothing drawn") : std::string(game_key(id))) +
                 (state.range(1) != 0 ? " halloween" : ""));
  const auto folder = bench_support::make_temp_folder("zuvo_bench_frame_");
  if (!folder) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = *folder;
  rng::seed(1);
  auto app = quiet_app(dir, blank);
  app->setup_screenshot(game_key(id), season);
  const ShotScript& script = game_row(id).shot;
  std::vector<Colour> reference(std::size_t(CANVAS_WIDTH) * std::size_t(CANVAS_HEIGHT));
  std::vector<Colour> window(std::size_t(WINDOW_SCALE * CANVAS_WIDTH) * std::size_t(WINDOW_SCALE * CANVAS_HEIGHT));
  const auto present = [&] {
    app->canvas.present(window.data(), window.size(), WINDOW_SCALE * CANVAS_WIDTH, WINDOW_SCALE * CANVAS_HEIGHT, true);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  };
  std::vector<double> frames, fills;
  frames.reserve(FRAMES);
  fills.reserve(FRAMES);
  Input input;
  input.held = input.pressed = bit(Button::action);
  std::uint32_t k = 0;
  for (auto _ : state) {
    steer(input, script.steer, script.period, k);
    if (k % script.action_every == 0) {
      input.held |= bit(Button::action);
      input.pressed |= bit(Button::action);
    } else {
      input.held &= ~bit(Button::action);
    }
    present();
    const auto t0 = clock::now();
    std::fill(reference.begin(), reference.end(), Colour(k));
    benchmark::DoNotOptimize(reference.data());
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    present();
    const auto t2 = clock::now();
    app->update(input);
    app->draw();
    benchmark::DoNotOptimize(app->canvas.pixels.data());
    benchmark::ClobberMemory();
    const auto t3 = clock::now();
    const std::chrono::duration<double> frame = t3 - t2;
    state.SetIterationTime(frame.count());
    frames.push_back(frame.count() * 1e6);
    fills.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    input.pressed = 0;
    input.text.clear();
    if (script.action_after) {
      input.held |= bit(Button::action);
      input.pressed |= bit(Button::action);
    }
    ++k;
  }
  app.reset();
  fs::remove_all(dir);
  double frame_sum = 0, fill_sum = 0;
  for (double f : frames) frame_sum += f;
  for (double f : fills) fill_sum += f;
  state.counters["frame_over_fill"] = frame_sum / fill_sum;
  state.counters["median_over_fill"] = median(frames) / median(fills);
  state.counters["frame_us"] = frame_sum / double(frames.size());
}

void every_game(benchmark::internal::Benchmark* b) {
  b->ArgNames({"game", "season"});
  for (std::int64_t i = 0; i <= std::int64_t(GAME_COUNT); ++i) b->Args({i, 0});
  for (std::int64_t i = 0; i <= std::int64_t(GAME_COUNT); ++i) b->Args({i, 1});
}

}  // namespace

BENCHMARK(BM_AppFrame)
    ->Apply(every_game)
    ->Iterations(FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
