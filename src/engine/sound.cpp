// The sound engine's mixer, data callbacks and the Sound handle's operations. Synthesis lives in
// sound_synth.cpp; the device comes in through audio::Device.
#include "engine/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numeric.h"

namespace {

// Room for one voice per number, so editing the list never allocates.
constexpr std::size_t VOICE_CAPACITY = 16;
// Full scale of the 16-bit output.
constexpr float I16_SCALE = 32767.0f;

// Removes every voice of the number.
void remove_voices(Mixer& m, Sfx id) {
  // Erasing every match keeps the rule of at most one voice per number, since play and set_music
  // call this before adding their own voice.
  std::erase_if(m.voices, [id](const Voice& v) { return v.id == id; });
}

// Whether a voice of the number is listed.
bool has_voice(const Mixer& m, Sfx id) {
  // start_loop uses this so that a second siren is never added.
  return std::any_of(m.voices.begin(), m.voices.end(), [id](const Voice& v) { return v.id == id; });
}

}  // namespace

// ---- Mixer ----

bool Mixer::mix(std::span<float> out, unsigned channels) {
  // With zero channels the frame step would be zero and the loop would never end, so the buffer is
  // left for the callers to fill with silence.
  if (channels == 0) return false;
  const std::size_t frame_len = channels;
  // Each step is one frame: every voice advances one sample and the mono value goes to all
  // channels, so 512 floats at 2 channels advance each voice by 256 samples.
  for (std::size_t start = 0; start < out.size(); start += frame_len) {
    float sum = 0.0f;
    for (Voice& v : voices) {
      const std::size_t len = samples_len(v.samples);
      // A looping voice wraps to 0, while a finished one-shot adds nothing and waits for the erase
      // after the loop.
      if (v.position >= len) {
        if (!v.looping) continue;
        v.position = 0;
        // An empty looping buffer stays at position 0 and adds nothing.
        if (len == 0) continue;  // an empty loop has nothing to read
      }
      sum += (*v.samples)[v.position];
      ++v.position;
    }
    // Voices are summed unclamped and only the scaled total is limited, so two voices at 0.8 with
    // volume 1 give 1.6, written as 1.
    float value = sum * volume;
    // A NaN or infinite sum or gain gives silence rather than an undefined output.
    if (!std::isfinite(value)) value = 0.0f;
    if (value < -1.0f) value = -1.0f;
    if (value > 1.0f) value = 1.0f;
    // If the buffer length is not a multiple of the channel count, the last frame is short: 5
    // floats at 2 channels write frames at 0, 2 and only index 4.
    const std::size_t end = std::min(out.size(), start + frame_len);
    for (std::size_t i = start; i < end; ++i) out[i] = value;
  }
  // Ended one-shots are dropped only once the whole buffer is written; a voice that ends
  // mid-buffer adds nothing for the remaining frames.
  std::erase_if(voices, [](const Voice& v) { return !v.looping && v.position >= samples_len(v.samples); });
  return true;
}

void Mixer::stop_loop(const std::shared_ptr<SharedMixer>& mixer) {
  if (!mixer) return;
  // play(Sfx::siren) can also list a siren, so this removes one-shot sirens as well as the loop.
  mixer->with([](Mixer& m) { remove_voices(m, Sfx::siren); });
}

SharedMixer::SharedMixer(float volume) {
  // With at most one voice per Sfx number (15 numbers), 16 slots let the pushes made under the
  // lock avoid reallocating.
  mixer_.voices.reserve(VOICE_CAPACITY);
  mixer_.volume = volume;
}

bool SharedMixer::mix(std::span<float> out, unsigned channels) {
  return with([&](Mixer& m) { return m.mix(out, channels); });
}

// Unlike mix, this does not abort on a broken mixer; it returns false so the host can react.
bool SharedMixer::try_mix(std::span<float> out, unsigned channels) {
  std::lock_guard lock(mutex_);
  if (broken_) return false;
  return mixer_.mix(out, channels);
}

std::vector<Voice> SharedMixer::voices() const {
  std::lock_guard lock(mutex_);
  if (broken_) fatal();
  return mixer_.voices;
}

float SharedMixer::volume() const {
  std::lock_guard lock(mutex_);
  if (broken_) fatal();
  return mixer_.volume;
}

