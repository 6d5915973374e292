// BATAILLE NAVALE's grids: the 10 x 10 board with its five ships and its shots, the random fleet,
// the sunk test and the computer's choice of target.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace battleship {

inline constexpr std::size_t GRID = 10;
inline constexpr std::size_t CELLS = GRID * GRID;
inline constexpr std::size_t SHIPS = 5;
inline constexpr std::array<std::size_t, SHIPS> SHIP_SIZES = {5, 4, 3, 3, 2};
// The ship number of a ship cell whose ship the opponent has not revealed.
inline constexpr std::uint8_t UNKNOWN_SHIP = 255;

// A cell number y * 10 + x.
using Cell = std::size_t;

// One cell of a board.
struct BoardCell {
  bool has_ship = false;
  std::uint8_t ship = 0;
  bool operator==(const BoardCell&) const = default;
};

// A grid: the ships' cells (from each ship's origin; empty while unrevealed), the cells and the shots.
struct ShipBoard {
  std::vector<std::vector<Cell>> ships;
  std::array<BoardCell, CELLS> cells{};
  std::array<bool, CELLS> shot{};

  // Five empty ships, no ship cell, nothing shot.
  static ShipBoard empty();
  // Whether ship k is sunk: known, not empty, and every one of its cells shot.
  bool sunk(std::size_t k) const;
  // Whether the ship on this cell is sunk (false for a cell without ship or of an unrevealed ship).
  bool cell_sunk(Cell c) const;
  // Whether any ship is still afloat.
  bool any_afloat() const;
  // The number of ship cells not shot.
  std::size_t intact_cells() const;
};

// A full fleet at random, nothing shot: ships 0..4 placed in turn, none touching another even at a
// corner; a ship that finds no room in 200 tries starts the whole fleet again.
ShipBoard random_fleet();

// The 4-neighbours of a cell inside the grid, in the order up, down, left, right.
std::vector<Cell> neighbours4(Cell c);

// The computer's next target on the player's board: finish a damaged ship, from round 5 a chance
// of a direct hit, else a random shot that spares the cells around sunk ships (from round 2) and
// keeps to a checkerboard (from round 3). Never a shot cell.
Cell computer_target(const ShipBoard& own, std::uint32_t round);

// The cells next to the ends of a line of hits, along the line, not shot.
std::vector<Cell> line_candidates(const ShipBoard& board, const std::vector<Cell>& group);

}  // namespace battleship
