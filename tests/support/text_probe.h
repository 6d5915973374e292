// Finds a text on a drawn canvas by its pixels: the pixels of one colour in a text row, compared
// with the same text drawn alone on a blank canvas of the same size.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/gfx.h"

namespace probe {

// The pixels of `colour` in columns x0..x1 of rows y - 3s .. y + 8s (a text row of scale s with
// its accents).
inline std::vector<std::pair<int, int>> text_band(const Canvas& c, std::int32_t y, Colour colour, std::int32_t x0 = 0,
                                                  std::int32_t x1 = -1, std::int32_t scale = 1) {
  if (x1 < 0) x1 = c.width - 1;
  std::vector<std::pair<int, int>> out;
  for (int row = y - 3 * scale; row <= y + 8 * scale; ++row)
    for (int x = x0; x <= x1; ++x)
      if (c.get_pixel(x, row) == colour) out.emplace_back(x, row);
  return out;
}

// The band of `text` drawn alone at (x, y) on a blank canvas of w x h.
inline std::vector<std::pair<int, int>> lone_text(std::string_view text, std::int32_t x, std::int32_t y, Colour colour,
                                                  Align align, std::int32_t w, std::int32_t h, std::int32_t x0 = 0,
                                                  std::int32_t x1 = -1, std::int32_t scale = 1) {
  Canvas c(w, h);
  c.draw_text(text, x, y, scale, colour, align);
  return text_band(c, y, colour, x0, x1, scale);
}

}  // namespace probe
