// Small numeric helpers shared by every module: the one saturating float -> integer conversion,
// saturating sums and countdowns, and the non-negative modulo used for every wrapped index.
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

// Converts a float or double to an integer type, truncating toward zero; NaN gives 0 and values
// beyond the type's range give its nearest bound. Never a bare cast, which is undefined there.
template <typename Int, typename F>
constexpr Int saturate_cast(F v) {
  if (std::isnan(v)) return 0;
  constexpr F lo = F(std::numeric_limits<Int>::min());
  constexpr F hi = F(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return Int(v);
}

// Rounds to the nearest integer, halves away from zero, then saturates as saturate_cast.
template <typename Int, typename F>
constexpr Int round_saturate(F v) {
  return saturate_cast<Int>(std::round(v));
}

// Truncates a float toward zero into an i32, saturating (NaN -> 0).
inline std::int32_t trunc_i(float v) { return saturate_cast<std::int32_t>(v); }
// Rounds a float half away from zero into an i32, saturating (NaN -> 0).
inline std::int32_t round_i(float v) { return round_saturate<std::int32_t>(v); }

// a + b, stopping at the top of u32 instead of wrapping.
constexpr std::uint32_t add_sat(std::uint32_t a, std::uint64_t b) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  return b > std::uint64_t(top - a) ? top : std::uint32_t(a + b);
}

// a x b, stopping at the top of u32 instead of wrapping.
constexpr std::uint32_t mul_sat(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  return a != 0 && b > top / a ? top : std::uint32_t(a * b);
}

// v, or the top of u32 when it is larger.
constexpr std::uint32_t clamp_u32(std::uint64_t v) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  return v > top ? top : std::uint32_t(v);
}

// Counts a tick timer down by one, never past the smallest i32.
inline void tick_down(std::int32_t& t) {
  if (t > std::numeric_limits<std::int32_t>::min()) --t;
}

// a modulo m taken into 0..m-1 whatever the sign of a (C++'s % keeps the sign of a); 0 when
// m <= 0. The one helper for every index or coordinate that wraps.
template <std::signed_integral T>
constexpr T nonneg_mod(T a, T m) {
  if (m <= 0) return 0;
  const T r = T(a % m);
  return r < 0 ? T(r + m) : r;
}
