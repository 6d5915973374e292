// Canvas primitives, text drawing and presenting. Every write goes through the clip rectangle,
// positions are widened to 64 bits before the origin is added, and loops run only over what the
// clip lets through, so no coordinate or size can reach outside the buffer or overflow.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/gfx.h"
#include "base/numeric.h"

namespace {

// Clamps v into [lo, hi].
constexpr std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Smallest i in [lo, hi + 1] for which pred(i) holds, pred being false then true over [lo, hi].
template <typename Pred>
std::int64_t first_true(std::int64_t lo, std::int64_t hi, Pred pred) {
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return lo;
}

// The steps [s, e) of [0, last] whose monotone value f lies in [a, b).
template <typename F>
std::pair<std::int64_t, std::int64_t> monotone_span(F f, std::int64_t last, std::int64_t a,
                                                    std::int64_t b) {
  if (f(0) <= f(last)) {
    const auto s = first_true(0, last, [&](std::int64_t i) { return f(i) >= a; });
    const auto e = first_true(0, last, [&](std::int64_t i) { return f(i) >= b; });
    return {s, e};
  }
  const auto s = first_true(0, last, [&](std::int64_t i) { return f(i) < b; });
  const auto e = first_true(0, last, [&](std::int64_t i) { return f(i) < a; });
  return {s, e};
}

// Lines with at most this many steps are walked step by step; longer ones jump from one
// distinct pixel inside the clip to the next.
constexpr std::int64_t DIRECT_LINE_STEPS = 4096;

// x / 255, the remainder dropped, given x + 1 for 0 <= x <= 65279: the high half of
// (x + 1) * 257. With x = 255q + r (0 <= r <= 254, q <= 255), (x + 1) * 257 is
// 65536q + 257(r + 1) - q, and 0 <= 257(r + 1) - q < 65536. Every sum a * c1 + b * c2 with
// a + b = 255 and 8-bit channels lies in that range. Written on 16-bit values so that the
// compiler can do eight channels per instruction.
constexpr std::uint8_t div255_of_next(std::uint16_t x_plus_1) {
  return std::uint8_t((std::uint32_t(x_plus_1) * 257u) >> 16);
}

constexpr bool div255_of_next_exact() {
  for (std::uint32_t x = 0; x <= 65279; ++x)
    if (div255_of_next(std::uint16_t(x + 1)) != x / 255u) return false;
  return true;
}
static_assert(div255_of_next_exact());

// The bit position of byte j of a Colour as it lies in memory.
constexpr unsigned byte_shift(std::size_t j) {
  return std::endian::native == std::endian::little ? unsigned(8 * j) : unsigned(24 - 8 * j);
}

// What a mix does to each byte of a pixel in memory order: the byte c becomes
// (c * keep + add) / 255, add already holding the colour's share plus 1 (see div255_of_next).
// The top byte gets keep 0 and add 1, which gives 0.
struct ByteMix {
  std::array<std::uint16_t, 4> keep{};
  std::array<std::uint16_t, 4> add_plus_1{};
};

// mix_colour(over, pixel, alpha) as a ByteMix: keep 255 - alpha, add over * alpha.
ByteMix byte_mix(Colour over, std::uint8_t alpha) {
  ByteMix m;
  for (std::size_t j = 0; j < 4; ++j) {
    const unsigned shift = byte_shift(j);
    const bool top = shift == 24;
    m.keep[j] = top ? 0 : std::uint16_t(255u - alpha);
    m.add_plus_1[j] = std::uint16_t((top ? 0u : ((over >> shift) & 0xFFu) * alpha) + 1u);
  }
  return m;
}

// Applies the mix to n pixels in place, byte by byte: in runs of a fixed number of pixels, which
// the compiler turns into vector code at any optimisation level, then the last few one by one.
void mix_row(Colour* pixels, std::size_t n, const ByteMix& mix) {
  constexpr std::size_t RUN = 8, RUN_BYTES = 4 * RUN;
  std::uint16_t keep[RUN_BYTES], add[RUN_BYTES];
  for (std::size_t j = 0; j < RUN_BYTES; ++j) keep[j] = mix.keep[j % 4], add[j] = mix.add_plus_1[j % 4];
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels);
  std::size_t i = 0;
  for (; i + RUN <= n; i += RUN, bytes += RUN_BYTES)
    for (std::size_t j = 0; j < RUN_BYTES; ++j) bytes[j] = div255_of_next(std::uint16_t(bytes[j] * keep[j] + add[j]));
  for (; i < n; ++i, bytes += 4)
    for (std::size_t j = 0; j < 4; ++j) bytes[j] = div255_of_next(std::uint16_t(bytes[j] * keep[j] + add[j]));
}

