// Move generation, making moves, keys, move texts and results; see position.h.
//
// The generator works from the piece sets and precomputed attack sets. It finds the legal
// targets of the pieces of the side to move kind by kind: the squares that answer every check
// and keep a pinned piece on its pin line, and for the king the squares that stay unattacked
// once it has left its own. Castling and en-passant captures are made and the king's square
// tested instead, and so is every move of a side without exactly one king. The captures and
// the quiet moves are written out as each piece's targets are found, grouped by piece kind;
// the full list keeps the targets and writes them out in the fixed order: square by square
// from a1, each piece in its own order of targets and rays.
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
  Bitboard file[64];               // the other squares of the square's file
  Bitboard diagonal[64];           // of its diagonal toward h8
  Bitboard anti_diagonal[64];      // of its diagonal toward a8
  std::uint8_t rank_attacks[8][64];  // a rook's reach on its rank by file, as files, for the
                                     // occupancy of files b..g (bit 0 = file b)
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
    t.file[sq] = t.rays[sq][2] | t.rays[sq][3];
    t.diagonal[sq] = t.rays[sq][4] | t.rays[sq][7];
    t.anti_diagonal[sq] = t.rays[sq][5] | t.rays[sq][6];
  }
  for (int f = 0; f < 8; ++f)
    for (int inner = 0; inner < 64; ++inner) {
      const int occupied = inner << 1;
      int reach = 0;
      for (int g = f + 1; g < 8; ++g) {
        reach |= 1 << g;
        if (occupied & (1 << g)) break;
      }
      for (int g = f - 1; g >= 0; --g) {
        reach |= 1 << g;
        if (occupied & (1 << g)) break;
      }
      t.rank_attacks[f][inner] = std::uint8_t(reach);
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

// The set mirrored top to bottom: rank 1 becomes rank 8.
constexpr Bitboard flip_ranks(Bitboard set) { return __builtin_bswap64(set); }

// The squares a slider on `sq` reaches along a line through it with at most one square per
// rank (`line`, without `sq`): up to and including the first piece each way. The subtraction
// carries from the slider's square up to the first piece above it; the same on the mirrored
// board finds the first piece below.
inline Bitboard line_attacks(int sq, Bitboard line, Bitboard occupied) {
  const Bitboard slider = bit(sq), blockers = occupied & line;
  const Bitboard up = blockers - slider, down = flip_ranks(flip_ranks(blockers) - flip_ranks(slider));
  return (up ^ down) & line;
}

// The squares a slider on `sq` reaches along its rank.
inline Bitboard rank_attacks(int sq, Bitboard occupied) {
  const int rank_start = sq & 56;
  return Bitboard(TABLES.rank_attacks[file_of(sq)][(occupied >> (rank_start + 1)) & 63]) << rank_start;
}

inline Bitboard rook_attacks(int sq, Bitboard occupied) {
  return line_attacks(sq, TABLES.file[sq], occupied) | rank_attacks(sq, occupied);
}
inline Bitboard bishop_attacks(int sq, Bitboard occupied) {
  return line_attacks(sq, TABLES.diagonal[sq], occupied) | line_attacks(sq, TABLES.anti_diagonal[sq], occupied);
}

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
inline bool attacked(const PieceSets& s, Bitboard occupied, int sq, int by) {
  return attackers(s, occupied, sq, by) != 0;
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
  if (checkers != 0)
    safety.check_mask = more_than_one(checkers) ? 0 : TABLES.between[king][lowest(checkers)] | checkers;
  const Bitboard snipers = ((TABLES.rook_lines[king] & (s.kind[piece::ROOK] | s.kind[piece::QUEEN])) |
                            (TABLES.bishop_lines[king] & (s.kind[piece::BISHOP] | s.kind[piece::QUEEN]))) &
                           s.colour[std::size_t(them)];
  for (Bitboard sniper = snipers; sniper != 0; sniper &= sniper - 1) {
    const Bitboard blockers = TABLES.between[king][lowest(sniper)] & occupied;
    if (blockers != 0 && !more_than_one(blockers) && (blockers & s.colour[std::size_t(us)]) != 0)
      safety.pinned |= blockers;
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
  const auto castle = [&](int to) { return ChessMove{std::uint8_t(from), std::uint8_t(to), 0}; };
  if ((board.pos.castling & king_side) && !(occupied & king_side_path) && !attacked(s, occupied, from + 1, them) &&
      !attacked(s, occupied, from + 2, them) && leaves_king_safe(board, castle(from + 2)))
    targets |= bit(from + 2);
  if ((board.pos.castling & queen_side) && !(occupied & queen_side_path) && !attacked(s, occupied, from - 2, them) &&
      !attacked(s, occupied, from - 1, them) && leaves_king_safe(board, castle(from - 2)))
    targets |= bit(from - 2);
  return targets;
}

// Shifts every square of a set by `delta` squares (toward h8 when positive).
constexpr Bitboard shifted(Bitboard set, int delta) { return delta > 0 ? set << delta : set >> -delta; }

constexpr Bitboard FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
constexpr Bitboard rank_set(int rank) { return Bitboard(0xFF) << (8 * rank); }

// A pawn's step forward for each side, in squares.
constexpr int forward_of(int side) { return side == WHITE ? 8 : -8; }

// Which of the legal moves a generation finds.
enum class Stage {
  all,
  loud,   // the moves whose target holds a piece or that promote
  quiet,  // the others
};

// The legal pawn moves of the side to move, as the sets of pawns that make each step.
struct PawnSteps {
  Bitboard one = 0;    // one square forward
  Bitboard two = 0;    // two squares forward
  Bitboard left = 0;   // onto the forward diagonal toward file - 1
  Bitboard right = 0;  // toward file + 1

  Bitboard pawns() const { return one | two | left | right; }
};

// Finds the legal pawn steps of a stage for side `us`.
template <Stage stage, int us>
PawnSteps find_pawn_steps(const Board& board, const KingSafety& safety) {
  constexpr int forward = forward_of(us);
  const PieceSets& s = board.sets;
  const Bitboard last = rank_set(us == WHITE ? 7 : 0);
  const Bitboard second = rank_set(us == WHITE ? 2 : 5);  // one step from the start
  const Bitboard empty = s.kind[0], enemy = s.colour[us ^ 1];
  const std::optional<std::uint8_t> ep = board.pos.en_passant;
  const Bitboard en_passant = ep && *ep < 64 ? bit(*ep) : 0;
  // Where a pawn steps forward, where it captures; the en-passant square counts as a capture
  // target while empty (on the last rank it could only be in a position made up by hand).
  const Bitboard ahead = stage == Stage::all ? empty : stage == Stage::loud ? empty & last : empty & ~last;
  const Bitboard capturable = stage == Stage::all    ? enemy | (en_passant & empty)
                              : stage == Stage::loud ? enemy | (en_passant & empty & last)
                                                     : en_passant & empty & ~last;
  PawnSteps found;
  // Keeps the steps by `delta` that end in `reached` and in `open`; a step onto the en-passant
  // square may take the pawn behind it, so that one is made and tested.
  const auto keep = [&](Bitboard& pawns_stepping, Bitboard reached, int delta, Bitboard open) {
    Bitboard kept = reached & ~en_passant & open;
    if ((reached & en_passant) && leaves_king_safe(board, ChessMove{std::uint8_t(*ep - delta), *ep, 0}))
      kept |= en_passant;
    pawns_stepping |= shifted(kept, -delta);
  };
  const auto add = [&](Bitboard pawns, Bitboard open) {
    const Bitboard one = shifted(pawns, forward) & empty;
    keep(found.one, one & ahead, forward, open);
    if (stage != Stage::loud) keep(found.two, shifted(one & second, forward) & empty, 2 * forward, open);
    keep(found.left, shifted(pawns & ~FILE_A, forward - 1) & capturable, forward - 1, open);
    keep(found.right, shifted(pawns & ~FILE_H, forward + 1) & capturable, forward + 1, open);
  };
  const Bitboard pawns = s.pieces(us, piece::PAWN) & ~last;  // a pawn on the last rank has no step
  add(pawns & ~safety.pinned, safety.check_mask);
  for (Bitboard pinned = pawns & safety.pinned; pinned != 0; pinned &= pinned - 1) {
    const int from = lowest(pinned);
    add(bit(from), safety.allowed(from));
  }
  return found;
}

// Finds the legal targets of a stage for the pieces of side `us`, the side to move, kind by
// kind (pawns first, king last) and each kind square by square, and hands them to `sink`:
// sink.pawns(steps), then sink.piece(square, targets) for every other piece.
template <Stage stage, int us, class Sink>
void find_targets(const Board& board, const KingSafety& safety, Sink& sink) {
  constexpr int them = us ^ 1;
  const PieceSets& s = board.sets;
  const Bitboard occupied = s.occupied();
  // The targets of the stage for every piece but a pawn.
  const Bitboard reachable = stage == Stage::all ? ~s.colour[us] : stage == Stage::loud ? s.colour[them] : s.kind[0];
  sink.pawns(find_pawn_steps<stage, us>(board, safety));
  for (Bitboard knights = s.pieces(us, piece::KNIGHT); knights != 0; knights &= knights - 1) {
    const int from = lowest(knights);
    sink.piece(from, TABLES.knight[from] & reachable & safety.allowed(from));
  }
  // A slider's reach is worked out only when its lines on an empty board hold a target.
  for (Bitboard bishops = s.pieces(us, piece::BISHOP); bishops != 0; bishops &= bishops - 1) {
    const int from = lowest(bishops);
    const Bitboard open = reachable & safety.allowed(from);
    sink.piece(from, TABLES.bishop_lines[from] & open ? bishop_attacks(from, occupied) & open : 0);
  }
  for (Bitboard rooks = s.pieces(us, piece::ROOK); rooks != 0; rooks &= rooks - 1) {
    const int from = lowest(rooks);
    const Bitboard open = reachable & safety.allowed(from);
    sink.piece(from, TABLES.rook_lines[from] & open ? rook_attacks(from, occupied) & open : 0);
  }
  for (Bitboard queens = s.pieces(us, piece::QUEEN); queens != 0; queens &= queens - 1) {
    const int from = lowest(queens);
    const Bitboard open = reachable & safety.allowed(from);
    sink.piece(from, (TABLES.rook_lines[from] | TABLES.bishop_lines[from]) & open
                         ? (rook_attacks(from, occupied) | bishop_attacks(from, occupied)) & open
                         : 0);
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
    sink.piece(from, legal);
  }
}

// Appends moves to a list through a pointer that can stay in a register (stores through the
// list itself might alias its count, a move being made of bytes).
struct MoveWriter {
  ChessMove* at;

  void push_back(ChessMove m) { *at++ = m; }
};

// Appends the moves to the targets among a piece's jumps, in the jumps' order.
inline void push_jumps(std::uint8_t from, const Jumps& jumps, Bitboard targets, MoveWriter& out) {
  for (int i = 0; i < jumps.count; ++i)
    if (targets & bit(jumps.squares[i])) out.push_back(ChessMove{from, jumps.squares[i], 0});
}

// Appends the moves of side `us`'s pawn on `sq`: one step, two steps, then the diagonals
// toward file - 1 and file + 1.
template <int us>
inline void write_pawn_moves(const PawnSteps& steps, int sq, MoveWriter& out) {
  constexpr int forward = forward_of(us), last_rank = us == WHITE ? 7 : 0;
  const std::uint8_t from = std::uint8_t(sq);
  const int one = sq + forward;
  const Bitboard b = bit(sq);
  if (steps.one & b) push_promotions(last_rank, from, std::uint8_t(one), out);
  if (steps.two & b) out.push_back(ChessMove{from, std::uint8_t(one + forward), 0});
  if (steps.left & b) push_promotions(last_rank, from, std::uint8_t(one - 1), out);
  if (steps.right & b) push_promotions(last_rank, from, std::uint8_t(one + 1), out);
}

// Appends the moves of a piece other than a pawn on `sq` to its targets (there is one at
// least), in its own order.
template <int us>
inline void write_piece_moves(const Board& board, int sq, Bitboard targets, MoveWriter& out) {
  const std::uint8_t from = std::uint8_t(sq);
  if (!more_than_one(targets)) {  // a single target needs no ordering
    out.push_back(ChessMove{from, std::uint8_t(lowest(targets)), 0});
    return;
  }
  const int kind = kind_of(board.pos.squares[std::size_t(sq)]);
  switch (kind) {
    case piece::KNIGHT:
      push_jumps(from, TABLES.knight_jumps[sq], targets, out);
      break;
    case piece::KING:
      push_jumps(from, TABLES.king_jumps[sq], targets, out);
      if (sq == (us == WHITE ? 4 : 60)) {  // castling, king side first
        if (targets & bit(sq + 2)) out.push_back(ChessMove{from, std::uint8_t(sq + 2), 0});
        if (targets & bit(sq - 2)) out.push_back(ChessMove{from, std::uint8_t(sq - 2), 0});
      }
      break;
    default: {  // bishop, rook, queen: ray by ray, nearest square first
      const int first = kind == piece::BISHOP ? BISHOP_RAYS_BEGIN : ROOK_RAYS_BEGIN;
      const int last = kind == piece::ROOK ? BISHOP_RAYS_BEGIN : RAYS_END;
      for (int d = first; d < last; ++d)
        for (Bitboard on_ray = targets & TABLES.rays[sq][d]; on_ray != 0;) {
          const int to = nearest(on_ray, d);
          out.push_back(ChessMove{from, std::uint8_t(to), 0});
          on_ray ^= bit(to);
        }
      break;
    }
  }
}

// A sink of find_targets that writes each piece's moves at once: the moves come out grouped by
// the moving piece's kind, each group in generation order.
template <int us>
struct WriteByKind {
  const Board& board;
  MoveWriter out;

  WriteByKind(const Board& b, MoveWriter writer) : board(b), out(writer) {}

  void pawns(const PawnSteps& steps) {
    for (Bitboard pawns = steps.pawns(); pawns != 0; pawns &= pawns - 1)
      write_pawn_moves<us>(steps, lowest(pawns), out);
  }
  void piece(int from, Bitboard targets) {
    if (targets != 0) write_piece_moves<us>(board, from, targets, out);
  }
};

// A sink of find_targets that keeps the targets, to write the moves out square by square from
// a1 once all are known: generation order.
template <int us>
struct WriteInGenerationOrder {
  const Board& board;
  MoveWriter out;
  PawnSteps steps{};
  Bitboard movers = 0;          // the pieces with a legal target
  std::array<Bitboard, 64> of;  // each mover's targets, a pawn's aside, read only for movers

  WriteInGenerationOrder(const Board& b, MoveWriter writer) : board(b), out(writer) {}

  void pawns(const PawnSteps& found) {
    steps = found;
    movers |= steps.pawns();
  }
  void piece(int from, Bitboard targets) {
    of[std::size_t(from)] = targets;
    movers |= Bitboard(targets != 0) << from;
  }
  void write() {
    const Bitboard pawns = steps.pawns();
    for (; movers != 0; movers &= movers - 1) {
      const int sq = lowest(movers);
      if (pawns & bit(sq))
        write_pawn_moves<us>(steps, sq, out);
      else
        write_piece_moves<us>(board, sq, of[std::size_t(sq)], out);
    }
  }
};

// Generates the legal moves of a stage for side `us`, the side to move: every move in
// generation order; the moves of one of the other stages grouped by the moving piece's kind.
template <Stage stage, int us>
void generate(const Board& board, MoveList& out) {
  const KingSafety safety = king_safety(board.sets, us);
  MoveWriter writer{out.moves.data()};
  if constexpr (stage == Stage::all) {
    WriteInGenerationOrder<us> sink{board, writer};
    find_targets<stage, us>(board, safety, sink);
    sink.write();
    writer = sink.out;
  } else {
    WriteByKind<us> sink{board, writer};
    find_targets<stage, us>(board, safety, sink);
    writer = sink.out;
  }
  out.count = std::size_t(writer.at - out.moves.data());
  // Without exactly one king the masks say nothing: every move is made and tested.
  if (safety.king < 0) {
    std::size_t kept = 0;
    for (const ChessMove m : out)
      if (leaves_king_safe(board, m)) out[kept++] = m;
    out.count = kept;
  }
}

template <Stage stage>
void generate(const Board& board, MoveList& out) {
  if (board.pos.white_to_move)
    generate<stage, WHITE>(board, out);
  else
    generate<stage, BLACK>(board, out);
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
    for (int k = piece::PAWN; k <= piece::KING; ++k)
      s.kind[std::size_t(k)] |= gather(_mm_cmpeq_epi8(kinds, _mm_set1_epi8(char(k)))) << shift;
  }
  s.kind[0] = ~(s.colour[WHITE] | s.colour[BLACK]);
#else
  for (int sq = 0; sq < 64; ++sq) {
    const std::int8_t p = squares[std::size_t(sq)];
    s.kind[std::size_t(kind_of(p))] |= bit(sq);
    if (p != 0) s.colour[p < 0 ? BLACK : WHITE] |= bit(sq);
  }
#endif
  return s;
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
