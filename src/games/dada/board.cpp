// DADA's board geometry, move rules and computer rating; see board.h.
#include "games/dada/board.h"

#include <cstdlib>

#include "base/rng.h"

namespace dada {

namespace {

// Squares 0..12 of the seat-0 quarter; the others are its quarter turns.
constexpr std::array<Cell, SEAT_SPACING> QUARTER = {
    {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 5}, {6, 4}, {6, 3}, {6, 2}, {6, 1}, {6, 0}, {7, 0}, {8, 0}}};
// Seat 0's stable slots of horses 0..3.
constexpr std::array<Cell, HORSES> SLOTS = {{{1, 1}, {4, 1}, {1, 4}, {4, 4}}};
// Indexed by seat modulo SEATS in centre_cell, so every seat's arrived horses share one cell.
constexpr std::array<Cell, SEATS> CENTRE_CELLS = {{{6, 7}, {7, 6}, {8, 7}, {7, 8}}};
constexpr std::uint8_t SIX = 6;
// The highest cell coordinate, 14, which the quarter turn subtracts from.
constexpr std::int32_t LAST = BOARD - 1;

// Rating terms of the computer player.
constexpr std::int32_t RANDOM_SPAN = 20;  // r in 0..19
// Multiplies the horse's relative position after the move, so a horse reaching the centre (56)
// gets 224 from this term alone.
constexpr std::int32_t PER_SQUARE = 4;
constexpr std::int32_t ARRIVAL = 1000;
constexpr std::int32_t PER_CAPTURE = 800;
constexpr std::int32_t LEAVE_STABLE = 600;
constexpr std::int32_t ENTER_HOME = 400;
constexpr std::int32_t THREATENED_LANDING = 500;
constexpr std::int32_t ESCAPE = 300;

// The quarter turn (x, y) -> (14 - y, x), applied k times.
constexpr Cell turn(Cell c, std::size_t k) {
  // Only k modulo 4 turns are applied, so seat 4 maps like seat 0. Example: (1, 6) turned once
  // gives (14 - 6, 1) = (8, 1).
  for (std::size_t i = 0; i < k % 4; ++i) c = Cell{LAST - c.y, c.x};
  return c;
}

// Stops the program on a seat or horse index the board does not have.
void check_index(std::size_t seat, std::size_t horse) {
  if (seat >= SEATS || horse >= HORSES) std::abort();
}

// Whether another horse of the seat stands at that position.
bool own_horse_at(const Horses& horses, std::size_t seat, std::uint8_t position) {
  // Every horse of the seat is compared, the one about to move included.
  for (std::uint8_t p : horses[seat])
    if (p == position) return true;
  return false;
}

}  // namespace

Cell track_cell(std::uint32_t square) {
  // The square is first wrapped into 0..51; then its place within a quarter picks the QUARTER cell
  // and the quarter number the turns. Example: square 14 is QUARTER[1] = (2, 6) turned once,
  // giving (8, 2).
  square %= TRACK_LENGTH;
  return turn(QUARTER[square % SEAT_SPACING], square / SEAT_SPACING);
}

Cell home_cell(std::size_t seat, std::uint8_t position) {
  const std::int32_t p = position;
  // Seats 0 and 1 count the column inward from 51 (seat 0: 51 is (1, 7), 55 is (5, 7)); seats 2
  // and 3 count from the far side (seat 2: 51 is (13, 7)).
  switch (seat % SEATS) {
    case 0: return {p - 50, 7};
    case 1: return {7, p - 50};
    case 2: return {64 - p, 7};
    default: return {7, 64 - p};
  }
}

Cell centre_cell(std::size_t seat) { return CENTRE_CELLS[seat % SEATS]; }

Cell stable_slot(std::size_t seat, std::size_t horse) { return turn(SLOTS[horse % HORSES], seat); }

std::optional<Cell> position_cell(std::size_t seat, std::size_t horse, std::uint8_t position) {
  // STABLE (255) is tested first, so the range tests below only see 0..254; 57..254 fall through
  // to none.
  if (position == STABLE) return stable_slot(seat, horse);
  if (position <= LAST_TRACK) return track_cell(absolute_square(seat, position));
  if (position < CENTRE) return home_cell(seat, position);
  if (position == CENTRE) return centre_cell(seat);
  return std::nullopt;
}

std::vector<std::size_t> movable_horses(const Horses& horses, std::size_t seat, std::uint8_t die) {
  // With horse 0 this checks only the seat.
  check_index(seat, 0);
  std::vector<std::size_t> list;
  for (std::size_t i = 0; i < HORSES; ++i) {
    const std::uint8_t p = horses[seat][i];
    if (p == STABLE) {
      // A stabled horse enters only on a six and only when no horse of its own already stands on
      // relative square 0.
      if (die == SIX && !own_horse_at(horses, seat, 0)) list.push_back(i);
      continue;
    }
    const std::uint32_t t = std::uint32_t(p) + die;
    // The move must land exactly on or short of the centre. Any number of horses may share the
    // centre, but no other square of one's own. Example: at 53 with a 4, the target is 57, so the
    // horse is not listed.
    if (p != CENTRE && t <= CENTRE && (t == CENTRE || !own_horse_at(horses, seat, std::uint8_t(t)))) list.push_back(i);
  }
  return list;
}

