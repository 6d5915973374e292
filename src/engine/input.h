// The Input record that games and screens read: abstract buttons held and pressed, and typed text.
// The window loop, the self-test and the embedding host fill it. Below the record: the key
// pipeline, the typed-text filter and the gamepad table, on plain event records (no SDL here).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bit numbers of Input::held and Input::pressed.
enum class Button : std::uint8_t {
  left = 0,
  right = 1,
  up = 2,
  down = 3,
  action = 4,
  confirm = 5,
  pause = 6,
  back = 7,
  mute = 8,
  volume_down = 9,
  volume_up = 10,
  erase = 11,
  refresh = 12,
  p1_left = 13,
  p1_right = 14,
  p2_left = 15,
  p2_right = 16,
};

// The bit of a button in a bit set.
constexpr std::uint32_t bit(Button b) { return std::uint32_t(1) << std::uint8_t(b); }

struct Input {
  std::string text;           // UTF-8 typed since the last update, control characters removed
  std::uint32_t held = 0;     // buttons down now
  std::uint32_t pressed = 0;  // buttons that went down (or auto-repeated) since the last update

  bool is_held(Button b) const { return (held & bit(b)) != 0; }
  bool was_pressed(Button b) const { return (pressed & bit(b)) != 0; }
};

// ---------------------------------------------------------------------------------------------
// Filling the Input from keys, gamepads and typed text. Pure functions on plain event records:
// the SDL glue (platform/sdl_input) turns SDL events into these records.

// Physical keys, named after the US-layout key they sit on (KeyA is left of KeyS on any layout).
enum class KeyCode : std::uint8_t {
  unidentified,
  other,  // an identified key with no role here
  letter_a, letter_b, letter_c, letter_d, letter_e, letter_f, letter_g, letter_h, letter_i,
  letter_j, letter_k, letter_l, letter_m, letter_n, letter_o, letter_p, letter_q, letter_r,
  letter_s, letter_t, letter_u, letter_v, letter_w, letter_x, letter_y, letter_z,
  arrow_left, arrow_right, arrow_up, arrow_down,
  space, enter, numpad_enter, escape, backspace, delete_key,
  minus, equal, numpad_subtract, numpad_add,
  f11,
};

// One key going down (or auto-repeating) or up, with the text it produced, if any.
struct KeyEvent {
  KeyCode code = KeyCode::unidentified;
  bool pressed = false;
  bool repeat = false;
  std::string text;
};

// What the key pipeline needs to know of the App and the window shell.
struct KeyContext {
  bool ctrl = false;         // either control key down
  bool alt = false;          // either alt key down
  bool text_wanted = false;  // the nickname screen shows, or the game screen with a game that wants text
};

// What the caller has to do after a key event.
enum class KeyEffect : std::uint8_t {
  none,
  quit,               // leave the loop
  toggle_fullscreen,  // flip settings.fullscreen, save the settings, set the pending fullscreen request
};

// The Buttons of a key (0 when it has none).
std::uint32_t key_buttons(KeyCode code);

// Appends the characters of `chars` that are not control characters (U+0000-U+001F and
// U+007F-U+009F are dropped; so are bytes that are not UTF-8).
void push_typed_text(std::string& text, std::string_view chars);

// Runs one key event through the pipeline: shortcuts, text entry, then the key table.
KeyEffect handle_key(Input& input, const KeyEvent& event, const KeyContext& ctx);

// Handles text that the window shell reports apart from its key event: appended only while
// text is wanted and Ctrl is up, as the key pipeline would.
void handle_text(Input& input, std::string_view chars, const KeyContext& ctx);

// One gamepad, in the order the pads first appeared; slot 0 is the first player's.
struct PadSlot {
  std::int64_t id = 0;
  std::int8_t last_x = 0;  // last left-stick direction: -1, 0 or +1
  std::int8_t last_y = 0;  // +1 = up
};

// The Runner's pad slots, owned by the Runner for the whole run.
using PadSlots = std::vector<PadSlot>;

// Gamepad buttons by position; the comments give the names of the controller-mapping format.
enum class PadButton : std::uint8_t {
  south,           // "a"
  east,            // "b"
  west,            // "x"
  north,           // "y"
  select,          // "back"
  guide,           // "guide"
  start,           // "start"
  left_stick,      // "leftstick"
  right_stick,     // "rightstick"
  left_shoulder,   // "leftshoulder"
  right_shoulder,  // "rightshoulder"
  left_trigger,    // "lefttrigger"
  right_trigger,   // "righttrigger"
  dpad_up,         // "dpup"
  dpad_down,       // "dpdown"
  dpad_left,       // "dpleft"
  dpad_right,      // "dpright"
  other,           // "c", "z" and anything else
};

enum class PadAxis : std::uint8_t { left_x, left_y, other };

// One gamepad event; `value` is the axis value in -1..+1 with up positive for left_y.
struct PadEvent {
  enum class Kind : std::uint8_t { connected, disconnected, pressed, repeated, released, value_changed, axis, other };
  std::int64_t pad = 0;
  Kind kind = Kind::other;
  PadButton button = PadButton::other;
  PadAxis axis = PadAxis::other;
  float value = 0.0f;
};

// Applies one gamepad event to the Input and the pad slots; `game_screen` is true while the App
// shows the game screen (Start then means pause, elsewhere confirm).
void handle_pad(Input& input, PadSlots& pads, const PadEvent& event, bool game_screen);
