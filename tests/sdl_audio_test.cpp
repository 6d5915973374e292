/*
 * Checks the SDL audio output by running SDL on its disk driver, which writes the mixed stream to
 * a file, then reading that file back as interleaved stereo floats or 16-bit samples and measuring
 * the blip's length, peak and frequency. DiskAudio sets the driver's environment before SDL_Init
 * and restores it after SDL quits. play_through must close the stream before captured() reads the
 * file, so the capture is complete. Other tests cover device-removal events and the silent 44100
 * Hz sound built when no driver opens.
 */
#include "platform/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/environment.h"
#include "support/sound_probe.h"
#include "support/temp_folder.h"

namespace {

// Runs SDL's audio on the disk driver, which writes the mixed stream into a temporary file.
class DiskAudio : public testing::Test {
 protected:
  // The variables are set before SDL_Init because SDL picks its audio driver when the audio
  // subsystem starts; setting them afterwards would leave the real device in use.
  void SetUp() override {
    env_.set("SDL_AUDIODRIVER", "disk");
    env_.set("SDL_DISKAUDIOFILE", path_.c_str());
    env_.set("SDL_DISKAUDIODELAY", "2");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  void TearDown() override {
    // SDL is shut down before the environment is restored, so no later SDL_Init in the process
    // sees the disk driver.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
    env_.restore();
  }

  // Plays `id` on the sound, waits until the mixer has consumed it and a few buffers more, then
  // closes the output.
  static void play_through(Sound& sound, Sfx id) {
    sound.play(id);
    // Polls every 2 ms for up to 10 s, so a stalled audio thread fails the expectation below
    // instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sound.is_playing(id) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(sound.is_playing(id)) << "the audio thread never consumed the voice";
    // The extra 30 ms lets the buffers after the blip reach the file, so the trailing silence that
    // expect_blip trims is present.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Resetting the stream closes the device and its file before captured() reads it.
    sound.stream.reset();
  }

  // The captured file's bytes.
  std::vector<char> captured() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Checks the left channel of a captured stereo stream holds the blip: 0.06 s of a 480 Hz square.
  static void expect_blip(const std::vector<float>& left, double rate) {
    // Leading and trailing zero samples are trimmed; a square wave at ±0.25 has no zero samples
    // inside, so what remains is the blip itself.
    std::size_t first = 0;
    while (first < left.size() && left[first] == 0.0f) ++first;
    ASSERT_LT(first, left.size()) << "nothing but silence captured";
    std::size_t last = left.size();
    while (last > first && left[last - 1] == 0.0f) --last;
    const std::size_t want = sound_length(0.06, rate);
    // At 48000 Hz, 0.06 s is about 2880 samples; four samples either way allow for where the mixer
    // starts and stops the voice.
    EXPECT_NEAR(double(last - first), double(want), 4.0);
    const std::span<const float> heard(left.data() + first, last - first);
    EXPECT_NEAR(peak(heard), 0.25f, 0.01f);
    EXPECT_NEAR(dominant_frequency(heard, rate), 480.0, 10.0);
  }

  test_support::TempFolder tmp_{"disk-audio"};
  const std::filesystem::path path_ = tmp_ / "stream.raw";
  test_support::EnvScope env_;
};

}  // namespace

TEST_F(DiskAudio, FloatStreamCarriesTheEffect) {
  Sound sound = make_sdl_sound(1.0f, false);
  ASSERT_TRUE(sound.has_stream());
  EXPECT_EQ(sound.sample_rate, 48000.0);
  play_through(sound, Sfx::blip);

  const std::vector<char> bytes = captured();
  // Each stereo float frame is 8 bytes, so the file must hold more frames than the blip alone.
  ASSERT_GT(bytes.size(), 8u * sound_length(0.06, 48000.0));
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  std::vector<float> left;
  // Samples alternate left and right; both channels must match, and only the left is kept for
  // measuring.
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]) << "channels differ at " << i;
    left.push_back(samples[i]);
  }
  expect_blip(left, 48000.0);
}

TEST_F(DiskAudio, SixteenBitStreamCarriesTheEffect) {
  Sound sound(1.0f, false, audio::open_sdl_device(audio::SampleFormat::i16));
  ASSERT_TRUE(sound.has_stream());
  play_through(sound, Sfx::blip);

  const std::vector<char> bytes = captured();
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  std::vector<float> left;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]);
    // Dividing by 32767 brings the samples back to the float scale, so the same 0.25 peak is
    // expected.
    left.push_back(float(samples[i]) / 32767.0f);
  }
  // The rate comes from the sound, since the 16-bit device's rate is not asserted here.
  expect_blip(left, sound.sample_rate);
}

// Only a removal of this sound's own output device counts: a key event, another device's id and a
// capture device all return false. A second removal still returns true, but the stderr text holds
// one line.
TEST_F(DiskAudio, RemovedDeviceIsReportedOnce) {
  Sound sound = make_sdl_sound(1.0f, false);
  ASSERT_TRUE(sound.has_stream());
  SDL_Event other{};
  other.type = SDL_KEYDOWN;
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = sdl_audio_device_id(sound);
  ASSERT_NE(removed.adevice.which, 0u);
  SDL_Event elsewhere = removed;
  elsewhere.adevice.which += 100;
  SDL_Event capture = removed;
  capture.adevice.iscapture = 1;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(handle_sdl_audio_event(sound, other));
  EXPECT_FALSE(handle_sdl_audio_event(sound, elsewhere));
  EXPECT_FALSE(handle_sdl_audio_event(sound, capture));
  EXPECT_TRUE(handle_sdl_audio_event(sound, removed));
  EXPECT_TRUE(handle_sdl_audio_event(sound, removed));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "son : périphérique de sortie retiré\n");
  // The engine goes on: calls still work.
  sound.play(Sfx::tick);
  sound.set_muted(true);
  // Muting leaves no voices, so the engine still answers calls after its device is gone.
  EXPECT_TRUE(sound.voices().empty());
}

TEST(SdlAudioNoDevice, UnknownDriverRunsSilentlyAt44100) {
  test_support::EnvScope env("SDL_AUDIODRIVER", "zuvo-no-such-driver");
  // An unknown driver makes open_sdl_device return null, yet make_sdl_sound still builds a usable
  // sound without a stream.
  EXPECT_EQ(audio::open_sdl_device(), nullptr);
  Sound sound = make_sdl_sound(0.5f, false);
  // The environment is restored only after the sound is built, so the bad driver is in effect
  // while it opens.
  env.restore();
  EXPECT_FALSE(sound.has_stream());
  EXPECT_EQ(sound.sample_rate, 44100.0);
  EXPECT_EQ(samples_len(sound.music), sound_length(42.24, 44100.0));
  EXPECT_EQ(sdl_audio_device_id(sound), 0u);
  // Forty plays cycle through Sfx values 0 to 14; the count of 14 voices shows that replaying an
  // effect adds no voice.
  for (int i = 0; i < 40; ++i) sound.play(Sfx(i % 15), std::uint64_t(i));
  EXPECT_EQ(sound.voices().size(), 14u);  // every number but the music
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = 2;
  EXPECT_FALSE(handle_sdl_audio_event(sound, removed));
  // The failed open leaves SDL's audio subsystem uninitialised.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}
