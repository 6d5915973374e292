// Tests of the bonus saucer: appearance timing, crossing, hit box, catch and drawing.
#include "engine/bonus.h"

#include <gtest/gtest.h>

#include "base/rng.h"

namespace {

// Steps until the flyer enters; returns the number of steps, or -1 after a bound.
int steps_until_active(BonusFlyer& f, bool season = true, int bound = 5000) {
  // Counting from 1 makes the return value the step on which active first turns true, so a
  // countdown of N remaining steps returns N.
  for (int n = 1; n <= bound; ++n) {
    f.step(season);
    if (f.active) return n;
  }
  return -1;
}

TEST(BonusFlyer, FirstVisitAndRearmDelays) {
  // lo and hi collect the range of the first countdown over 400 seeds, and rlo and rhi the range
  // after rearm; starting the minimums at 1 << 30 lets the first std::min take any real countdown.
  int lo = 1 << 30, hi = 0, rlo = 1 << 30, rhi = 0;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    rng::seed(seed);
    BonusFlyer f(60.0f);
    EXPECT_EQ(f.y, 60.0f);
    EXPECT_FALSE(f.active);
    EXPECT_EQ(f.vx, 1.0f);
    lo = std::min(lo, f.countdown), hi = std::max(hi, f.countdown);
    f.rearm();
    rlo = std::min(rlo, f.countdown), rhi = std::max(rhi, f.countdown);
  }
  // The first visit falls 600 to 1199 steps away and each rearm 900 to 1499; the two strict checks
  // after these require a seed near one end of each range, so a narrowed random spread fails as
  // well.
  EXPECT_GE(lo, 600);
  EXPECT_LE(hi, 1199);
  EXPECT_GE(rlo, 900);
  EXPECT_LE(rhi, 1499);
  EXPECT_LT(lo, 650);  // the spread is used
  EXPECT_GT(rhi, 1450);
}

TEST(BonusFlyer, EntersOnlyWhileASeasonIsActive) {
  rng::seed(7);
  BonusFlyer f(23.0f);
  const std::int32_t start = f.countdown;
  // Without a season the countdown is frozen: 5000 steps change neither the countdown nor active.
  for (int i = 0; i < 5000; ++i) f.step(false);
  EXPECT_FALSE(f.active);
  EXPECT_EQ(f.countdown, start);
  for (int i = 0; i < 100; ++i) f.step(true);
  EXPECT_EQ(f.countdown, start - 100);  // resumes where it stood
  EXPECT_EQ(steps_until_active(f), start - 100);
}

TEST(BonusFlyer, CrossesIn303TicksFromEitherSide) {
  bool seen_left = false, seen_right = false;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    rng::seed(seed);
    BonusFlyer f(127.0f);
    ASSERT_GT(steps_until_active(f), 0);
    const bool from_left = f.vx > 0;
    EXPECT_EQ(f.x, from_left ? -16.0f : 224.0f);  // no move in the tick of entry
    (from_left ? seen_left : seen_right) = true;
    int ticks = 0;
    // The 1000 bound ends the loop if the flyer never leaves; ticks includes the step in which
    // active turns false.
    while (f.active && ticks < 1000) {
      f.step(false);  // an active flyer keeps flying after the season ends
      ++ticks;
    }
    EXPECT_EQ(ticks, 303) << "seed " << seed;
    // Leaving rearms with the same 900 to 1499 range that rearm() draws.
    EXPECT_GE(f.countdown, 900);
    EXPECT_LE(f.countdown, 1499);
    EXPECT_EQ(f.popup_on, 0u);  // leaving shows no pop-up
  }
  EXPECT_TRUE(seen_left);
  EXPECT_TRUE(seen_right);
}

TEST(BonusFlyer, HitBoxIsStrict) {
  BonusFlyer f(50.0f);
  f.active = true;
  f.x = 100.0f;
  struct Case {
    float ox, oy, w, h;
    bool hit;
  };
  // Taken together, the rows make the flyer at (100, 50) behave as the box 100 <= x < 116, 50 <= y
  // < 57. An object ending exactly at 100 or starting at 116 misses, half a pixel of overlap hits,
  // and a 0x0 object at the corner misses.
  const Case cases[] = {
      {100, 50, 1, 1, true},   {115.5f, 56.5f, 1, 1, true}, {116, 50, 4, 4, false},
      {96, 50, 4, 4, false},   {96.5f, 50, 4, 4, true},     {100, 57, 4, 4, false},
      {100, 46, 4, 4, false},  {100, 46.5f, 4, 4, true},    {90, 40, 40, 40, true},
      {100, 50, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.touches(c.ox, c.oy, c.w, c.h), c.hit) << c.ox << "," << c.oy << " " << c.w << "x" << c.h;
  }
  // An inactive flyer touches nothing, even at a position that hit while it was active.
  f.active = false;
  EXPECT_FALSE(f.touches(100, 50, 4, 4));
}

