// Canvas primitives, the 5x7 font and presenting: clip and origin edges, sizes of zero and below,
// saturating lines, colour mixing, the character map, alignment and every size case of present.
#include "engine/gfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "base/rng.h"

namespace {

constexpr Colour INK = 0xF0F2F7;
constexpr Colour PAPER = 0x123456;
using Pixel = std::pair<std::int32_t, std::int32_t>;

// Every pixel of the canvas that differs from `paper`, as buffer positions.
std::set<Pixel> lit(const Canvas& c, Colour paper = 0) {
  std::set<Pixel> out;
  for (std::int32_t y = 0; y < c.height; ++y)
    for (std::int32_t x = 0; x < c.width; ++x)
      if (c.pixels[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] != paper)
        out.insert({x, y});
  return out;
}

struct Box {
  std::int32_t x0, y0, x1, y1;  // inclusive bounds of the lit pixels
};

Box bounds(const Canvas& c) {
  Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& [x, y] : lit(c)) {
    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  }
  return b;
}

// A 480x270 canvas as the App has it, with the game viewport set.
struct GameViewport : ::testing::Test {
  Canvas c{480, 270};
  void SetUp() override { c.set_viewport(128, 7, 224, 256); }
};

}  // namespace

// ---- Canvas primitives ----

TEST_F(GameViewport, PutPixelHonoursOriginAndClipEdges) {
  EXPECT_EQ(c.clip_x0, 128);
  EXPECT_EQ(c.clip_y0, 7);
  EXPECT_EQ(c.clip_x1, 352);
  EXPECT_EQ(c.clip_y1, 263);
  struct Case {
    std::int32_t x, y;
    bool writes;
  };
  const Case cases[] = {{-1, 0, false},  {0, -1, false},  {0, 0, true},     {223, 255, true},
                        {224, 0, false}, {0, 256, false}, {INT32_MAX, 0, false},
                        {INT32_MIN, INT32_MIN, false}, {0, INT32_MAX, false}};
  for (const auto& k : cases) {
    c.clear();
    c.put_pixel(k.x, k.y, INK);
    const auto got = lit(c);
    if (k.writes) {
      ASSERT_EQ(got.size(), 1u) << k.x << "," << k.y;
      EXPECT_EQ(*got.begin(), Pixel(k.x + 128, k.y + 7));
      EXPECT_EQ(c.get_pixel(k.x, k.y), INK);
    } else {
      EXPECT_TRUE(got.empty()) << k.x << "," << k.y;
      EXPECT_EQ(c.get_pixel(k.x, k.y), 0u);
    }
  }
}

TEST_F(GameViewport, ClearIgnoresTheViewport) {
  c.reset_viewport();
  c.fill_rect(0, 0, 480, 270, INK);
  c.set_viewport(128, 7, 224, 256);
  c.clear();
  EXPECT_TRUE(lit(c).empty());
}

TEST(Canvas, NewAndViewportBounds) {
  Canvas c(300, 200);
  EXPECT_EQ(c.pixels.size(), 60000u);
  EXPECT_EQ(lit(c).size(), 0u);
  c.set_viewport(128, 7, 224, 256);
  EXPECT_EQ(c.clip_x1, 300);  // min(x + w, width)
  EXPECT_EQ(c.clip_y1, 200);
  c.reset_viewport();
  EXPECT_EQ(std::make_tuple(c.clip_x0, c.clip_y0, c.clip_x1, c.clip_y1, c.origin_x, c.origin_y),
            std::make_tuple(0, 0, 300, 200, 0, 0));
  // Out-of-range viewports keep the clip inside the buffer.
  c.set_viewport(-50, 500, INT32_MAX, -4);
  EXPECT_EQ(std::make_tuple(c.clip_x0, c.clip_y0, c.clip_x1, c.clip_y1), std::make_tuple(0, 200, 300, 200));
  c.set_viewport(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  EXPECT_EQ(std::make_tuple(c.clip_x0, c.clip_y0, c.clip_x1, c.clip_y1), std::make_tuple(300, 200, 300, 200));
  Canvas empty(-5, 10);
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.pixels.empty());
}

TEST(Canvas, FillRectSizesAndEdges) {
  struct Case {
    std::int32_t x, y, w, h;
    std::size_t count;
    Box box;
  };
  const Case cases[] = {
      {10, 10, 0, 5, 0, {}},
      {10, 10, 5, -1, 0, {}},
      {10, 10, INT32_MIN, 5, 0, {}},
      {-5, -5, 10, 10, 25, {0, 0, 4, 4}},
      {470, 265, 100, 100, 50, {470, 265, 479, 269}},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, {}},  // ends at -2 on both axes
      {-1, -1, INT32_MAX, INT32_MAX, 480 * 270, {0, 0, 479, 269}},
      {INT32_MAX, 0, INT32_MAX, 5, 0, {}},
  };
  for (const auto& k : cases) {
    Canvas c(480, 270);
    c.fill_rect(k.x, k.y, k.w, k.h, INK);
    ASSERT_EQ(lit(c).size(), k.count) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    if (k.count == 0) continue;
    const Box b = bounds(c);
    EXPECT_EQ(std::make_tuple(b.x0, b.y0, b.x1, b.y1),
              std::make_tuple(k.box.x0, k.box.y0, k.box.x1, k.box.y1));
  }
}

