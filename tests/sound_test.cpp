/*
 * Tests the audio engine from the mixer outward. A Mixer sums voice buffers into interleaved
 * output and clamps the result. Callback wrappers hand that mix to a device as floats or 16-bit
 * samples. Sound decides which effects play, loop or stay muted over a shared mixer, and synthesis
 * functions build the buffers. Helpers make buffers whose values give away their index, the
 * SoundOps fixture mixes on demand in place of the audio thread, and reference functions recompute
 * the music and effects one sample at a time so the synthesized buffers can be compared with them
 * bit for bit.
 */
#include "engine/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <numbers>

#include "base/rng.h"
#include "support/failures.h"
#include "support/sound_probe.h"

namespace {

// A buffer of the given values.
Samples buffer(std::vector<float> v) { return std::make_shared<const std::vector<float>>(std::move(v)); }

// A buffer 1, 2, 3, ... n scaled by `scale`, so each sample tells its index.
Samples ramp(std::size_t n, float scale = 0.01f) {
  std::vector<float> v(n);
  // Counting from 1 keeps every sample nonzero, so a zero in mixed output means silence and never
  // the first sample; at the default scale, index 4 reads 0.05.
  for (std::size_t i = 0; i < n; ++i) v[i] = float(i + 1) * scale;
  return buffer(std::move(v));
}

// Mixes `samples` output samples of `channels` channels from a mixer holding the voices.
std::vector<float> mix(Mixer& m, std::size_t samples, unsigned channels) {
  // The -9 fill shows any slot the mixer left unwritten, since mixed samples are clamped to [-1,
  // 1] and can never read -9.
  std::vector<float> out(samples, -9.0f);
  // A refused call, such as one with zero channels, returns false and fails the test here.
  EXPECT_TRUE(m.mix(out, channels));
  return out;
}

}  // namespace

// ---- Mixer ----

TEST(Mixer, OneShotShorterThanBufferIsHeardThenRemoved) {
  // 10 samples into 8 stereo frames: all frames heard, voice kept at position 8.
  Mixer m;
  // A one-shot voice (its last field is false) over a ten-sample ramp.
  m.voices.push_back({Sfx::hit, 0, ramp(10), 0, false});
  // 16 samples over 2 channels make 8 frames, and each frame copies one voice sample to both
  // channels, so 8 of the 10 samples are used.
  std::vector<float> out = mix(m, 16, 2);
  for (std::size_t f = 0; f < 8; ++f) {
    EXPECT_FLOAT_EQ(out[2 * f], float(f + 1) * 0.01f) << f;
    EXPECT_EQ(out[2 * f], out[2 * f + 1]);
  }
  ASSERT_EQ(m.voices.size(), 1u);
  // At position 8 of 10 the voice is unfinished, so it stays in the list.
  EXPECT_EQ(m.voices[0].position, 8u);

  // 15 frames from the start: samples 0..9 in frames 1..10, then silence, and the voice is gone.
  m.voices[0].position = 0;
  // 30 samples make 15 stereo frames. Ten carry the ramp, five are zero, and the voice that
  // reached its end is dropped.
  out = mix(m, 30, 2);
  for (std::size_t f = 0; f < 15; ++f) {
    // Frame f carries (f+1)*0.01 while samples last: frame 9 reads 0.10 and frame 10 reads 0.
    const float want = f < 10 ? float(f + 1) * 0.01f : 0.0f;
    EXPECT_FLOAT_EQ(out[2 * f], want) << f;
    EXPECT_FLOAT_EQ(out[2 * f + 1], want) << f;
  }
  EXPECT_TRUE(m.voices.empty());
}

TEST(Mixer, LoopRestartsAndShortLastFrame) {
  Mixer m;
  // A looping three-sample voice mixed into 7 mono samples wraps twice, reading positions
  // 0,1,2,0,1,2,0.
  m.voices.push_back({Sfx::siren, 0, buffer({0.1f, 0.2f, 0.3f}), 0, true});
  const std::vector<float> out = mix(m, 7, 1);
  const std::vector<float> want = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
  EXPECT_EQ(out, want);
  // A looping voice is never removed, however many times it wraps.
  ASSERT_EQ(m.voices.size(), 1u);

  // 5 samples of 2 channels: frames of 2, 2 and 1, three samples consumed.
  Mixer n;
  n.voices.push_back({Sfx::tick, 0, buffer({0.1f, 0.2f, 0.3f, 0.4f}), 0, false});
  // 5 samples over 2 channels give frames of 2, 2 and 1. The short last frame still uses a voice
  // sample, hence position 3.
  const std::vector<float> out2 = mix(n, 5, 2);
  const std::vector<float> want2 = {0.1f, 0.1f, 0.2f, 0.2f, 0.3f};
  EXPECT_EQ(out2, want2);
  EXPECT_EQ(n.voices[0].position, 3u);
}

