// Move generation, making moves, keys, move texts and results; see position.h.
//
// The generator works from the piece sets and precomputed attack sets, in two passes. First it
// finds the legal targets of every piece of the side to move, kind by kind: the squares that
// answer every check and keep a pinned piece on its pin line, and for the king the squares that
// stay unattacked once it has left its own. Castling and en-passant captures are made and the
// king's square tested instead, and so is every move of a side without exactly one king. Then
// it writes the moves out in their fixed order: square by square from a1, each piece in its own
// order of targets and rays.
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
constexpr Bitboard bit(int sq) { return Bitboard(1) << sq; }
constexpr int kind_of(std::int8_t p) { return p < 0 ? -p : p; }
inline int lowest(Bitboard set) { return std::countr_zero(set); }
constexpr bool more_than_one(Bitboard set) { return (set & (set - 1)) != 0; }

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
  Jumps knight_jumps[64];
  Jumps king_jumps[64];
  Bitboard knight[64];             // the knight's jumps as a set
  Bitboard king[64];               // the king's steps as a set
  Bitboard pawn[2][64];            // the squares a pawn of each colour attacks
  Bitboard rays[64][8];            // the squares of each ray
  Bitboard rook_lines[64];         // the squares a rook reaches on an empty board
  Bitboard bishop_lines[64];       // the same for a bishop
  Bitboard between[64][64];        // the squares strictly between two squares of a ray, else none
  Bitboard line[64][64];           // the whole line through two squares of a ray, else none
};

// The direction whose offsets are the opposite of d's.
constexpr int opposite(int d) {
  for (int o = 0; o < RAYS_END; ++o)
    if (RAY_DIRECTIONS[o].file == -RAY_DIRECTIONS[d].file && RAY_DIRECTIONS[o].rank == -RAY_DIRECTIONS[d].rank) return o;
  return d;
}

// Builds every square's jump lists, attack sets, rays and lines.
constexpr Tables make_tables() {
  Tables t{};
  for (int sq = 0; sq < 64; ++sq) {
    const int f = file_of(sq), r = rank_of(sq);
    for (const Offset o : KNIGHT_OFFSETS)
      if (on_board(f + o.file, r + o.rank)) {
        Jumps& j = t.knight_jumps[sq];
        j.squares[j.count++] = std::uint8_t((r + o.rank) * 8 + f + o.file);
        t.knight[sq] |= bit((r + o.rank) * 8 + f + o.file);
      }
    for (const Offset o : KING_OFFSETS)
      if (on_board(f + o.file, r + o.rank)) {
        Jumps& j = t.king_jumps[sq];
        j.squares[j.count++] = std::uint8_t((r + o.rank) * 8 + f + o.file);
        t.king[sq] |= bit((r + o.rank) * 8 + f + o.file);
      }
    for (const int df : {-1, 1}) {
      if (on_board(f + df, r + 1)) t.pawn[WHITE][sq] |= bit((r + 1) * 8 + f + df);
      if (on_board(f + df, r - 1)) t.pawn[BLACK][sq] |= bit((r - 1) * 8 + f + df);
    }
    for (int d = 0; d < RAYS_END; ++d) {
      for (int nf = f + RAY_DIRECTIONS[d].file, nr = r + RAY_DIRECTIONS[d].rank; on_board(nf, nr);
           nf += RAY_DIRECTIONS[d].file, nr += RAY_DIRECTIONS[d].rank)
        t.rays[sq][d] |= bit(nr * 8 + nf);
      (d < BISHOP_RAYS_BEGIN ? t.rook_lines : t.bishop_lines)[sq] |= t.rays[sq][d];
    }
  }
  for (int a = 0; a < 64; ++a)
    for (int d = 0; d < RAYS_END; ++d)
      for (Bitboard ray = t.rays[a][d]; ray != 0; ray &= ray - 1) {
        const int b = std::countr_zero(ray);
        t.between[a][b] = t.rays[a][d] & ~t.rays[b][d] & ~bit(b);
        t.line[a][b] = t.rays[a][d] | t.rays[a][opposite(d)] | bit(a);
      }
  return t;
}

constexpr Tables TABLES = make_tables();