void SharedMixer::fatal() {
  std::fputs("son : mélangeur hors d'usage\n", stderr);
  std::abort();
}

// ---- Data and error callbacks ----

void AudioCallbackF32::operator()(std::span<float> out) {
  // The device buffer must always be written, so a missing mixer or a refused mix gives silence.
  if (!mixer || !mixer->mix(out, channels)) std::fill(out.begin(), out.end(), 0.0f);
}

std::int16_t sample_to_i16(float x) {
  const float scaled = x * I16_SCALE;
  if (std::isnan(scaled)) return 0;
  // The clamp keeps infinities and out-of-range values inside the int16 range, and the conversion
  // truncates: 0.5 becomes 16383.5, then 16383.
  return saturate_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void AudioCallbackI16::operator()(std::span<std::int16_t> out) {
  // The scratch buffer follows the device buffer's size, so it only allocates when that size
  // grows.
  scratch.resize(out.size(), 0.0f);
  if (!mixer || !mixer->mix(scratch, channels)) std::fill(scratch.begin(), scratch.end(), 0.0f);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = sample_to_i16(scratch[i]);
}

void audio_error_callback(const std::string& description) {
  std::fprintf(stderr, "son : %s\n", description.c_str());
  std::fflush(stderr);
}

// ---- Sound ----

Sound::Sound(float volume_, bool muted_, NoSynthesis)
    : mixer(std::make_shared<SharedMixer>(volume_)), volume(volume_), muted(muted_) {}

// Delegating builds the mixer first, so the callbacks below can hold it.
Sound::Sound(float volume_, bool muted_, std::unique_ptr<audio::Device> device)
    : Sound(volume_, muted_, NoSynthesis{}) {
  // Open the output: the stream plays silence until the first voice arrives.
  if (device) {
    const std::optional<audio::Config> config = device->default_config();
    // Without a usable configuration no stream opens and sample_rate stays 44100 Hz.
    if (config && config->channels > 0 && config->sample_rate > 0 &&
        config->format != audio::SampleFormat::other) {
      audio::Callbacks callbacks;
      if (config->format == audio::SampleFormat::f32)
        callbacks.fill_f32 = AudioCallbackF32{mixer, config->channels};
      else
        callbacks.fill_i16 = AudioCallbackI16{mixer, config->channels, {}};
      callbacks.error = audio_error_callback;
      stream = device->start(std::move(callbacks));
      // The rate changes only once a stream runs, so a 48000 Hz device gets effects synthesized at
      // 48000 Hz.
      if (stream) sample_rate = double(config->sample_rate);
    }
    // Only the stream is kept once it has started.
    device.reset();
  }
  music = synth_music(sample_rate);
  bank.reserve(BANK_ORDER.size());
  for (Sfx id : BANK_ORDER) bank.emplace_back(id, synth_effect(id, sample_rate));
  music_on = false;
  // The beat notes are synthesized last, at the final sample_rate.
  set_beat_notes(std::span<const double>(DEFAULT_BEAT_NOTES));
}

Sound Sound::silent(float volume, bool muted) {
  Sound s(volume, muted, NoSynthesis{});
  // The costly music synthesis is skipped; a music voice over this empty buffer loops without
  // adding anything.
  s.music = std::make_shared<const std::vector<float>>();
  s.bank.reserve(BANK_ORDER.size());
  for (Sfx id : BANK_ORDER) s.bank.emplace_back(id, synth_effect(id, s.sample_rate));
  s.set_beat_notes(std::span<const double>(DEFAULT_BEAT_NOTES));
  return s;
}

// Releasing the stream first ends the audio thread before the mixer and buffers go.
Sound::~Sound() {
  // The stream goes first, so the audio thread has ended before the buffers are released.
  stream.reset();
}

Sound::Sound(Sound&&) noexcept = default;

// The current stream is reset before anything is replaced, so its audio thread never reads a mixer
// or buffer as it is swapped out.
Sound& Sound::operator=(Sound&& other) noexcept {
  if (this == &other) return *this;
  stream.reset();
  stream = std::move(other.stream);
  bank = std::move(other.bank);
  beats = std::move(other.beats);
  mixer = std::move(other.mixer);
  music = std::move(other.music);
  sample_rate = other.sample_rate;
  volume = other.volume;
  music_on = other.music_on;
  muted = other.muted;
  return *this;
}

void Sound::play(Sfx id, std::uint64_t variant) {
  if (muted || !mixer) return;
  Samples buffer;
  if (id == Sfx::beat) {
    if (beats.empty()) return;
    // The note index wraps: with 4 notes, variant 6 plays note 2, while the voice keeps 6.
    buffer = beats[variant % beats.size()];
  } else {
    const auto it = std::find_if(bank.begin(), bank.end(), [id](const auto& e) { return e.first == id; });
    if (it == bank.end()) return;
    buffer = it->second;
  }
  mixer->with([&](Mixer& m) {
    // A restarted sound loses its old voice and is pushed at the end, so it moves last in list
    // order.
    remove_voices(m, id);
    m.voices.push_back(Voice{id, variant, std::move(buffer), 0, false});
  });
}

void Sound::start_loop() {
  if (muted || !mixer) return;
  const auto it =
      std::find_if(bank.begin(), bank.end(), [](const auto& e) { return e.first == Sfx::siren; });
  if (it == bank.end()) return;
  Samples buffer = it->second;
  mixer->with([&](Mixer& m) {
    // An existing siren, even a one-shot, blocks the loop, and muting does not stop set_music.
    if (!has_voice(m, Sfx::siren)) m.voices.push_back(Voice{Sfx::siren, 0, std::move(buffer), 0, true});
  });
}

void Sound::stop_loop() { Mixer::stop_loop(mixer); }

void Sound::set_music(bool on) {
  // An unchanged state does nothing, so repeated set_music(true) never restarts the music.
  if (on == music_on || !mixer) return;
  music_on = on;
  mixer->with([&](Mixer& m) {
    remove_voices(m, Sfx::music);
    if (on) m.voices.push_back(Voice{Sfx::music, 0, music, 0, true});
  });
}

void Sound::set_muted(bool m) {
  muted = m;
  if (!m) return;
  // Every voice stops, including the siren and music; clearing music_on lets a later
  // set_music(true) add the music again, and unmuting alone restores nothing.
  if (mixer) mixer->with([](Mixer& mx) { mx.voices.clear(); });
  music_on = false;
}

void Sound::set_volume(float v) {
  // Rounding to tenths: 0.74 becomes 7.4, then 7, then 0.7, and 1.26 becomes 13, clamped to 10, so
  // 1.0.
  float tenths = std::round(v * 10.0f);
  // Clamp in the order lower bound, upper bound; a NaN stays NaN and reaches the mixer as it is,
  // where the mix turns it into silence.
  if (tenths < 0.0f) tenths = 0.0f;
  if (tenths > 10.0f) tenths = 10.0f;
  const float stored = tenths / 10.0f;
  volume = stored;
  if (mixer) mixer->with([stored](Mixer& m) { m.volume = stored; });
}

void Sound::set_beat_notes(std::span<const double> frequencies) {
  std::vector<Samples> notes;
  notes.reserve(frequencies.size());
  // Notes use the current rate, and voices already playing keep their old buffers.
  for (double f : frequencies) notes.push_back(synth_beat(f, sample_rate));
  beats = std::move(notes);
}

void Sound::set_beat_notes(std::initializer_list<double> frequencies) {
  set_beat_notes(std::span<const double>(frequencies.begin(), frequencies.size()));
}

// A moved-from Sound has no mixer and reports no voices.
std::vector<Voice> Sound::voices() const { return mixer ? mixer->voices() : std::vector<Voice>{}; }

std::vector<Sfx> Sound::playing() const {
  std::vector<Sfx> ids;
  for (const Voice& v : voices()) ids.push_back(v.id);
  return ids;
}

bool Sound::is_playing(Sfx id) const {
  // The list is copied under the lock and searched after it is released.
  const std::vector<Voice> vs = voices();
  return std::any_of(vs.begin(), vs.end(), [id](const Voice& v) { return v.id == id; });
}

bool Sound::is_looping(Sfx id) const {
  const std::vector<Voice> vs = voices();
  return std::any_of(vs.begin(), vs.end(), [id](const Voice& v) { return v.id == id && v.looping; });
}