TEST(Mixer, VolumeClampAndUndefinedValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> voice_samples;  // one sample per voice
    float volume;
    float want;
  };
  // Each case sums one sample per voice, scales the sum by the volume and clamps it to [-1, 1],
  // giving 0 when anything is not finite; for example -0.4*0.5 = -0.2, and 0*inf is NaN, so the
  // last case also gives 0.
  const Case cases[] = {
      {{0.9f, 0.8f}, 1.0f, 1.0f},    // 1.7 clamps to 1
      {{-0.4f}, 0.5f, -0.2f},        // scaled
      {{-0.9f, -0.9f}, 1.0f, -1.0f},  // lower clamp
      {{0.5f}, 0.0f, 0.0f},
      {{nan, 0.5f}, 1.0f, 0.0f},     // a NaN sample gives silence
      {{inf}, 1.0f, 0.0f},           // so does an infinite one
      {{0.5f}, nan, 0.0f},           // and a NaN gain
      {{0.5f}, inf, 0.0f},           // and an infinite gain
      {{0.0f}, inf, 0.0f},
  };
  for (const Case& c : cases) {
    Mixer m;
    m.volume = c.volume;
    for (std::size_t i = 0; i < c.voice_samples.size(); ++i)
      m.voices.push_back({Sfx(i), 0, buffer({c.voice_samples[i]}), 0, false});
    const std::vector<float> out = mix(m, 2, 2);
    EXPECT_FLOAT_EQ(out[0], c.want) << c.volume;
    EXPECT_FLOAT_EQ(out[1], c.want);
    EXPECT_TRUE(std::isfinite(out[0]));
  }
}

TEST(Mixer, EmptyLoopAddsNothingAndZeroChannelsIsRefused) {
  Mixer m;
  // A looping voice with an empty buffer and one with no buffer add nothing and do not stall the
  // mix; only the 0.25 voice is heard.
  m.voices.push_back({Sfx::music, 0, buffer({}), 0, true});
  m.voices.push_back({Sfx::siren, 0, nullptr, 0, true});
  m.voices.push_back({Sfx::tick, 0, buffer({0.25f}), 0, true});
  EXPECT_EQ(mix(m, 3, 1), (std::vector<float>{0.25f, 0.25f, 0.25f}));
  // None of the three is removed, because all three loop.
  EXPECT_EQ(m.voices.size(), 3u);

  std::vector<float> out(4, 7.0f);
  // Zero channels is refused: the call returns false and the sevens stay in place.
  EXPECT_FALSE(m.mix(out, 0));
  EXPECT_EQ(out, std::vector<float>(4, 7.0f));
}

TEST(Mixer, SixteenBitConversion) {
  // 0.5 gives 16383 rather than 16384, so scaling by 32767 truncates. -1 gives -32767, while -2
  // and -inf reach -32768, and NaN maps to 0.
  const std::pair<float, std::int16_t> cases[] = {
      {0.5f, 16383},   {-0.5f, -16383}, {1.0f, 32767},  {-1.0f, -32767}, {0.0f, 0},
      {2.0f, 32767},   {-2.0f, -32768}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767}, {-std::numeric_limits<float>::infinity(), -32768},
  };
  for (auto [in, want] : cases) EXPECT_EQ(sample_to_i16(in), want) << in;
}

TEST(Mixer, SixteenBitCallbackKeepsItsScratchBuffer) {
  auto shared = std::make_shared<SharedMixer>(1.0f);
  shared->with([](Mixer& m) { m.voices.push_back({Sfx::tick, 0, buffer({0.5f, -0.5f, 1.0f}), 0, false}); });
  // The callback gets the shared mixer, 2 channels and an empty scratch vector that it fills on
  // each call.
  AudioCallbackI16 cb{shared, 2, {}};
  std::vector<std::int16_t> out(8, 99);
  cb(out);
  // Three mono samples spread over 8 slots make 4 frames, each repeated on both channels; the
  // fourth frame is silent because the voice ran out.
  EXPECT_EQ(out, (std::vector<std::int16_t>{16383, 16383, -16383, -16383, 32767, 32767, 0, 0}));
  const std::size_t capacity = cb.scratch.capacity();
  std::vector<std::int16_t> small(4, 99);
  // The voice has ended, so this call gives zeros. The scratch vector shrinks to 4 samples but
  // keeps its capacity, so the smaller request does not reallocate.
  cb(small);
  EXPECT_EQ(small, std::vector<std::int16_t>(4, 0));
  EXPECT_EQ(cb.scratch.size(), 4u);
  EXPECT_EQ(cb.scratch.capacity(), capacity);
}