// Whether a ray direction walks toward higher square indices (its nearest square is the lowest).
constexpr bool ascending(int d) { return RAY_DIRECTIONS[d].rank > 0 || (RAY_DIRECTIONS[d].rank == 0 && RAY_DIRECTIONS[d].file > 0); }

// The square of a set nearest to the start of a ray going in direction d (the set is not empty).
inline int nearest(Bitboard set, int d) { return ascending(d) ? std::countr_zero(set) : 63 - std::countl_zero(set); }

// The squares a slider on `sq` reaches along ray d: up to and including the first piece.
inline Bitboard ray_attacks(int sq, int d, Bitboard occupied) {
  const Bitboard ray = TABLES.rays[sq][d], blockers = ray & occupied;
  return blockers != 0 ? ray ^ TABLES.rays[nearest(blockers, d)][d] : ray;
}

// The squares a slider on `sq` reaches along rays first .. last - 1.
inline Bitboard slider_attacks(int sq, int first, int last, Bitboard occupied) {
  Bitboard attacks = 0;
  for (int d = first; d < last; ++d) attacks |= ray_attacks(sq, d, occupied);
  return attacks;
}

inline Bitboard rook_attacks(int sq, Bitboard occupied) { return slider_attacks(sq, ROOK_RAYS_BEGIN, BISHOP_RAYS_BEGIN, occupied); }
inline Bitboard bishop_attacks(int sq, Bitboard occupied) { return slider_attacks(sq, BISHOP_RAYS_BEGIN, RAYS_END, occupied); }

// The pieces of side `by` that attack the square, the occupied squares being `occupied`.
Bitboard attackers(const PieceSets& s, Bitboard occupied, int sq, int by) {
  Bitboard found = (TABLES.pawn[by ^ 1][sq] & s.kind[piece::PAWN]) | (TABLES.knight[sq] & s.kind[piece::KNIGHT]) |
                   (TABLES.king[sq] & s.kind[piece::KING]);
  const Bitboard rooks = s.colour[std::size_t(by)] & (s.kind[piece::ROOK] | s.kind[piece::QUEEN]);
  const Bitboard bishops = s.colour[std::size_t(by)] & (s.kind[piece::BISHOP] | s.kind[piece::QUEEN]);
  if (TABLES.rook_lines[sq] & rooks) found |= rook_attacks(sq, occupied) & rooks;
  if (TABLES.bishop_lines[sq] & bishops) found |= bishop_attacks(sq, occupied) & bishops;
  return found & s.colour[std::size_t(by)];
}

// Whether a piece of side `by` attacks the square.
inline bool attacked(const PieceSets& s, Bitboard occupied, int sq, int by) { return attackers(s, occupied, sq, by) != 0; }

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

// Makes a move on the position by the rules; each square the move changes is written through
// `put(square, piece)`, so that what is derived from the squares can follow.
template <class Put>
void apply_move(Position& p, ChessMove m, Put put) {
  const std::int8_t moving = p.squares[m.from];
  const std::int8_t captured = p.squares[m.to];
  const std::optional<std::uint8_t> old_en_passant = p.en_passant;
  put(m.to, m.promotion != 0 ? std::int8_t(moving < 0 ? -m.promotion : m.promotion) : moving);
  put(m.from, std::int8_t(0));
  p.en_passant.reset();
  const int kind = kind_of(moving);
  if (kind == piece::PAWN) {
    if (old_en_passant && *old_en_passant == m.to) put(moving > 0 ? m.to - 8 : m.to + 8, std::int8_t(0));
    if (std::abs(m.to - m.from) == 16) p.en_passant = std::uint8_t((m.from + m.to) / 2);
  }
  if (kind == piece::KING && std::abs(m.to - m.from) == 2) {
    const int rook_from = m.to > m.from ? m.from + 3 : m.from - 4;
    const int rook_to = m.to > m.from ? m.from + 1 : m.from - 1;
    put(rook_to, p.squares[rook_from]);
    put(rook_from, std::int8_t(0));
  }
  p.castling = std::uint8_t(p.castling & RIGHTS_KEPT[m.from] & RIGHTS_KEPT[m.to]);
  p.halfmove = (kind == piece::PAWN || captured != 0) ? 0 : p.halfmove + 1;
  p.white_to_move = !p.white_to_move;
}

