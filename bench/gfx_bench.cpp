// Speed of presenting and text drawing. Presenting the 480x270 canvas is measured against a plain
// memcpy of the same output buffer (the memory-bandwidth floor) and against SDL's own
// nearest-neighbour scaler on the same sizes; the PresentRatio rows give the ratios directly
// (present time / memcpy time, present time / SDL time: the goal is below 2 and below 1), the
// PresentScaleRatio rows present / memcpy at every whole scale from 2 to 8.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/gfx.h"
#include "base/rng.h"

namespace {

constexpr std::int32_t CANVAS_W = 480, CANVAS_H = 270;

// A canvas full of varied pixels, as a drawn frame is.
Canvas test_canvas() {
  rng::seed(1);
  Canvas c(CANVAS_W, CANVAS_H);
  for (auto& p : c.pixels) p = Colour(rng::next_u64() & 0xFFFFFF);
  return c;
}

// The SDL side of the comparison: the canvas and the destination as 0x00RRGGBB surfaces.
struct SdlPair {
  SDL_Surface* src = nullptr;
  SDL_Surface* dst = nullptr;
  SdlPair(const Canvas& c, int w, int h) {
    src = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGB888);
    dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (src == nullptr || dst == nullptr) return;
    for (int y = 0; y < c.height; ++y)
      std::memcpy(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch,
                  c.pixels.data() + std::size_t(y) * std::size_t(c.width),
                  std::size_t(c.width) * sizeof(Colour));
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  }
  ~SdlPair() {
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
  bool ok() const { return src != nullptr && dst != nullptr; }
  void blit() {
    SDL_Rect r{0, 0, dst->w, dst->h};
    SDL_BlitScaled(src, nullptr, dst, &r);
  }
};

void BM_Present(benchmark::State& state) {
  const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
  const bool crt = state.range(2) != 0;
  const Canvas c = test_canvas();
  std::vector<Colour> dst(std::size_t(w) * std::size_t(h));
  for (auto _ : state) {
    c.present(dst.data(), dst.size(), w, h, crt);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

void BM_Memcpy(benchmark::State& state) {
  const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
  std::vector<Colour> src(std::size_t(w) * std::size_t(h), 0x123456), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size() * sizeof(Colour));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

void BM_SdlBlitScaled(benchmark::State& state) {
  const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
  SdlPair sdl(test_canvas(), w, h);
  if (!sdl.ok()) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (auto _ : state) {
    sdl.blit();
    benchmark::DoNotOptimize(sdl.dst->pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

// Times the three side by side, interleaved so that they see the same machine state, and
// reports present / memcpy and present / SDL as counters.
void BM_PresentRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
  const bool crt = state.range(2) != 0;
  const Canvas c = test_canvas();
  std::vector<Colour> dst(std::size_t(w) * std::size_t(h)), copy_src(dst.size(), 0x123456);
  SdlPair sdl(c, w, h);
  if (!sdl.ok()) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  clock::duration t_present{}, t_memcpy{}, t_sdl{};
  for (auto _ : state) {
    auto t0 = clock::now();
    c.present(dst.data(), dst.size(), w, h, crt);
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    std::memcpy(dst.data(), copy_src.data(), dst.size() * sizeof(Colour));
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    sdl.blit();
    benchmark::ClobberMemory();
    auto t3 = clock::now();
    t_present += t1 - t0, t_memcpy += t2 - t1, t_sdl += t3 - t2;
  }
  const double p = double(t_present.count());
  state.counters["present_over_memcpy"] = p / double(t_memcpy.count());
  state.counters["present_over_sdl"] = p / double(t_sdl.count());
}

// Present into a window of exactly scale times the canvas (480s x 270s, no border) against a
// memcpy of that window's pixels, timed in turns; each of the two is the fastest of its runs (the
// machine is shared), and present_over_memcpy their ratio (the goal: at most 0.9).
void BM_PresentScaleRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const auto scale = std::int32_t(state.range(0));
  const bool crt = state.range(1) != 0;
  const std::int32_t w = CANVAS_W * scale, h = CANVAS_H * scale;
  const Canvas c = test_canvas();
  std::vector<Colour> dst(std::size_t(w) * std::size_t(h)), copy_src(dst.size(), 0x123456);
  auto best_present = clock::duration::max(), best_memcpy = clock::duration::max();
  for (auto _ : state) {
    const auto t0 = clock::now();
    c.present(dst.data(), dst.size(), w, h, crt);
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    std::memcpy(dst.data(), copy_src.data(), dst.size() * sizeof(Colour));
    benchmark::ClobberMemory();
    const auto t2 = clock::now();
    best_present = std::min(best_present, t1 - t0);
    best_memcpy = std::min(best_memcpy, t2 - t1);
  }
  state.counters["present_over_memcpy"] = double(best_present.count()) / double(best_memcpy.count());
  state.counters["present_us"] = std::chrono::duration<double, std::micro>(best_present).count();
  state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(best_memcpy).count();
}

void present_scales(benchmark::internal::Benchmark* b) {
  b->ArgNames({"scale", "crt"});
  for (std::int64_t s = 2; s <= 8; ++s) {
    b->Args({s, 0});
    b->Args({s, 1});
  }
}

void present_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "crt"});
  b->Args({1920, 1080, 0});
  b->Args({1920, 1080, 1});
  b->Args({3840, 2160, 0});
  b->Args({3840, 2160, 1});
}

void blit_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"});
  b->Args({1920, 1080});
  b->Args({3840, 2160});
}

void BM_DrawText40(benchmark::State& state) {
  Canvas c(CANVAS_W, CANVAS_H);
  const char* line = state.range(0) ? "ÉCHECS, DÉMINEUR ET ASTÉROÏDES : À VOUS!"
                                    : "INVADERS ZUVONOID PING ZUVRIS 2048 SCORE";
  for (auto _ : state) {
    c.draw_text(line, 240, 100, 1, 0xF0F2F7, Align::centre);
    benchmark::DoNotOptimize(c.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = double(text_width(line) + 1) / 6.0;
}

void BM_TextWidth40(benchmark::State& state) {
  const char* line = "ÉCHECS, DÉMINEUR ET ASTÉROÏDES : À VOUS!";
  for (auto _ : state) benchmark::DoNotOptimize(text_width(line));
}

}  // namespace

BENCHMARK(BM_Present)->Apply(present_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Apply(blit_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlBlitScaled)->Apply(blit_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentRatio)->Apply(present_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentScaleRatio)->Apply(present_scales)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawText40)->ArgName("accented")->Arg(0)->Arg(1);
BENCHMARK(BM_TextWidth40);