TEST(Mixer, FloatCallbackMixesIntoDeviceBuffer) {
  auto shared = std::make_shared<SharedMixer>(0.5f);
  shared->with([](Mixer& m) { m.voices.push_back({Sfx::tick, 0, buffer({0.5f}), 0, false}); });
  // This callback mixes straight into the device's float buffer, with no scratch vector.
  AudioCallbackF32 cb{shared, 1};
  std::vector<float> out(3, 9.0f);
  cb(out);
  // The 0.5 sample is halved by the 0.5 volume. The remaining slots are overwritten with silence,
  // and the finished voice is gone.
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.0f, 0.0f}));
  EXPECT_TRUE(shared->voices().empty());
}

TEST(Mixer, ErrorCallbackWritesOneLine) {
  testing::internal::CaptureStderr();
  // The message goes to stderr behind a "son : " prefix and ends with exactly one newline.
  audio_error_callback("périphérique perdu");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "son : périphérique perdu\n");
}

// ---- Sound operations ----

class SoundOps : public testing::Test {
 protected:
  // Seeding before each test makes noise-based synthesis and the randomized test below repeatable.
  void SetUp() override { rng::seed(1); }
  // The voice of a number, or nullptr.
  const Voice* find(Sfx id) {
    // The copy is kept in a member so that the returned pointer stays valid until the next find; a
    // local copy would leave it dangling.
    listed_ = sound.voices();
    for (const Voice& v : listed_)
      if (v.id == id) return &v;
    return nullptr;
  }
  // Mixes n mono frames, as the audio thread would.
  void advance(std::size_t n) {
    std::vector<float> out(n);
    // Mixing n mono frames moves every voice forward by n samples.
    sound.mixer->mix(out, 1);
  }

  Sound sound = Sound::silent();
  std::vector<Voice> listed_;
};

TEST_F(SoundOps, SilentEngineLooksLikeNoDevice) {
  // Without a device the engine still reports 44100 Hz and builds thirteen effect buffers in
  // BANK_ORDER plus four beat notes.
  EXPECT_FALSE(sound.has_stream());
  EXPECT_EQ(sound.sample_rate, 44100.0);
  ASSERT_EQ(sound.bank.size(), 13u);
  for (std::size_t i = 0; i < BANK_ORDER.size(); ++i) EXPECT_EQ(sound.bank[i].first, BANK_ORDER[i]);
  EXPECT_EQ(sound.beats.size(), 4u);
  sound.play(Sfx::shoot);
  sound.start_loop();
  // Voices are listed, in order of play, even though no stream will ever mix them.
  EXPECT_EQ(sound.playing(), (std::vector<Sfx>{Sfx::shoot, Sfx::siren}));
  EXPECT_TRUE(sound.is_looping(Sfx::siren));
  EXPECT_FALSE(sound.is_looping(Sfx::shoot));
}

TEST_F(SoundOps, SetVolumeRoundsToTenthsInFloat) {
  // The cases show clamping to [0, 1] and rounding to tenths: 0.55→0.6, 0.15→0.2, 0.04→0, 1.04→1,
  // -0.3→0 and 7→1.
  const std::pair<float, float> cases[] = {{0.55f, 0.6f}, {0.25f, 0.3f}, {0.04f, 0.0f}, {1.04f, 1.0f},
                                           {-0.3f, 0.0f}, {7.0f, 1.0f},  {0.7f, 0.7f},  {0.15f, 0.2f}};
  for (auto [in, want] : cases) {
    sound.set_volume(in);
    EXPECT_EQ(sound.volume, want) << in;
    EXPECT_EQ(sound.mixer->volume(), want) << in;
  }
}

TEST_F(SoundOps, StoredVolumeIsKeptUnchangedAtStart) {
  // A volume given at construction is stored unrounded, unlike one passed through set_volume.
  Sound s = Sound::silent(0.55f, false);
  EXPECT_EQ(s.volume, 0.55f);
  EXPECT_EQ(s.mixer->volume(), 0.55f);
}

TEST_F(SoundOps, BeatNotesWrapAndOneAtATime) {
  sound.set_beat_notes({110.0, 220.0, 330.0});
  ASSERT_EQ(sound.beats.size(), 3u);
  sound.play(Sfx::beat, 2);
  sound.play(Sfx::beat, 7);  // 7 mod 3 = 1, and it replaces note 2
  const Voice* v = find(Sfx::beat);
  ASSERT_NE(v, nullptr);
  // The voice also keeps the unreduced number 7 as its variant.
  EXPECT_EQ(v->samples, sound.beats[1]);
  EXPECT_EQ(v->variant, 7u);
  EXPECT_EQ(sound.voices().size(), 1u);

  // With five notes, 7 mod 5 = 2 picks the third buffer.
  sound.set_beat_notes({1.0, 2.0, 3.0, 4.0, 5.0});
  sound.play(Sfx::beat, 7);
  EXPECT_EQ(find(Sfx::beat)->samples, sound.beats[2]);

  // An old beat voice keeps its own buffer when the list is replaced.
  sound.set_beat_notes({});
  EXPECT_TRUE(sound.beats.empty());
  ASSERT_NE(find(Sfx::beat), nullptr);
  // The surviving voice still holds the 0.1 s beat buffer: 4410 samples at 44100 Hz.
  EXPECT_EQ(samples_len(find(Sfx::beat)->samples), 4410u);
  sound.set_muted(true);
  sound.set_muted(false);
  // Muting cleared the voice, and with no beat notes left a beat plays nothing.
  sound.play(Sfx::beat, 0);
  EXPECT_TRUE(sound.voices().empty());
}

