// Move generation, making moves, keys, move texts and results; see position.h.
//
// The generator first produces the pseudo-legal moves in their fixed order (square by square
// from a1; per piece its own order of targets and rays), then keeps the legal ones in place.
// Legality is decided from the king's checkers and pinned pieces rather than by making every
// move: a move of an unpinned piece other than the king is legal when it leaves no check
// unanswered, a king step when its target is not attacked once the king has left its square.
// Castling, en-passant captures, moves of pinned pieces and positions without exactly one king
// of the side to move take the plain route: make the move, then test the king's square.
#include "games/chess/position.h"

#include <bit>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chess {
namespace {

// Square arithmetic: index = rank × 8 + file.
constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
constexpr std::uint64_t bit(int sq) { return std::uint64_t(1) << sq; }
constexpr int kind_of(std::int8_t p) { return p < 0 ? -p : p; }

struct Offset {
  int file, rank;
};

constexpr Offset KNIGHT_OFFSETS[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Offset KING_OFFSETS[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Ray directions: the rook's four (0..3), then the bishop's four (4..7); a queen walks all eight.
constexpr Offset RAY_DIRECTIONS[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int ROOK_RAYS_BEGIN = 0, BISHOP_RAYS_BEGIN = 4, RAYS_END = 8;

// The on-board squares one jump away from a square, in the offsets' order.
struct Jumps {
  std::uint8_t count = 0;
  std::uint8_t squares[8] = {};
};

struct Tables {
  Jumps knight[64];
  Jumps king[64];
  std::uint64_t rays[64][8];  // the squares of each ray, as a set
};

// Builds every square's jump lists and ray sets.
constexpr Tables make_tables() {
  Tables t{};
  for (int sq = 0; sq < 64; ++sq) {
    const int f = file_of(sq), r = rank_of(sq);
    for (const Offset o : KNIGHT_OFFSETS)
      if (on_board(f + o.file, r + o.rank)) {
        Jumps& j = t.knight[sq];
        j.squares[j.count++] = std::uint8_t((r + o.rank) * 8 + f + o.file);
      }
    for (const Offset o : KING_OFFSETS)
      if (on_board(f + o.file, r + o.rank)) {
        Jumps& j = t.king[sq];
        j.squares[j.count++] = std::uint8_t((r + o.rank) * 8 + f + o.file);
      }
    for (int d = 0; d < RAYS_END; ++d)
      for (int nf = f + RAY_DIRECTIONS[d].file, nr = r + RAY_DIRECTIONS[d].rank; on_board(nf, nr);
           nf += RAY_DIRECTIONS[d].file, nr += RAY_DIRECTIONS[d].rank)
        t.rays[sq][d] |= bit(nr * 8 + nf);
  }
  return t;
}

constexpr Tables TABLES = make_tables();

// Whether a ray direction walks toward higher square indices (its nearest square is the lowest).
constexpr bool ascending(int d) { return RAY_DIRECTIONS[d].rank > 0 || (RAY_DIRECTIONS[d].rank == 0 && RAY_DIRECTIONS[d].file > 0); }

// The square of a set nearest to the start of a ray going in direction d (the set is not empty).
inline int nearest(std::uint64_t set, int d) {
  return ascending(d) ? std::countr_zero(set) : 63 - std::countl_zero(set);
}

// The rights that survive a move from or to each square.
constexpr std::array<std::uint8_t, 64> make_rights_kept() {
  std::array<std::uint8_t, 64> kept{};
  for (auto& k : kept) k = CASTLE_ALL;
  kept[0] = std::uint8_t(CASTLE_ALL & ~CASTLE_WHITE_QUEEN_SIDE);
  kept[7] = std::uint8_t(CASTLE_ALL & ~CASTLE_WHITE_KING_SIDE);
  kept[56] = std::uint8_t(CASTLE_ALL & ~CASTLE_BLACK_QUEEN_SIDE);
  kept[63] = std::uint8_t(CASTLE_ALL & ~CASTLE_BLACK_KING_SIDE);
  kept[4] = std::uint8_t(CASTLE_ALL & ~(CASTLE_WHITE_KING_SIDE | CASTLE_WHITE_QUEEN_SIDE));
  kept[60] = std::uint8_t(CASTLE_ALL & ~(CASTLE_BLACK_KING_SIDE | CASTLE_BLACK_QUEEN_SIDE));
  return kept;
}

constexpr std::array<std::uint8_t, 64> RIGHTS_KEPT = make_rights_kept();

using Board = std::array<std::int8_t, 64>;

// The occupied squares and the white pieces' squares, as sets.
struct Occupancy {
  std::uint64_t occupied = 0;
  std::uint64_t white = 0;
};

// Reads the occupied and the white squares off the board.
Occupancy occupancy(const Board& b) {
  Occupancy o;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int chunk = 0; chunk < 4; ++chunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + 16 * chunk));
    const auto empty = std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
    const auto white = std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, zero))));
    o.occupied |= (~empty & 0xFFFF) << (16 * chunk);
    o.white |= white << (16 * chunk);
  }
