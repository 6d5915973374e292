// The SDL2 audio output: the default device opened for the sound engine, and the main-loop hook
// for a device that goes away (SDL2 reports that as an event, not through a callback).
//
// The App:        Sound sound = make_sdl_sound(settings.volume, settings.muted);
// The main loop:  for every SDL event:  handle_sdl_audio_event(app.sound, event);
#pragma once
#include <cstdint>
#include <memory>

#include "engine/audio_output.h"
#include "engine/sound.h"

union SDL_Event;

namespace audio {

// The rate, format and channel count asked of the device; SDL may give another.
inline constexpr int SDL_WANTED_RATE = 48000;
inline constexpr int SDL_WANTED_CHANNELS = 2;
inline constexpr int SDL_BUFFER_FRAMES = 1024;

// Opens SDL's default output device (starting SDL's audio subsystem for as long as the device or
// its stream lives), asking for 48000 Hz stereo in the wanted format and taking whatever SDL
// gives. nullptr when there is no usable device.
std::unique_ptr<Device> open_sdl_device(SampleFormat wanted = SampleFormat::f32);

}  // namespace audio

// Keeps SDL from taking SIGINT and SIGTERM over when it starts (it would turn them into quit
// events), for callers that read no SDL events or whose host owns the signals. Call before SDL
// starts; a setting of the hint by the host or the environment wins.
void leave_signals_alone();

// The App's engine on SDL's default output (silent at 44100 Hz without one).
Sound make_sdl_sound(float volume, bool muted);

// Call with every SDL event on the main thread: when it says the Sound's output device was
// removed, writes the "son : {}" line on the standard error stream (once; the stream is not
// reopened). True when the event was that removal.
bool handle_sdl_audio_event(Sound& sound, const SDL_Event& event);

// The SDL device id of the Sound's stream (the `which` of its removal event); 0 without one.
std::uint32_t sdl_audio_device_id(const Sound& sound);
