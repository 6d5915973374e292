// The drawing surface of the cabinet: the Canvas with its clipped primitives (pixels, rectangles,
// lines, '#' patterns, translucent rectangles), the built-in 5x7 font, and presenting the canvas
// scaled into any 0x00RRGGBB buffer. No window, no allocation in the primitives; the caller owns
// the destination buffer of `present`.
#pragma once
#include "base/colour.h"
#include "base/utf8.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

// A pixel 0x00RRGGBB; every colour written by the program has 0 in the top byte.

// Where the x given to `Canvas::draw_text` sits: the left edge, the centre or the right end.
// Any value other than left and centre behaves as right.
enum class Align : std::uint8_t { left = 0, centre = 1, center = 1, right = 2 };

// The border colour around a presented picture.
inline constexpr Colour BORDER_COLOUR = 0x050604;


// The pixel buffer every screen and game draws into, with a clip rectangle (half-open, buffer
// coordinates) and a drawing origin added to every coordinate given to a primitive.
// Invariant: 0 <= clip_x0 <= clip_x1 <= width, 0 <= clip_y0 <= clip_y1 <= height.
struct Canvas {
  std::vector<Colour> pixels;  // width * height entries, row-major, row 0 at the top
  std::int32_t clip_x0 = 0;
  std::int32_t clip_y0 = 0;
  std::int32_t clip_x1 = 0;
  std::int32_t clip_y1 = 0;
  std::int32_t width = 0;   // pixels per row; also the row stride
  std::int32_t height = 0;  // number of rows
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;

  // A black canvas of w x h pixels (negative sizes count as 0), clip the whole buffer, origin (0, 0).
  Canvas(std::int32_t w, std::int32_t h);

  // Blackens the whole buffer, ignoring clip and origin.
  void clear();
  // Moves the origin to (x, y) and narrows the clip to (x, y)-(x + w, y + h) within the buffer.
  void set_viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  // Origin (0, 0), clip the whole buffer.
  void reset_viewport();

  // Writes one pixel at (x + origin_x, y + origin_y) when it lies inside the clip.
  void put_pixel(std::int32_t x, std::int32_t y, Colour colour) {
    const std::int64_t px = std::int64_t(x) + origin_x, py = std::int64_t(y) + origin_y;
    if (px < clip_x0 || px >= clip_x1 || py < clip_y0 || py >= clip_y1) return;
    pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = colour;
  }
  // Reads the pixel at (x + origin_x, y + origin_y); 0 outside the clip.
  Colour get_pixel(std::int32_t x, std::int32_t y) const {
    const std::int64_t px = std::int64_t(x) + origin_x, py = std::int64_t(y) + origin_y;
    if (px < clip_x0 || px >= clip_x1 || py < clip_y0 || py >= clip_y1) return 0;
    return pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)];
  }

  // Fills columns x..x+w-1 of rows y..y+h-1, clipped; w or h <= 0 draws nothing.
  void fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour colour);
  // The four 1-pixel edges (x,y,w,1), (x,y+h-1,w,1), (x,y,1,h), (x+w-1,y,1,h).
  void draw_rect_outline(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                         Colour colour);
  // Mixes colour into every clipped pixel of the rectangle with mix_colour(colour, old, alpha).
  void blend_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour colour,
                  std::uint8_t alpha);
  // Single pixels from (x0, y0) to (x1, y1), both ends included; huge or NaN ends saturate.
  void draw_line(float x0, float y0, float x1, float y1, Colour colour);

  // One scale x scale square per '#' byte of the rows; other bytes leave the canvas untouched.
  template <typename Rows>
  void draw_pattern(const Rows& rows, std::int32_t x, std::int32_t y, std::int32_t scale,
                    Colour colour) {
    if (scale <= 0) return;
    std::int64_t r = 0;
    for (const auto& row : rows) {
      pattern_row(std::string_view(row), x, std::int64_t(y) + r * scale, scale, colour);
      ++r;
    }
  }
  // The same for a braced list of rows: draw_pattern({"#.#", "", ".#."}, x, y, 2, colour).
  void draw_pattern(std::initializer_list<std::string_view> rows, std::int32_t x, std::int32_t y,
                    std::int32_t scale, Colour colour) {
    draw_pattern<std::initializer_list<std::string_view>>(rows, x, y, scale, colour);
  }

  // Draws UTF-8 text in the 5x7 font, its first cell's top-left at (x, y) for left alignment
  // (centred on x, or ending at x, for the other alignments); lower case is drawn as capitals.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, std::int32_t scale,
                 Colour colour, Align align = Align::left);
  // The same with the alignment as a number: 0 left, 1 centred, anything else right.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, std::int32_t scale,
                 Colour colour, std::uint8_t align) {
    draw_text(text, x, y, scale, colour, align == 0 ? Align::left : align == 1 ? Align::centre
                                                                              : Align::right);
  }

  // Scales the whole buffer into dst (dst_width x dst_height Colours, rows dst_pitch apart): the
  // largest whole factor that fits, centred on BORDER_COLOUR, CRT scan lines from factor 3 when
  // crt is set, a nearest-neighbour reduction below the canvas size. Writes nothing when dst_len
  // cannot hold the picture or a size is negative.
  void present(Colour* dst, std::size_t dst_len, std::int32_t dst_width, std::int32_t dst_height,
               std::int32_t dst_pitch, bool crt) const;
  // The same for a tightly packed buffer (pitch = dst_width).
  void present(Colour* dst, std::size_t dst_len, std::int32_t dst_width, std::int32_t dst_height,
               bool crt) const {
    present(dst, dst_len, dst_width, dst_height, dst_width, crt);
  }

  // Fills the rectangle given in 64-bit drawing coordinates, clipped (shared by the primitives).
  void fill_rect_wide(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      Colour colour);

 private:
  void pattern_row(std::string_view row, std::int64_t x, std::int64_t y, std::int32_t scale,
                   Colour colour);
};

