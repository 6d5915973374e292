// Seasonal background particles. All positions are computed in 64-bit signed arithmetic, so no
// product of the frame counter can overflow, and every modulus guards against a zero or negative
// divisor (a tiny area), which then places the particle at the start of that range.
#include "engine/background.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/numeric.h"

namespace {

// seed and draw_burst both multiply an index by this in wrapping 32-bit arithmetic, then XOR the
// result with a different constant for each property before hashing, so one index gives several
// unrelated values.
constexpr std::uint32_t GOLDEN = 0x9E3779B9u;

// Moon of the Halloween theme.
constexpr std::int64_t MOON_RIGHT_INSET = 22;
// The moon's centre sits 32 rows down and 22 columns in from the right edge; with radius 9 it
// covers rows 23 to 41.
constexpr std::int64_t MOON_Y = 32;
constexpr std::int64_t MOON_RADIUS = 9;
constexpr Colour MOON_COLOUR = 0x6B6545;
constexpr Colour CRATER_COLOUR = 0x4E4A34;

// Snow.
constexpr std::uint32_t SNOW_COUNT = 70;
constexpr Colour SNOW_BIG = 0x9AA4B0;
constexpr Colour SNOW_SMALL = 0x4F5862;

// Bats.
constexpr std::uint32_t BAT_COUNT = 5;
constexpr Colour BAT_COLOUR = 0x3E3352;
constexpr std::array<std::array<std::string_view, 4>, 2> BAT_FRAMES = {{
    {"#.....#", "##.#.##", ".#####.", "..#.#.."},
    {".......", "...#...", "#######", ".#...#."},
}};

// Hearts.
constexpr std::uint32_t HEART_COUNT = 14;
constexpr std::array<std::string_view, 4> HEART = {".#.#.", "#####", ".###.", "..#.."};
constexpr Colour HEART_BRIGHT = 0x6E2440;
constexpr Colour HEART_DIM = 0x4A1D33;

// Bubbles.
constexpr std::uint32_t BUBBLE_COUNT = 18;
constexpr std::array<std::string_view, 3> BUBBLE = {".#.", "#.#", ".#."};
constexpr Colour BUBBLE_COLOUR = 0x24506A;

// Flowers.
constexpr std::uint32_t FLOWER_COUNT = 24;
constexpr std::array<std::string_view, 3> FLOWER = {".#.", "###", ".#."};
constexpr std::array<Colour, 4> FLOWER_COLOURS = {0x5A3A4E, 0x4E4A2A, 0x3A3A5E, 0x2E5244};

// Music notes.
constexpr std::uint32_t NOTE_COUNT = 12;
constexpr std::array<std::string_view, 5> NOTE = {"..##", "..#.", "..#.", "###.", "##.."};
constexpr std::array<Colour, 3> NOTE_COLOURS = {0x5A2A52, 0x1E4A56, 0x56502A};

// Fireworks.
constexpr std::int64_t BURST_PERIOD = 50;
constexpr std::int64_t BURST_LIFE = 70;  // last age drawn
constexpr std::int64_t BURST_INNER_AGE = 40;
constexpr int SPARKS = 16;
constexpr float TWO_PI = 6.28318530717958647692f;

// A particle's seed.
std::uint32_t seed(std::uint32_t i) { return i * GOLDEN; }

// A hash value modulo m, unsigned; 0 when m is not positive.
std::int64_t hmod(std::uint32_t hash, std::int64_t m) {
  // The modulus is taken on the unsigned hash widened to 64 bits, so the result lies in [0, m); an
  // empty or negative range such as w = 0 yields 0.
  return m > 0 ? static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(m)) : 0;
}

// A signed remainder truncating toward zero; 0 when m is not positive.
std::int64_t smod(std::int64_t a, std::int64_t m) { return m > 0 ? a % m : 0; }