std::uint32_t apply_move(Horses& horses, std::size_t seat, std::size_t horse, std::uint8_t die) {
  check_index(seat, horse);
  const std::uint8_t p = horses[seat][horse];
  std::uint8_t q = 0;
  if (p == STABLE) {
    // On a refused move the table is left unchanged and 0 is returned.
    if (die != SIX) return 0;
  } else {
    if (p >= CENTRE || std::uint32_t(p) + die > CENTRE) return 0;
    q = std::uint8_t(p + die);
  }
  horses[seat][horse] = q;
  // Home-column and centre positions belong to one seat only, so nothing can be captured there.
  if (q > LAST_TRACK) return 0;
  const std::uint32_t target = absolute_square(seat, q);
  std::uint32_t captured = 0;
  for (std::size_t i = 0; i < SEATS; ++i) {
    if (i == seat) continue;
    for (std::uint8_t& b : horses[i]) {
      // Each opponent's relative position is turned into an absolute square before comparing, and
      // every opponent horse on the square is sent back, not just one.
      if (b <= LAST_TRACK && absolute_square(i, b) == target) {
        b = STABLE;
        ++captured;
      }
    }
  }
  return captured;
}

bool is_threatened(const Horses& horses, std::size_t seat, std::uint32_t square, std::span<const std::size_t> seats) {
  for (std::size_t s : seats) {
    if (s == seat || s >= SEATS) continue;
    for (std::uint8_t b : horses[s]) {
      if (b == STABLE) {
        // A stabled opponent can reach only its own start square, by entering.
        if (square == SEAT_SPACING * s) return true;
        continue;
      }
      if (b > LAST_TRACK) continue;
      const std::uint32_t from = absolute_square(s, b);
      const std::uint32_t d = (square % TRACK_LENGTH + TRACK_LENGTH - from) % TRACK_LENGTH;
      // d is the forward distance around the track. Example: from 50 to square 2 gives (2 + 52 -
      // 50) % 52 = 4. The b + d test drops reaches that would turn into the opponent's home
      // column.
      if (d >= 1 && d <= 6 && b + d <= LAST_TRACK) return true;
    }
  }
  return false;
}

std::uint8_t roll_die() { return std::uint8_t(rng::range(1, 6)); }

std::pair<std::int32_t, std::size_t> rate_move(const Horses& horses, std::size_t seat, std::uint8_t die,
                                               std::span<const std::size_t> seats, std::size_t horse) {
  check_index(seat, horse);
  const std::uint8_t old = horses[seat][horse];
  // The move is tried on a copy, so the caller's table is untouched.
  Horses after = horses;
  const std::uint32_t captures = apply_move(after, seat, horse, die);
  const std::uint8_t now = after[seat][horse];
  const std::int32_t r = std::int32_t(rng::below(0, RANDOM_SPAN));
  std::int32_t rating = r + PER_SQUARE * std::int32_t(now);
  if (now == CENTRE) rating += ARRIVAL;
  rating += PER_CAPTURE * std::int32_t(captures);
  if (old == STABLE) rating += LEAVE_STABLE;
  if (old <= LAST_TRACK && now >= FIRST_HOME) rating += ENTER_HOME;
  // The landing threat is judged on the table after the move, where captured horses already sit in
  // their stables.
  if (now <= LAST_TRACK && is_threatened(after, seat, absolute_square(seat, now), seats)) rating -= THREATENED_LANDING;
  // The escape bonus is judged on the table before the move.
  if (old <= LAST_TRACK && is_threatened(horses, seat, absolute_square(seat, old), seats)) rating += ESCAPE;
  return {rating, horse};
}

std::optional<std::size_t> computer_choice(const Horses& horses, std::size_t seat, std::uint8_t die,
                                           std::span<const std::size_t> seats) {
  const std::vector<std::size_t> list = movable_horses(horses, seat, die);
  if (list.empty()) return std::nullopt;
  auto best = rate_move(horses, seat, die, seats, list.front());
  for (std::size_t k = 1; k < list.size(); ++k) {
    const auto rated = rate_move(horses, seat, die, seats, list[k]);
    // With >=, an equal rating replaces the current best, so ties go to the later horse. The
    // random term of each rating makes such ties uncommon.
    if (rated.first >= best.first) best = rated;
  }
  return best.second;
}

}  // namespace dada
