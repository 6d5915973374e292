// The boards, the fleet draw and the computer's targets.
#include "games/battleship/board.h"

#include <algorithm>

#include "base/rng.h"

namespace battleship {

namespace {

constexpr std::int32_t N = std::int32_t(GRID);
// Attempts per ship before the whole board is drawn again.
constexpr int FLEET_TRIES = 200;

// A cell index is y * N + x: cell 23 is column 3, row 2.
constexpr std::int32_t col(Cell c) { return std::int32_t(c % GRID); }
constexpr std::int32_t row(Cell c) { return std::int32_t(c / GRID); }
constexpr bool inside(std::int32_t x, std::int32_t y) { return x >= 0 && x < N && y >= 0 && y < N; }
constexpr Cell at(std::int32_t x, std::int32_t y) { return Cell(y * N + x); }

// Whether the cell or one of its 8-neighbours holds a ship.
bool crowded(const ShipBoard& b, Cell c) {
  // The cell itself is included, so two ships never touch, not even at a corner.
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      const std::int32_t x = col(c) + dx, y = row(c) + dy;
      if (inside(x, y) && b.cells[at(x, y)].has_ship) return true;
    }
  return false;
}

// Whether a cell of a sunk ship is among the cell's 8-neighbours.
bool next_to_sunk(const ShipBoard& b, Cell c) {
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int32_t x = col(c) + dx, y = row(c) + dy;
      if (inside(x, y) && b.cell_sunk(at(x, y))) return true;
    }
  return false;
}

// A shot cell of a ship still afloat.
bool damaged(const ShipBoard& b, Cell c) { return b.shot[c] && b.cells[c].has_ship && !b.cell_sunk(c); }

// An index 0 .. n-1 drawn uniformly.
std::size_t pick(std::size_t n) { return std::size_t(rng::below(0, std::int64_t(n))); }

}  // namespace

// Each of the SHIPS ship lists starts empty, so no ship counts as sunk until its cells are filled
// in.
ShipBoard ShipBoard::empty() {
  ShipBoard b;
  b.ships.assign(SHIPS, {});
  return b;
}

bool ShipBoard::sunk(std::size_t k) const {
  // An empty or unknown ship is never sunk, and a ship with a cell out of range never counts as
  // sunk either.
  if (k >= ships.size() || ships[k].empty()) return false;
  return std::all_of(ships[k].begin(), ships[k].end(), [&](Cell c) { return c < CELLS && shot[c]; });
}

bool ShipBoard::cell_sunk(Cell c) const { return c < CELLS && cells[c].has_ship && sunk(cells[c].ship); }

bool ShipBoard::any_afloat() const {
  // An empty ship list counts as afloat, so a merged board whose ships are not yet revealed keeps
  // the game going.
  for (std::size_t k = 0; k < ships.size(); ++k)
    if (!sunk(k)) return true;
  return false;
}

std::size_t ShipBoard::intact_cells() const {
  std::size_t n = 0;
  for (Cell c = 0; c < CELLS; ++c)
    if (cells[c].has_ship && !shot[c]) ++n;
  return n;
}

// Ships are placed in SHIP_SIZES order, upright or lying on a coin toss, with the start kept
// inside the grid: a ship of size 4 starts at 0 to 6. The function returns only a full fleet,
// drawing the board again whenever one ship fails FLEET_TRIES times.
ShipBoard random_fleet() {
  for (;;) {
    ShipBoard b = ShipBoard::empty();
    bool placed_all = true;
    for (std::size_t k = 0; k < SHIPS && placed_all; ++k) {
      const std::int32_t s = std::int32_t(SHIP_SIZES[k]);
      bool placed = false;
      for (int attempt = 0; attempt < FLEET_TRIES && !placed; ++attempt) {
        std::vector<Cell> ship;
        if (rng::coin()) {
          const std::int32_t x = std::int32_t(rng::range(0, N - 1));
          const std::int32_t y0 = std::int32_t(rng::range(0, N - s));
          for (std::int32_t i = 0; i < s; ++i) ship.push_back(at(x, y0 + i));
        } else {
          const std::int32_t x0 = std::int32_t(rng::range(0, N - s));
          const std::int32_t y = std::int32_t(rng::range(0, N - 1));
          for (std::int32_t i = 0; i < s; ++i) ship.push_back(at(x0 + i, y));
        }
        if (std::any_of(ship.begin(), ship.end(), [&](Cell c) { return crowded(b, c); })) continue;
        for (Cell c : ship) b.cells[c] = BoardCell{true, std::uint8_t(k)};
        b.ships[k] = std::move(ship);
        placed = true;
      }
      placed_all = placed;
    }
    if (placed_all) return b;
  }
}