#else
  for (int sq = 0; sq < 64; ++sq) {
    if (b[sq] != 0) o.occupied |= bit(sq);
    if (b[sq] > 0) o.white |= bit(sq);
  }
#endif
  return o;
}

// Whether a piece of the side whose sign is `by` (+1 white, −1 black) attacks the square, the
// board's occupied squares being `occupied`.
bool attacked(const Board& b, std::uint64_t occupied, int sq, int by) {
  const int f = file_of(sq), r = rank_of(sq);
  // Pawns of `by` stand one rank behind the square from their own point of view.
  const int pawn_rank = r - by;
  if (pawn_rank >= 0 && pawn_rank < 8) {
    const std::int8_t pawn = std::int8_t(by * piece::PAWN);
    if (f > 0 && b[pawn_rank * 8 + f - 1] == pawn) return true;
    if (f < 7 && b[pawn_rank * 8 + f + 1] == pawn) return true;
  }
  const std::int8_t knight = std::int8_t(by * piece::KNIGHT), king = std::int8_t(by * piece::KING);
  const Jumps& kn = TABLES.knight[sq];
  for (int i = 0; i < kn.count; ++i)
    if (b[kn.squares[i]] == knight) return true;
  const Jumps& kg = TABLES.king[sq];
  for (int i = 0; i < kg.count; ++i)
    if (b[kg.squares[i]] == king) return true;
  const std::int8_t rook = std::int8_t(by * piece::ROOK), bishop = std::int8_t(by * piece::BISHOP),
                    queen = std::int8_t(by * piece::QUEEN);
  for (int d = 0; d < RAYS_END; ++d) {
    const std::uint64_t blockers = TABLES.rays[sq][d] & occupied;
    if (blockers == 0) continue;
    const std::int8_t p = b[nearest(blockers, d)];
    if (p == queen || p == (d < BISHOP_RAYS_BEGIN ? rook : bishop)) return true;
  }
  return false;
}