// Width in pixels at scale 1 of the drawn text: 6 * cells - 1, and 0 for the empty text.
std::int32_t text_width(std::string_view text);

// The 5x7 font's tables and its character handling, shared by drawing, measuring and tests.
namespace font {

// The overlay mark an accented capital adds to its base glyph.
enum class Accent : std::uint8_t { none, acute, grave, circumflex, diaeresis, tilde, cedilla };

// Seven row bytes, top row first; bit 4 (0x10) is the leftmost column, bit 0 the rightmost.
using Glyph = std::array<std::uint8_t, 7>;

// What one character draws: its glyph and at most one accent mark.
struct CharEntry {
  const Glyph* glyph;
  Accent accent;
};

// An accent mark: `count` row bytes drawn from row `first_row` of the cell (negative is above it).
struct AccentMark {
  std::int8_t first_row;
  std::uint8_t count;
  std::array<std::uint8_t, 2> rows;
};

// The glyph and accent of a character after upper-casing; unknown characters give '?'.
CharEntry lookup(char32_t c);
// True when the character has its own entry in the character map (not the '?' fallback).
bool in_map(char32_t c);
// The rows of an accent mark (Accent::none has count 0).
const AccentMark& accent_mark(Accent a);
// Every character of the map, for checking the tables.
std::vector<char32_t> mapped_characters();

// Upper-cases one character as the font does (a-z, and the full mapping from U+00B5 up):
// writes one to three characters into out and returns how many.
int upper(char32_t c, char32_t out[3]);

// Calls fn(character) for each cell of the text: decoded, then upper-cased with expansion. A bad
// UTF-8 sequence gives U+FFFD, which is outside the map and drawn as one '?' cell.
// When fn returns a bool, false stops the walk.
template <typename Fn>
void for_each_cell(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t out[3];
    const int n = upper(utf8::next(text, pos), out);
    for (int i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<decltype(fn(out[i])), bool>) {
        if (!fn(out[i])) return;
      } else {
        fn(out[i]);
      }
    }
  }
}

}  // namespace font