std::vector<Cell> neighbours4(Cell c) {
  std::vector<Cell> out;
  const std::int32_t x = col(c), y = row(c);
  // The order is up, down, left, right; cells on the edge get fewer neighbours.
  for (const auto& [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
    if (inside(x + dx, y + dy)) out.push_back(at(x + dx, y + dy));
  return out;
}

std::vector<Cell> line_candidates(const ShipBoard& board, const std::vector<Cell>& group) {
  if (group.empty()) return {};
  const Cell first = group.front();
  // The group counts as horizontal when it all shares the first cell's row, else as vertical along
  // its column. Cells off that line are ignored. Hits at (3,4), (4,4) and (5,4) give (2,4) and
  // (6,4) if they are not shot.
  const bool horizontal = std::all_of(group.begin(), group.end(), [&](Cell c) { return row(c) == row(first); });
  Cell low = first, high = first;
  for (Cell c : group) {
    const bool in_line = horizontal ? row(c) == row(first) : col(c) == col(first);
    if (!in_line) continue;
    const std::int32_t k = horizontal ? col(c) : row(c);
    if (k < (horizontal ? col(low) : row(low))) low = c;
    if (k > (horizontal ? col(high) : row(high))) high = c;
  }
  std::vector<Cell> out;
  for (Cell end : {low, high})
    for (Cell n : neighbours4(end)) {
      const bool in_line = horizontal ? row(n) == row(first) : col(n) == col(first);
      if (in_line && !board.shot[n]) out.push_back(n);
    }
  return out;
}

Cell computer_target(const ShipBoard& own, std::uint32_t round) {
  // Rule 1: finish a damaged ship.
  for (Cell start = 0; start < CELLS; ++start) {
    // The lowest damaged cell grows into its 4-connected group of damaged cells. A lone hit tries
    // its unshot neighbours, a longer group tries the ends of its line.
    if (!damaged(own, start)) continue;
    std::vector<Cell> group{start};
    for (std::size_t i = 0; i < group.size(); ++i)
      for (Cell n : neighbours4(group[i]))
        if (damaged(own, n) && std::find(group.begin(), group.end(), n) == group.end()) group.push_back(n);
    std::vector<Cell> candidates;
    if (group.size() == 1) {
      for (Cell n : neighbours4(start))
        if (!own.shot[n]) candidates.push_back(n);
    } else {
      candidates = line_candidates(own, group);
    }
    if (!candidates.empty()) {
      // The candidates are shuffled uniformly, so the first one is a random pick. With none left,
      // the search stops and falls through to the next rules.
      for (std::size_t i = 1; i < candidates.size(); ++i) std::swap(candidates[i], candidates[pick(i + 1)]);
      return candidates.front();
    }
    break;  // only the lowest damaged cell is looked at
  }
  // Rule 2: from round 5, a growing chance of a direct hit.
  if (round > 4) {
    const std::int64_t r = rng::range(0, 99);
    // A 4 % chance per round past 4, capped at 20 % from round 9 (round 6 gives 8 %), of shooting
    // a random ship cell not yet shot.
    if (r < 4 * std::int64_t(std::min<std::uint32_t>(round - 4, 5))) {
      std::vector<Cell> afloat;
      for (const std::vector<Cell>& ship : own.ships)
        for (Cell c : ship)
          if (c < CELLS && !own.shot[c]) afloat.push_back(c);
      if (!afloat.empty()) return afloat[pick(afloat.size())];
    }
  }
  // Rule 3: a random shot.
  std::vector<Cell> open;
  // From round 2, cells next to a sunk ship are left out, since ships never touch. From round 3,
  // only cells where column plus row is even are kept, unless none are.
  for (Cell c = 0; c < CELLS; ++c)
    if (!own.shot[c] && (round < 2 || !next_to_sunk(own, c))) open.push_back(c);
  if (round >= 3) {
    std::vector<Cell> even;
    for (Cell c : open)
      if ((col(c) + row(c)) % 2 == 0) even.push_back(c);
    if (!even.empty()) open = std::move(even);
  }
  if (open.empty()) {  // never with a ship afloat; kept so that the result is always a cell not shot
    for (Cell c = 0; c < CELLS; ++c)
      if (!own.shot[c]) open.push_back(c);
  }
  // 0 comes only when every cell has been shot.
  return open.empty() ? 0 : open[pick(open.size())];
}

}  // namespace battleship