// Moves the square's bit from the sets of piece `before` to those of piece `after`.
inline void change(PieceSets& s, int sq, std::int8_t before, std::int8_t after) {
  const Bitboard b = bit(sq);
  s.kind[std::size_t(kind_of(before))] ^= b;
  s.kind[std::size_t(kind_of(after))] ^= b;
  if (before != 0) s.colour[before < 0 ? BLACK : WHITE] ^= b;
  if (after != 0) s.colour[after < 0 ? BLACK : WHITE] ^= b;
}

// Whether the mover's king is safe after the move, by making it.
bool leaves_king_safe(const Board& board, ChessMove m) {
  Board next = board;
  next.play(m);
  const int us = board.pos.white_to_move ? WHITE : BLACK;
  const Bitboard kings = next.sets.pieces(us, piece::KING);
  return !attacked(next.sets, next.sets.occupied(), kings != 0 ? lowest(kings) : 0, us ^ 1);
}

// What the legality test needs to know of the king of the side to move.
struct KingSafety {
  int king = -1;                     // its square; -1 when the side has not exactly one king
  Bitboard check_mask = ~Bitboard(0);  // targets that answer every check
  Bitboard pinned = 0;               // own pieces pinned to the king

  // The targets open to the piece on `from`, as far as checks and pins go.
  Bitboard allowed(int from) const {
    return (pinned & bit(from)) != 0 ? check_mask & TABLES.line[king][from] : check_mask;
  }
};

// Finds the checks on the king of side `us` and the pieces pinned to it.
KingSafety king_safety(const PieceSets& s, int us) {
  KingSafety safety;
  const Bitboard kings = s.pieces(us, piece::KING);
  if (kings == 0 || more_than_one(kings)) return safety;
  const int king = lowest(kings), them = us ^ 1;
  safety.king = king;
  const Bitboard occupied = s.occupied();
  const Bitboard checkers = attackers(s, occupied, king, them);
  if (checkers != 0) safety.check_mask = more_than_one(checkers) ? 0 : TABLES.between[king][lowest(checkers)] | checkers;
  const Bitboard snipers = ((TABLES.rook_lines[king] & (s.kind[piece::ROOK] | s.kind[piece::QUEEN])) |
                            (TABLES.bishop_lines[king] & (s.kind[piece::BISHOP] | s.kind[piece::QUEEN]))) &
                           s.colour[std::size_t(them)];
  for (Bitboard sniper = snipers; sniper != 0; sniper &= sniper - 1) {
    const Bitboard blockers = TABLES.between[king][lowest(sniper)] & occupied;
    if (blockers != 0 && !more_than_one(blockers) && (blockers & s.colour[std::size_t(us)]) != 0) safety.pinned |= blockers;
  }
  return safety;
}

// The castling targets (g and c of the home rank) open to side `us`'s king on `from`.
Bitboard castling_targets(const Board& board, int from, int us) {
  const bool white = us == WHITE;
  const std::uint8_t king_side = white ? CASTLE_WHITE_KING_SIDE : CASTLE_BLACK_KING_SIDE;
  const std::uint8_t queen_side = white ? CASTLE_WHITE_QUEEN_SIDE : CASTLE_BLACK_QUEEN_SIDE;
  const int home = white ? 4 : 60, them = us ^ 1;
  if (from != home || (board.pos.castling & (king_side | queen_side)) == 0) return 0;
  const PieceSets& s = board.sets;
  const Bitboard occupied = s.occupied();
  if (attacked(s, occupied, from, them)) return 0;
  Bitboard targets = 0;
  const Bitboard king_side_path = bit(from + 1) | bit(from + 2);
  const Bitboard queen_side_path = bit(from - 1) | bit(from - 2) | bit(from - 3);
  if ((board.pos.castling & king_side) && !(occupied & king_side_path) && !attacked(s, occupied, from + 1, them) &&
      !attacked(s, occupied, from + 2, them) && leaves_king_safe(board, ChessMove{std::uint8_t(from), std::uint8_t(from + 2), 0}))
    targets |= bit(from + 2);
  if ((board.pos.castling & queen_side) && !(occupied & queen_side_path) && !attacked(s, occupied, from - 2, them) &&
      !attacked(s, occupied, from - 1, them) && leaves_king_safe(board, ChessMove{std::uint8_t(from), std::uint8_t(from - 2), 0}))
    targets |= bit(from - 2);
  return targets;
}

