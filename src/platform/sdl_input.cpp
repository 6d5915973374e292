// SDL2 keyboard, text and game-controller events turned into the Input's pure event records.
#include "platform/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace sdl_input {
namespace {

// An SDL axis value as -1..+1.
float axis_value(Sint16 v) { return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f); }

// The position name of an SDL controller button.
PadButton pad_button(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::select;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::guide;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::dpad_right;
    default: return PadButton::other;
  }
}

}  // namespace

// Letters map by offset from SDL_SCANCODE_A, so this relies on KeyCode's letters following
// letter_a in alphabetical order; for example, SDL_SCANCODE_C is two past SDL_SCANCODE_A and gives
// letter_a + 2.
KeyCode key_code(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KeyCode(int(KeyCode::letter_a) + (sc - SDL_SCANCODE_A));
  switch (sc) {
    case SDL_SCANCODE_UNKNOWN: return KeyCode::unidentified;
    case SDL_SCANCODE_LEFT: return KeyCode::arrow_left;
    case SDL_SCANCODE_RIGHT: return KeyCode::arrow_right;
    case SDL_SCANCODE_UP: return KeyCode::arrow_up;
    case SDL_SCANCODE_DOWN: return KeyCode::arrow_down;
    case SDL_SCANCODE_SPACE: return KeyCode::space;
    case SDL_SCANCODE_RETURN: return KeyCode::enter;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::numpad_enter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::backspace;
    case SDL_SCANCODE_DELETE: return KeyCode::delete_key;
    case SDL_SCANCODE_MINUS: return KeyCode::minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::equal;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::numpad_subtract;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::numpad_add;
    case SDL_SCANCODE_F11: return KeyCode::f11;
    // A scancode inside SDL's range but not listed gives KeyCode::other, while one outside it,
    // such as -1 or SDL_NUM_SCANCODES itself, gives KeyCode::unidentified.
    default: return sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES ? KeyCode::other : KeyCode::unidentified;
  }
}

bool is_keyboard_event(const SDL_Event& e) {
  return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
}

KeyEffect handle_keyboard(const SDL_Event& e, Input& input, bool text_wanted) {
  if (e.type == SDL_TEXTINPUT) {
    // A text event carries no modifier field, so Ctrl and Alt come from SDL's modifier state at
    // the moment the event is handled, not when it was queued.
    const SDL_Keymod mod = SDL_GetModState();
    const KeyContext ctx{(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, text_wanted};
    // SDL ends the text at the first NUL of its fixed buffer.
    handle_text(input, std::string_view(e.text.text, strnlen(e.text.text, sizeof e.text.text)), ctx);
    return KeyEffect::none;
  }
  // Any other event type returns here before the Input is touched.
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return KeyEffect::none;
  const Uint16 mod = e.key.keysym.mod;
  const KeyContext ctx{(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, text_wanted};
  // SDL delivers the produced text in its own SDL_TEXTINPUT event, right after the key.
  const KeyEvent key{key_code(e.key.keysym.scancode), e.type == SDL_KEYDOWN, e.key.repeat != 0, {}};
  return handle_key(input, key, ctx);
}

// On failure nothing is held, so the subsystem reference is taken only when a Gamepads object will
// later release it in its destructor.
std::unique_ptr<Gamepads> Gamepads::start() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  // Asks SDL to queue controller events, so that translate has added, removed, button and axis
  // events to read.
  SDL_GameControllerEventState(SDL_ENABLE);
  // The constructor is private, so std::make_unique cannot reach it and plain new is used.
  return std::unique_ptr<Gamepads>(new Gamepads());
}

Gamepads::~Gamepads() {
  // Closes every controller still open, then drops the subsystem reference taken in start, keeping
  // SDL's init and quit calls balanced.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::is_pad_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: return true;
    default: return false;
  }
}

std::vector<PadEvent> Gamepads::translate(const SDL_Event& e) {
  using Kind = PadEvent::Kind;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);  // a device index here
      if (!gc) return {};
      const std::int64_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
      // Pads are keyed by instance id, because later button, axis and removal events carry that id
      // and not the device index.
      auto [it, fresh] = pads_.try_emplace(id);
      if (!fresh) {
        SDL_GameControllerClose(gc);  // already open: SDL counts the opens, keep one
        return {};
      }
      it->second.controller = gc;
      return {PadEvent{id, Kind::connected}};
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // A removal is reported as disconnected even when the id was never opened here.
      const std::int64_t id = e.cdevice.which;  // an instance id here
      if (auto it = pads_.find(id); it != pads_.end()) {
        SDL_GameControllerClose(it->second.controller);
        pads_.erase(it);
      }
      return {PadEvent{id, Kind::disconnected}};
    }
    // A remap only gives Kind::other; the controller stays open and its trigger state is kept.
    case SDL_CONTROLLERDEVICEREMAPPED: return {PadEvent{e.cdevice.which, Kind::other}};
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // Buttons that pad_button does not list arrive as PadButton::other.
      return {PadEvent{e.cbutton.which, e.type == SDL_CONTROLLERBUTTONDOWN ? Kind::pressed : Kind::released,
                       pad_button(e.cbutton.button)}};
    case SDL_CONTROLLERAXISMOTION: {
      const std::int64_t id = e.caxis.which;
      // SDL's -32768 gives -32768/32767, just below -1, which axis_value clamps to -1.0; 16384
      // gives about 0.5.
      const float v = axis_value(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return {PadEvent{id, Kind::axis, PadButton::other, PadAxis::left_x, v}};
        // SDL's stick Y grows downwards; the pad logic wants up positive.
        case SDL_CONTROLLER_AXIS_LEFTY: return {PadEvent{id, Kind::axis, PadButton::other, PadAxis::left_y, -v}};
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
          // SDL reports triggers from 0 to 32767, so v runs from 0 to 1 here.
          const bool right = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
          // The pressed state lives in the pad's entry, so each trigger of each pad keeps its own
          // hysteresis across events.
          bool& down = right ? pads_[id].right_trigger : pads_[id].left_trigger;
          const PadButton b = right ? PadButton::right_trigger : PadButton::left_trigger;
          // The gap between the two thresholds keeps a trigger resting near one value from
          // flickering. While released, 0.70 stays released and 0.75 presses; once pressed, 0.70
          // stays pressed and 0.64 releases.
          if (!down && v >= trigger_press) {
            down = true;
            return {PadEvent{id, Kind::pressed, b}};
          }
          if (down && v < trigger_release) {
            down = false;
            return {PadEvent{id, Kind::released, b}};
          }
          // A move that crosses neither threshold still reports the trigger's current value, for
          // logic that wants the analogue depth.
          return {PadEvent{id, Kind::value_changed, b, PadAxis::other, v}};
        }
        // The right stick and any other axis pass through unflipped as PadAxis::other.
        default: return {PadEvent{id, Kind::axis, PadButton::other, PadAxis::other, v}};
      }
    }
    // Device and input events outside the cases above give no gamepad event.
    default: return {};
  }
}

// Events that translate turns into nothing, such as a duplicate add, reach handle_pad zero times.
void Gamepads::handle(const SDL_Event& e, Input& input, PadSlots& pads, bool game_screen) {
  for (const PadEvent& p : translate(e)) handle_pad(input, pads, p, game_screen);
}

}  // namespace sdl_input