// Share of each channel the CRT shade keeps, out of 255: black mixed in at 255 - 145.
constexpr std::uint8_t CRT_KEEP = 145;

// The N copies of each of four pixels side by side, spelt out as one initialiser so that the
// compiler builds them from shuffles of the four at any optimisation level.
template <int N, std::size_t... I>
void widen_group(Colour* out, const Colour* four, std::index_sequence<I...>) {
  const Colour wide[sizeof...(I)] = {four[I / N]...};
  std::memcpy(out, wide, sizeof wide);
}

// Writes each of count source pixels N times side by side, four source pixels at a time.
template <int N>
void widen_by(Colour* out, const Colour* src, std::int64_t count) {
  constexpr std::int64_t GROUP = 4;
  std::int64_t x = 0;
  for (; x + GROUP <= count; x += GROUP, out += GROUP * N) {
    Colour four[GROUP];
    std::memcpy(four, src + x, sizeof four);
    widen_group<N>(out, four, std::make_index_sequence<std::size_t(GROUP * N)>{});
  }
  for (; x < count; ++x, out += N)
    for (int k = 0; k < N; ++k) out[k] = src[x];
}

}  // namespace

Canvas::Canvas(std::int32_t w, std::int32_t h)
    : pixels(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), Colour{0}),
      clip_x1(std::max(w, 0)),
      clip_y1(std::max(h, 0)),
      width(std::max(w, 0)),
      height(std::max(h, 0)) {}

void Canvas::clear() { std::fill(pixels.begin(), pixels.end(), Colour{0}); }

void Canvas::set_viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  origin_x = x;
  origin_y = y;
  // A position or size reaching outside the buffer only narrows the clip, so it stays inside.
  clip_x0 = std::clamp(x, 0, width);
  clip_y0 = std::clamp(y, 0, height);
  clip_x1 = std::int32_t(clamp64(std::int64_t(x) + w, clip_x0, width));
  clip_y1 = std::int32_t(clamp64(std::int64_t(y) + h, clip_y0, height));
}

void Canvas::reset_viewport() {
  origin_x = origin_y = 0;
  clip_x0 = clip_y0 = 0;
  clip_x1 = width;
  clip_y1 = height;
}

void Canvas::fill_rect_wide(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                            Colour colour) {
  if (w <= 0 || h <= 0) return;
  const std::int64_t bx = x + origin_x, by = y + origin_y;
  const std::int64_t x0 = std::max<std::int64_t>(bx, clip_x0);
  const std::int64_t x1 = std::min<std::int64_t>(bx + w, clip_x1);
  const std::int64_t y0 = std::max<std::int64_t>(by, clip_y0);
  const std::int64_t y1 = std::min<std::int64_t>(by + h, clip_y1);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t py = y0; py < y1; ++py) {
    Colour* row = pixels.data() + std::size_t(py) * std::size_t(width);
    std::fill(row + x0, row + x1, colour);
  }
}

void Canvas::fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                       Colour colour) {
  fill_rect_wide(x, y, w, h, colour);
}