// sin((t + offset) / period) * amplitude, truncated toward zero (NaN gives 0).
std::int64_t sway(std::int64_t t_plus_offset, float period, float amplitude) {
  // The sine keeps the swing within plus or minus amplitude; with amplitude 3, truncation gives
  // whole offsets from -3 to 3.
  const float v = std::sin(static_cast<float>(t_plus_offset) / period) * amplitude;
  return saturate_cast<std::int32_t>(v);
}

// Clamps a 64-bit coordinate into the canvas's 32-bit coordinate range.
std::int32_t coord(std::int64_t v) {
  // Narrowing without this clamp would wrap far-off 64-bit positions back onto the canvas.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The Halloween moon with its two craters.
void draw_moon(Canvas& canvas, std::int64_t w) {
  // For w = 480 the centre is at column 458.
  const std::int64_t cx = w - MOON_RIGHT_INSET, cy = MOON_Y;
  for (std::int64_t dy = -MOON_RADIUS; dy <= MOON_RADIUS; ++dy) {
    for (std::int64_t dx = -MOON_RADIUS; dx <= MOON_RADIUS; ++dx) {
      // Only points with dx² + dy² ≤ 81 belong to the disc, so the corners of the 19 x 19 square
      // are skipped.
      if (dx * dx + dy * dy > MOON_RADIUS * MOON_RADIUS) continue;
      // Two crater discs inside the moon: one centred 3 left and 2 below the centre, one 4 right
      // and 4 above it.
      const bool crater = (dy - 2) * (dy - 2) + (dx + 3) * (dx + 3) < 7 ||
                          (dy + 4) * (dy + 4) + (dx - 4) * (dx - 4) < 4;
      canvas.put_pixel(coord(cx + dx), coord(cy + dy), crater ? CRATER_COLOUR : MOON_COLOUR);
    }
  }
}

void draw_snow(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < SNOW_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    // p is a phase from 0 to 199 that keeps the flakes from swaying in step.
    const std::int64_t p = hmod(ambience_hash(s ^ 0x17AF29ACu), 200);
    const std::int64_t x0 = hmod(ambience_hash(s ^ 0x0BD794D6u), w);
    const std::int64_t y0 = hmod(ambience_hash(s ^ 0x91C35F41u), h);
    // c sets both speed and size: c = 0, 1 or 2 falls (c + 1) / 4 pixels per tick, and only c == 2
    // draws the two-pixel bright flake.
    const std::int64_t c = hmod(ambience_hash(s ^ 0x85EBCA6Bu), 3);
    // Example: y0 = 100, c = 2, t = 40, h = 270 gives 100 + 3 * 40 / 4 = 130; the remainder wraps
    // the flake back to the top.
    const std::int64_t y = smod(y0 + (c + 1) * t / 4, h);
    const std::int64_t x = x0 + sway(t + p, 40.0f, 3.0f);
    if (c == 2) {
      canvas.put_pixel(coord(x), coord(y), SNOW_BIG);
      canvas.put_pixel(coord(x + 1), coord(y), SNOW_BIG);
    } else {
      canvas.put_pixel(coord(x), coord(y), SNOW_SMALL);
    }
  }
}

void draw_bats(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < BAT_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    // The wing frame flips every 8 ticks, and adding i puts neighbouring bats on opposite frames.
    const std::int64_t frame = (t / 8 + i) & 1;
    const std::int64_t a = hmod(ambience_hash(s ^ 0x2386BE82u), w + 40);
    const std::int64_t v = (ambience_hash(s ^ 0x9D9AF417u) & 1u) + 1;
    // Taken over w + 40 and shifted by -20, x runs from -20 to w + 19, so bats enter and leave
    // beyond both edges; v of 1 or 2 gives a third or two thirds of a pixel per tick.
    const std::int64_t x = smod(v * t / 3 + a, w + 40) - 20;
    // Bats stay in the upper half of the area, shifted 30 rows down and swaying 6 rows.
    const std::int64_t y = hmod(ambience_hash(s ^ 0xA97288EDu), h / 2) +
                           sway(t + 37 * std::int64_t(i), 18.0f, 6.0f) + 30;
    canvas.draw_pattern(BAT_FRAMES[std::size_t(frame)], coord(x), coord(y), 1, BAT_COLOUR);
  }
}

