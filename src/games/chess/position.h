// The rules of ÉCHECS: the position record, the move record, legal move generation in a fixed
// order, making a move, the position key that detects repetitions, the text form of a move that
// travels to the web service, and the rules that end a game. Plain data and pure functions; the
// computer player (search.h), the game flow and the drawing are built on top.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chess {

// One move: squares 0..63 (a1 = 0, h1 = 7, h8 = 63) and the kind a pawn becomes (0 none,
// 2 knight, 3 bishop, 4 rook, 5 queen). Castling is the king's two-square move. A plain
// aggregate (write ChessMove{from, to, 0}) so that move lists cost nothing to set up.
struct ChessMove {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t promotion;

  friend bool operator==(const ChessMove&, const ChessMove&) = default;
};
static_assert(sizeof(ChessMove) == 3);

// Room for every move of any position: a target square is reached by at most the first piece
// along each of its 8 rays and 8 knights (1024), and each of the 8 last-rank targets by at
// most 3 pawns with 3 extra promotion kinds (72). Reachable positions have at most 218.
constexpr std::size_t MAX_CHESS_MOVES = 64 * 16 + 8 * 3 * 3;

// A fixed-capacity move list for the hot loops (nothing allocated per node). Two slots more
// than any list needs: the generator may write a move past the last one it keeps, and each of
// its stores runs one byte into the following slot.
struct MoveList {
  std::array<ChessMove, MAX_CHESS_MOVES + 2> moves;
  std::size_t count = 0;

  void push_back(ChessMove m) { moves[count++] = m; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  ChessMove& operator[](std::size_t i) { return moves[i]; }
  ChessMove operator[](std::size_t i) const { return moves[i]; }
  ChessMove* begin() { return moves.data(); }
  ChessMove* end() { return moves.data() + count; }
  const ChessMove* begin() const { return moves.data(); }
  const ChessMove* end() const { return moves.data() + count; }
};

// Piece kinds; a white piece is +kind on the board, a black one −kind, an empty square 0.
namespace piece {
constexpr std::int8_t PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;
}

// Castling rights bits.
constexpr std::uint8_t CASTLE_WHITE_KING_SIDE = 1, CASTLE_WHITE_QUEEN_SIDE = 2, CASTLE_BLACK_KING_SIDE = 4,
                       CASTLE_BLACK_QUEEN_SIDE = 8, CASTLE_ALL = 15;

// A whole position, a small value copied freely.
struct Position {
  std::array<std::int8_t, 64> squares{};    // index rank × 8 + file; sign is the colour
  std::uint32_t halfmove = 0;               // plies since the last pawn move or capture
  std::uint8_t castling = 0;                // CASTLE_* bits
  std::optional<std::uint8_t> en_passant;   // the square skipped by the last double step
  bool white_to_move = true;

  // The starting position.
  static Position start();

  // Every legal move of the side to move, in generation order.
  std::vector<ChessMove> legal_moves() const;
  // The position after a move (a legal one: the move is not checked).
  Position make_move(ChessMove m) const;
  // The first square from a1 upward holding that side's king; 0 when there is none.
  std::uint8_t king_square(bool white) const;
  // Whether a piece of that side attacks the square.
  bool is_attacked(std::uint8_t square, bool by_white) const;
  // The position key: FNV-1a over the squares, the side, the rights and the en-passant square.
  std::uint64_t hash() const;
  // The first legal move whose text is exactly `text`; none when no legal move is written so.
  std::optional<ChessMove> parse_uci(std::string_view text) const;

  friend bool operator==(const Position&, const Position&) = default;
};

// A set of squares: bit i stands for square i.
using Bitboard = std::uint64_t;

// The colours as indexes of the piece sets.
constexpr int WHITE = 0, BLACK = 1;

// Where the pieces stand, as sets: by colour and by kind. Derived from a position's squares,
// which stay the record.
struct PieceSets {
  std::array<Bitboard, 2> colour{};  // by WHITE, BLACK
  std::array<Bitboard, 7> kind{};    // by piece kind of either colour; kind 0 holds the empty squares

  // The sets of a board of squares.
  static PieceSets of(const std::array<std::int8_t, 64>& squares);

  Bitboard occupied() const { return ~kind[0]; }
  Bitboard pieces(int side, int piece_kind) const { return colour[std::size_t(side)] & kind[std::size_t(piece_kind)]; }