TEST_F(SoundOps, PlayRestartsAndIgnoresMusicAndUnknownNumbers) {
  sound.play(Sfx::bonus);
  // After 100 mixed frames, playing the same effect again resets its position to 0 instead of
  // adding a second voice.
  advance(100);
  EXPECT_EQ(find(Sfx::bonus)->position, 100u);
  sound.play(Sfx::bonus);
  EXPECT_EQ(sound.voices().size(), 1u);
  EXPECT_EQ(find(Sfx::bonus)->position, 0u);

  // Music cannot be started through play, and numbers outside the effects (15 and the largest
  // 64-bit value) are ignored.
  sound.play(Sfx::music);
  sound.play(Sfx(15));
  sound.play(Sfx(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(sound.playing(), std::vector<Sfx>{Sfx::bonus});
}

TEST_F(SoundOps, SirenLoopAndOneShot) {
  // A second start_loop leaves a single siren voice.
  sound.start_loop();
  sound.start_loop();
  EXPECT_EQ(sound.playing(), std::vector<Sfx>{Sfx::siren});
  EXPECT_TRUE(sound.is_looping(Sfx::siren));

  sound.play(Sfx::siren);  // the loop becomes a one-shot
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  sound.start_loop();  // nothing while the one-shot plays
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  // Mixing the one-shot's full length ends it, and only then does start_loop bring the loop back.
  advance(samples_len(find(Sfx::siren)->samples));
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
  sound.start_loop();
  EXPECT_TRUE(sound.is_looping(Sfx::siren));

  // Stopping ignores the mute flag.
  sound.muted = true;
  // stop_loop works directly on the mixer and removes the siren even while muted is set.
  Mixer::stop_loop(sound.mixer);
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
}

TEST_F(SoundOps, MuteStopsEverythingAndMusicRestartsFromItsStart) {
  // The music loop, the siren loop and a tick make three voices.
  sound.set_music(true);
  sound.start_loop();
  sound.play(Sfx::tick);
  advance(10);
  EXPECT_EQ(sound.voices().size(), 3u);
  sound.set_music(true);  // unchanged state: nothing happens
  EXPECT_EQ(sound.voices().size(), 3u);

  // Muting removes every voice and turns music_on off; play and start_loop then add nothing.
  sound.set_muted(true);
  EXPECT_TRUE(sound.voices().empty());
  EXPECT_FALSE(sound.music_on);
  sound.play(Sfx::shoot);
  sound.start_loop();
  EXPECT_TRUE(sound.voices().empty());

  // Unmuting does not bring anything back. The music must be asked for again, and it then starts
  // looping from position 0.
  sound.set_muted(false);
  EXPECT_TRUE(sound.voices().empty());
  sound.set_music(true);
  ASSERT_NE(find(Sfx::music), nullptr);
  EXPECT_EQ(find(Sfx::music)->position, 0u);
  EXPECT_TRUE(find(Sfx::music)->looping);
  sound.set_music(false);
  EXPECT_TRUE(sound.voices().empty());
}

TEST_F(SoundOps, AtMostOneVoicePerNumberWhateverTheCalls) {
  // 3000 random calls, including effect numbers past the named ones and mixes of up to 3000
  // frames. After each call, every id may appear at most once, at most 15 voices may play, and
  // music plays exactly when music_on is set.
  rng::seed(2024);
  for (int step = 0; step < 3000; ++step) {
    switch (rng::range(0, 7)) {
      case 0:
      case 1:
      case 2: sound.play(Sfx(rng::range(0, 16)), std::uint64_t(rng::range(0, 9))); break;
      case 3: sound.start_loop(); break;
      case 4: sound.stop_loop(); break;
      case 5: sound.set_music(rng::coin()); break;
      case 6: sound.set_muted(rng::range(0, 9) == 0); break;
      default: advance(std::size_t(rng::range(0, 3000))); break;
    }
    const std::vector<Voice> vs = sound.voices();
    std::map<Sfx, int> count;
    for (const Voice& v : vs) ASSERT_EQ(++count[v.id], 1) << "step " << step;
    ASSERT_LE(vs.size(), 15u);
    ASSERT_EQ(sound.is_playing(Sfx::music), sound.music_on) << "step " << step;
  }
}

// ---- Engine built on an output device ----

namespace {

// A device that reports a chosen configuration and hands the callbacks to the test.
struct FakeDevice : audio::Device {
  // Seen lives behind a shared pointer so the test can still read the callbacks after the device
  // is moved into Sound.
  struct Seen {
    audio::Callbacks callbacks;
    bool started = false;
  };
  std::optional<audio::Config> config;
  bool start_ok = true;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  std::optional<audio::Config> default_config() override { return config; }
  std::unique_ptr<audio::Stream> start(audio::Callbacks cb) override {
    seen->callbacks = std::move(cb);
    seen->started = true;
    // With start_ok false the device returns no stream, as if starting had failed.
    return start_ok ? std::make_unique<audio::Stream>() : nullptr;
  }
};

}  // namespace

TEST(SoundDevice, OutputConfigurations) {
  struct Case {
    std::optional<audio::Config> config;
    bool start_ok;
    bool stream;
    double rate;
  };
  using audio::SampleFormat;
  // f32 and i16 devices are used at their own rate. An unsupported format, a missing configuration
  // or a failed start leave no stream, and the engine falls back to 44100 Hz.
  const Case cases[] = {
      {audio::Config{22050, 2, SampleFormat::f32}, true, true, 22050.0},
      {audio::Config{11025, 1, SampleFormat::i16}, true, true, 11025.0},
      {audio::Config{22050, 2, SampleFormat::other}, true, false, 44100.0},
      {std::nullopt, true, false, 44100.0},
      {audio::Config{22050, 2, SampleFormat::f32}, false, false, 44100.0},
  };
  for (const Case& c : cases) {
    auto device = std::make_unique<FakeDevice>();
    device->config = c.config;
    device->start_ok = c.start_ok;
    auto seen = device->seen;
    Sound s(1.0f, false, std::move(device));
    EXPECT_EQ(s.has_stream(), c.stream);
    EXPECT_EQ(s.sample_rate, c.rate);
    // Buffer lengths follow the rate chosen: 42.24 s of music, and 0.16 s for the first bank
    // entry.
    EXPECT_EQ(samples_len(s.music), sound_length(42.24, c.rate));
    EXPECT_EQ(samples_len(s.bank[0].second), sound_length(0.16, c.rate));
    if (!c.stream) continue;
    // The callback of the device's format mixes the voices into every channel.
    s.play(Sfx::blip);
    const unsigned channels = c.config->channels;
    // 0.06 s is the blip's length, so mixing exactly that many frames plays it to the end, and the
    // voice is gone afterwards.
    const std::size_t frames = sound_length(0.06, c.rate);
    if (c.config->format == SampleFormat::f32) {
      ASSERT_TRUE(seen->callbacks.fill_f32);
      std::vector<float> out(frames * channels);
      seen->callbacks.fill_f32(out);
      // At volume 1, frame 100 of the first channel equals sample 100 of bank entry 7, the blip's
      // buffer, and the last channel repeats it.
      EXPECT_EQ(out[channels * 100], (*s.bank[7].second)[100]);
      EXPECT_EQ(out[channels * 100 + channels - 1], out[channels * 100]);
    } else {
      ASSERT_TRUE(seen->callbacks.fill_i16);
      std::vector<std::int16_t> out(frames * channels);
      seen->callbacks.fill_i16(out);
      EXPECT_EQ(out[channels * 100], sample_to_i16((*s.bank[7].second)[100]));
    }
    EXPECT_FALSE(s.is_playing(Sfx::blip));
  }
}

// ---- Synthesis ----

TEST(Synthesis, LengthsAtBothRates) {
  struct Case {
    Sfx id;
    std::uint64_t at44100, at48000;
  };
  // Each length is the duration times the rate, truncated: shoot is 0.16 s, giving 7056 at 44100
  // and 7680 at 48000, and lose is 0.5 s, giving 22050 and 24000.
  const Case cases[] = {
      {Sfx::shoot, 7056, 7680},    {Sfx::hit, 9702, 10560},       {Sfx::explode, 39690, 43200},
      {Sfx::bonus, 26460, 28800},  {Sfx::fanfare, 19845, 21600},  {Sfx::siren, 14112, 15360},
      {Sfx::tick, 2205, 2400},     {Sfx::confirm, 6174, 6720},    {Sfx::blip, 2646, 2880},
      {Sfx::bump, 2205, 2400},     {Sfx::pop, 3087, 3360},        {Sfx::powerup, 15876, 17280},
      {Sfx::lose, 22050, 24000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(synth_effect(c.id, 44100.0)->size(), c.at44100) << int(c.id);
    EXPECT_EQ(synth_effect(c.id, 48000.0)->size(), c.at48000) << int(c.id);
  }
  // A beat lasts 0.1 s whatever its pitch.
  EXPECT_EQ(synth_beat(98.0, 44100.0)->size(), 4410u);
  EXPECT_EQ(synth_beat(98.0, 48000.0)->size(), 4800u);
  // Music and beat have no effect recipe, so synth_effect returns empty buffers for them.
  EXPECT_EQ(synth_effect(Sfx::music, 48000.0)->size(), 0u);
  EXPECT_EQ(synth_effect(Sfx::beat, 48000.0)->size(), 0u);
  EXPECT_EQ(sound_length(42.24, 44100.0), 1862784u);
  EXPECT_EQ(sound_length(42.24, 48000.0), 2027520u);
  // Negative and NaN durations give 0, and a product too large for 64 bits saturates to the
  // maximum.
  EXPECT_EQ(sound_length(-1.0, 48000.0), 0u);
  EXPECT_EQ(sound_length(std::nan(""), 48000.0), 0u);
  EXPECT_EQ(sound_length(1e300, 1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(Synthesis, EveryBufferStartsSilentAndStaysInRange) {
  for (Sfx id : BANK_ORDER) {
    const Samples s = synth_effect(id, 48000.0);
    // Each effect starts at exactly 0, peaks no higher than 1 and is loud enough to exceed 0.05.
    EXPECT_EQ((*s)[0], 0.0f) << int(id);
    EXPECT_LE(peak(*s), 1.0f);
    EXPECT_GT(peak(*s), 0.05f) << int(id);
  }
  EXPECT_EQ((*synth_beat(73.0, 48000.0))[0], 0.0f);
}

TEST(Synthesis, DominantFrequencies) {
  const double r = 48000.0;
  struct Case {
    Sfx id;
    double from, to;  // seconds
    double hz;
  };
  const Case cases[] = {
      {Sfx::blip, 0.0, 0.06, 480.0},      {Sfx::tick, 0.0, 0.05, 440.0},
      {Sfx::bump, 0.0, 0.05, 240.0},      {Sfx::confirm, 0.0, 0.06, 660.0},
      {Sfx::confirm, 0.06, 0.14, 990.0},  {Sfx::fanfare, 0.33, 0.45, 1047.0},
      {Sfx::powerup, 0.12, 0.18, 659.0},
  };
  for (const Case& c : cases) {
    const Samples s = synth_effect(c.id, r);
    // The window runs from one time to another in seconds, clipped to the buffer's end; the pitch
    // must fall within 3% of the expected frequency.
    const auto a = std::size_t(c.from * r), b = std::min(s->size(), std::size_t(c.to * r));
    const double f = dominant_frequency(std::span<const float>(s->data() + a, b - a), r);
    EXPECT_NEAR(f, c.hz, c.hz * 0.03) << int(c.id) << " " << c.from;
  }
  const Samples beat = synth_beat(98.0, r);
  EXPECT_NEAR(dominant_frequency(*beat, r, 40.0, 400.0, 1.0), 98.0, 4.0);
}

TEST(Synthesis, NoiseComesFromTheSeededGenerator) {
  // hit draws noise from the global generator, so two runs in a row differ, while reseeding
  // reproduces the first run exactly.
  rng::seed(5);
  const Samples a = synth_effect(Sfx::hit, 22050.0);
  const Samples b = synth_effect(Sfx::hit, 22050.0);
  EXPECT_NE(*a, *b);
  rng::seed(5);
  EXPECT_EQ(*synth_effect(Sfx::hit, 22050.0), *a);
  EXPECT_NE(*synth_effect(Sfx::explode, 22050.0), *synth_effect(Sfx::explode, 22050.0));
  // bonus draws no noise, so it is the same each time.
  EXPECT_EQ(*synth_effect(Sfx::bonus, 22050.0), *synth_effect(Sfx::bonus, 22050.0));
}

namespace {

// Straightforward transcription of the recipes, one sample after the other.
std::uint64_t ref_len(double d, double r) {
  // Truncates duration × rate; NaN fails the comparison, so NaN durations give 0 like negative
  // ones.
  const double p = d * r;
  return p > 0.0 ? std::uint64_t(p) : 0;
}

double ref_env(double t, double d, bool fade) {
  // A linear 4 ms attack is capped by a linear release over the last 10 ms; at t=0.002 the attack
  // gives 0.5. The fade option lowers the level linearly to half by the end.
  double e = std::min(std::min(t / 0.004, 1.0), (d - t) / 0.01);
  if (fade) e *= 1.0 - 0.5 * t / d;
  return e;
}

// +a for the first half of each cycle of the phase, -a for the second half.
double ref_square(double a, double phase) { return phase - std::trunc(phase) < 0.5 ? a : -a; }

// Sample i of a fifth of the music at 48000 Hz.
double ref_music_tone_sample(double f, std::uint64_t i) {
  // The fifth lasts 1.8 s; its envelope is an 8 ms attack times an exponential decay times a
  // linear ramp to zero over the tone.
  const double r = 48000.0, len = double(ref_len(1.8, r));
  const double t = double(i) / r;
  const double env = std::min(t / 0.008, 1.0) * std::exp(-3.2 * t / 1.8) * (1.0 - double(i) / len);
  return (std::sin(2.0 * std::numbers::pi * f * t) + 0.25 * std::sin(4.0 * std::numbers::pi * f * t)) * env * 0.035;
}

std::vector<float> ref_music(double r) {
  const std::uint64_t n = ref_len(42.24, r);
  std::vector<float> out(n, 0.0f);
  // MIDI note to hertz: 69 is 440 Hz, and each step is a semitone.
  const auto note = [](int m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); };
  const auto tone = [&](double f, std::uint64_t len, double d, double v, std::uint64_t p) {
    for (std::uint64_t i = 0; i < len; ++i) {
      const double t = double(i) / r;
      const double x = double(i) / double(len);
      const double env = std::min(t / 0.008, 1.0) * std::exp(-3.2 * t / d) * (1.0 - x);
      const double value =
          (std::sin(2.0 * std::numbers::pi * f * t) + 0.25 * std::sin(4.0 * std::numbers::pi * f * t)) * env * v;
      // Tones running past the end wrap modulo n, so tails ring on into the start of the loop.
      out[(p + i) % n] += float(value);
    }
  };
  // 16 bars of 8 steps of 0.33 s: 16*8*0.33 = 42.24 s, the whole music length.
  for (int b = 0; b < 16; ++b) {
    const double t0 = double(b * 8) * 0.33;
    for (int s = 0; s < 8; ++s) {
      const int m = MUSIC_MELODY[b][s];
      // A zero melody entry is a rest; each note lasts 1.6 s from the start of its step.
      if (m != 0) tone(note(m), ref_len(1.6, r), 1.6, 0.07, ref_len(double(s) * 0.33 + t0, r));
    }
    const double bass = note(MUSIC_BASS[b]);
    // The bass sounds for 2.6 s from the start of the bar.
    tone(bass, ref_len(2.6, r), 2.6, 0.06, ref_len(t0, r));
    // A fifth above the bass (×1.5) lasts 1.8 s and starts 1.32 s into the bar.
    tone(1.5 * bass, ref_len(1.8, r), 1.8, 0.035, ref_len(t0 + 1.32, r));
  }
  return out;
}

// The music at 48000 Hz, synthesized once for the whole test binary.
const std::vector<float>& music_48000() {
  // The static makes the costly synthesis happen only on the first call.
  static const Samples music = synth_music(48000.0);
  return *music;
}

// Whether two buffers hold the same samples, bit for bit.
bool same_samples(const std::vector<float>& a, const std::vector<float>& b) {
  // memcmp compares bits, so -0 and 0 count as different, and identical NaN patterns count as
  // equal, unlike ==.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(Synthesis, MusicMatchesStraightforwardReferenceBitForBit) {
  const std::vector<float>& music = music_48000();
  ASSERT_EQ(music.size(), 2027520u);
  const std::vector<float> ref = ref_music(48000.0);
  ASSERT_EQ(ref.size(), music.size());
  std::size_t differ = 0;
  // Counts the samples whose bits differ, so a mismatch reports how many.
  for (std::size_t i = 0; i < ref.size(); ++i) differ += std::memcmp(&ref[i], &music[i], sizeof(float)) != 0;
  EXPECT_EQ(differ, 0u);
  // The fifth of the last bar rings on into the first 0.48 s of the loop; bar 0 starts silent.
  const std::uint64_t fifth_start = sound_length(15 * 8 * 0.33 + 1.32, 48000.0);
  EXPECT_NE(music[0], 0.0f);
  // The test takes note 48 as that bass. Adding to 0.0f mirrors accumulation into a zero-filled
  // float slot, with the tone sampled at the index it had reached when it wrapped.
  EXPECT_EQ(music[0], float(0.0f + float(ref_music_tone_sample(1.5 * 440.0 * std::pow(2.0, (48 - 69.0) / 12.0),
                                                             music.size() - fifth_start))));
}

TEST(Synthesis, MusicDoesNotDependOnThreadCount) {
  const Samples one = synth_music(8000.0, 1);
  const Samples three = synth_music(8000.0, 3);
  EXPECT_EQ(one->size(), sound_length(42.24, 8000.0));
  // Splitting the work over 1 or 3 threads must give identical bits.
  EXPECT_EQ(0, std::memcmp(one->data(), three->data(), one->size() * sizeof(float)));
}

// Each allocation of one synthesis of the music failed in turn, until one needs no more: the
// answer is std::bad_alloc or the music itself; never an abort. Both passes over the music start
// three threads, so the failures include those of the threads' starts, before and after others
// have started.
TEST(Synthesis, EveryAllocationFailureGivesBadAllocOrTheMusic) {
  const Samples want = synth_music(8000.0, 4);
  bool done = false;
  // The n-th allocation fails on each round, and the loop stops once a synthesis needs fewer than
  // n+1 allocations.
  for (std::int64_t n = 0; !done && n < 1000; ++n) {
    Samples got;
    test_support::arm_allocation_failure(n);
    try {
      got = synth_music(8000.0, 4);
    } catch (const std::bad_alloc&) {
    }
    const std::int64_t seen = test_support::disarm_allocation_failure();
    done = seen <= n;  // no allocation failed: the whole synthesis took fewer
    if (done) {
      // When no failure fired, the synthesis must have produced a buffer.
      ASSERT_TRUE(got) << "allocation " << n;
    }
    if (got) {
      EXPECT_TRUE(same_samples(*got, *want)) << "allocation " << n;
    }
  }
  EXPECT_TRUE(done);
}

// The threads failing to start from the first, the second, or the second of the second pass on:
// each pass starts no more after a failure, its jobs go to the threads started and the calling
// one, and the music is the same.
TEST(Synthesis, ThreadsThatCannotStartLeaveTheMusicAsItIs) {
  const Samples want = synth_music(8000.0, 4);
  struct Case {
    std::int64_t fail_from;
    std::int64_t starts;  // tried in both passes, of three each
  };
  // Failing from start 0, each pass tries one start and stops: two in all. From 1, the first pass
  // tries two and the second one. From 4, the first pass starts three and the second tries two.
  for (const Case c : {Case{0, 2}, Case{1, 3}, Case{4, 5}}) {
    Samples got;
    test_support::arm_thread_start_failure(c.fail_from);
    EXPECT_NO_THROW(got = synth_music(8000.0, 4)) << "from start " << c.fail_from;
    EXPECT_EQ(test_support::disarm_thread_start_failure(), c.starts) << "from start " << c.fail_from;
    ASSERT_TRUE(got) << "from start " << c.fail_from;
    EXPECT_TRUE(same_samples(*got, *want)) << "from start " << c.fail_from;
  }
}

TEST(Synthesis, EffectsMatchStraightforwardReference) {
  const double r = 44100.0;
  // Builds an effect of duration d sample by sample, with each value clamped to [-1, 1].
  const auto ref = [&](double d, bool fade, auto value) {
    std::vector<float> out(ref_len(d, r));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = double(i) / r;
      out[i] = float(std::clamp(value(t, ref_env(t, d, fade)), -1.0, 1.0));
    }
    return out;
  };
  EXPECT_EQ(*synth_effect(Sfx::shoot, r),
            ref(0.16, true, [](double t, double e) { return e * ref_square(0.22, 1600.0 * std::pow(0.12, t / 0.16) * t); }));
  EXPECT_EQ(*synth_effect(Sfx::siren, r), ref(0.32, false, [](double t, double e) {
              return e * ref_square(0.13, (650.0 + 220.0 * std::sin(2.0 * std::numbers::pi * 6.25 * t)) * t);
            }));
  EXPECT_EQ(*synth_effect(Sfx::fanfare, r), ref(0.45, true, [](double t, double e) {
              const double f[] = {523.0, 659.0, 784.0, 1047.0};
              // Four notes of 0.11 s each; the index is capped at 3 so that the last samples stay
              // on the top note.
              return e * ref_square(0.22, f[int(std::min(std::trunc(t / 0.11), 3.0))] * t);
            }));
  EXPECT_EQ(*synth_effect(Sfx::confirm, r),
            ref(0.14, true, [](double t, double e) { return e * ref_square(0.18, (t < 0.06 ? 660.0 : 990.0) * t); }));
  EXPECT_EQ(*synth_beat(82.0, r), ref(0.1, true, [](double t, double e) { return e * ref_square(0.45, 82.0 * t); }));
  rng::seed(9);
  const Samples hit = synth_effect(Sfx::hit, r);
  rng::seed(9);
  EXPECT_EQ(*hit, ref(0.22, true, [](double t, double e) {
              // The top 53 bits of each draw map to [0, 1) and then to [-1, 1). The draws come in
              // the same order after the same seed, so they match the synthesized noise.
              const double noise = 2.0 * (double(rng::next_u64() >> 11) * 0x1.0p-53) - 1.0;
              return (ref_square(0.6, 900.0 * std::pow(0.15, t / 0.22) * t) + 0.4 * noise) * 0.28 * e;
            }));
}
