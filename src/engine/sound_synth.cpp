// Synthesis of every sound: square-wave effects and beat notes with short linear envelopes, and
// the music loop of sine tones with a second harmonic and an exponential decay. All arithmetic is
// in doubles, each sample stored as a float. The music is split over threads by output range;
// every sample still receives its additions in the same order, and tones of the same note share
// one computed wave, so the result is the same as adding each tone in turn.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "base/numeric.h"
#include "base/rng.h"
#include "base/thread_group.h"
#include "engine/sound.h"

const std::array<std::array<std::uint8_t, 8>, 16> MUSIC_MELODY = {{
    {64, 0, 67, 0, 72, 0, 67, 0},
    {69, 0, 64, 0, 60, 0, 64, 0},
    {65, 0, 69, 0, 72, 0, 69, 0},
    {67, 0, 62, 0, 59, 0, 62, 0},
    {64, 67, 72, 0, 71, 0, 67, 0},
    {69, 0, 72, 0, 64, 0, 0, 0},
    {65, 0, 64, 0, 62, 0, 60, 0},
    {62, 0, 55, 0, 59, 0, 0, 0},
    {72, 0, 71, 0, 67, 0, 64, 0},
    {69, 0, 67, 0, 64, 0, 60, 0},
    {65, 0, 67, 0, 69, 0, 72, 0},
    {71, 0, 67, 0, 62, 0, 0, 0},
    {64, 0, 67, 0, 72, 0, 76, 0},
    {74, 0, 72, 0, 69, 0, 64, 0},
    {65, 0, 69, 0, 67, 0, 62, 0},
    {60, 0, 0, 0, 0, 0, 0, 0},
}};

const std::array<std::uint8_t, 16> MUSIC_BASS = {48, 45, 41, 43, 48, 45, 41, 43,
                                                 48, 45, 41, 43, 48, 45, 41, 48};

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double FOUR_PI = 4.0 * std::numbers::pi;

// Effect envelope: 4 ms attack, 10 ms release, and a fall to one half over the sound.
constexpr double ATTACK = 0.004;
constexpr double RELEASE = 0.01;

constexpr double BEAT_DURATION = 0.1;
constexpr double BEAT_AMPLITUDE = 0.45;

// Music: 16 bars of 8 steps of 0.33 s.
constexpr double MUSIC_DURATION = 42.24;
constexpr double STEP = 0.33;
constexpr double FIFTH_OFFSET = 1.32;
constexpr double MUSIC_ATTACK = 0.008;
constexpr double MUSIC_DECAY = 3.2;
struct ToneKind {
  double length;  // seconds, also the decay time
  double level;
};
constexpr ToneKind MELODY_TONE = {1.6, 0.07};
constexpr ToneKind BASS_TONE = {2.6, 0.06};
constexpr ToneKind FIFTH_TONE = {1.8, 0.035};

// Samples per unit of parallel work in the music.
constexpr std::uint64_t WAVE_CHUNK = 16384;

// A square wave of amplitude a at phase p.
double square(double a, double p) { return p - std::trunc(p) < 0.5 ? a : -a; }

// The effect envelope at time t of a sound lasting d seconds (the fade left out when asked).
double envelope(double t, double d, bool fade) {
  const double e = std::min(std::min(t / ATTACK, 1.0), (d - t) / RELEASE);
  return fade ? e * (1.0 - 0.5 * t / d) : e;
}

// One noise value 2r - 1, r uniform in [0, 1) with 53 bits from this thread's generator.
double noise() {
  const double r = double(rng::next_u64() >> 11) * 0x1.0p-53;
  return 2.0 * r - 1.0;
}

// The frequency of a MIDI note.
double note_frequency(std::uint8_t m) { return 440.0 * std::pow(2.0, (double(m) - 69.0) / 12.0); }

