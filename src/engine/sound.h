// The sound engine: every sound is synthesized once into a shared mono buffer, and playing one only
// adds a voice pointing at that buffer to the mixer's list. An audio thread of the output platform
// pulls interleaved buffers through the data callbacks below; the mixer (voice list and master volume)
// is the only state it shares with the main thread, under one mutex. No device code here: the
// output comes in as an audio::Device (see platform/audio.h and platform/sdl_audio.h).
//
// In tests of other modules:
//   Sound sound = Sound::silent();        // no device, 44100 Hz, cheap (the music buffer is left empty)
//   game.update(input, sound, ...);
//   EXPECT_TRUE(sound.is_playing(Sfx::shoot));      // a voice of that number is in the list
//   EXPECT_TRUE(sound.is_looping(Sfx::siren));      // ... and it loops
//   sound.playing();                                 // every number in the list, in list order
//   sound.voices();                                  // full copies of the voices (ids, note, position)
// Building any Sound draws the noise of two effects from this thread's generator: seed (rng::seed)
// after building it when a test needs a known sequence.
// Without a device nobody consumes the voices: a one-shot stays listed until it is replaced, the
// engine is muted, or the test mixes (sound.mixer->mix(buffer, 1)).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_output.h"

// The sound numbers; `beat` carries a note index, `music` is the loop of Sound::set_music only.
enum class Sfx : std::uint64_t {
  shoot = 0,
  hit = 1,
  explode = 2,
  bonus = 3,
  fanfare = 4,
  siren = 5,
  tick = 6,
  confirm = 7,
  blip = 8,
  bump = 9,
  pop = 10,
  powerup = 11,
  lose = 12,
  beat = 13,
  music = 14,
};

// One shared, read-only buffer of mono samples in [-1, 1] at the engine's rate.
using Samples = std::shared_ptr<const std::vector<float>>;

// The number of samples of a buffer; a missing buffer counts as empty.
inline std::size_t samples_len(const Samples& s) { return s ? s->size() : 0; }

// One playing sound.
struct Voice {
  Sfx id = Sfx::shoot;
  std::uint64_t variant = 0;  // note index of a beat, else meaningless
  Samples samples;
  std::uint64_t position = 0;  // next sample to read
  bool looping = false;
};

class SharedMixer;

// The state shared with the audio thread (always used under SharedMixer's lock).
struct Mixer {
  std::vector<Voice> voices;  // at most one per number, in the order they were added
  float volume = 1.0f;        // master volume

  // Sums the voices into an interleaved buffer of `channels` channels (mono to every channel),
  // advancing them and dropping the one-shots that ended. False, buffer untouched, for 0 channels.
  bool mix(std::span<float> out, unsigned channels);
  // Removes the siren voices (loop or one-shot).
  static void stop_loop(const std::shared_ptr<SharedMixer>& mixer);
};

// The Mixer behind its mutex. A holder that fails under the lock marks it broken; every later
// use is then a fatal error, except try_mix (for an embedding host), which reports it.
class SharedMixer {
 public:
  explicit SharedMixer(float volume);

  // Runs f(Mixer&) under the lock and returns its result.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    if (broken_) fatal();
    try {
      return f(mixer_);
    } catch (...) {
      broken_ = true;
      throw;
    }
  }
  // Mixes one buffer under the lock (as Mixer::mix).
  bool mix(std::span<float> out, unsigned channels);
  // Mixes one buffer unless the mixer is broken, in which case the buffer stays untouched.
  bool try_mix(std::span<float> out, unsigned channels);
  // A copy of the voice list.
  std::vector<Voice> voices() const;
  // The master volume.
  float volume() const;

 private:
  [[noreturn]] static void fatal();

  mutable std::mutex mutex_;
  Mixer mixer_;
  bool broken_ = false;
};

// The 32-bit float data callback: mixes straight into the device buffer.
struct AudioCallbackF32 {
  std::shared_ptr<SharedMixer> mixer;
  unsigned channels = 2;
  // Fills one device buffer.
  void operator()(std::span<float> out);
};

// The 16-bit data callback: mixes into a scratch buffer, then converts.
struct AudioCallbackI16 {
  std::shared_ptr<SharedMixer> mixer;
  unsigned channels = 2;
  std::vector<float> scratch;
  // Fills one device buffer.
  void operator()(std::span<std::int16_t> out);
};