void draw_hearts(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < HEART_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    const std::int64_t q = hmod(ambience_hash(s ^ 0xB54A1DC3u), h);
    // Hearts rise a third of a pixel per tick; the h + 10 range lets y reach h - (h + 9) = -9, so
    // the 4-row heart leaves the top fully before it reappears at row h.
    const std::int64_t y = h - smod(t / 3 + q, h + 10);
    const std::int64_t x = hmod(ambience_hash(s ^ 0x2F5E5358u), w) +
                           sway(t + 23 * std::int64_t(i), 30.0f, 4.0f);
    // Every third heart, counting from index 0, is bright.
    canvas.draw_pattern(HEART, coord(x), coord(y), 1, i % 3 == 0 ? HEART_BRIGHT : HEART_DIM);
  }
}

void draw_bubbles(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < BUBBLE_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    const std::int64_t q = hmod(ambience_hash(s ^ 0xC121B299u), h);
    // Bubbles rise twice as fast as hearts and wrap over h + 6, so their 3 rows clear the top
    // edge.
    const std::int64_t y = h - smod(t / 2 + q, h + 6);
    const std::int64_t x = hmod(ambience_hash(s ^ 0x3B35E82Eu), w) +
                           sway(t + 31 * std::int64_t(i), 20.0f, 3.0f);
    canvas.draw_pattern(BUBBLE, coord(x), coord(y), 1, BUBBLE_COLOUR);
  }
}

void draw_flowers(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < FLOWER_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    const std::int64_t q = hmod(ambience_hash(s ^ 0xCCF9476Fu), h);
    // Flowers fall a third of a pixel per tick and wrap straight back to row 0.
    const std::int64_t y = smod(t / 3 + q, h);
    const std::int64_t x = hmod(ambience_hash(s ^ 0x470D7D04u), w) +
                           sway(t + 29 * std::int64_t(i), 25.0f, 5.0f);
    canvas.draw_pattern(FLOWER, coord(x), coord(y), 1, FLOWER_COLOURS[i % 4]);
  }
}

void draw_notes(Canvas& canvas, std::int64_t w, std::int64_t h, std::int64_t t) {
  for (std::uint32_t i = 0; i < NOTE_COUNT; ++i) {
    const std::uint32_t s = seed(i);
    const std::int64_t a = hmod(ambience_hash(s ^ 0x52E511DAu), w + 20);
    // Notes drift right half a pixel per tick over w + 20 columns, from -10 to w + 9.
    const std::int64_t x = smod(t / 2 + a, w + 20) - 10;
    // The base row lies from 40 to h - 41; for h ≤ 80 hmod gives 0 and every note starts at row 40
    // before its sway.
    const std::int64_t y = hmod(ambience_hash(s ^ 0xD8D0DC45u), h - 80) +
                           sway(t + 17 * std::int64_t(i), 14.0f, 5.0f) + 40;
    canvas.draw_pattern(NOTE, coord(x), coord(y), 1, NOTE_COLOURS[i % 3]);
  }
}

