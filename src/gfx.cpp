// Canvas primitives, text drawing and presenting (first cut: the API compiles, bodies follow).
#include "gfx.h"

#include <algorithm>

// Negative sizes are treated as 0. The clip bounds cover the whole canvas, and every pixel starts
// at 0.
Canvas::Canvas(std::int32_t w, std::int32_t h)
    : pixels(std::size_t(w > 0 ? w : 0) * std::size_t(h > 0 ? h : 0), 0),
      clip_x1(w > 0 ? w : 0), clip_y1(h > 0 ? h : 0), width(w > 0 ? w : 0), height(h > 0 ? h : 0) {}

// Only the pixels are reset to 0; the size and clip bounds stay as they are.
void Canvas::clear() { std::fill(pixels.begin(), pixels.end(), 0); }
void Canvas::set_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void Canvas::reset_viewport() {}
void Canvas::fill_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Colour) {}
void Canvas::draw_rect_outline(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Colour) {}
void Canvas::blend_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Colour, std::uint8_t) {}
void Canvas::draw_line(float, float, float, float, Colour) {}
void Canvas::draw_text(std::string_view, std::int32_t, std::int32_t, std::int32_t, Colour, Align) {}
void Canvas::present(Colour*, std::size_t, std::int32_t, std::int32_t, std::int32_t, bool) const {}
void Canvas::fill_rect_wide(std::int64_t, std::int64_t, std::int64_t, std::int64_t, Colour) {}
void Canvas::pattern_row(std::string_view, std::int64_t, std::int64_t, std::int32_t, Colour) {}
std::int32_t text_width(std::string_view) { return 0; }