// Appends the pseudo-legal moves of the side to move, in generation order; with
// `captures_only`, only those whose target holds a piece or that promote. Notes the first
// square of the mover's king and how many kings it has.
template <bool captures_only>
void generate_pseudo(const Position& pos, const Occupancy& occ, MoveList& out, int& king_sq, int& king_count) {
  const Board& b = pos.squares;
  const bool white = pos.white_to_move;
  const int us = white ? 1 : -1;
  const std::uint64_t own = white ? occ.white : occ.occupied & ~occ.white;
  const std::uint64_t enemy = occ.occupied & ~own;
  const std::uint64_t targets = captures_only ? enemy : ~own;  // where non-pawn pieces may go
  const int forward = 8 * us;
  const int start_rank = white ? 1 : 6;
  const int promotion_rank = white ? 7 : 0;
  const int ep = pos.en_passant ? int(*pos.en_passant) : -1;
  king_sq = -1;
  king_count = 0;
  for (std::uint64_t pieces = own; pieces != 0; pieces &= pieces - 1) {
    const int sq = std::countr_zero(pieces);
    const std::uint8_t from = std::uint8_t(sq);
    switch (b[sq] * us) {
      case piece::PAWN: {
        const int f = file_of(sq), next_rank = rank_of(sq) + us;
        if (next_rank < 0 || next_rank > 7) break;
        const int one = sq + forward;
        if (!(occ.occupied & bit(one))) {
          if (!captures_only || next_rank == promotion_rank) push_promotions(promotion_rank, from, std::uint8_t(one), out);
          if (!captures_only && rank_of(sq) == start_rank && !(occ.occupied & bit(one + forward)))
            out.push_back(ChessMove{from, std::uint8_t(one + forward), 0});
        }
        if (f > 0 && ((enemy & bit(one - 1)) || (!captures_only && one - 1 == ep && !(occ.occupied & bit(one - 1)))))
          push_promotions(promotion_rank, from, std::uint8_t(one - 1), out);
        if (f < 7 && ((enemy & bit(one + 1)) || (!captures_only && one + 1 == ep && !(occ.occupied & bit(one + 1)))))
          push_promotions(promotion_rank, from, std::uint8_t(one + 1), out);
        break;
      }
      case piece::KNIGHT: {
        const Jumps& j = TABLES.knight[sq];
        for (int i = 0; i < j.count; ++i)
          if (targets & bit(j.squares[i])) out.push_back(ChessMove{from, j.squares[i], 0});
        break;
      }
      case piece::KING: {
        if (king_count++ == 0) king_sq = sq;
        const Jumps& j = TABLES.king[sq];
        for (int i = 0; i < j.count; ++i)
          if (targets & bit(j.squares[i])) out.push_back(ChessMove{from, j.squares[i], 0});
        if (captures_only) break;
        const int home = white ? 4 : 60;
        if (sq != home || attacked(b, occ.occupied, sq, -us)) break;
        const std::uint8_t king_side = white ? CASTLE_WHITE_KING_SIDE : CASTLE_BLACK_KING_SIDE;
        const std::uint8_t queen_side = white ? CASTLE_WHITE_QUEEN_SIDE : CASTLE_BLACK_QUEEN_SIDE;
        const std::uint64_t king_side_path = bit(sq + 1) | bit(sq + 2);
        const std::uint64_t queen_side_path = bit(sq - 1) | bit(sq - 2) | bit(sq - 3);
        if ((pos.castling & king_side) && !(occ.occupied & king_side_path) && !attacked(b, occ.occupied, sq + 1, -us) &&
            !attacked(b, occ.occupied, sq + 2, -us))
          out.push_back(ChessMove{from, std::uint8_t(sq + 2), 0});
        if ((pos.castling & queen_side) && !(occ.occupied & queen_side_path) &&
            !attacked(b, occ.occupied, sq - 2, -us) && !attacked(b, occ.occupied, sq - 1, -us))
          out.push_back(ChessMove{from, std::uint8_t(sq - 2), 0});
        break;
      }
      default: {  // bishop, rook, queen
        const int kind = b[sq] * us;
        const int first = kind == piece::BISHOP ? BISHOP_RAYS_BEGIN : ROOK_RAYS_BEGIN;
        const int last = kind == piece::ROOK ? BISHOP_RAYS_BEGIN : RAYS_END;
        for (int d = first; d < last; ++d) {
          const std::uint64_t ray = TABLES.rays[sq][d];
          const std::uint64_t blockers = ray & occ.occupied;
          const int stop = blockers != 0 ? nearest(blockers, d) : -1;
          if (!captures_only) {
            // The empty squares before the first piece, nearest first.
            std::uint64_t free_squares = stop >= 0 ? ray & ~TABLES.rays[stop][d] & ~bit(stop) : ray;
            while (free_squares != 0) {
              const int t = nearest(free_squares, d);
              out.push_back(ChessMove{from, std::uint8_t(t), 0});
              free_squares &= ~bit(t);
            }
          }
          if (stop >= 0 && (enemy & bit(stop))) out.push_back(ChessMove{from, std::uint8_t(stop), 0});
        }
        break;
      }
    }
  }
}

// Whether the mover's king is safe after the move, by making it.
bool leaves_king_safe(const Position& pos, ChessMove m) {
  const Position after = pos.make_move(m);
  return !after.is_attacked(after.king_square(pos.white_to_move), after.white_to_move);
}

// What the legality test needs to know of the king of the side to move.
struct KingSafety {
  std::uint64_t check_mask = ~std::uint64_t(0);  // targets that answer every check
  std::uint64_t pinned = 0;                      // our pieces pinned to the king
};