void Canvas::draw_rect_outline(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               Colour colour) {
  fill_rect_wide(x, y, w, 1, colour);
  fill_rect_wide(x, std::int64_t(y) + h - 1, w, 1, colour);
  fill_rect_wide(x, y, 1, h, colour);
  fill_rect_wide(std::int64_t(x) + w - 1, y, 1, h, colour);
}

void Canvas::blend_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                        Colour colour, std::uint8_t alpha) {
  if (w <= 0 || h <= 0) return;
  const std::int64_t bx = std::int64_t(x) + origin_x, by = std::int64_t(y) + origin_y;
  const std::int64_t x0 = std::max<std::int64_t>(bx, clip_x0);
  const std::int64_t x1 = std::min<std::int64_t>(bx + w, clip_x1);
  const std::int64_t y0 = std::max<std::int64_t>(by, clip_y0);
  const std::int64_t y1 = std::min<std::int64_t>(by + h, clip_y1);
  if (x0 >= x1) return;
  // mix_colour per pixel, done a row at a time on the bytes.
  const ByteMix mix = byte_mix(colour, alpha);
  for (std::int64_t py = y0; py < y1; ++py)
    mix_row(pixels.data() + std::size_t(py) * std::size_t(width) + std::size_t(x0), std::size_t(x1 - x0), mix);
}

void Canvas::draw_line(float x0, float y0, float x1, float y1, Colour colour) {
  const float dx = x1 - x0, dy = y1 - y0;
  // fmax ignores a NaN, so a NaN length gives one step.
  const float n = std::fmax(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy))), 1.0f);
  const std::int64_t steps = saturate_cast<std::int32_t>(n);
  // The buffer position of step i on one axis (origin added in 64 bits).
  const auto at = [n](std::int64_t i, float d, float o, std::int32_t origin) -> std::int64_t {
    const float t = float(i) / n;
    return std::int64_t(round_saturate<std::int32_t>(d * t + o)) + origin;
  };
  const auto bx = [&](std::int64_t i) { return at(i, dx, x0, origin_x); };
  const auto by = [&](std::int64_t i) { return at(i, dy, y0, origin_y); };
  const auto put = [&](std::int64_t px, std::int64_t py) {
    if (px < clip_x0 || px >= clip_x1 || py < clip_y0 || py >= clip_y1) return;
    pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = colour;
  };
  if (steps <= DIRECT_LINE_STEPS) {
    for (std::int64_t i = 0; i <= steps; ++i) put(bx(i), by(i));
    return;
  }
  // Each axis moves monotonically with i, so the steps inside the clip form one span; within
  // it the pixels form a staircase of at most clip width + height distinct positions. Writing
  // each distinct position once gives the same picture as writing every step.
  const auto [sx, ex] = monotone_span(bx, steps, clip_x0, clip_x1);
  const auto [sy, ey] = monotone_span(by, steps, clip_y0, clip_y1);
  const std::int64_t s = std::max(sx, sy), e = std::min(ex, ey);
  for (std::int64_t i = s; i < e;) {
    const std::int64_t px = bx(i), py = by(i);
    put(px, py);
    const auto nx = first_true(i + 1, e - 1, [&](std::int64_t j) { return bx(j) != px; });
    const auto ny = first_true(i + 1, e - 1, [&](std::int64_t j) { return by(j) != py; });
    i = std::min(nx, ny);
  }
}

void Canvas::pattern_row(std::string_view row, std::int64_t x, std::int64_t y,
                         std::int32_t scale, Colour colour) {
  const std::int64_t right = std::int64_t(clip_x1) - origin_x;  // drawing x beyond the clip
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::int64_t cx = x + std::int64_t(i) * scale;
    if (cx >= right) break;
    if (row[i] == '#') fill_rect_wide(cx, y, scale, scale, colour);
  }
}

