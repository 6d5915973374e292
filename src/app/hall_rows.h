// What the hall-of-fame rows of the in-game panel and of the hall screen share: the rank colours,
// and the two-character rank field.
#pragma once
#include <cstdint>
#include <string>

#include "engine/gfx.h"

namespace hall_rows {

inline constexpr Colour GOLD = palette::GOLD;
inline constexpr Colour SILVER = 0xC7C7C7;
inline constexpr Colour BRONZE = 0xDB8C4D;
inline constexpr Colour WHITE = palette::WHITE;
inline constexpr Colour GREY = palette::GREY;
inline constexpr Colour DARK_GREY = palette::DARK_GREY;

// The colour of a board row's rank and score: gold, silver, bronze, then white.
constexpr Colour rank_colour(std::uint32_t rank) {
  return rank == 1 ? GOLD : rank == 2 ? SILVER : rank == 3 ? BRONZE : WHITE;
}

// The rank right-aligned in two characters (" 7", "12"); longer ranks take what they need.
inline std::string rank_field(std::uint32_t rank) {
  std::string s = std::to_string(rank);
  if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
  return s;
}

}  // namespace hall_rows