// Finds the checks on the king of side `us` (+1 white, −1 black) and the pieces pinned to it.
KingSafety king_safety(const Board& b, const Occupancy& occ, int king_sq, int us) {
  const int them = -us;
  std::uint64_t blocks = 0;  // squares that answer the checks found so far
  int checkers = 0;
  const auto add_contact_checker = [&](int sq) {
    ++checkers;
    blocks |= bit(sq);
  };
  const int f = file_of(king_sq), pawn_rank = rank_of(king_sq) + us;
  if (pawn_rank >= 0 && pawn_rank < 8) {
    const std::int8_t pawn = std::int8_t(them * piece::PAWN);
    if (f > 0 && b[pawn_rank * 8 + f - 1] == pawn) add_contact_checker(pawn_rank * 8 + f - 1);
    if (f < 7 && b[pawn_rank * 8 + f + 1] == pawn) add_contact_checker(pawn_rank * 8 + f + 1);
  }
  const Jumps& kn = TABLES.knight[king_sq];
  for (int i = 0; i < kn.count; ++i)
    if (b[kn.squares[i]] == them * piece::KNIGHT) add_contact_checker(kn.squares[i]);
  const Jumps& kg = TABLES.king[king_sq];
  for (int i = 0; i < kg.count; ++i)
    if (b[kg.squares[i]] == them * piece::KING) add_contact_checker(kg.squares[i]);
  KingSafety safety;
  const std::uint64_t own = us > 0 ? occ.white : occ.occupied & ~occ.white;
  for (int d = 0; d < RAYS_END; ++d) {
    const std::uint64_t ray = TABLES.rays[king_sq][d];
    const std::uint64_t blockers = ray & occ.occupied;
    if (blockers == 0) continue;
    const int slider = them * (d < BISHOP_RAYS_BEGIN ? piece::ROOK : piece::BISHOP), queen = them * piece::QUEEN;
    const int first = nearest(blockers, d);
    if (own & bit(first)) {
      const std::uint64_t behind = TABLES.rays[first][d] & occ.occupied;
      if (behind == 0) continue;
      const int p = b[nearest(behind, d)];
      if (p == slider || p == queen) safety.pinned |= bit(first);
    } else if (b[first] == slider || b[first] == queen) {
      ++checkers;
      blocks |= ray & ~TABLES.rays[first][d];
    }
  }
  if (checkers == 1) safety.check_mask = blocks;
  if (checkers >= 2) safety.check_mask = 0;
  return safety;
}

// Keeps, in place and in order, the pseudo-legal moves that leave the mover's king safe.
void keep_legal(const Position& pos, const Occupancy& occ, MoveList& moves, int king_sq, int king_count) {
  if (moves.empty()) return;
  std::size_t kept = 0;
  if (king_count != 1) {
    for (const ChessMove m : moves)
      if (leaves_king_safe(pos, m)) moves[kept++] = m;
    moves.count = kept;
    return;
  }
  const int us = pos.white_to_move ? 1 : -1;
  const KingSafety safety = king_safety(pos.squares, occ, king_sq, us);
  const int ep = pos.en_passant ? int(*pos.en_passant) : -1;
  const std::uint64_t without_king = occ.occupied & ~bit(king_sq);
  for (const ChessMove m : moves) {
    bool legal;
    if (m.from == king_sq) {
      legal = std::abs(m.to - m.from) == 2 ? leaves_king_safe(pos, m) : !attacked(pos.squares, without_king, m.to, -us);
    } else if ((safety.pinned & bit(m.from)) || (m.to == ep && kind_of(pos.squares[m.from]) == piece::PAWN)) {
      legal = leaves_king_safe(pos, m);
    } else {
      legal = (safety.check_mask & bit(m.to)) != 0;
    }
    if (legal) moves[kept++] = m;
  }
  moves.count = kept;
}

constexpr char PROMOTION_LETTERS[6] = {0, 0, 'n', 'b', 'r', 'q'};

// Writes the move's text into `text` and returns its length (4, or 5 with a promotion).
std::size_t write_uci(ChessMove m, char (&text)[5]) {
  text[0] = char('a' + file_of(m.from));
  text[1] = char('1' + rank_of(m.from));
  text[2] = char('a' + file_of(m.to));
  text[3] = char('1' + rank_of(m.to));
  if (m.promotion < 2 || m.promotion > 5) return 4;
  text[4] = PROMOTION_LETTERS[m.promotion];
  return 5;
}

}  // namespace

Position Position::start() {
  Position p;
  constexpr std::int8_t BACK_RANK[8] = {piece::ROOK, piece::KNIGHT, piece::BISHOP, piece::QUEEN,
                                        piece::KING, piece::BISHOP, piece::KNIGHT, piece::ROOK};
  for (int f = 0; f < 8; ++f) {
    p.squares[f] = BACK_RANK[f];
    p.squares[8 + f] = piece::PAWN;
    p.squares[48 + f] = -piece::PAWN;
    p.squares[56 + f] = std::int8_t(-BACK_RANK[f]);
  }
  p.castling = CASTLE_ALL;
  return p;
}

void generate_legal(const Position& pos, MoveList& out) {
  out.count = 0;
  const Occupancy occ = occupancy(pos.squares);
  int king_sq = 0, king_count = 0;
  generate_pseudo<false>(pos, occ, out, king_sq, king_count);
  keep_legal(pos, occ, out, king_sq, king_count);
}

