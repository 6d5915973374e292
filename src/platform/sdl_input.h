// SDL2 glue for the Input: SDL scancodes to physical key codes, SDL key and text events through
// the key pipeline, and SDL game controllers as gamepads (stick Y flipped to up-positive, the
// analogue triggers turned into buttons). No SDL header here: the Runner passes SDL_Event along.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/input.h"

union SDL_Event;
struct _SDL_GameController;

namespace sdl_input {

// The physical key code of an SDL scancode (KeyCode::unidentified for SDL_SCANCODE_UNKNOWN).
KeyCode key_code(int scancode);

// True for SDL_KEYDOWN, SDL_KEYUP and SDL_TEXTINPUT.
bool is_keyboard_event(const SDL_Event& event);

// Runs a keyboard event through the key pipeline (Ctrl and Alt from the event's modifiers, or the
// current modifier state for text events); `text_wanted`: the nickname screen shows, or the game
// screen with a game that wants text. Other events give KeyEffect::none and change nothing.
KeyEffect handle_keyboard(const SDL_Event& event, Input& input, bool text_wanted);

// An analogue trigger counts as pressed from this value and as released below the second.
inline constexpr float trigger_press = 0.75f;
inline constexpr float trigger_release = 0.65f;

// The game controllers that SDL reports, opened as they arrive. SDL reads SDL_GAMECONTROLLERCONFIG
// itself when the subsystem starts.
class Gamepads {
 public:
  // Starts SDL's game-controller subsystem; null when it cannot start (the keyboard alone then works).
  static std::unique_ptr<Gamepads> start();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // True for the SDL controller events (device added, removed, remapped; button; axis).
  static bool is_pad_event(const SDL_Event& event);

  // The gamepad events one SDL event stands for (often none); opens a controller when it is
  // added and closes it when it is removed.
  std::vector<PadEvent> translate(const SDL_Event& event);

  // translate, then handle_pad for each result; `game_screen`: the App shows the game screen.
  void handle(const SDL_Event& event, Input& input, PadSlots& pads, bool game_screen);

 private:
  Gamepads() = default;
  struct Pad {
    _SDL_GameController* controller = nullptr;
    bool left_trigger = false;
    bool right_trigger = false;
  };
  std::unordered_map<std::int64_t, Pad> pads_;  // by SDL joystick instance id
};

}  // namespace sdl_input