// Shifts every square of a set by `delta` squares (toward h8 when positive).
constexpr Bitboard shifted(Bitboard set, int delta) { return delta > 0 ? set << delta : set >> -delta; }

constexpr Bitboard FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
constexpr Bitboard rank_set(int rank) { return Bitboard(0xFF) << (8 * rank); }

// Which of the legal moves a generation writes out, and in what order.
enum class Stage {
  all,    // every move, in generation order
  loud,   // the moves whose target holds a piece or that promote, in generation order
  quiet,  // the others, piece kind by piece kind (pawns first), each kind in generation order
};

// The legal pawn moves of the side to move, as the sets of pawns that make each kind of step.
struct PawnTargets {
  Bitboard from_one = 0;    // one step forward
  Bitboard from_two = 0;    // two steps forward
  Bitboard from_left = 0;   // the forward diagonal toward file - 1
  Bitboard from_right = 0;  // the forward diagonal toward file + 1
};

// Finds the pawns' legal steps of a stage.
template <Stage stage>
PawnTargets pawn_targets(const Board& board, const KingSafety& safety) {
  const PieceSets& s = board.sets;
  const bool white = board.pos.white_to_move;
  const int us = white ? WHITE : BLACK, forward = white ? 8 : -8;
  const Bitboard last = rank_set(white ? 7 : 0), second = rank_set(white ? 2 : 5);  // second: one step from the start
  const Bitboard empty = s.kind[0], enemy = s.colour[std::size_t(us ^ 1)];
  const std::optional<std::uint8_t> ep = board.pos.en_passant;
  const Bitboard en_passant = ep && *ep < 64 ? bit(*ep) : 0;
  // Where a pawn steps forward, where it captures; the en-passant square counts as a capture
  // target while empty (on the last rank it could only be in a position made up by hand).
  const Bitboard ahead = stage == Stage::all ? empty : stage == Stage::loud ? empty & last : empty & ~last;
  const Bitboard capturable = stage == Stage::all    ? enemy | (en_passant & empty)
                              : stage == Stage::loud ? enemy | (en_passant & empty & last)
                                                     : en_passant & empty & ~last;
  PawnTargets found;
  // Keeps the steps by `delta` that end in `reached` and in `open`; a step onto the en-passant
  // square may take the pawn behind it, so that one is made and tested.
  const auto keep = [&](Bitboard& from_set, Bitboard reached, int delta, Bitboard open) {
    from_set |= shifted(reached & ~en_passant & open, -delta);
    if ((reached & en_passant) && leaves_king_safe(board, ChessMove{std::uint8_t(*ep - delta), *ep, 0}))
      from_set |= shifted(en_passant, -delta);
  };
  const auto add = [&](Bitboard pawns, Bitboard open) {
    const Bitboard one = shifted(pawns, forward) & empty;
    keep(found.from_one, one & ahead, forward, open);
    if (stage != Stage::loud) keep(found.from_two, shifted(one & second, forward) & empty, 2 * forward, open);
    keep(found.from_left, shifted(pawns & ~FILE_A, forward - 1) & capturable, forward - 1, open);
    keep(found.from_right, shifted(pawns & ~FILE_H, forward + 1) & capturable, forward + 1, open);
  };
  const Bitboard pawns = s.pieces(us, piece::PAWN) & ~last;  // a pawn on the last rank has no step
  add(pawns & ~safety.pinned, safety.check_mask);
  for (Bitboard pinned = pawns & safety.pinned; pinned != 0; pinned &= pinned - 1) {
    const int from = lowest(pinned);
    add(bit(from), safety.allowed(from));
  }
  return found;
}

// Appends the moves to the targets among a piece's jumps, in the jumps' order.
inline void push_jumps(std::uint8_t from, const Jumps& jumps, Bitboard targets, MoveList& out) {
  for (int i = 0; i < jumps.count; ++i)
    if (targets & bit(jumps.squares[i])) out.push_back(ChessMove{from, jumps.squares[i], 0});
}