TEST(Canvas, RectOutlineEdges) {
  Canvas c(480, 270);
  c.draw_rect_outline(0, 0, 1, 1, INK);
  EXPECT_EQ(lit(c), (std::set<Pixel>{{0, 0}}));
  c.clear();
  c.draw_rect_outline(0, 0, 3, 3, INK);
  EXPECT_EQ(lit(c).size(), 8u);
  EXPECT_EQ(c.get_pixel(1, 1), 0u);
  c.clear();
  c.draw_rect_outline(10, 10, 3, 0, INK);  // rows 10 and 9, no vertical edge
  EXPECT_EQ(lit(c), (std::set<Pixel>{{10, 10}, {11, 10}, {12, 10}, {10, 9}, {11, 9}, {12, 9}}));
  c.clear();
  c.draw_rect_outline(10, 10, 0, 2, INK);  // columns 10 and 9, nothing horizontal
  EXPECT_EQ(lit(c), (std::set<Pixel>{{10, 10}, {10, 11}, {9, 10}, {9, 11}}));
  c.clear();
  c.draw_rect_outline(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INK);
  c.draw_rect_outline(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INK);
  c.draw_rect_outline(-10, -10, INT32_MAX, INT32_MAX, INK);  // all four edges fall outside
  EXPECT_TRUE(lit(c).empty());
}

TEST(Canvas, MixColourValues) {
  struct Case {
    Colour over, under;
    std::uint8_t alpha;
    Colour want;
  };
  const Case cases[] = {
      {0xFFFFFF, 0x808080, 40, 0x939393},  // (255*40 + 128*215) / 255 = 147
      {0x000000, 0xFFFFFF, 225, 0x1E1E1E},  // 30
      {0x000000, 0xFFFFFF, 170, 0x555555},  // a third kept
      {0x123456, 0xAB89CDEF, 0, 0x89CDEF},  // under, top byte cleared
      {0xFF123456, 0x00FFFFFF, 255, 0x123456},
      {0x010203, 0x000000, 128, 0x000101},  // remainders dropped per channel
      {0xFF0000, 0x0000FF, 1, 0x0100FE},
  };
  for (const auto& k : cases)
    EXPECT_EQ(mix_colour(k.over, k.under, k.alpha), k.want)
        << std::hex << k.over << " over " << k.under << " @" << std::dec << int(k.alpha);
}

TEST_F(GameViewport, BlendRectTouchesOnlyTheClippedPart) {
  c.reset_viewport();
  c.fill_rect(0, 0, 480, 270, 0x808080);
  c.set_viewport(128, 7, 224, 256);
  c.blend_rect(-10, -10, 20, 30, 0xFFFFFF, 40);
  std::size_t changed = 0;
  for (std::int32_t y = 0; y < 270; ++y)
    for (std::int32_t x = 0; x < 480; ++x) {
      const Colour p = c.pixels[std::size_t(y) * 480 + std::size_t(x)];
      const bool inside = x >= 128 && x < 138 && y >= 7 && y < 27;
      EXPECT_EQ(p, inside ? 0x939393u : 0x808080u) << x << "," << y;
      changed += inside;
    }
  EXPECT_EQ(changed, 200u);
  c.blend_rect(0, 0, 0, 10, 0xFFFFFF, 255);
  c.blend_rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFFFF, 255);
  c.blend_rect(INT32_MAX, 0, INT32_MAX, 1, 0xFFFFFF, 255);
  EXPECT_EQ(c.get_pixel(50, 50), 0x808080u);
}

// blend_rect works on whole rows at once: every over channel, under channel and alpha against
// mix_colour, in a 256-pixel row holding every under value (with a top byte that must vanish).
TEST(Canvas, BlendRectMatchesMixColourForEveryChannelAndAlpha) {
  Canvas c(256, 1);
  std::vector<Colour> under(256);
  for (std::uint32_t u = 0; u < 256; ++u) under[u] = 0xA5000000u | (u << 16) | ((255 - u) << 8) | (u ^ 0x5A);
  std::size_t wrong = 0;
  for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
    for (std::uint32_t o = 0; o < 256; ++o) {
      const Colour over = (o << 16) | ((o * 7) & 0xFF) << 8 | (255 - o);
      c.pixels = under;
      c.blend_rect(0, 0, 256, 1, over, std::uint8_t(alpha));
      for (std::uint32_t u = 0; u < 256; ++u)
        if (c.pixels[u] != mix_colour(over, under[u], std::uint8_t(alpha)) && ++wrong <= 5)
          ADD_FAILURE() << std::hex << over << " over " << under[u] << " @" << std::dec << alpha << ": "
                        << std::hex << c.pixels[u];
    }
  EXPECT_EQ(wrong, 0u);
}

// The same pixels as mix_colour through the clip test one pixel at a time, for rectangles of
// every sort against a viewport, on a canvas of varied pixels.
TEST(Canvas, BlendRectMatchesThePerPixelRule) {
  rng::seed(5);
  const std::int32_t vals[] = {INT32_MIN, -300, -7, -1, 0, 1, 3, 100, 223, 224, 255, 256, 300, 479, INT32_MAX};
  const auto pick = [&] { return vals[rng::below(0, std::size(vals))]; };
  for (int round = 0; round < 100; ++round) {
    Canvas c(480, 270);
    for (auto& p : c.pixels) p = Colour(rng::next_u64() & 0xFFFFFF);
    Canvas want = c;
    // The game viewport, the whole canvas, or any viewport.
    const int kind = round % 3;
    const std::int32_t vx = kind == 0 ? 128 : kind == 1 ? 0 : pick(), vy = kind == 0 ? 7 : kind == 1 ? 0 : pick();
    const std::int32_t vw = kind == 0 ? 224 : kind == 1 ? 480 : pick(), vh = kind == 0 ? 256 : kind == 1 ? 270 : pick();
    c.set_viewport(vx, vy, vw, vh);
    want.set_viewport(vx, vy, vw, vh);
    const std::int32_t x = pick(), y = pick(), w = pick(), h = pick();
    const Colour over = Colour(rng::next_u64() & 0xFFFFFF);
    const auto alpha = std::uint8_t(rng::below(0, 256));
    c.blend_rect(x, y, w, h, over, alpha);
    // Every buffer pixel whose drawing position lies in the rectangle goes through the clip test.
    for (std::int32_t by = 0; by < 270; ++by)
      for (std::int32_t bx = 0; bx < 480; ++bx) {
        const std::int64_t px = std::int64_t(bx) - want.origin_x, py = std::int64_t(by) - want.origin_y;
        if (px < x || px >= std::int64_t(x) + w || py < y || py >= std::int64_t(y) + h) continue;
        if (bx < want.clip_x0 || bx >= want.clip_x1 || by < want.clip_y0 || by >= want.clip_y1) continue;
        Colour& p = want.pixels[std::size_t(by) * 480 + std::size_t(bx)];
        p = mix_colour(over, p, alpha);
      }
    ASSERT_EQ(c.pixels, want.pixels) << "viewport " << vx << "," << vy << " " << vw << "x" << vh << " rect " << x
                                     << "," << y << " " << w << "x" << h;
  }
}

