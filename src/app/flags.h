// Small helpers of the hall-of-fame rows: the 9x6 country flags drawn beside a nickname, the
// cutting of long nicknames to a number of characters, and the order of the player's results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/stored.h"
#include "engine/gfx.h"

// Width and height of a drawn flag in pixels.
inline constexpr std::int32_t FLAG_WIDTH = 9;
inline constexpr std::int32_t FLAG_HEIGHT = 6;
// The colour of a country code drawn as text when no flag is known for it.
inline constexpr Colour FLAG_TEXT_COLOUR = palette::GREY;

// Draws the flag of a two-letter code (case-sensitive) with its top-left pixel at (x, y); an
// unknown code is written as grey text one pixel higher, an empty code draws nothing.
void draw_flag(Canvas& canvas, std::string_view code, std::int32_t x, std::int32_t y);

// True when the code has a flag picture (exactly as given, upper case).
bool has_flag(std::string_view code);

// The text itself when it has at most n characters, else its first n - 1 characters and "…".
std::string ellipsize(std::string_view text, std::size_t n);

// Sorts results by score, highest first, keeping the order of equal scores.
void sort_games_by_score(std::span<Game> records);