// One burst of the fireworks, number n, at the given age.
void draw_burst(Canvas& canvas, std::span<const Colour> colours, std::int64_t w, std::int64_t h,
                std::int64_t n, std::int64_t age) {
  const std::uint32_t m = static_cast<std::uint32_t>(n) * GOLDEN;
  const Colour base = colours[std::size_t(hmod(ambience_hash(m ^ 0x6A943B86u),
                                               std::int64_t(colours.size())))];
  // Brightness falls linearly with age and is capped at 220: age 0 gives 220, age 35 gives 255 -
  // 127 = 128, age 70 gives 0.
  const std::int64_t b = std::min<std::int64_t>(255 - age * 255 / BURST_LIFE, 220);
  const Colour spark = scale_colour(base, std::uint32_t(b));
  // The inner ring is derived from the already faded spark colour, so it fades along with it.
  const Colour inner = scale_colour(spark, 140);
  // The centre column stays between 20 and w - 21 when w > 40.
  const std::int64_t cx = 20 + hmod(ambience_hash(m ^ 0x5EBCA6B0u), w - 40);
  // age² / 250 lets the burst sink as it ages: 10 rows lower at age 50, 19 at age 70.
  const std::int64_t cy = age * age / 250 + hmod(ambience_hash(m ^ 0xE4A8711Bu), h / 2) + 30;
  const float a = static_cast<float>(age);
  // The radius grows 0.6 pixels per tick until the second term reaches its cap of 22 at age 40,
  // then 0.05 per tick: 24 at age 40, 25.5 at age 70.
  const float r = a * 0.05f + std::min(a * 0.55f, 22.0f);
  for (int k = 0; k < SPARKS; ++k) {
    // 0.0625 is 1/16, so the 16 sparks are evenly spaced round the circle.
    const float theta = static_cast<float>(k) * 0.0625f * TWO_PI;
    const float c = std::cos(theta), s = std::sin(theta);
    canvas.put_pixel(coord(cx + saturate_cast<std::int32_t>(r * c)),
                     coord(cy + saturate_cast<std::int32_t>(r * s)), spark);
    if (age < BURST_INNER_AGE) {
      const float r2 = 0.6f * r;
      canvas.put_pixel(coord(cx + saturate_cast<std::int32_t>(r2 * c)),
                       coord(cy + saturate_cast<std::int32_t>(r2 * s)), inner);
    }
  }
}

void draw_fireworks(Canvas& canvas, std::span<const Colour> colours, std::int64_t w,
                    std::int64_t h, std::int64_t t) {
  if (colours.empty()) return;
  // A burst starts every 50 ticks and lives through age 70, so at most the newest and the one
  // before it are visible. At t = 120 burst 2 is at age 20 and burst 1 at age 70; at t = 121 burst
  // 1 is at 71 and is skipped.
  const std::int64_t newest = t / BURST_PERIOD;
  for (std::int64_t n = newest; n >= newest - 1; --n) {
    // Before t = 50 there is no earlier burst, so n = -1 is skipped.
    if (n < 0) continue;
    const std::int64_t age = t - BURST_PERIOD * n;
    if (age > BURST_LIFE) continue;
    draw_burst(canvas, colours, w, h, n, age);
  }
}

// Dispatches on the ambience kind.
struct Painter {
  // Painter borrows the canvas only for the duration of one visit.
  Canvas& canvas;
  // The sizes and the frame counter are widened once here, so every draw function works in 64
  // bits.
  std::int64_t w, h, t;
  void operator()(const ambience::None&) const {}
  void operator()(const ambience::Christmas&) const { draw_snow(canvas, w, h, t); }
  void operator()(const ambience::Halloween&) const { draw_bats(canvas, w, h, t); }
  void operator()(const ambience::Valentine&) const { draw_hearts(canvas, w, h, t); }
  void operator()(const ambience::AprilFools&) const { draw_bubbles(canvas, w, h, t); }
  void operator()(const ambience::Easter&) const { draw_flowers(canvas, w, h, t); }
  void operator()(const ambience::MusicDay&) const { draw_notes(canvas, w, h, t); }
  void operator()(const ambience::Fireworks& f) const { draw_fireworks(canvas, f.colours, w, h, t); }
};

}  // namespace

// The placement hash (wrapping 32-bit arithmetic).
std::uint32_t ambience_hash(std::uint32_t x) {
  // Each shift-xor step folds high bits into low ones, and the multiplications wrap modulo 2^32.
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return x;
}

// Draws the moon when asked, then the theme's particles.
void draw_ambience(Canvas& canvas, const Theme& theme, std::uint32_t w, std::uint32_t h,
                   std::int32_t t) {
  // The moon is drawn first, so the bats fly in front of it.
  if (theme.halloween) draw_moon(canvas, w);
  // Ambience None reaches the empty overload and draws nothing.
  std::visit(Painter{canvas, std::int64_t(w), std::int64_t(h), std::int64_t(t)}, theme.ambience);
}
