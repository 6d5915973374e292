// SDL2 audio output for the sound engine: opens the default device paused, reports the
// configuration SDL settled on, and forwards SDL's audio-thread callback to the engine's data
// callback once the stream starts.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <cstring>

namespace audio {
namespace {

// The description handed to the error callback when the device goes away.
constexpr const char* DEVICE_REMOVED = "périphérique de sortie retiré";

// What SDL's audio thread reads: set before playback starts, never changed while it plays.
struct CallbackSlot {
  Callbacks callbacks;
  SampleFormat format = SampleFormat::other;
  std::uint8_t silence = 0;
};

// SDL's data callback: hands the buffer to the engine's callback of the stream's format.
void sdl_fill(void* userdata, Uint8* bytes, int len) {
  auto* slot = static_cast<CallbackSlot*>(userdata);
  if (len <= 0) return;
  const std::size_t size = std::size_t(len);
  if (slot->format == SampleFormat::f32 && slot->callbacks.fill_f32) {
    slot->callbacks.fill_f32(std::span<float>(reinterpret_cast<float*>(bytes), size / sizeof(float)));
  } else if (slot->format == SampleFormat::i16 && slot->callbacks.fill_i16) {
    slot->callbacks.fill_i16(
        std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(bytes), size / sizeof(std::int16_t)));
  } else {
    std::memset(bytes, slot->silence, size);
  }
}

// The SDL sample format for ours.
SDL_AudioFormat to_sdl(SampleFormat f) { return f == SampleFormat::i16 ? AUDIO_S16SYS : AUDIO_F32SYS; }

// Ours for the SDL sample format.
SampleFormat from_sdl(SDL_AudioFormat f) {
  if (f == AUDIO_F32SYS) return SampleFormat::f32;
  if (f == AUDIO_S16SYS) return SampleFormat::i16;
  return SampleFormat::other;
}

// An open SDL device and the audio subsystem reference that goes with it.
struct OpenDevice {
  SDL_AudioDeviceID id = 0;
  std::unique_ptr<CallbackSlot> slot;

  OpenDevice(SDL_AudioDeviceID i, std::unique_ptr<CallbackSlot> s) : id(i), slot(std::move(s)) {}
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  // Closes the device (its audio thread ends here) and releases the subsystem.
  ~OpenDevice() {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

}  // namespace

// A playing SDL device.
class SdlStream final : public Stream {
 public:
  explicit SdlStream(std::unique_ptr<OpenDevice> device) : device_(std::move(device)) {}

  // The SDL device id.
  SDL_AudioDeviceID id() const { return device_->id; }

  // Reports the removal of this stream's device once; true when the id is this device's.
  bool removed(SDL_AudioDeviceID id) {
    if (id != device_->id) return false;
    if (!reported_ && device_->slot->callbacks.error) device_->slot->callbacks.error(DEVICE_REMOVED);
    reported_ = true;
    return true;
  }

 private:
  std::unique_ptr<OpenDevice> device_;
  bool reported_ = false;
};

namespace {

// SDL's default device, opened paused, before a stream is started on it.
class SdlDevice final : public Device {
 public:
  SdlDevice(std::unique_ptr<OpenDevice> device, std::optional<Config> config)
      : device_(std::move(device)), config_(config) {}

  std::optional<Config> default_config() override { return device_ ? config_ : std::nullopt; }

  std::unique_ptr<Stream> start(Callbacks callbacks) override {
    if (!device_) return nullptr;
    std::unique_ptr<OpenDevice> device = std::move(device_);
    SDL_LockAudioDevice(device->id);
    device->slot->callbacks = std::move(callbacks);
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
    if (SDL_GetAudioDeviceStatus(device->id) != SDL_AUDIO_PLAYING) return nullptr;
    return std::make_unique<SdlStream>(std::move(device));
  }

 private:
  std::unique_ptr<OpenDevice> device_;
  std::optional<Config> config_;
};

}  // namespace

std::unique_ptr<Device> open_sdl_device(SampleFormat wanted) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  auto slot = std::make_unique<CallbackSlot>();
  SDL_AudioSpec want{};
  want.freq = SDL_WANTED_RATE;
  want.format = to_sdl(wanted);
  want.channels = SDL_WANTED_CHANNELS;
  want.samples = SDL_BUFFER_FRAMES;
  want.callback = sdl_fill;
  want.userdata = slot.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  slot->format = from_sdl(have.format);
  slot->silence = have.silence;
  auto device = std::make_unique<OpenDevice>(id, std::move(slot));
  std::optional<Config> config;
  if (have.freq > 0 && have.channels > 0)
    config = Config{std::uint32_t(have.freq), std::uint16_t(have.channels), from_sdl(have.format)};
  return std::make_unique<SdlDevice>(std::move(device), config);
}

}  // namespace audio

void leave_signals_alone() { SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT); }

Sound make_sdl_sound(float volume, bool muted) { return Sound(volume, muted, audio::open_sdl_device()); }

bool handle_sdl_audio_event(Sound& sound, const SDL_Event& event) {
  if (event.type != SDL_AUDIODEVICEREMOVED || event.adevice.iscapture) return false;
  auto* stream = dynamic_cast<audio::SdlStream*>(sound.stream.get());
  return stream && stream->removed(event.adevice.which);
}

std::uint32_t sdl_audio_device_id(const Sound& sound) {
  const auto* stream = dynamic_cast<const audio::SdlStream*>(sound.stream.get());
  return stream ? stream->id() : 0;
}
