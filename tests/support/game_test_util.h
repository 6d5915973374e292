// Small helpers shared by the games' tests: scripted input and pixel probes of a viewport.
#pragma once
#include <cstdint>

#include "engine/gfx.h"
#include "engine/input.h"

namespace game_test {

// An Input with the given pressed and held buttons and no text.
inline Input pressing(std::uint32_t pressed, std::uint32_t held = 0) {
  Input in;
  in.pressed = pressed;
  in.held = held;
  return in;
}

// The 480x270 canvas set up as the game viewport, as the App draws a game.
inline Canvas viewport() {
  Canvas c(480, 270);
  c.set_viewport(128, 7, 224, 256);
  return c;
}

// Whether a pixel of the colour lies in the rectangle (inclusive bounds).
inline bool any_in(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) {
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t x = x0; x <= x1; ++x)
      if (c.get_pixel(x, y) == colour) return true;
  return false;
}

// How many pixels of the colour lie in the rectangle x..x+w-1, y..y+h-1.
inline int count(const Canvas& c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour colour) {
  int n = 0;
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i) n += c.get_pixel(i, j) == colour;
  return n;
}

}  // namespace game_test
