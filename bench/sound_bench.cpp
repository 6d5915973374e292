// Start-up synthesis and the audio thread's mixing cost.
#include <benchmark/benchmark.h>

#include "engine/sound.h"

namespace {

constexpr double BENCH_RATE = 48000.0;
constexpr std::size_t BUFFER_FRAMES = 512;
constexpr unsigned BUFFER_CHANNELS = 2;

// Every effect, the default beat notes and the music at 48000 Hz, as Sound's start-up does it.
void BM_SynthesizeAll(benchmark::State& state) {
  const auto threads = unsigned(state.range(0));
  for (auto _ : state) {
    Samples music = synth_music(BENCH_RATE, threads);
    benchmark::DoNotOptimize(music);
    for (Sfx id : BANK_ORDER) benchmark::DoNotOptimize(synth_effect(id, BENCH_RATE));
    for (double f : DEFAULT_BEAT_NOTES) benchmark::DoNotOptimize(synth_beat(f, BENCH_RATE));
  }
}
BENCHMARK(BM_SynthesizeAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The effects and beat notes alone.
void BM_SynthesizeEffects(benchmark::State& state) {
  for (auto _ : state) {
    for (Sfx id : BANK_ORDER) benchmark::DoNotOptimize(synth_effect(id, BENCH_RATE));
    for (double f : DEFAULT_BEAT_NOTES) benchmark::DoNotOptimize(synth_beat(f, BENCH_RATE));
  }
}
BENCHMARK(BM_SynthesizeEffects)->Unit(benchmark::kMillisecond);

// One 512-frame stereo buffer with all 15 numbers playing (loops, so none ends); the counter
// "percent_of_buffer" is the mix time as a percentage of the buffer's duration at 48000 Hz.
void BM_MixBuffer(benchmark::State& state) {
  Mixer m;
  m.volume = 0.7f;
  const Samples music = synth_music(BENCH_RATE);
  for (Sfx id : BANK_ORDER) m.voices.push_back({id, 0, synth_effect(id, BENCH_RATE), 0, true});
  m.voices.push_back({Sfx::beat, 0, synth_beat(98.0, BENCH_RATE), 0, true});
  m.voices.push_back({Sfx::music, 0, music, 0, true});
  std::vector<float> out(BUFFER_FRAMES * BUFFER_CHANNELS);
  for (auto _ : state) {
    m.mix(out, BUFFER_CHANNELS);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double buffer_seconds = double(BUFFER_FRAMES) / BENCH_RATE;
  state.counters["percent_of_buffer"] =
      benchmark::Counter(buffer_seconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixBuffer);

}  // namespace
