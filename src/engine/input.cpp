// The key pipeline, the typed-text filter and the gamepad table: pure functions on plain records.
#include "engine/input.h"

#include "base/utf8.h"

namespace {

// The four direction buttons; together with erase they form the set that auto-repeat may press
// again.
constexpr std::uint32_t direction_bits = bit(Button::left) | bit(Button::right) | bit(Button::up) | bit(Button::down);
// Buttons whose auto-repeat counts as a new press: the directions and erase.
constexpr std::uint32_t repeating_bits = direction_bits | bit(Button::erase);
// Left-stick positions beyond this count as a direction; the value itself counts as centre.
constexpr float stick_threshold = 0.5f;

// The direction of a stick value: -1, 0 or +1.
std::int8_t stick_direction(float v) {
  // The comparisons are strict, so exactly ±0.5 still reads as centre: 0.6 gives +1, -0.6 gives
  // -1, 0.5 gives 0.
  if (v > stick_threshold) return 1;
  if (v < -stick_threshold) return -1;
  return 0;
}

// Sets or clears buttons in held, and sets them in pressed when they go down.
void set_buttons(Input& input, std::uint32_t bits, bool down) {
  if (down) {
    input.held |= bits;
    input.pressed |= bits;
  } else {
    // Going up only clears held; a press recorded earlier stays in pressed until the caller clears
    // it.
    input.held &= ~bits;
  }
}

// The Buttons of a gamepad button for the pad in slot `slot`.
std::uint32_t pad_buttons(PadButton b, std::size_t slot) {
  // Slot 0 drives the first player's side buttons, every later slot the second player's.
  const bool first = slot == 0;
  switch (b) {
    case PadButton::south:
    case PadButton::west:
    case PadButton::right_shoulder:
    case PadButton::right_trigger: return bit(Button::action);
    case PadButton::north: return bit(Button::confirm);
    case PadButton::east:
    case PadButton::select: return bit(Button::back);
    case PadButton::dpad_up: return bit(Button::up);
    case PadButton::dpad_down: return bit(Button::down);
    // For example, d-pad left on the pad in slot 1 gives left plus p2_left.
    case PadButton::dpad_left: return bit(Button::left) | bit(first ? Button::p1_left : Button::p2_left);
    case PadButton::dpad_right: return bit(Button::right) | bit(first ? Button::p1_right : Button::p2_right);
    default: return 0;
  }
}

}  // namespace

// The arrow keys feed the first player's side buttons and A/D the second's; W/S only give up and
// down.
std::uint32_t key_buttons(KeyCode code) {
  switch (code) {
    case KeyCode::arrow_left: return bit(Button::left) | bit(Button::p1_left);
    case KeyCode::arrow_right: return bit(Button::right) | bit(Button::p1_right);
    case KeyCode::arrow_up:
    case KeyCode::letter_w: return bit(Button::up);
    case KeyCode::arrow_down:
    case KeyCode::letter_s: return bit(Button::down);
    case KeyCode::letter_a: return bit(Button::left) | bit(Button::p2_left);
    case KeyCode::letter_d: return bit(Button::right) | bit(Button::p2_right);
    case KeyCode::space: return bit(Button::action);
    case KeyCode::enter:
    case KeyCode::numpad_enter: return bit(Button::confirm);
    case KeyCode::letter_p: return bit(Button::pause);
    case KeyCode::escape: return bit(Button::back);
    case KeyCode::letter_m: return bit(Button::mute);
    case KeyCode::minus:
    case KeyCode::numpad_subtract: return bit(Button::volume_down);
    case KeyCode::equal:
    case KeyCode::numpad_add: return bit(Button::volume_up);
    case KeyCode::backspace:
    case KeyCode::delete_key: return bit(Button::erase);
    case KeyCode::letter_r: return bit(Button::refresh);
    default: return 0;
  }
}

void push_typed_text(std::string& text, std::string_view s) {
  utf8::for_each(s, utf8::Bad::drop, [&](char32_t c, std::string_view bytes) {
    // Keeps code points from U+0020, minus U+007F–U+009F, appending their original bytes: a tab is
    // dropped, "é" (U+00E9) is kept.
    if (c >= 0x20 && (c < 0x7F || c >= 0xA0)) text.append(bytes);
  });
}