// Appends the legal moves of a stage for the side to move.
template <Stage stage>
void generate(const Board& board, MoveList& out) {
  const Position& pos = board.pos;
  const PieceSets& s = board.sets;
  const int us = pos.white_to_move ? WHITE : BLACK, them = us ^ 1;
  const Bitboard own = s.colour[std::size_t(us)], enemy = s.colour[std::size_t(them)];
  const Bitboard occupied = own | enemy;
  // The targets of the stage for every piece but a pawn.
  const Bitboard reachable = stage == Stage::all ? ~own : stage == Stage::loud ? enemy : s.kind[0];
  const int forward = us == WHITE ? 8 : -8, last_rank = us == WHITE ? 7 : 0;
  const KingSafety safety = king_safety(s, us);

  // First the legal targets of each piece that has any, kind by kind.
  std::array<Bitboard, 64> targets;
  Bitboard movers = 0;
  const auto note = [&](int from, Bitboard t) {
    targets[std::size_t(from)] = t;
    if (t != 0) movers |= bit(from);
  };
  const PawnTargets pawn = pawn_targets<stage>(board, safety);
  movers |= pawn.from_one | pawn.from_two | pawn.from_left | pawn.from_right;
  for (Bitboard knights = s.pieces(us, piece::KNIGHT); knights != 0; knights &= knights - 1) {
    const int from = lowest(knights);
    note(from, TABLES.knight[from] & reachable & safety.allowed(from));
  }
  // A slider's rays are walked only when its lines on an empty board hold a target.
  for (Bitboard bishops = s.pieces(us, piece::BISHOP); bishops != 0; bishops &= bishops - 1) {
    const int from = lowest(bishops);
    const Bitboard open = reachable & safety.allowed(from);
    if (TABLES.bishop_lines[from] & open) note(from, bishop_attacks(from, occupied) & open);
  }
  for (Bitboard rooks = s.pieces(us, piece::ROOK); rooks != 0; rooks &= rooks - 1) {
    const int from = lowest(rooks);
    const Bitboard open = reachable & safety.allowed(from);
    if (TABLES.rook_lines[from] & open) note(from, rook_attacks(from, occupied) & open);
  }
  for (Bitboard queens = s.pieces(us, piece::QUEEN); queens != 0; queens &= queens - 1) {
    const int from = lowest(queens);
    const Bitboard open = reachable & safety.allowed(from);
    if ((TABLES.rook_lines[from] | TABLES.bishop_lines[from]) & open)
      note(from, (rook_attacks(from, occupied) | bishop_attacks(from, occupied)) & open);
  }
  for (Bitboard kings = s.pieces(us, piece::KING); kings != 0; kings &= kings - 1) {
    const int from = lowest(kings);
    Bitboard legal = TABLES.king[from] & reachable;
    if (safety.king >= 0)
      for (Bitboard steps = legal; steps != 0; steps &= steps - 1) {
        const int to = lowest(steps);
        if (attacked(s, occupied ^ bit(from), to, them)) legal ^= bit(to);
      }
    if (stage != Stage::loud) legal |= castling_targets(board, from, us);
    note(from, legal);
  }

  // Then the moves of one piece, in its own order of targets.
  const auto write = [&](int sq) {
    const std::uint8_t from = std::uint8_t(sq);
    const int kind = kind_of(pos.squares[sq]);
    if (kind == piece::PAWN) {
      const int one = sq + forward;
      if (pawn.from_one & bit(sq)) push_promotions(last_rank, from, std::uint8_t(one), out);
      if (pawn.from_two & bit(sq)) out.push_back(ChessMove{from, std::uint8_t(one + forward), 0});
      if (pawn.from_left & bit(sq)) push_promotions(last_rank, from, std::uint8_t(one - 1), out);
      if (pawn.from_right & bit(sq)) push_promotions(last_rank, from, std::uint8_t(one + 1), out);
      return;
    }
    const Bitboard t = targets[std::size_t(sq)];
    if (!more_than_one(t)) {  // a single target needs no ordering
      out.push_back(ChessMove{from, std::uint8_t(lowest(t)), 0});
      return;
    }
    switch (kind) {
      case piece::KNIGHT:
        push_jumps(from, TABLES.knight_jumps[sq], t, out);
        break;
      case piece::KING:
        push_jumps(from, TABLES.king_jumps[sq], t, out);
        if (sq == (us == WHITE ? 4 : 60)) {
          if (t & bit(sq + 2)) out.push_back(ChessMove{from, std::uint8_t(sq + 2), 0});
          if (t & bit(sq - 2)) out.push_back(ChessMove{from, std::uint8_t(sq - 2), 0});
        }
        break;
      default: {  // bishop, rook, queen: ray by ray, nearest square first
        const int first = kind == piece::BISHOP ? BISHOP_RAYS_BEGIN : ROOK_RAYS_BEGIN;
        const int last = kind == piece::ROOK ? BISHOP_RAYS_BEGIN : RAYS_END;
        for (int d = first; d < last; ++d)
          for (Bitboard on_ray = t & TABLES.rays[sq][d]; on_ray != 0;) {
            const int to = nearest(on_ray, d);
            out.push_back(ChessMove{from, std::uint8_t(to), 0});
            on_ray ^= bit(to);
          }
        break;
      }
    }
  };
  out.count = 0;
  if (stage == Stage::quiet) {
    for (int kind = piece::PAWN; kind <= piece::KING; ++kind)
      for (Bitboard group = movers & s.kind[std::size_t(kind)]; group != 0; group &= group - 1) write(lowest(group));
  } else {
    for (; movers != 0; movers &= movers - 1) write(lowest(movers));
  }

  // Without exactly one king the masks say nothing: every move is made and tested.
  if (safety.king < 0) {
    std::size_t kept = 0;
    for (const ChessMove m : out)
      if (leaves_king_safe(board, m)) out[kept++] = m;
    out.count = kept;
  }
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

PieceSets PieceSets::of(const std::array<std::int8_t, 64>& squares) {
  PieceSets s;
#if defined(__SSE2__)
  // Sixteen squares at a time: a byte compare per set, its sign bits gathered into the set.
  const __m128i zero = _mm_setzero_si128();
  const auto gather = [](__m128i matches) { return Bitboard(std::uint16_t(_mm_movemask_epi8(matches))); };
  for (int chunk = 0; chunk < 4; ++chunk) {
    const int shift = 16 * chunk;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(squares.data() + shift));
    const __m128i kinds = _mm_min_epu8(v, _mm_sub_epi8(zero, v));  // |piece| of each square
    s.colour[WHITE] |= gather(_mm_cmpgt_epi8(v, zero)) << shift;
    s.colour[BLACK] |= gather(_mm_cmpgt_epi8(zero, v)) << shift;
    for (int k = 0; k <= piece::KING; ++k) s.kind[std::size_t(k)] |= gather(_mm_cmpeq_epi8(kinds, _mm_set1_epi8(char(k)))) << shift;
  }
#else
  for (int sq = 0; sq < 64; ++sq) {
    const std::int8_t p = squares[std::size_t(sq)];
    s.kind[std::size_t(kind_of(p))] |= bit(sq);
    if (p != 0) s.colour[p < 0 ? BLACK : WHITE] |= bit(sq);
  }
#endif
  return s;
}

void Board::play(ChessMove m) {
  apply_move(pos, m, [this](int sq, std::int8_t p) {
    change(sets, sq, pos.squares[std::size_t(sq)], p);
    pos.squares[std::size_t(sq)] = p;
  });
}

void generate_legal(const Board& board, MoveList& out) { generate<Stage::all>(board, out); }
void generate_legal(const Position& pos, MoveList& out) { generate<Stage::all>(Board(pos), out); }
void generate_legal_captures(const Board& board, MoveList& out) { generate<Stage::loud>(board, out); }
void generate_legal_captures(const Position& pos, MoveList& out) { generate<Stage::loud>(Board(pos), out); }
void generate_legal_quiet(const Board& board, MoveList& out) { generate<Stage::quiet>(board, out); }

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
  apply_move(next, m, [&next](int sq, std::int8_t p) { next.squares[std::size_t(sq)] = p; });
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
  const PieceSets sets = PieceSets::of(squares);
  return attacked(sets, sets.occupied(), square, by_white ? WHITE : BLACK);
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
