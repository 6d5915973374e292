/*
 * These tests check that the shared generator replays from a seed and that names hash to seeds.
 * They also check that ranged and unit draws stay within their bounds. The rest cover saturating
 * float-to-integer casts and a modulo that is never negative. The generator state is global, so
 * every test that checks drawn values calls rng::seed first.
 */
#include "base/numeric.h"
#include "base/rng.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

TEST(Rng, SeedReplaysExactly) {
  rng::seed(42);
  std::uint64_t a[8];
  for (auto& v : a) v = rng::next_u64();
  // Reseeding with the same value must restart the sequence exactly where the first eight draws
  // began.
  rng::seed(42);
  for (auto v : a) EXPECT_EQ(v, rng::next_u64());
}

TEST(Rng, SeedOfANameIsItsFnv1a) {
  // With no byte to fold in, the empty name gives the hash's starting value.
  EXPECT_EQ(rng::seed_of(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(rng::seed_of("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(rng::seed_of("foobar"), 0x85944171f73967e8ull);
  EXPECT_NE(rng::seed_of("dada.none"), rng::seed_of("dada.halloween"));
}

TEST(Rng, RangeStaysInBoundsAndReachesBoth) {
  rng::seed(7);
  std::set<std::int64_t> seen;
  // 2000 draws over seven values must hit every one of them, so both ends of the range are
  // inclusive.
  for (int i = 0; i < 2000; ++i) {
    auto v = rng::range(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(rng::range(5, 5), 5);
  // Reversed bounds do not fail; they return the first bound.
  EXPECT_EQ(rng::range(5, 4), 5);
  EXPECT_EQ(rng::below(0, 0), 0);
  for (int i = 0; i < 100; ++i) {
    float f = rng::unit_f32();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
}

TEST(Numeric, SaturateCast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN maps to 0, infinities and out-of-range values clamp to the limits, and a plain cast
  // truncates toward zero.
  EXPECT_EQ(saturate_cast<int>(nan), 0);
  EXPECT_EQ(saturate_cast<int>(inf), std::numeric_limits<int>::max());
  EXPECT_EQ(saturate_cast<int>(-inf), std::numeric_limits<int>::min());
  EXPECT_EQ(saturate_cast<int>(3e9f), std::numeric_limits<int>::max());
  EXPECT_EQ(saturate_cast<int>(-2.7f), -2);
  // round_saturate rounds halves away from zero, so 0.5 becomes 1 and -0.5 becomes -1.
  EXPECT_EQ(round_saturate<int>(0.5f), 1);
  EXPECT_EQ(round_saturate<int>(-0.5f), -1);
  EXPECT_EQ(saturate_cast<std::uint8_t>(-1.0), 0);
}

TEST(Numeric, NonNegativeModulo) {
  struct Case {
    std::int32_t a, m, want;
  };
  // For example, -2 mod 3584 is 3582 and -29 mod 28 is 27. A zero or negative modulus gives 0
  // instead of dividing.
  const Case cases[] = {{30 - 32, 3584, 3582}, {-1, 28, 27}, {-28, 28, 0}, {-29, 28, 27}, {55, 28, 27},
                        {0, 128, 0},         {64, 128, 64}, {-64, 128, 64}, {5, 0, 0},     {5, -3, 0}};
  for (const Case& c : cases) EXPECT_EQ(nonneg_mod(c.a, c.m), c.want) << c.a << " mod " << c.m;
  // The most negative int32 does not overflow: 2^31 mod 3584 is 1024, so the result is 3584 - 1024
  // = 2560.
  EXPECT_EQ(nonneg_mod(std::numeric_limits<std::int32_t>::min(), std::int32_t(3584)), 2560);
  // The static_assert proves nonneg_mod can be evaluated at compile time.
  static_assert(nonneg_mod(std::int64_t(-1), std::int64_t(7)) == 6);
}