KeyEffect handle_key(Input& input, const KeyEvent& e, const KeyContext& ctx) {
  if (e.code == KeyCode::unidentified) return KeyEffect::none;
  const std::uint32_t buttons = key_buttons(e.code);
  // A release never yields an effect; it clears the key's held bits only while Ctrl is up.
  if (!e.pressed) {
    if (!ctx.ctrl) input.held &= ~buttons;
    return KeyEffect::none;
  }
  // Ctrl+Q is checked first, so it quits even on auto-repeat or during text entry.
  if (e.code == KeyCode::letter_q && ctx.ctrl) return KeyEffect::quit;
  // Auto-repeat is ignored here, so holding F11 flips fullscreen once.
  if (!e.repeat && ((e.code == KeyCode::enter && ctx.alt) || e.code == KeyCode::f11))
    return KeyEffect::toggle_fullscreen;
  if (ctx.ctrl) return KeyEffect::none;  // with or without text entry: no text, no Button
  if (ctx.text_wanted) push_typed_text(input.text, e.text);
  input.held |= buttons;
  // An auto-repeat presses again only the direction and erase bits: a repeating space keeps action
  // held but gives no new press.
  input.pressed |= e.repeat ? buttons & repeating_bits : buttons;
  return KeyEffect::none;
}

void handle_text(Input& input, std::string_view chars, const KeyContext& ctx) {
  if (!ctx.text_wanted || ctx.ctrl) return;
  push_typed_text(input.text, chars);
}

void handle_pad(Input& input, PadSlots& pads, const PadEvent& e, bool game_screen) {
  // Removing the slot shifts later pads down, so the second pad becomes slot 0 and the first
  // player's; all held and pressed bits are cleared.
  if (e.kind == PadEvent::Kind::disconnected) {
    for (auto it = pads.begin(); it != pads.end(); ++it)
      if (it->id == e.pad) {
        pads.erase(it);
        break;
      }
    input.held = 0;
    input.pressed = 0;
    return;
  }
  std::size_t slot = 0;
  while (slot < pads.size() && pads[slot].id != e.pad) ++slot;
  // Any event from an unknown pad, connected included, gives it a new slot at the end.
  if (slot == pads.size()) pads.push_back(PadSlot{e.pad, 0, 0});
  PadSlot& pad = pads[slot];
  const bool first = slot == 0;
  switch (e.kind) {
    case PadEvent::Kind::axis: {
      const std::int8_t d = stick_direction(e.value);
      if (e.axis == PadAxis::left_x) {
        // Only a change of side acts, so stick movement within one side presses nothing new.
        if (d == pad.last_x) return;
        pad.last_x = d;
        // Both sides are written each time: going from -1 to +1 clears left and sets right, which
        // is then also pressed.
        set_buttons(input, bit(Button::left) | bit(first ? Button::p1_left : Button::p2_left), d == -1);
        set_buttons(input, bit(Button::right) | bit(first ? Button::p1_right : Button::p2_right), d == 1);
      } else if (e.axis == PadAxis::left_y) {
        if (d == pad.last_y) return;
        pad.last_y = d;
        set_buttons(input, bit(Button::up), d == 1);
        set_buttons(input, bit(Button::down), d == -1);
      }
      return;
    }
    case PadEvent::Kind::pressed:
      // Start means pause on the game screen and confirm elsewhere.
      if (e.button == PadButton::start)
        set_buttons(input, bit(game_screen ? Button::pause : Button::confirm), true);
      else
        set_buttons(input, pad_buttons(e.button, slot), true);
      return;
    case PadEvent::Kind::released:
      if (e.button == PadButton::start)
        input.held &= ~(bit(Button::confirm) | bit(Button::pause));
      else
        input.held &= ~pad_buttons(e.button, slot);
      return;
    // Connected, repeated, value_changed and other events change no buttons.
    default: return;
  }
}