TEST(BonusFlyer, CatchShowsPointsFor90TicksAndPlaysTheBonus) {
  rng::seed(3);
  Sound sound = Sound::silent();
  BonusFlyer f(60.0f);
  f.active = true;
  f.x = 42.5f;
  f.catch_flyer(150, sound);
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  EXPECT_FALSE(f.active);
  EXPECT_EQ(f.popup_on, 1u);
  EXPECT_EQ(f.popup_x, 42.5f);
  EXPECT_EQ(f.popup_points, 150u);
  EXPECT_GE(f.countdown, 900);
  EXPECT_LE(f.countdown, 1499);
  // The pop-up lasts 90 ticks: it is still shown after 89 steps and gone after the 90th.
  for (int i = 0; i < 89; ++i) f.step(true);
  EXPECT_EQ(f.popup_on, 1u);
  f.step(true);
  EXPECT_EQ(f.popup_on, 0u);
}

// The pixels the pop-up text draws at the given centre, for comparison.
Canvas reference_text(const char* text, std::int32_t cx, std::int32_t y, Colour c) {
  // A blank 224x256 canvas, the size the flyer draws on in these tests, so whole pixel vectors can
  // be compared.
  Canvas ref(224, 256);
  ref.draw_text(text, cx, y, 1, c, Align::centre);
  return ref;
}

TEST(BonusFlyer, PopupIsCentredAndClamped) {
  const Theme theme = Theme::for_season(Season::christmas);
  const Colour accent = theme.accent();
  Sound sound = Sound::silent();
  struct Case {
    float x;
    std::int32_t centre;
  };
  // The expected centres match x plus 8 with the fraction dropped, held within 16..208. For
  // example, 100.7 gives 108, 220 would give 228 and stops at 208, and -10 would give -2 and rises
  // to 16.
  const Case cases[] = {{-10.0f, 16}, {220.0f, 208}, {100.7f, 108}, {-200.0f, 16}, {7.9f, 16}};
  for (const Case& c : cases) {
    // Reseeding before each case keeps the rearm draw inside catch_flyer the same from row to row.
    rng::seed(11);
    BonusFlyer f(40.0f);
    f.active = true;
    f.x = c.x;
    f.catch_flyer(300, sound);
    Canvas canvas(224, 256);
    f.draw(canvas, theme);
    EXPECT_EQ(canvas.pixels, reference_text("300", c.centre, 40, accent).pixels) << c.x;
  }
}

TEST(BonusFlyer, ZeroPointCatchShowsNoDigitsButStillRings) {
  Sound sound = Sound::silent();
  rng::seed(5);
  BonusFlyer f(40.0f);
  f.active = true;
  f.x = 80.0f;
  f.catch_flyer(0, sound);
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  EXPECT_GE(f.countdown, 900);
  Canvas canvas(224, 256);
  f.draw(canvas, Theme::for_season(Season::easter));
  // Every pixel stays 0: with zero points no digits are drawn, and the caught flyer itself is no
  // longer active.
  for (Colour p : canvas.pixels) ASSERT_EQ(p, 0u);
}

TEST(BonusFlyer, DrawsThemeRowsOrTheDefaultSaucerRoundedToTheNearestPixel) {
  struct Case {
    Season season;
    float x, y;
    std::int32_t px, py;
  };
  // The rows put x at the nearest pixel, halves away from zero (10.5 to 11, -0.5 to -1, 99.4 to
  // 99), while y 20.9 is expected at 20.
  const Case cases[] = {
      {Season::bastille, 10.5f, 20.9f, 11, 20},  // no rows of its own: the default saucer
      {Season::halloween, -0.5f, 30.0f, -1, 30},
      {Season::christmas, 99.4f, 76.0f, 99, 76},
  };
  for (const Case& c : cases) {
    const Theme theme = Theme::for_season(c.season);
    BonusFlyer f(c.y);
    f.active = true;
    f.x = c.x;
    Canvas canvas(224, 256), ref(224, 256);
    f.draw(canvas, theme);
    ref.draw_pattern(theme.saucer_rows ? *theme.saucer_rows : DEFAULT_SAUCER_ROWS, c.px, c.py, 1,
                     theme.accent());
    EXPECT_EQ(canvas.pixels, ref.pixels) << season_key(c.season);
  }
}

}  // namespace