TEST(Canvas, PatternCellsAndScale) {
  Canvas c(480, 270);
  c.draw_pattern({"#.#", "", ".#."}, 10, 20, 2, INK);
  std::set<Pixel> want;
  for (const auto& [bx, by] : {Pixel{10, 20}, Pixel{14, 20}, Pixel{12, 24}})
    for (std::int32_t dy = 0; dy < 2; ++dy)
      for (std::int32_t dx = 0; dx < 2; ++dx) want.insert({bx + dx, by + dy});
  EXPECT_EQ(lit(c), want);
  c.clear();
  c.draw_pattern({"###"}, 0, 0, 0, INK);
  c.draw_pattern({"###"}, 0, 0, -3, INK);
  EXPECT_TRUE(lit(c).empty());
  const std::vector<std::string> rows = {"#", " #"};
  c.draw_pattern(rows, 470, 260, 6, INK);  // cut at the right and bottom edges
  EXPECT_EQ(lit(c).size(), 6u * 6 + 4 * 4);
  c.clear();
  c.draw_pattern({"################"}, INT32_MAX - 5, INT32_MAX - 5, INT32_MAX, INK);
  c.draw_pattern({"################"}, INT32_MIN, -1, INT32_MAX, INK);
  EXPECT_EQ(lit(c).size(), 480u * 270);  // the second cell of the second call covers it all
}

// ---- Lines ----

namespace {

// The buffer pixels a line visits, step by step over steps [lo, hi] as the pixel rule does.
std::set<Pixel> line_steps(const Canvas& c, float x0, float y0, float x1, float y1,
                           std::int64_t lo, std::int64_t hi) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float n = std::fmax(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy))), 1.0f);
  std::set<Pixel> out;
  for (std::int64_t i = lo; i <= hi; ++i) {
    const float t = float(i) / n;
    const std::int64_t px = std::int64_t(round_saturate<std::int32_t>(dx * t + x0)) + c.origin_x;
    const std::int64_t py = std::int64_t(round_saturate<std::int32_t>(dy * t + y0)) + c.origin_y;
    if (px >= c.clip_x0 && px < c.clip_x1 && py >= c.clip_y0 && py < c.clip_y1)
      out.insert({std::int32_t(px), std::int32_t(py)});
  }
  return out;
}

std::int64_t step_count(float x0, float y0, float x1, float y1) {
  const float n = std::fmax(std::ceil(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0))), 1.0f);
  return saturate_cast<std::int32_t>(n);
}

}  // namespace

TEST(Line, SmallCasesAndRounding) {
  Canvas c(480, 270);
  c.draw_line(0, 0, 3, 1, INK);
  EXPECT_EQ(lit(c), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  c.clear();
  c.draw_line(0.5f, 0.5f, 0.5f, 0.5f, INK);  // halves go away from zero
  EXPECT_EQ(lit(c), (std::set<Pixel>{{1, 1}}));
  c.clear();
  c.draw_line(-0.5f, 3, -0.5f, 3, INK);  // -0.5 rounds to -1: outside
  EXPECT_TRUE(lit(c).empty());
  c.draw_line(5, 5, 6, 5, INK);
  EXPECT_EQ(lit(c), (std::set<Pixel>{{5, 5}, {6, 5}}));
}

TEST(Line, NanAndInfiniteEndsSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x0, y0, x1, y1;
    std::set<Pixel> want;
  };
  const std::vector<Case> cases = {
      {nan, 5, 10, 5, {{0, 5}}},             // NaN x on every step gives column 0, one step
      {nan, nan, nan, nan, {{0, 0}}},
      {3, 4, nan, 4, {{0, 4}}},
      {0, 0, inf, 0, {{0, 0}}},               // an infinite length: t stays 0, inf * 0 is NaN -> 0
      {7, 9, 7, -inf, {{7, 0}}},              // y becomes NaN -> 0 on every step
      {1e30f, 1e30f, -1e30f, -1e30f, {}},     // t stays tiny: every step saturates far away
      {-inf, -inf, inf, inf, {{0, 0}}},
      {-3e38f, 10, 3e38f, 10, {{0, 10}}},     // dx overflows to infinity
  };
  for (const auto& k : cases) {
    Canvas c(480, 270);
    c.draw_line(k.x0, k.y0, k.x1, k.y1, INK);
    EXPECT_EQ(lit(c), k.want) << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
  }
}