  friend bool operator==(const PieceSets&, const PieceSets&) = default;
};

// A position with its piece sets, which move generation works from. The search keeps one per
// node and brings the sets up to date with each move rather than reading them off the squares.
struct Board {
  Position pos;
  PieceSets sets;

  explicit Board(const Position& p) : pos(p), sets(PieceSets::of(p.squares)) {}

  // Makes a move on this board: Position::make_move, with the sets kept in step.
  // `observe(square, before, after)` hears of each square the move writes, for what the
  // caller derives from the squares itself.
  template <class Observer>
  void play(ChessMove m, Observer&& observe);
  void play(ChessMove m) {
    play(m, [](int, std::int8_t, std::int8_t) {});
  }
  // The same for a move whose target holds a piece or that promotes, without a test to
  // mispredict: such a move writes its own two squares only, unless it takes en passant (a
  // pawn's capture onto an occupied en-passant square, or its promotion onto one on the last
  // rank, in a position made up by hand), which this does not handle.
  void play_loud(ChessMove m);
};

// The squares a rook (a bishop) on `square` reaches when the occupied squares are `occupied`:
// along each of its lines, up to and including the first occupied square.
Bitboard rook_attacks(int square, Bitboard occupied);
Bitboard bishop_attacks(int square, Bitboard occupied);

// Every legal move into a fixed list, in the same order as Position::legal_moves.
void generate_legal(const Board& board, MoveList& out);
void generate_legal(const Position& pos, MoveList& out);
// Only the legal moves that capture on their target square or promote (en-passant captures,
// whose target is empty, are not among them), grouped by the kind of the moving piece (pawns
// first, king last), each group in generation order.
void generate_legal_captures(const Board& board, MoveList& out);
void generate_legal_captures(const Position& pos, MoveList& out);
// The other legal moves, in the same order.
void generate_legal_quiet(const Board& board, MoveList& out);
// The same two for a board whose side to move is known: `us` is WHITE or BLACK.
template <int us>
void generate_legal_captures(const Board& board, MoveList& out);
template <int us>
void generate_legal_quiet(const Board& board, MoveList& out);

// The castling rights that survive a move from or to each square: a move from or to a corner
// or a king's home square clears the rights that need that piece.
inline constexpr std::array<std::uint8_t, 64> CASTLING_KEPT = [] {
  std::array<std::uint8_t, 64> kept{};
  for (auto& k : kept) k = CASTLE_ALL;
  kept[0] = std::uint8_t(CASTLE_ALL & ~CASTLE_WHITE_QUEEN_SIDE);
  kept[7] = std::uint8_t(CASTLE_ALL & ~CASTLE_WHITE_KING_SIDE);
  kept[56] = std::uint8_t(CASTLE_ALL & ~CASTLE_BLACK_QUEEN_SIDE);
  kept[63] = std::uint8_t(CASTLE_ALL & ~CASTLE_BLACK_KING_SIDE);
  kept[4] = std::uint8_t(CASTLE_ALL & ~(CASTLE_WHITE_KING_SIDE | CASTLE_WHITE_QUEEN_SIDE));
  kept[60] = std::uint8_t(CASTLE_ALL & ~(CASTLE_BLACK_KING_SIDE | CASTLE_BLACK_QUEEN_SIDE));
  return kept;
}();

// Makes a move on the position by the rules (a legal move: it is not checked). Each square the
// move changes is written through `put(square, piece)`, so that what is derived from the
// squares can follow; everything else is set here.
template <class Put>
inline void apply_move(Position& p, ChessMove m, Put&& put) {
  const std::int8_t moving = p.squares[m.from];
  const std::int8_t captured = p.squares[m.to];
  const std::optional<std::uint8_t> old_en_passant = p.en_passant;
  const bool pawn = moving == piece::PAWN || moving == -piece::PAWN;
  const bool king = moving == piece::KING || moving == -piece::KING;
  put(m.to, m.promotion != 0 ? std::int8_t(moving < 0 ? -m.promotion : m.promotion) : moving);
  put(m.from, std::int8_t(0));
  p.en_passant.reset();
  if (pawn) {
    if (old_en_passant && *old_en_passant == m.to) put(moving > 0 ? m.to - 8 : m.to + 8, std::int8_t(0));
    if (m.to - m.from == 16 || m.from - m.to == 16) p.en_passant = std::uint8_t((m.from + m.to) / 2);
  }
  if (king && (m.to - m.from == 2 || m.from - m.to == 2)) {
    const int rook_from = m.to > m.from ? m.from + 3 : m.from - 4;
    const int rook_to = m.to > m.from ? m.from + 1 : m.from - 1;
    put(rook_to, p.squares[std::size_t(rook_from)]);
    put(rook_from, std::int8_t(0));
  }
  p.castling = std::uint8_t(p.castling & CASTLING_KEPT[m.from] & CASTLING_KEPT[m.to]);
  p.halfmove = (pawn || captured != 0) ? 0 : p.halfmove + 1;
  p.white_to_move = !p.white_to_move;
}

template <class Observer>
inline void Board::play(ChessMove m, Observer&& observe) {
  apply_move(pos, m, [&](int sq, std::int8_t after) {
    const std::int8_t before = pos.squares[std::size_t(sq)];
    const Bitboard b = Bitboard(1) << sq;
    sets.kind[std::size_t(before < 0 ? -before : before)] ^= b;
    sets.kind[std::size_t(after < 0 ? -after : after)] ^= b;
    if (before != 0) sets.colour[before < 0 ? BLACK : WHITE] ^= b;
    if (after != 0) sets.colour[after < 0 ? BLACK : WHITE] ^= b;
    observe(sq, before, after);
    pos.squares[std::size_t(sq)] = after;
  });
}

inline void Board::play_loud(ChessMove m) {
  const std::int8_t moving = pos.squares[m.from], captured = pos.squares[m.to];
  const std::int8_t placed = m.promotion != 0 ? std::int8_t(moving < 0 ? -m.promotion : m.promotion) : moving;
  const Bitboard from = Bitboard(1) << m.from, to = Bitboard(1) << m.to;
  const int us = pos.white_to_move ? WHITE : BLACK;
  const auto kind = [](std::int8_t p) { return std::size_t(p < 0 ? -p : p); };
  sets.kind[kind(moving)] ^= from;  // from: the moving piece leaves, the square is empty
  sets.kind[0] ^= from;
  sets.kind[kind(captured)] ^= to;  // to: the captured piece (or the empty square) gives way
  sets.kind[kind(placed)] ^= to;
  sets.colour[std::size_t(us)] ^= from | to;
  sets.colour[std::size_t(us ^ 1)] &= ~to;
  pos.squares[m.to] = placed;
  pos.squares[m.from] = 0;
  pos.castling = std::uint8_t(pos.castling & CASTLING_KEPT[m.from] & CASTLING_KEPT[m.to]);
  pos.halfmove = 0;
  pos.en_passant.reset();
  pos.white_to_move = !pos.white_to_move;
}

// A pawn's step to `to`: four moves (queen, rook, bishop, knight) when `to` lies on the
// promotion rank (7 for white, 0 for black), else one plain move.
template <class Moves>
void push_promotions(int promotion_rank, std::uint8_t from, std::uint8_t to, Moves& moves) {
  if (to / 8 != promotion_rank) {
    moves.push_back(ChessMove{from, to, 0});
    return;
  }
  for (std::uint8_t kind : {piece::QUEEN, piece::ROOK, piece::BISHOP, piece::KNIGHT})
    moves.push_back(ChessMove{from, to, kind});
}

// The move as text: from square, to square, and the promotion letter n, b, r or q (e7e8q).
std::string move_to_uci(ChessMove m);

// 64-bit FNV-1a.
constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;
// Folds the bytes into an FNV-1a hash `h` (start from FNV_OFFSET_BASIS).
constexpr std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes, std::uint64_t h = FNV_OFFSET_BASIS) {
  for (std::uint8_t b : bytes) h = (h ^ b) * FNV_PRIME;
  return h;
}

// How a game ended; a stored result of NO_RESULT means that the game goes on.
enum class ChessResult : std::uint8_t {
  checkmate = 0,
  stalemate = 1,
  fifty_moves = 2,
  threefold = 3,
  insufficient_material = 4,
};
constexpr std::uint8_t NO_RESULT = 255;

// The result of a game from its current position and its key history (one key per position
// reached, the current one last): a ChessResult value or NO_RESULT.
std::uint8_t chess_result(const Position& pos, std::span<const std::uint64_t> keys);

}  // namespace chess
