// The audio output as the sound engine sees it: a default device with its configuration, and a
// stream that calls back on the platform's own audio thread. No platform header here; the SDL
// backend (sdl_audio.h) implements it, and tests drive it with a fake.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace audio {

// The sample formats a stream can carry; `other` is one the engine cannot feed.
enum class SampleFormat : std::uint8_t { f32, i16, other };

// A device's output configuration.
struct Config {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::other;
};

// What a stream calls on the audio thread: the data callback of its format fills an interleaved
// buffer; `error` receives the platform's description of a run-time failure.
struct Callbacks {
  std::function<void(std::span<float>)> fill_f32;
  std::function<void(std::span<std::int16_t>)> fill_i16;
  std::function<void(const std::string&)> error;
};

// A running output stream; destroying it stops playback and ends its audio thread.
class Stream {
 public:
  virtual ~Stream() = default;
};

// The default output device, before a stream is built on it.
class Device {
 public:
  virtual ~Device() = default;
  // The device's default output configuration, or nothing when it cannot be read.
  virtual std::optional<Config> default_config() = 0;
  // Builds the stream on the device with the callbacks and starts playback; nullptr on failure.
  // The device is spent afterwards, whatever the outcome.
  virtual std::unique_ptr<Stream> start(Callbacks callbacks) = 0;
};

}  // namespace audio