// The value of sample time t of an effect, before the clamp.
double effect_value(Sfx id, double t, double d) {
  const double e = envelope(t, d, id != Sfx::siren);
  switch (id) {
    case Sfx::shoot:
      return e * square(0.22, 1600.0 * std::pow(0.12, t / 0.16) * t);
    case Sfx::hit:
      return (square(0.6, 900.0 * std::pow(0.15, t / 0.22) * t) + 0.4 * noise()) * 0.28 * e;
    case Sfx::explode:
      return (square(0.3, 70.0 * t) + (1.0 - t / 0.9) * noise()) * 0.32 * e;
    case Sfx::bonus:
      return e * square(0.25, (500.0 + 300.0 * std::sin(TWO_PI * 18.0 * t) - 300.0 * t / 0.6) * t);
    case Sfx::fanfare: {
      static constexpr double notes[] = {523.0, 659.0, 784.0, 1047.0};
      const double k = std::min(std::trunc(t / 0.11), 3.0);
      return e * square(0.22, notes[saturate_cast<std::size_t>(k)] * t);
    }
    case Sfx::siren:
      return e * square(0.13, (650.0 + 220.0 * std::sin(TWO_PI * 6.25 * t)) * t);
    case Sfx::tick:
      return e * square(0.15, 440.0 * t);
    case Sfx::blip:
      return e * square(0.25, 480.0 * t);
    case Sfx::bump:
      return e * square(0.2, 240.0 * t);
    case Sfx::pop:
      return e * square(0.2, (900.0 + 300.0 * t / 0.07) * t);
    case Sfx::powerup: {
      static constexpr double notes[] = {392.0, 523.0, 659.0, 784.0, 1047.0, 1319.0};
      const double k = std::min(std::trunc(t / 0.06), 5.0);
      return e * square(0.2, notes[saturate_cast<std::size_t>(k)] * t);
    }
    case Sfx::lose:
      return e * square(0.25, (330.0 - 200.0 * t / 0.5) * t);
    case Sfx::confirm:
      return e * square(0.18, (t < 0.06 ? 660.0 : 990.0) * t);
    default:
      return 0.0;
  }
}

// Stores a value clamped to [-1, 1] as a float.
float clamp_sample(double v) { return float(std::clamp(v, -1.0, 1.0)); }

// One tone of the music: where it starts, how long it is, its frequency and kind.
struct Tone {
  std::uint64_t start;
  std::uint64_t length;
  double frequency;
  ToneKind kind;
};

// The music's tones in the order they are added.
std::vector<Tone> music_tones(double rate) {
  const std::uint64_t l1 = sound_length(MELODY_TONE.length, rate);
  const std::uint64_t l2 = sound_length(BASS_TONE.length, rate);
  const std::uint64_t l3 = sound_length(FIFTH_TONE.length, rate);
  std::vector<Tone> tones;
  for (std::size_t b = 0; b < MUSIC_MELODY.size(); ++b) {
    const double t0 = double(b * 8) * STEP;
    for (std::size_t s = 0; s < 8; ++s) {
      const std::uint8_t m = MUSIC_MELODY[b][s];
      if (m == 0) continue;
      tones.push_back({sound_length(double(s) * STEP + t0, rate), l1, note_frequency(m), MELODY_TONE});
    }
    const double bass = note_frequency(MUSIC_BASS[b]);
    tones.push_back({sound_length(t0, rate), l2, bass, BASS_TONE});
    tones.push_back({sound_length(t0 + FIFTH_OFFSET, rate), l3, 1.5 * bass, FIFTH_TONE});
  }
  return tones;
}

// Sample i of a tone: its value, converted to a float, as it is added to the loop.
float tone_sample(const Tone& tone, double rate, std::uint64_t i) {
  const double t = double(i) / rate;
  const double x = double(i) / double(tone.length);
  const double d = tone.kind.length;
  const double env = std::min(t / MUSIC_ATTACK, 1.0) * std::exp(-MUSIC_DECAY * t / d) * (1.0 - x);
  const double f = tone.frequency;
  return float((std::sin(TWO_PI * f * t) + 0.25 * std::sin(FOUR_PI * f * t)) * env * tone.kind.level);
}

// Whether two tones have the same samples (they may start at different places).
bool same_wave(const Tone& a, const Tone& b) {
  return a.length == b.length && a.frequency == b.frequency && a.kind.length == b.kind.length &&
         a.kind.level == b.kind.level;
}

// Adds the part of a tone's samples `wave` that lands in out[lo, hi) of a loop of n samples.
void add_wave(const Tone& tone, const float* wave, std::uint64_t n, std::uint64_t lo, std::uint64_t hi,
              float* out) {
  // The tone covers (start + i) mod n for i in [0, length); walk it as runs up to the loop's end.
  std::uint64_t i = 0;
  while (i < tone.length) {
    const std::uint64_t index = (tone.start + i) % n;
    const std::uint64_t run = std::min(tone.length - i, n - index);
    const std::uint64_t a = std::max(index, lo);
    const std::uint64_t b = std::min(index + run, hi);
    for (std::uint64_t k = a; k < b; ++k) out[k] += wave[i + (k - index)];
    i += run;
  }
}

