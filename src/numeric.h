// Small numeric helpers shared by every module: the one saturating float -> integer conversion.
#pragma once
#include <cmath>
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
