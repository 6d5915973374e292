// The Input record that games and screens read: abstract buttons held and pressed, and typed text.
// The window loop, the self-test and the embedding host fill it; nothing here knows of keys or pads.
#pragma once
#include <cstdint>
#include <string>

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