// Runs job(0) .. job(count - 1) on up to `threads` threads (the calling one included), which
// take the jobs in turn; a thread that cannot start leaves its share to the others.
template <typename Job>
void run_parallel(std::uint64_t count, unsigned threads, const Job& job) {
  std::atomic<std::uint64_t> next{0};
  const auto worker = [&] {
    for (std::uint64_t j = next++; j < count; j = next++) job(j);
  };
  const std::uint64_t extra = std::min<std::uint64_t>(threads, count) - (count > 0 ? 1 : 0);
  ThreadGroup workers;
  workers.start(std::size_t(extra), [&worker](std::size_t) { worker(); });
  workers.run(worker);
}

}  // namespace

std::uint64_t sound_length(double seconds, double rate) {
  return saturate_cast<std::uint64_t>(seconds * rate);
}

double effect_duration(Sfx id) {
  switch (id) {
    case Sfx::shoot: return 0.16;
    case Sfx::hit: return 0.22;
    case Sfx::explode: return 0.9;
    case Sfx::bonus: return 0.6;
    case Sfx::fanfare: return 0.45;
    case Sfx::siren: return 0.32;
    case Sfx::tick: return 0.05;
    case Sfx::confirm: return 0.14;
    case Sfx::blip: return 0.06;
    case Sfx::bump: return 0.05;
    case Sfx::pop: return 0.07;
    case Sfx::powerup: return 0.36;
    case Sfx::lose: return 0.5;
    default: return 0.0;
  }
}

Samples synth_effect(Sfx id, double rate) {
  const double d = effect_duration(id);
  const std::uint64_t n = sound_length(d, rate);
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = clamp_sample(effect_value(id, double(i) / rate, d));
  return std::make_shared<const std::vector<float>>(std::move(out));
}

Samples synth_beat(double frequency, double rate) {
  const std::uint64_t n = sound_length(BEAT_DURATION, rate);
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    out[i] = clamp_sample(envelope(t, BEAT_DURATION, true) * square(BEAT_AMPLITUDE, frequency * t));
  }
  return std::make_shared<const std::vector<float>>(std::move(out));
}

Samples synth_music(double rate, unsigned threads) {
  const std::uint64_t n = sound_length(MUSIC_DURATION, rate);
  std::vector<float> out(n, 0.0f);
  if (n == 0) return std::make_shared<const std::vector<float>>(std::move(out));
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<Tone> tones = music_tones(rate);

  // Tones of the same note and kind have the same samples: compute each distinct one once.
  std::vector<std::size_t> wave_of(tones.size());
  std::vector<std::size_t> wave_tone;  // a tone of each distinct wave
  for (std::size_t t = 0; t < tones.size(); ++t) {
    std::size_t w = 0;
    while (w < wave_tone.size() && !same_wave(tones[wave_tone[w]], tones[t])) ++w;
    if (w == wave_tone.size()) wave_tone.push_back(t);
    wave_of[t] = w;
  }
  std::vector<std::vector<float>> waves(wave_tone.size());
  struct Chunk {
    std::size_t wave;
    std::uint64_t lo, hi;
  };
  std::vector<Chunk> chunks;
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const std::uint64_t len = tones[wave_tone[w]].length;
    waves[w].resize(len);
    for (std::uint64_t lo = 0; lo < len; lo += WAVE_CHUNK) chunks.push_back({w, lo, std::min(len, lo + WAVE_CHUNK)});
  }
  run_parallel(chunks.size(), threads, [&](std::uint64_t j) {
    const Chunk& c = chunks[j];
    const Tone& tone = tones[wave_tone[c.wave]];
    for (std::uint64_t i = c.lo; i < c.hi; ++i) waves[c.wave][i] = tone_sample(tone, rate, i);
  });

  // Each part owns an output range and adds every tone to it in the order of the recipe.
  const std::uint64_t parts = std::min<std::uint64_t>(std::uint64_t(threads) * 2, std::max<std::uint64_t>(1, n / WAVE_CHUNK));
  run_parallel(parts, threads, [&](std::uint64_t p) {
    const std::uint64_t lo = n * p / parts, hi = n * (p + 1) / parts;
    for (std::size_t t = 0; t < tones.size(); ++t) add_wave(tones[t], waves[wave_of[t]].data(), n, lo, hi, out.data());
  });
  return std::make_shared<const std::vector<float>>(std::move(out));
}