void Canvas::draw_text(std::string_view text, std::int32_t x, std::int32_t y, std::int32_t scale,
                       Colour colour, Align align) {
  if (scale <= 0 || text.empty()) return;
  constexpr std::int64_t CELL = 6, MAX_SQUARE = 4;
  std::int64_t left = x;
  if (align != Align::left) {  // only centred and right-aligned text need the width
    const std::int64_t w = std::int64_t(text_width(text)) * scale;
    left -= align == Align::centre ? w / 2 : w;
  }
  const std::int64_t side = std::min<std::int64_t>(scale, MAX_SQUARE);
  const std::int64_t right = std::int64_t(clip_x1) - origin_x;
  std::int64_t cx = left;
  // Lit squares of one row byte, at row `r` of the cell, clipped.
  const auto draw_row = [&](std::uint8_t bits, std::int64_t r) {
    if (bits == 0) return;
    const std::int64_t top = std::int64_t(y) + r * scale + origin_y;
    const std::int64_t y0 = std::max<std::int64_t>(top, clip_y0);
    const std::int64_t y1 = std::min<std::int64_t>(top + side, clip_y1);
    if (y0 >= y1) return;
    const std::int64_t cell_x = cx + origin_x;
    if (scale == 1 && cell_x >= clip_x0 && cell_x + 5 <= clip_x1) {
      // The common case: one pixel per lit column, the whole row inside the clip.
      Colour* row = pixels.data() + std::size_t(y0) * std::size_t(width) + std::size_t(cell_x);
      for (std::int64_t c = 0; c < 5; ++c)
        if (bits & (0x10 >> c)) row[c] = colour;
      return;
    }
    for (std::int64_t c = 0; c < 5; ++c) {
      if (!(bits & (0x10 >> c))) continue;
      const std::int64_t square_x = cx + c * scale + origin_x;
      const std::int64_t x0 = std::max<std::int64_t>(square_x, clip_x0);
      const std::int64_t x1 = std::min<std::int64_t>(square_x + side, clip_x1);
      for (std::int64_t py = y0; py < y1; ++py) {
        Colour* row = pixels.data() + std::size_t(py) * std::size_t(width);
        for (std::int64_t px = x0; px < x1; ++px) row[px] = colour;
      }
    }
  };
  font::for_each_cell(text, [&](char32_t ch) {
    if (cx >= right) return false;  // every further cell lies right of the clip
    const font::CharEntry e = font::lookup(ch);
    for (std::int64_t r = 0; r < 7; ++r) draw_row((*e.glyph)[std::size_t(r)], r);
    const font::AccentMark& m = font::accent_mark(e.accent);
    for (std::int64_t k = 0; k < m.count; ++k) draw_row(m.rows[std::size_t(k)], m.first_row + k);
    cx += CELL * scale;
    return true;
  });
}

std::int32_t text_width(std::string_view text) {
  std::int64_t cells = 0;
  font::for_each_cell(text, [&](char32_t) { ++cells; });
  if (cells == 0) return 0;
  return std::int32_t(std::min<std::int64_t>(6 * cells - 1, INT32_MAX));
}

