// Tests of the seasonal background: determinism, nothing drawn without a season, clipping, and
// safety for degenerate areas and extreme frame counters.
#include "engine/background.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

constexpr std::int32_t W = 480, H = 270;

std::size_t lit_pixels(const Canvas& c) {
  std::size_t n = 0;
  for (Colour p : c.pixels) n += p != 0;
  return n;
}

// Season::none must leave every pixel 0 at every tick, from 0 up to large counters.
TEST(Background, NoSeasonDrawsNothing) {
  const Theme none = Theme::for_season(Season::none);
  for (std::int32_t t : {0, 1, 59, 3600, 123456}) {
    Canvas c(W, H);
    draw_ambience(c, none, W, H, t);
    EXPECT_EQ(lit_pixels(c), 0u) << t;
  }
}

// Two draws with the same theme and tick must give identical pixels, and ticks 100 and 160 must
// differ, so any motion comes only from the frame counter.
TEST(Background, SameInputsSamePixelsAndTimeMovesThem) {
  for (Season s : ALL_SEASONS) {
    if (s == Season::none) continue;
    SCOPED_TRACE(std::string(season_key(s)));
    const Theme theme = Theme::for_season(s);
    for (std::int32_t t : {0, 37, 1000, 99999}) {
      Canvas a(W, H), b(W, H);
      draw_ambience(a, theme, W, H, t);
      draw_ambience(b, theme, W, H, t);
      EXPECT_EQ(a.pixels, b.pixels);
      EXPECT_GT(lit_pixels(a), 0u);
    }
    Canvas early(W, H), later(W, H);
    draw_ambience(early, theme, W, H, 100);
    draw_ambience(later, theme, W, H, 160);
    EXPECT_NE(early.pixels, later.pixels);
  }
}

// The moon's centre is 22 pixels in from the right edge and 32 down. Its radius is 9: the rim
// pixel 9 to the right is lit, while (7, 7) is outside because 7*7 + 7*7 = 98 exceeds 9*9 = 81.
TEST(Background, HalloweenMoonWithCraters) {
  const Theme theme = Theme::for_season(Season::halloween);
  Canvas c(W, H);
  draw_ambience(c, theme, W, H, 0);
  const std::int32_t cx = W - 22, cy = 32;
  EXPECT_EQ(c.get_pixel(cx, cy), 0x6B6545u);
  EXPECT_EQ(c.get_pixel(cx - 3, cy + 2), 0x4E4A34u);  // first crater's centre
  EXPECT_EQ(c.get_pixel(cx + 4, cy - 4), 0x4E4A34u);  // second crater's centre
  EXPECT_EQ(c.get_pixel(cx + 9, cy), 0x6B6545u);      // on the rim
  EXPECT_EQ(c.get_pixel(cx + 7, cy + 7), 0u);         // outside the disc (98 > 81)
}

TEST(Background, FirstFireworkStartsAsOnePixel) {
  // At t = 0 the first burst has radius 0: every spark and inner pixel lands on the centre, and
  // the inner colour is written last.
  for (Season s : {Season::newyear, Season::bastille}) {
    Canvas c(W, H);
    draw_ambience(c, Theme::for_season(s), W, H, 0);
    EXPECT_EQ(lit_pixels(c), 1u) << season_key(s);
  }
}

// The viewport at (128, 7), sized 224 by 256, covers x 128 to 351 and y 7 to 262. Every pixel
// outside it must stay 0 at ticks 0 to 1940 in steps of 97, so particles past the area's edge are
// dropped rather than wrapped to the other side.
TEST(Background, ViewportClipsParticlesInsteadOfWrappingThem) {
  for (Season s : ALL_SEASONS) {
    const Theme theme = Theme::for_season(s);
    for (std::int32_t t = 0; t < 2000; t += 97) {
      Canvas c(W, H);
      c.set_viewport(128, 7, 224, 256);
      draw_ambience(c, theme, 224, 256, t);
      for (std::int32_t y = 0; y < H; ++y) {
        for (std::int32_t x = 0; x < W; ++x) {
          if (x >= 128 && x < 352 && y >= 7 && y < 263) continue;
          ASSERT_EQ(c.pixels[std::size_t(y) * W + std::size_t(x)], 0u)
              << season_key(s) << " t=" << t << " at " << x << "," << y;
        }
      }
    }
  }
}

// Zero, tiny and maximal sizes are combined with the extreme ticks on a 64 by 64 canvas. The only
// check is that two runs agree, so the test asks that drawing returns and stays deterministic.
TEST(Background, DegenerateAreasAndExtremeTimesAreSafe) {
  const std::uint32_t sizes[][2] = {{0, 0}, {1, 1}, {40, 2}, {39, 80}, {224, 256},
                                    {std::numeric_limits<std::uint32_t>::max(), 3},
                                    {5, std::numeric_limits<std::uint32_t>::max()}};
  const std::int32_t times[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 71,
                                std::numeric_limits<std::int32_t>::max()};
  for (Season s : ALL_SEASONS) {
    const Theme theme = Theme::for_season(s);
    for (const auto& size : sizes) {
      for (std::int32_t t : times) {
        Canvas c(64, 64);
        draw_ambience(c, theme, size[0], size[1], t);
        Canvas d(64, 64);
        draw_ambience(d, theme, size[0], size[1], t);
        EXPECT_EQ(c.pixels, d.pixels);
      }
    }
  }
}

// Zero must hash to zero. The 100 inputs, each an index times a fixed multiplier xored with a
// fixed value, must give 100 distinct hashes.
TEST(Background, HashIsTheFixedMixer) {
  EXPECT_EQ(ambience_hash(0), 0u);
  // Distinct inputs spread: the first few seeds give distinct values.
  std::set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < 100; ++i) seen.insert(ambience_hash(i * 0x9E3779B9u ^ 0x17AF29ACu));
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
