// Move generation, making moves, keys, move texts and results; see position.h.
//
// The generator works from the piece sets and precomputed attack sets; a slider's reach is read
// from a table indexed by magic multiplication. Once per node it finds the checks on the king
// of the side to move and the pieces pinned to it, which give each piece the targets that
// answer every check and keep it on its pin line; the king's own targets are tested one by one
// for attacks once it has left its square. Castling and en-passant captures are made and the
// king's square tested instead, and so is every move of a side without exactly one king.
// The captures and the quiet moves are written out as each piece's targets are found, grouped
// by piece kind; the full list keeps the targets and writes them out in the fixed order: square
// by square from a1, each piece in its own order of targets and rays.
#include "games/chess/position.h"

#include <bit>
#include <cstdlib>
#include <cstring>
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
constexpr int lowest(Bitboard set) { return std::countr_zero(set); }
constexpr int highest(Bitboard set) { return 63 - std::countl_zero(set); }
constexpr bool more_than_one(Bitboard set) { return (set & (set - 1)) != 0; }

constexpr Bitboard FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
constexpr Bitboard rank_set(int rank) { return Bitboard(0xFF) << (8 * rank); }

struct Offset {
  int file, rank;
};

constexpr Offset KNIGHT_OFFSETS[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Offset KING_OFFSETS[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Ray directions: the rook's four (0..3), then the bishop's four (4..7); a queen walks all eight.
constexpr Offset RAY_DIRECTIONS[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int ROOK_RAYS_BEGIN = 0, BISHOP_RAYS_BEGIN = 4, RAYS_END = 8;

// Whether a ray direction walks toward higher square indices.
constexpr bool ascending(int d) {
  return RAY_DIRECTIONS[d].rank > 0 || (RAY_DIRECTIONS[d].rank == 0 && RAY_DIRECTIONS[d].file > 0);
}

// The square of a set nearest to the start of a ray going in direction d (the set is not empty).
constexpr int nearest(Bitboard set, int d) { return ascending(d) ? lowest(set) : highest(set); }

// The on-board squares one jump away from a square, in the offsets' order.
struct Jumps {
  std::uint8_t count = 0;
  std::uint8_t squares[8] = {};
};

struct Tables {
  Jumps knight_jumps[64];
  Jumps king_jumps[64];
  Bitboard knight[64];       // the knight's jumps as a set
  Bitboard king[64];         // the king's steps as a set
  Bitboard pawn[2][64];      // the squares a pawn of each colour attacks
  Bitboard rays[64][8];      // the squares of each ray
  Bitboard rook_lines[64];   // the squares a rook reaches on an empty board
  Bitboard bishop_lines[64]; // the same for a bishop
  Bitboard between[64][64];  // the squares strictly between two squares of a ray, else none
  Bitboard line[64][64];     // the whole line through two squares of a ray, else none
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
        const int b = lowest(ray);
        t.between[a][b] = t.rays[a][d] & ~t.rays[b][d] & ~bit(b);
        t.line[a][b] = t.rays[a][d] | t.rays[a][opposite(d)] | bit(a);
      }
  return t;
}

constexpr Tables TABLES = make_tables();

// Slider reach by magic multiplication. What stops a slider on its rays is the occupancy of its
// blocker squares: each ray but its last square, beyond which there is nothing to stop. The
// occupied blocker squares times the square's factor, shifted down to as many bits as there
// are blocker squares, give a slot of the square's part of one shared table of reach sets. The
// factors were found by a random search and make every occupancy land on a slot of its own or
// on one it shares with occupancies of the same reach.
constexpr Bitboard ROOK_FACTORS[64] = {
    0x2080002080400010ull, 0x00c0002001401000ull, 0x2100110008402002ull, 0x0880080081041000ull,
    0x0200020020041008ull, 0x2300040008010012ull, 0x0c00283004008201ull, 0x0180010000407a80ull,
    0x0168800080400020ull, 0x0010400040201000ull, 0x1001002001001048ull, 0x1001002408100100ull,
    0x0801000408010012ull, 0x4001000209000400ull, 0x08a20004c8020001ull, 0x2002801145002280ull,
    0x0080860021004200ull, 0x001000c009402002ull, 0x00b0002004002800ull, 0x100a808010020800ull,
    0x8101010008000410ull, 0x0244008002000480ull, 0x0000040010810208ull, 0x2000020000448534ull,
    0x4104400480008033ull, 0x0000810100204000ull, 0x0440430900200010ull, 0x4600240900100100ull,
    0x0060080080040080ull, 0x0001000300080400ull, 0x0004084400011002ull, 0x0023040200008041ull,
    0x0580050043002080ull, 0x0400804002802008ull, 0x0001002001004010ull, 0x1000200901001000ull,
    0x4410800801800c00ull, 0xa012003806001004ull, 0x0020100104008802ull, 0x0004808402000041ull,
    0x0010400170898000ull, 0x0080500020004004ull, 0x1040408012020020ull, 0x8010040008004040ull,
    0x2001080100110004ull, 0x0000020004008080ull, 0x0021010810040002ull, 0x0800008c43020024ull,
    0x0000800021005100ull, 0x0070201040008080ull, 0x0000d04282006a00ull, 0x0010014400080240ull,
    0x0001080110050100ull, 0x0012000810240600ull, 0x0402000801040200ull, 0x028100108a004100ull,
    0x0050800300102045ull, 0x8208210040120882ull, 0x8010600101183441ull, 0x020b000910006045ull,
    0x0241001002480005ull, 0x0081000400880241ull, 0x0000009008024124ull, 0x0048122980410402ull,
};
constexpr Bitboard BISHOP_FACTORS[64] = {
    0x0848020822040013ull, 0x8010a40085821200ull, 0x0008008430840822ull, 0x0808048108040000ull,
    0x1304042100008104ull, 0x5001012010204023ull, 0x81048801b8200420ull, 0x200a008084012000ull,
    0x0040102001042084ull, 0x840a505042428020ull, 0x0000700102202920ull, 0x44101c0c10800002ull,
    0x0040040422000000ull, 0x0180020802090202ull, 0x4020020811041202ull, 0x000104308c042000ull,
    0x4140661002424400ull, 0x0028012008010460ull, 0x0188062102002a00ull, 0x0014004840102008ull,
    0x0105000290400002ull, 0x8001022200410400ull, 0x104a041918013446ull, 0x008a000082008238ull,
    0x04a0060008100430ull, 0x0008220008820801ull, 0x2508041208005010ull, 0x4008080200202020ull,
    0x2441001013004000ull, 0x0030008060407000ull, 0x4008108000420800ull, 0x0012021050290100ull,
    0x0210080482200500ull, 0xcc01112048100480ull, 0x0020402806500440ull, 0x00048e0080580080ull,
    0x0040102020020080ull, 0x0028010440080807ull, 0x4601041108008800ull, 0x8040810e04104200ull,
    0x901210110400088aull, 0xa003080212081050ull, 0x00c1004048401004ull, 0x900000a014400800ull,
    0x0008021040405401ull, 0x4020008206002090ull, 0x0004190424030100ull, 0x0424008a02026250ull,
    0x8004088250900040ull, 0x1c00430088a04200ull, 0x0001020094040001ull, 0x8040210020880061ull,
    0x2010040450442032ull, 0x0800840850044001ull, 0x0004040802140004ull, 0x0004080a04222020ull,
    0x8088802110022000ull, 0x1081a10416114400ull, 0x0205010a24060820ull, 0x0000000720411080ull,
    0x1008000208430400ull, 0x580c026028810840ull, 0x802020441020a110ull, 0x12c0022401020018ull,
};

struct Magic {
  Bitboard blockers;     // the squares whose occupancy decides the reach
  Bitboard factor;
  std::uint32_t offset;  // the square's first slot in the shared table
  std::uint32_t shift;   // 64 less the number of blocker squares

  // The slot of the reach when the occupied squares are `occupied`.
  constexpr std::size_t slot(Bitboard occupied) const {
    return offset + std::size_t(((occupied & blockers) * factor) >> shift);
  }
};

struct Magics {
  std::array<Magic, 64> rook{};
  std::array<Magic, 64> bishop{};
  std::size_t slots = 0;  // the size of the shared table
};

// The blocker squares of a slider on sq along the rays [first, last).
constexpr Bitboard blocker_squares(int sq, int first, int last) {
  Bitboard squares = 0;
  for (int d = first; d < last; ++d) {
    const Bitboard ray = TABLES.rays[sq][d];
    if (ray != 0) squares |= ray & ~bit(ascending(d) ? highest(ray) : lowest(ray));
  }
  return squares;
}

// Lays out each square's part of the shared table, the rooks' first.
constexpr Magics make_magics() {
  Magics m;
  std::uint32_t offset = 0;
  const auto lay_out = [&offset](std::array<Magic, 64>& magics, const Bitboard (&factors)[64], int first, int last) {
    for (int sq = 0; sq < 64; ++sq) {
      const Bitboard blockers = blocker_squares(sq, first, last);
      const int count = std::popcount(blockers);
      magics[std::size_t(sq)] = Magic{blockers, factors[sq], offset, std::uint32_t(64 - count)};
      offset += std::uint32_t(1) << count;
    }
  };
  lay_out(m.rook, ROOK_FACTORS, ROOK_RAYS_BEGIN, BISHOP_RAYS_BEGIN);
  lay_out(m.bishop, BISHOP_FACTORS, BISHOP_RAYS_BEGIN, RAYS_END);
  m.slots = offset;
  return m;
}

constexpr Magics MAGICS = make_magics();

// The reach of a slider on sq along the rays [first, last), walked ray by ray: each ray up to
// and including its first occupied square.
constexpr Bitboard walk_reach(int sq, Bitboard occupied, int first, int last) {
  Bitboard reach = 0;
  for (int d = first; d < last; ++d) {
    const Bitboard ray = TABLES.rays[sq][d], stops = ray & occupied;
    reach |= stops == 0 ? ray : ray & ~TABLES.rays[nearest(stops, d)][d];
  }
  return reach;
}

// The shared table of reach sets, 107,648 of them: too many to compute while compiling, so it
// is filled when first used.
class SliderTable {
 public:
  SliderTable() {
    fill(MAGICS.rook, ROOK_RAYS_BEGIN, BISHOP_RAYS_BEGIN);
    fill(MAGICS.bishop, BISHOP_RAYS_BEGIN, RAYS_END);
  }

  Bitboard operator[](std::size_t slot) const { return reach_[slot]; }

 private:
  // Fills the slots of every occupancy of each square's blocker squares, enumerated by
  // subtraction (each step gives the next subset of the blockers in counting order).
  void fill(const std::array<Magic, 64>& magics, int first, int last) {
    for (int sq = 0; sq < 64; ++sq) {
      const Magic& m = magics[std::size_t(sq)];
      Bitboard occupied = 0;
      do {
        reach_[m.slot(occupied)] = walk_reach(sq, occupied, first, last);
        occupied = (occupied - m.blockers) & m.blockers;
      } while (occupied != 0);
    }
  }

  std::array<Bitboard, MAGICS.slots> reach_;
};

// The table, filled on the first call.
const SliderTable& slider_table() {
  static const SliderTable table;
  return table;
}

}  // namespace

Bitboard rook_attacks(int square, Bitboard occupied) {
  return slider_table()[MAGICS.rook[std::size_t(square)].slot(occupied)];
}

Bitboard bishop_attacks(int square, Bitboard occupied) {
  return slider_table()[MAGICS.bishop[std::size_t(square)].slot(occupied)];
}

namespace {

// The pieces of side `by` that attack the square, the occupied squares being `occupied`.
Bitboard attackers(const PieceSets& s, Bitboard occupied, int sq, int by) {
  const Bitboard leapers = (TABLES.pawn[by ^ 1][sq] & s.kind[piece::PAWN]) |
                           (TABLES.knight[sq] & s.kind[piece::KNIGHT]) | (TABLES.king[sq] & s.kind[piece::KING]);
  const Bitboard sliders = (rook_attacks(sq, occupied) & (s.kind[piece::ROOK] | s.kind[piece::QUEEN])) |
                           (bishop_attacks(sq, occupied) & (s.kind[piece::BISHOP] | s.kind[piece::QUEEN]));
  return (leapers | sliders) & s.colour[std::size_t(by)];
}

// Whether a piece of side `by` attacks the square.
bool attacked(const PieceSets& s, Bitboard occupied, int sq, int by) { return attackers(s, occupied, sq, by) != 0; }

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
  int king = -1;                       // its square; -1 when the side has not exactly one king
  Bitboard check_mask = ~Bitboard(0);  // targets that answer every check
  Bitboard pinned = 0;                 // own pieces pinned to the king

  // The targets among `open` that a piece on `from` may take: a pinned piece stays on its line.
  Bitboard allowed(int from, Bitboard open) const {
    if ((pinned & bit(from)) != 0) [[unlikely]]
      open &= TABLES.line[king][from];
    return open;
  }
};

// Finds the checks on the king of side `us` and the pieces pinned to it: a piece is pinned when
// a slider of the other side reaches the king once that piece, the first on the slider's line
// from the king, is taken off. The king's reach along a kind of line is worked out only when a
// slider of the other side stands on such a line of its square.
template <int us>
KingSafety king_safety(const PieceSets& s) {
  constexpr int them = us ^ 1;
  KingSafety safety;
  const Bitboard kings = s.pieces(us, piece::KING);
  if (kings == 0 || more_than_one(kings)) return safety;
  const int king = lowest(kings);
  safety.king = king;
  const Bitboard occupied = s.occupied(), ours = s.colour[us], theirs = s.colour[them];
  const Bitboard leapers = (TABLES.pawn[us][king] & s.kind[piece::PAWN]) | (TABLES.knight[king] & s.kind[piece::KNIGHT]) |
                           (TABLES.king[king] & s.kind[piece::KING]);
  Bitboard checkers = leapers & theirs, pinners = 0;
  // The sliders of the other side on the king's lines: those it reaches check it, those it
  // reaches through one piece of its own pin that piece.
  const auto look_along = [&](Bitboard sliders, auto reach_of) {
    const Bitboard reach = reach_of(king, occupied);
    checkers |= reach & sliders;
    pinners |= reach_of(king, occupied ^ (reach & ours)) & sliders;
  };
  const Bitboard rooks = theirs & (s.kind[piece::ROOK] | s.kind[piece::QUEEN]) & TABLES.rook_lines[king];
  const Bitboard bishops = theirs & (s.kind[piece::BISHOP] | s.kind[piece::QUEEN]) & TABLES.bishop_lines[king];
  if (rooks != 0) look_along(rooks, rook_attacks);
  if (bishops != 0) look_along(bishops, bishop_attacks);
  if (checkers != 0) [[unlikely]]
    safety.check_mask = more_than_one(checkers) ? 0 : TABLES.between[king][lowest(checkers)] | checkers;
  for (Bitboard pinner = pinners; pinner != 0; pinner &= pinner - 1)
    safety.pinned |= TABLES.between[king][lowest(pinner)] & ours;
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

// A pawn's step forward for each side, in squares.
constexpr int forward_of(int side) { return side == WHITE ? 8 : -8; }
// The rank from which a pawn of each side promotes with its next step.
constexpr Bitboard promoting_rank(int side) { return rank_set(side == WHITE ? 6 : 1); }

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

// Hands `add` the unpinned `pawns` together with the squares that answer a check, then each
// pinned pawn alone with the squares of its pin line among those.
template <typename Add>
void add_by_pin(Bitboard pawns, const KingSafety& safety, const Add& add) {
  add(pawns & ~safety.pinned, safety.check_mask);
  for (Bitboard pinned = pawns & safety.pinned; pinned != 0; pinned &= pinned - 1) {
    const int from = lowest(pinned);
    add(bit(from), safety.allowed(from, safety.check_mask));
  }
}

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
  add_by_pin(s.pieces(us, piece::PAWN) & ~last, safety, add);  // a pawn on the last rank has no step
  return found;
}

// Finds the legal captures and promotions of side `us`'s pawns: find_pawn_steps<Stage::loud>
// for the positions of play, where the en-passant square is empty and off the last rank, so
// that no capture or promotion takes en passant.
template <int us>
PawnSteps find_pawn_captures(const Board& board, const KingSafety& safety) {
  constexpr int forward = forward_of(us);
  const PieceSets& s = board.sets;
  const Bitboard last = rank_set(us == WHITE ? 7 : 0);
  const std::optional<std::uint8_t> ep = board.pos.en_passant;
  // A pawn that captures on an occupied en-passant square, or promotes on one, takes the piece
  // behind it too: only in a position made up by hand.
  if (ep && *ep < 64 && (bit(*ep) & (last | s.occupied())) != 0) [[unlikely]]
    return find_pawn_steps<Stage::loud, us>(board, safety);
  const Bitboard enemy = s.colour[us ^ 1], promoting = s.kind[0] & last;
  PawnSteps found;
  // Adds the steps of `pawns` that end in `open`.
  const auto add = [&](Bitboard pawns, Bitboard open) {
    found.one |= pawns & shifted(promoting & open, -forward);
    found.left |= pawns & ~FILE_A & shifted(enemy & open, 1 - forward);
    found.right |= pawns & ~FILE_H & shifted(enemy & open, -1 - forward);
  };
  add_by_pin(s.pieces(us, piece::PAWN) & ~last, safety, add);  // a pawn on the last rank has no step
  return found;
}

// Finds the legal targets of a stage for the pieces of side `us`, the side to move, kind by
// kind (pawns first, king last) and each kind square by square, and hands them to `sink`:
// sink.pawns(steps), then sink.piece<kind>(square, targets) for every other piece.
// Inlined into each generation, so that the sink's writer can stay in a register.
template <Stage stage, int us, class Sink>
[[gnu::always_inline]] inline void find_targets(const Board& board, const KingSafety& safety, Sink& sink) {
  constexpr int them = us ^ 1;
  const PieceSets& s = board.sets;
  const Bitboard occupied = s.occupied();
  // The targets of the stage for every piece but a pawn, and those of them that answer checks.
  const Bitboard reachable = stage == Stage::all ? ~s.colour[us] : stage == Stage::loud ? s.colour[them] : s.kind[0];
  const Bitboard open = reachable & safety.check_mask;
  if constexpr (stage == Stage::loud)
    sink.pawns(find_pawn_captures<us>(board, safety));
  else
    sink.pawns(find_pawn_steps<stage, us>(board, safety));
  // A pinned knight cannot move at all.
  for (Bitboard knights = s.pieces(us, piece::KNIGHT) & ~safety.pinned; knights != 0; knights &= knights - 1) {
    const int from = lowest(knights);
    sink.template piece<piece::KNIGHT>(from, TABLES.knight[from] & open);
  }
  for (Bitboard bishops = s.pieces(us, piece::BISHOP); bishops != 0; bishops &= bishops - 1) {
    const int from = lowest(bishops);
    sink.template piece<piece::BISHOP>(from, bishop_attacks(from, occupied) & safety.allowed(from, open));
  }
  for (Bitboard rooks = s.pieces(us, piece::ROOK); rooks != 0; rooks &= rooks - 1) {
    const int from = lowest(rooks);
    sink.template piece<piece::ROOK>(from, rook_attacks(from, occupied) & safety.allowed(from, open));
  }
  for (Bitboard queens = s.pieces(us, piece::QUEEN); queens != 0; queens &= queens - 1) {
    const int from = lowest(queens);
    const Bitboard reach = rook_attacks(from, occupied) | bishop_attacks(from, occupied);
    sink.template piece<piece::QUEEN>(from, reach & safety.allowed(from, open));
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
    sink.template piece<piece::KING>(from, legal);
  }
}

// Appends moves to a list through a pointer that can stay in a register (stores through the
// list itself might alias its count, a move being made of bytes). Each move is written with
// one four-byte store whose last byte lands in the next slot, which the next move overwrites
// (the list has room past its last move for that byte).
struct MoveWriter {
  ChessMove* at;

  void push_back(ChessMove m) {
    write(m);
    ++at;
  }
  // Writes the move into the next slot and keeps it only when `keep` holds: no branch to
  // mispredict. A move not kept is overwritten by the next one, or lies past the list's end.
  void push_back_if(ChessMove m, bool keep) {
    write(m);
    at += keep;
  }

 private:
  void write(ChessMove m) {
    const std::uint32_t bytes = std::uint32_t(m.from) | std::uint32_t(m.to) << 8 | std::uint32_t(m.promotion) << 16;
    std::memcpy(at, &bytes, sizeof bytes);
  }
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

// Appends the moves of the piece of a kind other than pawn on `sq` to its targets, in its own
// order: a knight's and a king's in the order of their jumps, a slider's ray by ray.
template <int kind, int us>
inline void write_piece_moves(int sq, Bitboard targets, MoveWriter& out) {
  const std::uint8_t from = std::uint8_t(sq);
  if (targets == 0) return;
  if (!more_than_one(targets)) {  // a single target needs no ordering
    out.push_back(ChessMove{from, std::uint8_t(lowest(targets)), 0});
    return;
  }
  if constexpr (kind == piece::KNIGHT) {
    push_jumps(from, TABLES.knight_jumps[sq], targets, out);
  } else if constexpr (kind == piece::KING) {
    push_jumps(from, TABLES.king_jumps[sq], targets, out);
    if (sq == (us == WHITE ? 4 : 60)) {  // castling, king side first
      if (targets & bit(sq + 2)) out.push_back(ChessMove{from, std::uint8_t(sq + 2), 0});
      if (targets & bit(sq - 2)) out.push_back(ChessMove{from, std::uint8_t(sq - 2), 0});
    }
  } else {  // bishop, rook, queen: ray by ray, nearest square first
    constexpr int first = kind == piece::BISHOP ? BISHOP_RAYS_BEGIN : ROOK_RAYS_BEGIN;
    constexpr int last = kind == piece::ROOK ? BISHOP_RAYS_BEGIN : RAYS_END;
    for (int d = first; d < last; ++d)
      for (Bitboard on_ray = targets & TABLES.rays[sq][d]; on_ray != 0;) {
        const int to = nearest(on_ray, d);
        out.push_back(ChessMove{from, std::uint8_t(to), 0});
        on_ray ^= bit(to);
      }
  }
}

// A sink of find_targets that writes each piece's moves at once: the moves come out grouped by
// the moving piece's kind, each group in generation order.
template <int us>
struct WriteByKind {
  MoveWriter out;

  void pawns(const PawnSteps& steps) {
    for (Bitboard pawns = steps.pawns(); pawns != 0; pawns &= pawns - 1)
      write_pawn_moves<us>(steps, lowest(pawns), out);
  }
  template <int kind>
  void piece(int from, Bitboard targets) {
    write_piece_moves<kind, us>(from, targets, out);
  }
};

// The same for the captures and promotions, with the pawns' plain captures written without
// tests: the pawns that promote stand on the highest squares of white's pawns and on the
// lowest of black's, so they are written last for white and first for black.
template <int us>
struct WriteCapturesByKind : WriteByKind<us> {
  using WriteByKind<us>::out;

  void pawns(const PawnSteps& steps) {
    constexpr int forward = forward_of(us);
    const Bitboard promoting = steps.pawns() & promoting_rank(us);
    if (us == BLACK) write_promotions(steps, promoting);
    for (Bitboard pawns = (steps.left | steps.right) & ~promoting; pawns != 0; pawns &= pawns - 1) {
      const int sq = lowest(pawns);
      const std::uint8_t from = std::uint8_t(sq);
      out.push_back_if(ChessMove{from, std::uint8_t(sq + forward - 1), 0}, (steps.left >> sq) & 1);
      out.push_back_if(ChessMove{from, std::uint8_t(sq + forward + 1), 0}, (steps.right >> sq) & 1);
    }
    if (us == WHITE) write_promotions(steps, promoting);
  }

  void write_promotions(const PawnSteps& steps, Bitboard promoting) {
    for (; promoting != 0; promoting &= promoting - 1) write_pawn_moves<us>(steps, lowest(promoting), out);
  }
};

// A sink of find_targets that keeps the targets, to write the moves out square by square from
// a1 once all are known: generation order.
template <int us>
struct WriteInGenerationOrder {
  MoveWriter out;
  const Position& pos;
  PawnSteps steps{};
  Bitboard movers = 0;          // the pieces with a legal target
  std::array<Bitboard, 64> of;  // each mover's targets, a pawn's aside, read only for movers

  WriteInGenerationOrder(MoveWriter writer, const Position& p) : out(writer), pos(p) {}

  void pawns(const PawnSteps& found) {
    steps = found;
    movers |= steps.pawns();
  }
  template <int kind>
  void piece(int from, Bitboard targets) {
    of[std::size_t(from)] = targets;
    movers |= Bitboard(targets != 0) << from;
  }
  void write() {
    const Bitboard pawns = steps.pawns();
    for (; movers != 0; movers &= movers - 1) {
      const int sq = lowest(movers);
      const Bitboard targets = of[std::size_t(sq)];
      switch (pawns & bit(sq) ? piece::PAWN : kind_of(pos.squares[std::size_t(sq)])) {
        case piece::PAWN: write_pawn_moves<us>(steps, sq, out); break;
        case piece::KNIGHT: write_piece_moves<piece::KNIGHT, us>(sq, targets, out); break;
        case piece::BISHOP: write_piece_moves<piece::BISHOP, us>(sq, targets, out); break;
        case piece::ROOK: write_piece_moves<piece::ROOK, us>(sq, targets, out); break;
        case piece::QUEEN: write_piece_moves<piece::QUEEN, us>(sq, targets, out); break;
        default: write_piece_moves<piece::KING, us>(sq, targets, out); break;
      }
    }
  }
};

// Keeps the moves that leave the mover's king unattacked, making each: what the generator does
// for a side without exactly one king, for which the check and pin masks say nothing.
void keep_king_safe(const Board& board, MoveList& moves) {
  std::size_t kept = 0;
  for (const ChessMove m : moves)
    if (leaves_king_safe(board, m)) moves[kept++] = m;
  moves.count = kept;
}

// Generates the legal moves of a stage for side `us`, the side to move: every move in
// generation order; the moves of one of the other stages grouped by the moving piece's kind.
template <Stage stage, int us>
void generate(const Board& board, MoveList& out) {
  const KingSafety safety = king_safety<us>(board.sets);
  const MoveWriter begin{out.moves.data()};
  MoveWriter end;
  if constexpr (stage == Stage::all) {
    WriteInGenerationOrder<us> sink{begin, board.pos};
    find_targets<stage, us>(board, safety, sink);
    sink.write();
    end = sink.out;
  } else if constexpr (stage == Stage::loud) {
    WriteCapturesByKind<us> sink{{begin}};
    find_targets<stage, us>(board, safety, sink);
    end = sink.out;
  } else {
    WriteByKind<us> sink{begin};
    find_targets<stage, us>(board, safety, sink);
    end = sink.out;
  }
  out.count = std::size_t(end.at - begin.at);
  if (safety.king < 0) keep_king_safe(board, out);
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

template <int us>
void generate_legal_captures(const Board& board, MoveList& out) {
  generate<Stage::loud, us>(board, out);
}
template <int us>
void generate_legal_quiet(const Board& board, MoveList& out) {
  generate<Stage::quiet, us>(board, out);
}
template void generate_legal_captures<WHITE>(const Board& board, MoveList& out);
template void generate_legal_captures<BLACK>(const Board& board, MoveList& out);
template void generate_legal_quiet<WHITE>(const Board& board, MoveList& out);
template void generate_legal_quiet<BLACK>(const Board& board, MoveList& out);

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