void Canvas::present(Colour* dst, std::size_t dst_len, std::int32_t dst_width,
                     std::int32_t dst_height, std::int32_t dst_pitch, bool crt) const {
  if (dst == nullptr || dst_width <= 0 || dst_height <= 0 || dst_pitch < dst_width) return;
  const std::uint64_t needed = std::uint64_t(dst_pitch) * std::uint64_t(dst_height - 1) +
                               std::uint64_t(dst_width);
  if (needed > dst_len) return;
  const auto row = [&](std::int64_t r) { return dst + std::size_t(r) * std::size_t(dst_pitch); };
  const auto fill_rows = [&](std::int64_t r0, std::int64_t r1) {
    for (std::int64_t r = r0; r < r1; ++r) std::fill(row(r), row(r) + dst_width, BORDER_COLOUR);
  };
  if (width <= 0 || height <= 0) {
    fill_rows(0, dst_height);
    return;
  }
  const float s = std::fmin(float(dst_width) / float(width), float(dst_height) / float(height));

  if (s < 1.0f) {
    fill_rows(0, dst_height);
    const std::int32_t pw = std::min(saturate_cast<std::int32_t>(s * float(width)), dst_width);
    const std::int32_t ph = std::min(saturate_cast<std::int32_t>(s * float(height)), dst_height);
    if (pw <= 0 || ph <= 0) return;
    const std::int32_t ox = (dst_width - pw) / 2, oy = (dst_height - ph) / 2;
    std::vector<std::int32_t> source_x(static_cast<std::size_t>(pw));
    for (std::int32_t c = 0; c < pw; ++c)
      source_x[std::size_t(c)] = std::min(saturate_cast<std::int32_t>(float(c) / s), width - 1);
    for (std::int32_t r = 0; r < ph; ++r) {
      const std::int32_t sy = std::min(saturate_cast<std::int32_t>(float(r) / s), height - 1);
      const Colour* src = pixels.data() + std::size_t(sy) * std::size_t(width);
      Colour* out = row(oy + r) + ox;
      for (std::int32_t c = 0; c < pw; ++c) out[c] = src[source_x[std::size_t(c)]];
    }
    return;
  }

  std::int64_t n = saturate_cast<std::int32_t>(std::floor(s));
  // f32 rounding of a huge quotient may round up to the next whole number: keep the picture
  // inside the destination.
  while (n > 0 && (n * width > dst_width || n * height > dst_height)) --n;
  if (n <= 0) {
    fill_rows(0, dst_height);
    return;
  }
  constexpr std::int64_t DARK_EVERY = 3;
  const std::int64_t dark = (crt && n >= DARK_EVERY) ? n / DARK_EVERY : 0;
  const std::int64_t pw = n * width, ph = n * height;
  const std::int64_t ox = (dst_width - pw) / 2, oy = (dst_height - ph) / 2;
  fill_rows(0, oy);
  fill_rows(oy + ph, dst_height);
  std::vector<Colour> plain(std::size_t(pw), Colour{0});
  std::vector<Colour> shaded(dark > 0 ? std::size_t(pw) : 0, Colour{0});
  std::vector<Colour> shade_row(dark > 0 ? std::size_t(width) : 0, Colour{0});
  const ByteMix crt_shade = byte_mix(Colour{0}, std::uint8_t(255 - CRT_KEEP));  // c * 145 / 255
  // Each source pixel repeated n times; the shade of a repeated pixel is the repeated shade.
  const auto widen = [n](Colour* out, const Colour* src, std::int64_t count) {
    switch (n) {
      case 1: std::memcpy(out, src, std::size_t(count) * sizeof(Colour)); return;
      case 2: return widen_by<2>(out, src, count);
      case 3: return widen_by<3>(out, src, count);
      case 4: return widen_by<4>(out, src, count);
      case 5: return widen_by<5>(out, src, count);
      case 6: return widen_by<6>(out, src, count);
      case 7: return widen_by<7>(out, src, count);
      case 8: return widen_by<8>(out, src, count);
      default:
        for (std::int64_t x = 0; x < count; ++x, out += n) std::fill(out, out + n, src[x]);
    }
  };
  for (std::int64_t y = 0; y < height; ++y) {
    const Colour* src = pixels.data() + std::size_t(y) * std::size_t(width);
    widen(plain.data(), src, width);
    if (dark > 0) {
      std::memcpy(shade_row.data(), src, std::size_t(width) * sizeof(Colour));
      mix_row(shade_row.data(), shade_row.size(), crt_shade);
      widen(shaded.data(), shade_row.data(), width);
    }
    for (std::int64_t j = 0; j < n; ++j) {
      Colour* out = row(oy + n * y + j);
      std::fill(out, out + ox, BORDER_COLOUR);
      const Colour* line = j < n - dark ? plain.data() : shaded.data();
      std::memcpy(out + ox, line, std::size_t(pw) * sizeof(Colour));
      std::fill(out + ox + pw, out + dst_width, BORDER_COLOUR);
    }
  }
}