void generate_legal_captures(const Position& pos, MoveList& out) {
  out.count = 0;
  const Occupancy occ = occupancy(pos.squares);
  int king_sq = 0, king_count = 0;
  generate_pseudo<true>(pos, occ, out, king_sq, king_count);
  keep_legal(pos, occ, out, king_sq, king_count);
}

std::vector<ChessMove> Position::legal_moves() const {
  MoveList list;
  generate_legal(*this, list);
  std::vector<ChessMove> moves;
  moves.reserve(list.size() > 48 ? list.size() : 48);
  moves.assign(list.begin(), list.end());
  return moves;
}

Position Position::make_move(ChessMove m) const {
  Position next = *this;
  const std::int8_t moving = squares[m.from];
  const std::int8_t captured = squares[m.to];
  const std::optional<std::uint8_t> old_en_passant = en_passant;
  next.squares[m.to] = m.promotion != 0 ? std::int8_t(moving < 0 ? -m.promotion : m.promotion) : moving;
  next.squares[m.from] = 0;
  next.en_passant.reset();
  const int kind = kind_of(moving);
  if (kind == piece::PAWN) {
    if (old_en_passant && *old_en_passant == m.to) next.squares[moving > 0 ? m.to - 8 : m.to + 8] = 0;
    if (std::abs(m.to - m.from) == 16) next.en_passant = std::uint8_t((m.from + m.to) / 2);
  }
  if (kind == piece::KING && std::abs(m.to - m.from) == 2) {
    const int rook_from = m.to > m.from ? m.from + 3 : m.from - 4;
    const int rook_to = m.to > m.from ? m.from + 1 : m.from - 1;
    next.squares[rook_to] = next.squares[rook_from];
    next.squares[rook_from] = 0;
  }
  next.castling = std::uint8_t(castling & RIGHTS_KEPT[m.from] & RIGHTS_KEPT[m.to]);
  next.halfmove = (kind == piece::PAWN || captured != 0) ? 0 : halfmove + 1;
  next.white_to_move = !white_to_move;
  return next;
}

std::uint8_t Position::king_square(bool white) const {
  const std::int8_t king = white ? piece::KING : std::int8_t(-piece::KING);
  for (int sq = 0; sq < 64; ++sq)
    if (squares[sq] == king) return std::uint8_t(sq);
  return 0;
}

bool Position::is_attacked(std::uint8_t square, bool by_white) const {
  if (square >= 64) return false;
  return attacked(squares, occupancy(squares).occupied, square, by_white ? 1 : -1);
}

std::uint64_t Position::hash() const {
  std::array<std::uint8_t, 67> bytes{};
  for (int sq = 0; sq < 64; ++sq) bytes[sq] = std::uint8_t(squares[sq]);
  bytes[64] = white_to_move ? 1 : 0;
  bytes[65] = castling;
  bytes[66] = en_passant ? *en_passant : 0xFF;
  return fnv1a_64(bytes);
}

std::optional<ChessMove> Position::parse_uci(std::string_view text) const {
  if (text.size() != 4 && text.size() != 5) return std::nullopt;  // no move is written otherwise
  MoveList moves;
  generate_legal(*this, moves);
  for (const ChessMove m : moves) {
    char written[5];
    const std::size_t length = write_uci(m, written);
    if (std::string_view(written, length) == text) return m;
  }
  return std::nullopt;
}

std::string move_to_uci(ChessMove m) {
  char text[5];
  return std::string(text, write_uci(m, text));
}

std::uint8_t chess_result(const Position& pos, std::span<const std::uint64_t> keys) {
  MoveList moves;
  generate_legal(pos, moves);
  if (moves.empty()) {
    const bool in_check = pos.is_attacked(pos.king_square(pos.white_to_move), !pos.white_to_move);
    return std::uint8_t(in_check ? ChessResult::checkmate : ChessResult::stalemate);
  }
  if (pos.halfmove >= 100) return std::uint8_t(ChessResult::fifty_moves);
  if (!keys.empty()) {
    int repeats = 0;
    for (const std::uint64_t k : keys) repeats += k == keys.back();
    if (repeats >= 3) return std::uint8_t(ChessResult::threefold);
  }
  int minor_pieces = 0;
  for (const std::int8_t p : pos.squares) {
    const int kind = kind_of(p);
    if (kind == piece::PAWN || kind == piece::ROOK || kind == piece::QUEEN) return NO_RESULT;
    if (kind == piece::KNIGHT || kind == piece::BISHOP) ++minor_pieces;
  }
  return minor_pieces <= 1 ? std::uint8_t(ChessResult::insufficient_material) : NO_RESULT;
}

}  // namespace chess