// Converts one mixed sample to 16 bits: x 32767, clamped, truncated; NaN gives 0.
std::int16_t sample_to_i16(float x);
// The stream's error callback: writes "son : {description}" on the standard error stream.
void audio_error_callback(const std::string& description);

// The sound engine handle (one per App).
class Sound {
 public:
  // Builds the mixer, opens the output on `device` (none: silent at 44100 Hz), synthesizes the
  // music, the effects and the default beat notes. Never fails.
  Sound(float volume, bool muted, std::unique_ptr<audio::Device> device = nullptr);
  // A silent engine for tests: no device, 44100 Hz, every effect and beat note synthesized, the
  // music buffer empty (its voice is listed but adds nothing).
  static Sound silent(float volume = 1.0f, bool muted = false);
  ~Sound();
  Sound(Sound&&) noexcept;
  Sound& operator=(Sound&&) noexcept;

  // Plays a sound once, restarting it when it already plays (for `beat`: note index mod count).
  void play(Sfx id, std::uint64_t variant = 0);
  // Starts the siren loop unless a siren voice is already there.
  void start_loop();
  // Stops the siren (same as Mixer::stop_loop(mixer)).
  void stop_loop();
  // Switches the music loop on (from its beginning) or off; nothing when the state is unchanged.
  void set_music(bool on);
  // Stores the mute flag; muting also stops every voice and forgets the music state.
  void set_muted(bool muted);
  // Stores the volume rounded to a tenth and clamped to [0, 1], here and in the mixer.
  void set_volume(float volume);
  // Synthesizes one beat note per frequency and replaces the beat list.
  void set_beat_notes(std::span<const double> frequencies);
  void set_beat_notes(std::initializer_list<double> frequencies);

  // What plays, for tests and screens: copies of the voices, in list order.
  std::vector<Voice> voices() const;
  // The numbers in the voice list, in list order.
  std::vector<Sfx> playing() const;
  // Whether a voice of that number is in the list.
  bool is_playing(Sfx id) const;
  // Whether a looping voice of that number is in the list.
  bool is_looping(Sfx id) const;
  // Whether an output stream runs.
  bool has_stream() const { return stream != nullptr; }

  std::unique_ptr<audio::Stream> stream;           // the running output, or none
  std::vector<std::pair<Sfx, Samples>> bank;       // the 13 effects, in BANK_ORDER
  std::vector<Samples> beats;                      // beat notes, in frequency order
  std::shared_ptr<SharedMixer> mixer;              // shared with the audio callbacks
  Samples music;                                   // the background loop
  double sample_rate = 44100.0;                    // Hz
  float volume = 1.0f;                             // master volume as last set
  bool music_on = false;                           // a music voice was put in by set_music
  bool muted = false;

 private:
  struct NoSynthesis {};
  Sound(float volume, bool muted, NoSynthesis);
};

// ---- Synthesis (sound_synth.cpp) ----

// The rate used when no output runs.
inline constexpr double SILENT_SAMPLE_RATE = 44100.0;
// The effects of the bank, in the order they are synthesized and stored.
inline constexpr std::array<Sfx, 13> BANK_ORDER = {
    Sfx::shoot, Sfx::hit,     Sfx::explode, Sfx::bonus, Sfx::fanfare, Sfx::siren, Sfx::tick,
    Sfx::blip,  Sfx::bump,    Sfx::pop,     Sfx::powerup, Sfx::lose,  Sfx::confirm};
// The beat frequencies (Hz) of a new engine.
inline constexpr std::array<double, 4> DEFAULT_BEAT_NOTES = {98.0, 87.0, 82.0, 73.0};
// The music's melody: 16 bars of 8 steps, MIDI note numbers, 0 a rest.
extern const std::array<std::array<std::uint8_t, 8>, 16> MUSIC_MELODY;
// The music's bass note of each bar.
extern const std::array<std::uint8_t, 16> MUSIC_BASS;

// The sample count of d seconds at rate r: d x r truncated (NaN or negative 0, saturated above).
std::uint64_t sound_length(double seconds, double rate);
// The duration in seconds of an effect of the bank (0 for any other number).
double effect_duration(Sfx id);
// Synthesizes an effect of the bank (an empty buffer for any other number); hit and explode draw
// their noise from this thread's generator.
Samples synth_effect(Sfx id, double rate);
// Synthesizes one beat note of the given frequency.
Samples synth_beat(double frequency, double rate);
// Synthesizes the music loop, on `threads` threads (0: as many as the machine has); the result
// does not depend on the thread count.
Samples synth_music(double rate, unsigned threads = 0);
