// DADA's board and rules: the 15 x 15 board (the 52-square track, the home columns, the centre
// and the stables), horse positions relative to their seat, which horses may move, the move with
// its captures, the threat test, the die, and the computer player's one-move rating.
// All of it is pure functions on the horse table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/gfx.h"

namespace dada {

// Positions relative to a seat: 0..50 on the track, 51..55 the home column, 56 the centre.
inline constexpr std::uint8_t STABLE = 255;
inline constexpr std::uint8_t LAST_TRACK = 50;
inline constexpr std::uint8_t FIRST_HOME = 51;
inline constexpr std::uint8_t CENTRE = 56;
inline constexpr std::uint32_t TRACK_LENGTH = 52;
inline constexpr std::uint32_t SEAT_SPACING = 13;  // squares between two seats' start squares
inline constexpr std::size_t SEATS = 4;
inline constexpr std::size_t HORSES = 4;
inline constexpr std::int32_t BOARD = 15;  // cells per side

// horses[seat][horse]: each horse's position relative to its seat.
using Horses = std::array<std::array<std::uint8_t, HORSES>, SEATS>;

// A table with every horse in its stable.
constexpr Horses all_in_stables() {
  Horses h{};
  for (auto& seat : h) seat.fill(STABLE);
  return h;
}

// A board cell, (0, 0) at the top left.
struct Cell {
  std::int32_t x = 0, y = 0;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The seat colours: red, green, yellow, blue.
inline constexpr std::array<Colour, SEATS> DADA_COLOURS = {0xE8483C, 0x3DBE5B, 0xF2C230, 0x3D88E8};
// The seat names (translation keys).
inline constexpr std::array<const char*, SEATS> SEAT_NAMES = {"ROUGE", "VERT", "JAUNE", "BLEU"};
// The top-left cell of each seat's 6 x 6 stable.
inline constexpr std::array<Cell, SEATS> STABLE_ORIGINS = {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}};

// The cell of absolute track square 0..51.
Cell track_cell(std::uint32_t square);
// The cell of a seat's home-column position 51..55.
Cell home_cell(std::size_t seat, std::uint8_t position);
// The centre cell a seat's arrived horses stand on.
Cell centre_cell(std::size_t seat);
// The stable slot of a seat's horse.
Cell stable_slot(std::size_t seat, std::size_t horse);
// The cell of a seat's horse at that position; none for values the board has no cell for (57..254).
std::optional<Cell> position_cell(std::size_t seat, std::size_t horse, std::uint8_t position);
// The absolute track square of a seat's track position 0..50.
constexpr std::uint32_t absolute_square(std::size_t seat, std::uint32_t position) {
  return (SEAT_SPACING * std::uint32_t(seat) + position) % TRACK_LENGTH;
}

// The seat's horses that may move with that die, in increasing index order.
std::vector<std::size_t> movable_horses(const Horses& horses, std::size_t seat, std::uint8_t die);
// Moves the horse when the rules let it and sends back every opponent on its landing square;
// returns the number of horses sent back. Does not test the blocking rule.
std::uint32_t apply_move(Horses& horses, std::size_t seat, std::size_t horse, std::uint8_t die);
// Whether an opponent in play could land on that absolute track square with one roll.
bool is_threatened(const Horses& horses, std::size_t seat, std::uint32_t square, std::span<const std::size_t> seats);
// A die roll 1..6 from the per-thread generator.
std::uint8_t roll_die();

// The computer's rating of one move (one random draw); larger is better.
std::pair<std::int32_t, std::size_t> rate_move(const Horses& horses, std::size_t seat, std::uint8_t die,
                                               std::span<const std::size_t> seats, std::size_t horse);
// The computer's pick among the movable horses (ties go to the later one); none when none may move.
std::optional<std::size_t> computer_choice(const Horses& horses, std::size_t seat, std::uint8_t die,
                                           std::span<const std::size_t> seats);

}  // namespace dada