// Lines of billions of steps give exactly the pixels of the stepwise rule. Each axis moves
// monotonically, so the stepwise pixels can be found from a window of steps around the clip,
// checked to start and end outside it.
TEST(Line, HugeEndpointsGiveTheStepwisePixels) {
  struct Case {
    float x0, y0, x1, y1;
    std::int64_t lo, hi;  // the steps that can land in the clip lie strictly inside
  };
  const Case cases[] = {
      {10, 5, 10, 1e12f, 0, 400},                        // 2^31 - 1 steps, column 10 from row 5 down
      {-1e9f, 10, 1e9f, 10.4f, 999'990'000, 1'000'010'000},  // float steps of 64 near the clip
      {-2e9f, -2e9f, 2e9f, 2e9f, 1'999'999'000, 2'000'001'000},
      {1e10f, 100, -1e10f, 100, 0, 0},                   // saturated steps never reach the clip
      {-5e5f, 135.0f, 5e5f, 135.7f, 499'000, 501'000},
      {240, -7e5f, 241, 7e5f, 699'000, 701'000},
  };
  for (const auto& k : cases) {
    Canvas c(480, 270);
    c.draw_line(k.x0, k.y0, k.x1, k.y1, INK);
    const std::int64_t steps = step_count(k.x0, k.y0, k.x1, k.y1);
    const std::int64_t lo = std::max<std::int64_t>(k.lo - 1, 0);
    const std::int64_t hi = std::min(k.hi + 1, steps);
    std::set<Pixel> want = line_steps(c, k.x0, k.y0, k.x1, k.y1, lo, hi);
    // The window starts and ends outside the clip (or at the line's ends).
    if (lo > 0) {
      EXPECT_TRUE(line_steps(c, k.x0, k.y0, k.x1, k.y1, lo, lo).empty());
    }
    if (hi < steps) {
      EXPECT_TRUE(line_steps(c, k.x0, k.y0, k.x1, k.y1, hi, hi).empty());
    }
    EXPECT_EQ(lit(c), want) << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
  }
  Canvas c(480, 270);
  c.draw_line(10, 5, 10, 1e12f, INK);
  EXPECT_EQ(lit(c).size(), 265u);
}

TEST(Line, LongLinesMatchStepwiseInsideAViewport) {
  rng::seed(11);
  for (int k = 0; k < 40; ++k) {
    Canvas c(480, 270);
    c.set_viewport(128, 7, 224, 256);
    const auto coord = [] { return float(rng::range(-300000, 300000)) / 4.0f; };
    const float x0 = coord(), y0 = coord(), x1 = coord(), y1 = coord();
    c.draw_line(x0, y0, x1, y1, INK);
    const auto want = line_steps(c, x0, y0, x1, y1, 0, step_count(x0, y0, x1, y1));
    EXPECT_EQ(lit(c), want) << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
  // A long line through the middle of the viewport.
  Canvas c(480, 270);
  c.set_viewport(128, 7, 224, 256);
  c.draw_line(-50000.25f, -30000.5f, 50000.75f, 30300.0f, INK);
  const auto want = line_steps(c, -50000.25f, -30000.5f, 50000.75f, 30300.0f, 0,
                               step_count(-50000.25f, -30000.5f, 50000.75f, 30300.0f));
  EXPECT_GT(want.size(), 100u);
  EXPECT_EQ(lit(c), want);
}

// ---- Font ----

namespace {

std::set<Pixel> drawn(std::string_view text, std::int32_t x = 20, std::int32_t y = 20,
                      std::int32_t scale = 1, Align align = Align::left) {
  Canvas c(480, 270);
  c.draw_text(text, x, y, scale, INK, align);
  return lit(c);
}

}  // namespace

TEST(Font, TablesHoldTheirInvariants) {
  const auto chars = font::mapped_characters();
  EXPECT_EQ(chars.size(), 102u);  // 80 with a glyph of their own, 21 accented capitals, º
  std::set<const font::Glyph*> glyphs;
  for (char32_t ch : chars) {
    const auto e = font::lookup(ch);
    glyphs.insert(e.glyph);
    for (std::uint8_t row : *e.glyph) EXPECT_EQ(row & 0xE0, 0) << std::hex << std::uint32_t(ch);
    // Characters of the map are capitals already: upper-casing keeps them.
    char32_t out[3];
    if (ch != U'ß') {
      ASSERT_EQ(font::upper(ch, out), 1) << std::hex << std::uint32_t(ch);
      EXPECT_EQ(out[0], ch) << std::hex << std::uint32_t(ch);
    }
  }
  EXPECT_EQ(glyphs.size(), 74u);
  for (auto a : {font::Accent::acute, font::Accent::grave, font::Accent::circumflex,
                 font::Accent::diaeresis, font::Accent::tilde, font::Accent::cedilla}) {
    const auto& m = font::accent_mark(a);
    EXPECT_GE(m.count, 1);
    for (int k = 0; k < m.count; ++k) {
      EXPECT_EQ(m.rows[std::size_t(k)] & 0xE0, 0);
      const int row = m.first_row + k;
      EXPECT_TRUE(row < 0 || row >= 7) << "accents sit outside the cell";
    }
  }
  EXPECT_EQ(font::accent_mark(font::Accent::none).count, 0);
  // Accented capitals share their base glyph.
  EXPECT_EQ(font::lookup(U'É').glyph, font::lookup(U'E').glyph);
  EXPECT_EQ(font::lookup(U'É').accent, font::Accent::acute);
  EXPECT_EQ(font::lookup(U'Ç').accent, font::Accent::cedilla);
  EXPECT_EQ(font::lookup(U'Ÿ').glyph, font::lookup(U'Y').glyph);
}

TEST(Font, UnmappedCharactersDrawAsQuestionMark) {
  const auto question = drawn("?");
  for (const char* s : {"\\", "^", "`", "{", "|", "}", "~", "Ã", "Å", "Æ", "Ì", "Ò", "Õ", "Ø",
                        "Ý", "“", "”", "\n", "\t", "\xC2\xA0", "😀", "µ", "ª"}) {
    EXPECT_EQ(text_width(s), 5) << s;
    EXPECT_EQ(drawn(s), question) << s;
  }
}

TEST(Font, OrdinalIndicatorUsesTheDegreeGlyph) {
  EXPECT_EQ(drawn("º"), drawn("°"));
  EXPECT_EQ(text_width("N.º"), 17);
  EXPECT_NE(drawn("º"), drawn("?"));
}

TEST(Font, UpperCaseExpansionSharesOnePathWithWidth) {
  struct Case {
    const char* text;
    const char* same_as;
  };
  const Case cases[] = {
      {"straße", "STRASSE"}, {"Été", "ÉTÉ"},   {"ÿœç", "ŸŒÇ"},  {"zuvo-man", "ZUVO-MAN"},
      {"ß", "SS"},           {"\u0149", "\u02BCN"},      {"\u0390", "\u0399\u0308\u0301"},      {"àéîõü", "ÀÉÎÕÜ"},
      {"", ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(drawn(k.text), drawn(k.same_as)) << k.text;
    EXPECT_EQ(text_width(k.text), text_width(k.same_as)) << k.text;
  }
  EXPECT_EQ(text_width(""), 0);
  EXPECT_EQ(text_width("A"), 5);
  EXPECT_EQ(text_width("straße"), 41);  // seven cells
  EXPECT_EQ(text_width("\u0390"), 17);       // three cells
  EXPECT_TRUE(drawn("").empty());
}

TEST(Font, BadUtf8GivesOneCellPerBadSequence) {
  struct Case {
    const char* text;
    const char* same_as;
  };
  const Case cases[] = {
      {"\xFF", "?"},
      {"\x80\x80", "??"},
      {"A\xC3", "A?"},               // cut short at the end
      {"\xE2\x82" "A", "?A"},        // a truncated three-byte sequence is one bad sequence
      {"\xF0\x9F\x98" "B", "?B"},
      {"\xC0\xAF", "??"},            // overlong: C0 is never valid, AF is a stray continuation
      {"\xE0\x80\x80", "???"},       // overlong three bytes
      {"\xED\xA0\x80", "???"},       // an encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\xC3\xA9\xC3", "É?"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(text_width(k.text), text_width(k.same_as)) << k.same_as;
    EXPECT_EQ(drawn(k.text), drawn(k.same_as)) << k.same_as;
  }
}

// The edges of each byte range: a bad sequence is the longest start of a character (one '?'),
// and the byte that breaks it is read again as the start of the next one.
TEST(Font, BadSequenceEdges) {
  struct Case {
    const char* text;
    const char* same_as;
  };
  const Case cases[] = {
      {"\xC1\xBF", "??"},
      {"\xC2\x7F", "?\x7F"},
      {"\xC3\xC3\xA9", "?\xC3\xA9"},
      {"\xE0\x9F\xBF", "???"},
      {"\xE0\xA0" "A", "?A"},
      {"\xED\x9F\xBF", "?"},                   // U+D7FF, outside the map: one cell
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xF0\x90\x80" "A", "?A"},
      {"\xF4\x8F\xBF\xBF", "?"},              // U+10FFFF: one cell
      {"\xF4\x8F\xBF", "?"},
      {"\xF5\x80\x80\x80", "????"},
      {"\xF8\x88\xFE\xFF", "????"},
      {"\xEF\xBF\xBD", "?"},                   // a real U+FFFD
  };
  for (const auto& k : cases) {
    EXPECT_EQ(text_width(k.text), text_width(k.same_as)) << k.same_as;
    EXPECT_EQ(drawn(k.text), drawn(k.same_as)) << k.same_as;
  }
}

TEST(Font, AccentsStandAboveAndAreClippedNotMoved) {
  // At y = 0 the accent rows fall above the clip and vanish: É looks like E.
  EXPECT_EQ(drawn("É", 20, 0), drawn("E", 20, 0));
  EXPECT_NE(drawn("É", 20, 2), drawn("E", 20, 2));
  Box b{};
  {
    Canvas c(480, 270);
    c.draw_text("É", 20, 10, 2, INK);
    b = bounds(c);
  }
  EXPECT_EQ(b.y0, 6);  // two rows of two pixels above the cell
  {
    Canvas c(480, 270);
    c.draw_text("Ç", 20, 10, 1, INK);
    EXPECT_EQ(bounds(c).y1, 18);  // cedilla rows 7 and 8
  }
  // In the game viewport the accent of É at y = 0 is cut although canvas rows 5 and 6 exist.
  Canvas c(480, 270);
  c.set_viewport(128, 7, 224, 256);
  c.draw_text("É", 0, 0, 1, INK);
  Canvas e(480, 270);
  e.set_viewport(128, 7, 224, 256);
  e.draw_text("E", 0, 0, 1, INK);
  EXPECT_EQ(lit(c), lit(e));
  EXPECT_EQ(bounds(c).y0, 7);
}

TEST(Font, Alignments) {
  struct Case {
    const char* text;
    std::int32_t x, scale;
    Align align;
    std::int32_t left, right;  // of the lit pixels
  };
  const Case cases[] = {
      {"AB", 100, 2, Align::left, 100, 121},
      {"AB", 100, 2, Align::centre, 89, 110},   // starts at x - 11
      {"A", 100, 1, Align::centre, 98, 102},    // starts at x - 2
      {"AB", 100, 2, Align::right, 78, 99},     // ends one pixel left of x
      {"A", 100, 3, Align::right, 85, 99},
      {"AAA", 101, 1, Align::centre, 93, 109},  // 17 / 2 truncates to 8
  };
  for (const auto& k : cases) {
    Canvas c(480, 270);
    c.draw_text(k.text, k.x, 50, k.scale, INK, k.align);
    const Box b = bounds(c);
    EXPECT_EQ(b.x0, k.left) << k.text << " align " << int(k.align);
    EXPECT_EQ(b.x1, k.right) << k.text << " align " << int(k.align);
  }
  // Numeric alignments: anything but 0 and 1 is right.
  Canvas a(480, 270), r(480, 270);
  a.draw_text("AB", 100, 50, 1, INK, std::uint8_t(7));
  r.draw_text("AB", 100, 50, 1, INK, Align::right);
  EXPECT_EQ(lit(a), lit(r));
  a.clear();
  a.draw_text("AB", 100, 50, 1, INK, std::uint8_t(1));
  EXPECT_EQ(lit(a), drawn("AB", 100, 50, 1, Align::centre));
}

TEST(Font, SquaresAtLargeScales) {
  // "-" is row 3 fully lit: at scale 4 the squares touch, above 4 they keep a side of 4.
  Canvas c(480, 270);
  c.draw_text("-", 0, 0, 4, INK);
  EXPECT_EQ(lit(c).size(), 20u * 4);
  EXPECT_EQ(bounds(c).x1, 19);
  c.clear();
  c.draw_text("-", 0, 0, 5, INK);
  EXPECT_EQ(lit(c).size(), 5u * 4 * 4);
  EXPECT_EQ(c.get_pixel(4, 15), 0u);  // the gap between squares
  EXPECT_EQ(c.get_pixel(5, 15), INK);
  // Unlit cell pixels keep what was under them.
  c.fill_rect(0, 0, 480, 270, PAPER);
  c.draw_text("-", 0, 0, 1, INK);
  EXPECT_EQ(lit(c, PAPER).size(), 5u);
}

TEST(Font, ExtremeCoordinatesStayInside) {
  const std::string_view text = "ÉÇA straße \xFF";
  const std::int32_t xs[] = {INT32_MIN, -1000000, -3, 0, 470, INT32_MAX};
  const std::int32_t scales[] = {INT32_MIN, -1, 0, 1, 4, 1000000, INT32_MAX};
  constexpr std::int32_t MARGIN = 300;  // wider than the text at scale 4
  for (auto x : xs)
    for (auto y : xs)
      for (auto s : scales)
        for (auto al : {Align::left, Align::centre, Align::right}) {
          Canvas c(480, 270);
          c.draw_text(text, x, y, s, INK, al);
          const auto on = lit(c);
          for (const auto& [px, py] : on) ASSERT_EQ(c.get_pixel(px, py), INK);
          const bool near = (x == -3 || x == 0 || x == 470) && (y == -3 || y == 0);
          if (s <= 0) {
            EXPECT_TRUE(on.empty()) << s;
          } else if (s > 480) {
            // Squares stay 4 px wide, a whole scale apart: one at most falls on the canvas.
            EXPECT_LE(on.size(), 16u) << x << "," << y << " scale " << s;
          } else if (!near) {
            EXPECT_TRUE(on.empty()) << x << "," << y << " scale " << s;
          } else {
            // Clipped exactly: what the canvas shows is that part of the text drawn unclipped.
            Canvas whole(480 + 2 * MARGIN, 270 + 2 * MARGIN);
            whole.draw_text(text, x + MARGIN, y + MARGIN, s, INK, al);
            for (std::int32_t py = 0; py < 270; ++py)
              for (std::int32_t px = 0; px < 480; ++px)
                ASSERT_EQ(c.get_pixel(px, py), whole.get_pixel(px + MARGIN, py + MARGIN))
                    << x << "," << y << " scale " << s << " at " << px << "," << py;
            if (x == 0 && y == 0 && al != Align::right) {
              EXPECT_FALSE(on.empty()) << s;
            }
          }
        }
}

// ---- Presenting ----

namespace {

constexpr Colour BORDER = 0x050604;

Colour shade(Colour c) {
  return (((c >> 16) & 0xFF) * 145 / 255) << 16 | (((c >> 8) & 0xFF) * 145 / 255) << 8 |
         (c & 0xFF) * 145 / 255;
}

struct PresentCase {
  std::int32_t w, h;
  bool crt;
  std::int32_t n;       // whole factor, 0 for a reduction
  std::int32_t ox, oy;  // top-left of the picture
  std::int32_t pw, ph;  // picture size
  std::int32_t dark;    // shaded rows per block
};

std::ostream& operator<<(std::ostream& os, const PresentCase& k) {
  return os << k.w << "x" << k.h << (k.crt ? " crt" : "");
}

class Present : public ::testing::TestWithParam<PresentCase> {
 protected:
  static Canvas source() {
    rng::seed(5);
    Canvas c(480, 270);
    for (auto& p : c.pixels) p = Colour(rng::next_u64() & 0xFFFFFF);
    return c;
  }
};

}  // namespace

TEST_P(Present, EverySizeCase) {
  const PresentCase k = GetParam();
  const Canvas c = source();
  std::vector<Colour> dst(std::size_t(k.w) * std::size_t(k.h), 0xDEADBEEF);
  c.present(dst.data(), dst.size(), k.w, k.h, k.crt);
  std::size_t wrong = 0, shaded = 0;
  for (std::int32_t r = 0; r < k.h; ++r)
    for (std::int32_t col = 0; col < k.w; ++col) {
      const Colour got = dst[std::size_t(r) * std::size_t(k.w) + std::size_t(col)];
      Colour want = BORDER;
      const std::int32_t pr = r - k.oy, pc = col - k.ox;
      if (pr >= 0 && pr < k.ph && pc >= 0 && pc < k.pw) {
        if (k.n > 0) {
          want = c.pixels[std::size_t(pr / k.n) * 480 + std::size_t(pc / k.n)];
          if (pr % k.n >= k.n - k.dark) want = shade(want), ++shaded;
        } else {
          const float s = std::fmin(float(k.w) / 480.0f, float(k.h) / 270.0f);
          const auto sx = std::min(saturate_cast<std::int32_t>(float(pc) / s), 479);
          const auto sy = std::min(saturate_cast<std::int32_t>(float(pr) / s), 269);
          want = c.pixels[std::size_t(sy) * 480 + std::size_t(sx)];
        }
      }
      if (got != want && ++wrong < 5)
        ADD_FAILURE() << "pixel " << col << "," << r << " got " << std::hex << got << " want "
                      << want;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(shaded, std::size_t(k.dark) * 270 * std::size_t(k.pw));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Present,
    ::testing::Values(PresentCase{1440, 810, false, 3, 0, 0, 1440, 810, 0},
                      PresentCase{1440, 810, true, 3, 0, 0, 1440, 810, 1},
                      PresentCase{1920, 1080, true, 4, 0, 0, 1920, 1080, 1},
                      PresentCase{1920, 1080, false, 4, 0, 0, 1920, 1080, 0},
                      PresentCase{1366, 768, true, 2, 203, 114, 960, 540, 0},
                      PresentCase{2560, 1440, true, 5, 80, 45, 2400, 1350, 1},
                      PresentCase{3840, 2160, true, 8, 0, 0, 3840, 2160, 2},
                      PresentCase{2880, 1620, true, 6, 0, 0, 2880, 1620, 2},
                      PresentCase{959, 539, true, 1, 239, 134, 480, 270, 0},
                      PresentCase{480, 270, true, 1, 0, 0, 480, 270, 0},
                      PresentCase{481, 1000, true, 1, 0, 365, 480, 270, 0},
                      PresentCase{400, 300, true, 0, 0, 37, 400, 225, 0},
                      PresentCase{240, 135, false, 0, 0, 0, 240, 135, 0},
                      PresentCase{479, 270, false, 0, 0, 0, 479, 269, 0},
                      PresentCase{1, 1, false, 0, 0, 0, 0, 0, 0},
                      PresentCase{0, 0, false, 0, 0, 0, 0, 0, 0},
                      PresentCase{5000, 1, false, 0, 2499, 0, 1, 1, 0}),
    [](const auto& param_info) {
      return std::to_string(param_info.param.w) + "x" + std::to_string(param_info.param.h) +
             (param_info.param.crt ? "_crt" : "");
    });

namespace {

// Presenting as plainly as it can be written: every destination pixel on its own.
std::vector<Colour> reference_present(const Canvas& c, std::int32_t w, std::int32_t h, bool crt) {
  std::vector<Colour> out(std::size_t(w) * std::size_t(h), BORDER);
  const auto at = [&](std::int64_t col, std::int64_t r) -> Colour& { return out[std::size_t(r * w + col)]; };
  const float s = std::fmin(float(w) / float(c.width), float(h) / float(c.height));
  if (s < 1.0f) {
    const auto pw = saturate_cast<std::int32_t>(s * float(c.width));
    const auto ph = saturate_cast<std::int32_t>(s * float(c.height));
    if (pw <= 0 || ph <= 0) return out;
    const std::int32_t ox = (w - pw) / 2, oy = (h - ph) / 2;
    for (std::int32_t r = 0; r < ph; ++r)
      for (std::int32_t col = 0; col < pw; ++col) {
        const auto sx = std::min(saturate_cast<std::int32_t>(float(col) / s), c.width - 1);
        const auto sy = std::min(saturate_cast<std::int32_t>(float(r) / s), c.height - 1);
        at(ox + col, oy + r) = c.pixels[std::size_t(sy) * std::size_t(c.width) + std::size_t(sx)];
      }
    return out;
  }
  const auto n = std::int32_t(std::floor(s));
  const std::int32_t dark = crt && n >= 3 ? n / 3 : 0;
  const std::int32_t ox = (w - n * c.width) / 2, oy = (h - n * c.height) / 2;
  for (std::int32_t r = 0; r < n * c.height; ++r)
    for (std::int32_t col = 0; col < n * c.width; ++col) {
      const Colour p = c.pixels[std::size_t(r / n) * std::size_t(c.width) + std::size_t(col / n)];
      at(ox + col, oy + r) = r % n >= n - dark ? shade(p) : p;
    }
  return out;
}

}  // namespace

// Every whole scale from 1 to 8 with and without the CRT effect, exact, with an odd border and
// just below the next scale, and windows smaller than the canvas, against the plain reference;
// the canvas holds stray top bytes, which the shade drops and the plain copy keeps.
TEST(PresentDetails, EveryScaleMatchesThePlainReference) {
  rng::seed(9);
  Canvas c(480, 270);
  for (auto& p : c.pixels) p = Colour(rng::next_u64());
  struct Size {
    std::int32_t w, h;
  };
  std::vector<Size> sizes;
  for (std::int32_t n = 1; n <= 8; ++n) {
    sizes.push_back({480 * n, 270 * n});
    sizes.push_back({480 * n + 7, 270 * n + 3});
  }
  for (std::int32_t n = 1; n <= 3; ++n) sizes.push_back({480 * n + 479, 270 * n + 269});
  for (const Size& k : {Size{480 * 6 + 100, 270 * 3}, Size{480 * 2, 270 * 7 + 1}, Size{400, 300}, Size{240, 135},
                        Size{479, 270}, Size{100, 500}, Size{1, 1}})
    sizes.push_back(k);
  for (const Size& k : sizes)
    for (bool crt : {false, true}) {
      std::vector<Colour> got(std::size_t(k.w) * std::size_t(k.h), 0xDEADBEEF);
      c.present(got.data(), got.size(), k.w, k.h, crt);
      ASSERT_TRUE(got == reference_present(c, k.w, k.h, crt)) << k.w << "x" << k.h << (crt ? " crt" : "");
    }
}

TEST(PresentDetails, ReductionSkipsSourceColumnFive) {
  Canvas c(480, 270);
  for (std::int32_t x = 0; x < 480; ++x) c.fill_rect(x, 0, 1, 270, Colour(x));
  std::vector<Colour> dst(400 * 300);
  c.present(dst.data(), dst.size(), 400, 300, true);
  const Colour want[8] = {0, 1, 2, 3, 4, 6, 7, 8};
  for (int col = 0; col < 8; ++col) EXPECT_EQ(dst[37 * 400 + std::size_t(col)], want[col]) << col;
  EXPECT_EQ(dst[36 * 400], BORDER);
  EXPECT_EQ(dst[262 * 400], BORDER);  // 37 + 225
}

TEST(PresentDetails, CrtShadeValues) {
  Canvas c(480, 270);
  c.fill_rect(0, 0, 480, 270, 0xB5F23A);  // 181, 242, 58
  std::vector<Colour> dst(1440 * 810);
  c.present(dst.data(), dst.size(), 1440, 810, true);
  EXPECT_EQ(dst[0], 0xB5F23Au);
  EXPECT_EQ(dst[2 * 1440], 0x668920u);  // 102, 137, 32
  EXPECT_EQ(dst[5 * 1440 + 7], 0x668920u);
  EXPECT_EQ(shade(0xFFFFFF), 0x919191u);
}

TEST(PresentDetails, PitchAndShortBuffers) {
  Canvas c(480, 270);
  c.fill_rect(0, 0, 480, 270, INK);
  // Rows 1000 apart: the padding after each row stays untouched.
  const std::int32_t w = 960, h = 540, pitch = 1000;
  std::vector<Colour> dst(std::size_t(pitch) * (h - 1) + w, 0xABCDEF);
  c.present(dst.data(), dst.size(), w, h, pitch, false);
  for (std::int32_t r = 0; r < h; ++r) {
    EXPECT_EQ(dst[std::size_t(r) * pitch], INK);
    EXPECT_EQ(dst[std::size_t(r) * pitch + w - 1], INK);
    if (r + 1 < h) {
      EXPECT_EQ(dst[std::size_t(r) * pitch + w], 0xABCDEFu);
    }
  }
  // A buffer too short, a pitch below the width or a negative size writes nothing.
  std::vector<Colour> small(100, 0xABCDEF);
  c.present(small.data(), small.size(), 480, 270, false);
  c.present(small.data(), small.size(), 10, 10, 5, false);
  c.present(small.data(), small.size(), -10, 10, false);
  c.present(small.data(), small.size(), 10, -10, false);
  c.present(nullptr, 0, 480, 270, false);
  for (Colour p : small) ASSERT_EQ(p, 0xABCDEFu);
  // A canvas without pixels gives only the border.
  Canvas none(0, 0);
  std::vector<Colour> dst2(64, 0);
  none.present(dst2.data(), dst2.size(), 8, 8, true);
  for (Colour p : dst2) ASSERT_EQ(p, BORDER);
}

// ---- No primitive writes outside the clip ----

TEST(Canvas, NothingOutsideTheClipWhateverTheArguments) {
  rng::seed(3);
  const std::int32_t vals[] = {INT32_MIN, INT32_MIN + 1, -1000000, -300, -1, 0, 1, 2, 7, 100,
                               223, 300, 479, 1000000, INT32_MAX - 1, INT32_MAX};
  const float fvals[] = {-std::numeric_limits<float>::infinity(), -3e38f, -1e9f, -0.5f, 0.0f,
                         0.49f, 100.5f, 1e9f, 3e38f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  const auto pick = [&] { return vals[rng::below(0, std::size(vals))]; };
  const auto pickf = [&] { return fvals[rng::below(0, std::size(fvals))]; };
  for (int round = 0; round < 300; ++round) {
    Canvas c(480, 270);
    c.fill_rect(0, 0, 480, 270, PAPER);
    c.set_viewport(pick(), pick(), pick(), pick());
    ASSERT_LE(0, c.clip_x0);
    ASSERT_LE(c.clip_x0, c.clip_x1);
    ASSERT_LE(c.clip_x1, c.width);
    ASSERT_LE(0, c.clip_y0);
    ASSERT_LE(c.clip_y0, c.clip_y1);
    ASSERT_LE(c.clip_y1, c.height);
    for (int k = 0; k < 4; ++k) {
      c.put_pixel(pick(), pick(), INK);
      c.fill_rect(pick(), pick(), pick(), pick(), INK);
      c.draw_rect_outline(pick(), pick(), pick(), pick(), INK);
      c.blend_rect(pick(), pick(), pick(), pick(), INK, 128);
      c.draw_pattern({"#.#", "##"}, pick(), pick(), pick(), INK);
      c.draw_text("É#Ç", pick(), pick(), pick(), INK, std::uint8_t(rng::below(0, 3)));
      c.draw_line(pickf(), pickf(), pickf(), pickf(), INK);
    }
    for (std::int32_t y = 0; y < 270; ++y)
      for (std::int32_t x = 0; x < 480; ++x) {
        const bool inside = x >= c.clip_x0 && x < c.clip_x1 && y >= c.clip_y0 && y < c.clip_y1;
        if (!inside) {
          ASSERT_EQ(c.pixels[std::size_t(y) * 480 + std::size_t(x)], PAPER) << x << "," << y;
        }
      }
  }
}
