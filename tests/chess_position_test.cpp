#include "games/chess/position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/rng.h"
#include "support/chess_fen.h"
#include "support/chess_reference.h"

namespace {

using chess::ChessMove;
using chess::Position;
using chess_test::fen;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

constexpr std::uint8_t square(const char* name) { return std::uint8_t((name[1] - '1') * 8 + (name[0] - 'a')); }

ChessMove uci(const Position& pos, std::string_view text) {
  const auto m = pos.parse_uci(text);
  EXPECT_TRUE(m.has_value()) << text;
  return m.value_or(ChessMove{0, 0, 0});
}

std::vector<std::string> texts(const std::vector<ChessMove>& moves) {
  std::vector<std::string> out;
  for (const ChessMove m : moves) out.push_back(chess::move_to_uci(m));
  return out;
}

std::vector<std::string> texts(const chess::MoveList& moves) {
  return texts(std::vector<ChessMove>(moves.begin(), moves.end()));
}

bool has_move(const Position& pos, std::string_view text) { return pos.parse_uci(text).has_value(); }

// Positions reached by random play from a few varied starts (castling, en passant, promotions):
// each one a move was drawn from.
std::vector<Position> random_positions(std::uint64_t seed, int games, int plies) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  return chess_test::random_play(seed, starts, games, plies, [plies](int i) { return i < plies; });
}

TEST(ChessPosition, StartingPositionMovesAndKey) {
  const Position start = Position::start();
  EXPECT_EQ(start, fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  EXPECT_EQ(start.legal_moves().size(), 20u);
  EXPECT_EQ(start.hash(), 0x29310197abc81d50ull);
  EXPECT_EQ(start.king_square(true), square("e1"));
  EXPECT_EQ(start.king_square(false), square("e8"));
  EXPECT_EQ(fen("8/8/8/8/8/8/8/8 w - -").king_square(true), 0);
  // Generation order: square by square from a1, the knight's targets in their turning order.
  const std::vector<std::string> expected = {"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3",
                                             "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                             "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
  EXPECT_EQ(texts(start.legal_moves()), expected);
}

TEST(ChessPosition, Fnv1aTestVectors) {
  const auto of = [](std::string_view s) {
    return chess::fnv1a_64({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  EXPECT_EQ(of(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(of("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(of("foobar"), 0x85944171f73967e8ull);
}

TEST(ChessPosition, KeyCountsSideRightsAndEnPassantButNotTheClock) {
  const Position start = Position::start();
  Position other = start;
  other.halfmove = 37;
  EXPECT_EQ(other.hash(), start.hash());
  other = start;
  other.white_to_move = false;
  EXPECT_NE(other.hash(), start.hash());
  other = start;
  other.castling = 14;
  EXPECT_NE(other.hash(), start.hash());
  // After a double step the key holds the skipped square, even with no pawn to take it.
  const Position after = start.make_move(uci(start, "e2e4"));
  ASSERT_EQ(after.en_passant, square("e3"));
  Position without = after;
  without.en_passant.reset();
  EXPECT_NE(after.hash(), without.hash());
}

struct PerftCase {
  const char* fen;
  std::vector<std::uint64_t> leaves;  // depth 1, 2, ...
  int sanitized_depth;                // the deepest level checked in the sanitized build
};

TEST(ChessPosition, PerftCounts) {
  const PerftCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8'902, 197'281, 4'865'609}, 4},
      {chess_test::KIWIPETE.data(), {48, 2'039, 97'862, 4'085'603}, 3},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2'812, 43'238}, 4},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9'467}, 3},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1'486, 62'379}, 3},
  };
  for (const PerftCase& c : cases) {
    const Position pos = fen(c.fen);
    const int deepest = SANITIZED ? c.sanitized_depth : int(c.leaves.size());
    for (int depth = 1; depth <= deepest; ++depth)
      EXPECT_EQ(chess_test::perft(pos, depth), c.leaves[std::size_t(depth - 1)]) << c.fen << " depth " << depth;
  }
}

TEST(ChessPosition, PromotionsComeAsQueenRookBishopKnight) {
  const Position pos = fen("3r3k/4P3/8/8/8/8/8/K7 w - -");
  std::vector<std::string> pawn_moves;
  for (const ChessMove m : pos.legal_moves())
    if (m.from == square("e7")) pawn_moves.push_back(chess::move_to_uci(m));
  const std::vector<std::string> expected = {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7d8q", "e7d8r", "e7d8b", "e7d8n"};
  EXPECT_EQ(pawn_moves, expected);
  const Position promoted = pos.make_move(uci(pos, "e7d8n"));
  EXPECT_EQ(promoted.squares[square("d8")], chess::piece::KNIGHT);
  EXPECT_EQ(promoted.squares[square("e7")], 0);
  const Position black = fen("k7/8/8/8/8/8/3p4/K3R3 b - -");
  EXPECT_EQ(black.make_move(uci(black, "d2e1q")).squares[square("e1")], -chess::piece::QUEEN);
  EXPECT_EQ(chess::move_to_uci(ChessMove{square("a2"), square("a1"), 0}), "a2a1");
}

TEST(ChessPosition, CastlingNeedsASafeKingAndASafePassage) {
  struct Case {
    const char* fen;
    bool king_side, queen_side;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},
      {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false},
      {"4k3/8/8/8/8/8/8/R3K2R w K -", true, false},
      {"4k3/8/8/8/8/8/8/R3K2R w Q -", false, true},
      {"4k3/8/8/8/8/8/4r3/R3K2R w KQ -", false, false},  // in check
      {"4k3/8/8/8/8/8/5r2/R3K2R w KQ -", false, true},   // f1 attacked
      {"4k3/8/8/8/8/8/6r1/R3K2R w KQ -", false, true},   // g1 attacked
      {"4k3/8/8/8/8/8/3r4/R3K2R w KQ -", true, false},   // d1 attacked
      {"4k3/8/8/8/8/8/2r5/R3K2R w KQ -", true, false},   // c1 attacked
      {"4k3/8/8/8/8/8/1r6/R3K2R w KQ -", true, true},    // b1 attacked: still allowed
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ -", true, false},    // b1 occupied
      {"4k3/8/8/8/8/8/8/R3KN1R w KQ -", false, true},    // f1 occupied
      {"r3k2r/8/8/8/8/8/8/4K3 b kq -", true, true},
      {"r3k2r/8/8/8/8/8/1R6/4K3 b kq -", true, true},    // b8 attacked
      {"r3k2r/8/8/8/8/8/5R2/4K3 b kq -", false, true},   // f8 attacked
  };
  for (const Case& c : cases) {
    const Position pos = fen(c.fen);
    const bool white = pos.white_to_move;
    EXPECT_EQ(has_move(pos, white ? "e1g1" : "e8g8"), c.king_side) << c.fen;
    EXPECT_EQ(has_move(pos, white ? "e1c1" : "e8c8"), c.queen_side) << c.fen;
  }
  const Position pos = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  const Position short_castle = pos.make_move(uci(pos, "e1g1"));
  EXPECT_EQ(short_castle.squares[square("g1")], chess::piece::KING);
  EXPECT_EQ(short_castle.squares[square("f1")], chess::piece::ROOK);
  EXPECT_EQ(short_castle.squares[square("h1")], 0);
  EXPECT_EQ(short_castle.castling, chess::CASTLE_BLACK_KING_SIDE | chess::CASTLE_BLACK_QUEEN_SIDE);
  const Position long_castle = short_castle.make_move(uci(short_castle, "e8c8"));
  EXPECT_EQ(long_castle.squares[square("c8")], -chess::piece::KING);
  EXPECT_EQ(long_castle.squares[square("d8")], -chess::piece::ROOK);
  EXPECT_EQ(long_castle.squares[square("a8")], 0);
  EXPECT_EQ(long_castle.castling, 0);
  EXPECT_EQ(long_castle.halfmove, 2u);
}

TEST(ChessPosition, RightsGoWhenAnythingLeavesOrEntersAHomeSquare) {
  struct Case {
    const char* fen;
    const char* move;
    std::uint8_t castling;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq -", "g2h1", 2 | 4 | 8},  // the rook taken on its corner
      {"r3k2r/8/8/8/8/8/1b6/R3K2R b KQkq -", "b2a1", 1 | 4 | 8},
      {"r3k2r/6B1/8/8/8/8/8/R3K2R w KQkq -", "g7h8", 1 | 2 | 8},
      {"r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq -", "b7a8", 1 | 2 | 4},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h5", 2 | 4 | 8},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1d1", 4 | 8},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "a8a1", 1 | 4},
  };
  for (const Case& c : cases) {
    const Position pos = fen(c.fen);
    EXPECT_EQ(pos.make_move(uci(pos, c.move)).castling, c.castling) << c.fen << " " << c.move;
  }
}

TEST(ChessPosition, EnPassantLastsOnePlyAndTakesThePawnBehind) {
  const Position pos = fen("4k3/3p4/8/4P3/8/8/8/4K3 b - -");
  const Position stepped = pos.make_move(uci(pos, "d7d5"));
  ASSERT_EQ(stepped.en_passant, square("d6"));
  const Position taken = stepped.make_move(uci(stepped, "e5d6"));
  EXPECT_EQ(taken.squares[square("d6")], chess::piece::PAWN);
  EXPECT_EQ(taken.squares[square("d5")], 0);
  EXPECT_EQ(taken.squares[square("e5")], 0);
  EXPECT_FALSE(taken.en_passant.has_value());
  EXPECT_EQ(taken.halfmove, 0u);
  // A move elsewhere lets the chance go.
  Position waited = stepped.make_move(uci(stepped, "e1d1"));
  EXPECT_FALSE(waited.en_passant.has_value());
  waited = waited.make_move(uci(waited, "e8d8"));
  EXPECT_FALSE(has_move(waited, "e5d6"));
  // Taking en passant would expose the king along the rank: not legal.
  const Position pinned = fen("8/8/8/K2pP2r/8/8/8/7k w - d6");
  EXPECT_FALSE(has_move(pinned, "e5d6"));
  EXPECT_TRUE(has_move(pinned, "e5e6"));
}

TEST(ChessPosition, PinsChecksAndDefendedPieces) {
  // The knight on e2 is pinned by the rook on e8; the bishop on d2 is not.
  const Position pinned = fen("4r2k/8/8/8/8/8/3BN3/4K3 w - -");
  for (const ChessMove m : pinned.legal_moves()) EXPECT_NE(m.from, square("e2")) << chess::move_to_uci(m);
  EXPECT_TRUE(has_move(pinned, "d2c3"));
  // A pinned rook may still move along the pin, up to taking the pinner.
  const Position along = fen("4r2k/8/8/8/8/8/4R3/4K3 w - -");
  EXPECT_TRUE(has_move(along, "e2e8"));
  EXPECT_FALSE(has_move(along, "e2d2"));
  // The king cannot take a defended piece, and may take an undefended one.
  EXPECT_FALSE(has_move(fen("7k/8/8/8/8/3q4/3p4/4K3 w - -"), "e1d2"));
  EXPECT_TRUE(has_move(fen("7k/8/8/8/8/8/3p4/4K3 w - -"), "e1d2"));
  // In check: only moves that take the checker, block it or step away.
  const Position check = fen("4k3/8/8/8/1b6/8/8/R3K2N w - -");
  EXPECT_EQ(texts(check.legal_moves()), (std::vector<std::string>{"e1f1", "e1f2", "e1e2", "e1d1"}));
  const Position block = fen("4k3/8/8/8/1b6/8/2N5/4K3 w - -");
  EXPECT_FALSE(has_move(block, "c2d4"));
  EXPECT_TRUE(has_move(block, "c2b4"));
  // A king stepping back along the checking ray stays in check.
  EXPECT_FALSE(has_move(fen("4k3/8/8/8/8/8/4K3/4r3 w - -"), "e2e3"));
}

TEST(ChessPosition, MakeMoveKeepsTheClock) {
  const Position start = Position::start();
  const Position knight = start.make_move(uci(start, "g1f3"));
  EXPECT_EQ(knight.halfmove, 1u);
  EXPECT_FALSE(knight.white_to_move);
  const Position pawn = knight.make_move(uci(knight, "e7e5"));
  EXPECT_EQ(pawn.halfmove, 0u);
  const Position capture = fen("4k3/8/8/4p3/8/5N2/8/4K3 w - - 17").make_move(ChessMove{square("f3"), square("e5"), 0});
  EXPECT_EQ(capture.halfmove, 0u);
}

TEST(ChessPosition, ParseUciAcceptsOnlyTheExactTextOfALegalMove) {
  const Position start = Position::start();
  EXPECT_EQ(start.parse_uci("e2e4"), (ChessMove{square("e2"), square("e4"), 0}));
  for (const char* refused : {"E2E4", "e2e4 ", " e2e4", "e2e5", "e7e5", "e2", "", "e2e4q", "e2e4e2e4", "a0a1",
                              "i2i4", "\xff\xff\xff\xff"})
    EXPECT_FALSE(start.parse_uci(refused).has_value()) << refused;
  EXPECT_FALSE(start.parse_uci(std::string_view("e2e4\0", 5)).has_value());
  const Position promotion = fen("7k/4P3/8/8/8/8/8/K7 w - -");
  EXPECT_FALSE(promotion.parse_uci("e7e8").has_value());
  EXPECT_FALSE(promotion.parse_uci("e7e8Q").has_value());
  EXPECT_EQ(promotion.parse_uci("e7e8b"), (ChessMove{square("e7"), square("e8"), 3}));
  // Any bytes at all: never more than a refusal.
  rng::seed(99);
  for (int i = 0; i < 2000; ++i) {
    std::string text(std::size_t(rng::range(0, 7)), '\0');
    for (char& c : text) c = char(rng::range(0, 255));
    if (i % 2) text = chess::move_to_uci(ChessMove{std::uint8_t(rng::range(0, 63)), std::uint8_t(rng::range(0, 63)), 0});
    const auto m = start.parse_uci(text);
    if (m) {
      EXPECT_EQ(chess::move_to_uci(*m), text);
    }
  }
}

TEST(ChessPosition, Results) {
  using chess::ChessResult;
  const auto code = [](ChessResult r) { return std::uint8_t(r); };
  const std::vector<std::uint64_t> none;
  struct Case {
    const char* fen;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", code(ChessResult::checkmate)},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", code(ChessResult::stalemate)},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 99", chess::NO_RESULT},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 100", code(ChessResult::fifty_moves)},
      {"4k3/8/8/8/8/8/8/4KB2 w - -", code(ChessResult::insufficient_material)},
      {"4k3/8/8/8/8/8/8/4KN2 b - -", code(ChessResult::insufficient_material)},
      {"4k3/8/8/8/8/8/8/4K3 w - -", code(ChessResult::insufficient_material)},
      {"4kb2/8/8/8/8/8/8/4KB2 w - -", chess::NO_RESULT},
      {"4k3/8/8/8/8/8/8/3NKN2 w - -", chess::NO_RESULT},
      {"4k3/8/8/8/8/8/7p/4KB2 w - -", chess::NO_RESULT},
      {"4k3/8/8/8/8/8/8/4K2R w - -", chess::NO_RESULT},
      {"4k3/8/8/8/8/8/8/4K2q w - -", chess::NO_RESULT},
      // Mate is reported before the fifty-move rule.
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 120", code(ChessResult::checkmate)},
  };
  for (const Case& c : cases) EXPECT_EQ(chess::chess_result(fen(c.fen), none), c.expected) << c.fen;
}

TEST(ChessPosition, ThreefoldCountsEveryEqualKeyOfTheHistory) {
  using chess::ChessResult;
  const Position start = Position::start();
  const std::uint64_t k = start.hash();
  const std::vector<std::uint64_t> twice = {k, 1, 2, k};
  EXPECT_EQ(chess::chess_result(start, twice), chess::NO_RESULT);
  const std::vector<std::uint64_t> thrice = {k, 1, k, 2, 3, k};
  EXPECT_EQ(chess::chess_result(start, thrice), std::uint8_t(ChessResult::threefold));
  // Only the last entry's repeats count.
  const std::vector<std::uint64_t> other_thrice = {7, 7, 7, k};
  EXPECT_EQ(chess::chess_result(start, other_thrice), chess::NO_RESULT);
  // Mate comes before a repetition.
  const Position mate = fen("7k/6Q1/6K1/8/8/8/8/8 b - -");
  const std::vector<std::uint64_t> repeated = {mate.hash(), mate.hash(), mate.hash()};
  EXPECT_EQ(chess::chess_result(mate, repeated), std::uint8_t(ChessResult::checkmate));
  // The game's own history: knights out and back twice.
  std::vector<std::uint64_t> keys = {k};
  Position pos = start;
  for (int round = 0; round < 2; ++round)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
      pos = pos.make_move(uci(pos, m));
      keys.push_back(pos.hash());
    }
  EXPECT_EQ(chess::chess_result(pos, keys), std::uint8_t(ChessResult::threefold));
  keys.pop_back();
  keys.push_back(Position::start().make_move(uci(start, "b1c3")).hash());
  EXPECT_EQ(chess::chess_result(pos, keys), chess::NO_RESULT);
}

TEST(ChessPosition, FastGeneratorMatchesTheReference) {
  const std::vector<Position> positions = random_positions(2026, SANITIZED ? 6 : 12, 60);
  ASSERT_GT(positions.size(), 300u);
  for (const Position& pos : positions) {
    ASSERT_EQ(texts(pos.legal_moves()), texts(chess_ref::legal_moves(pos)));
    for (const ChessMove m : pos.legal_moves()) ASSERT_EQ(pos.make_move(m), chess_ref::make_move(pos, m));
    for (int sq = 0; sq < 64; ++sq)
      for (const bool by_white : {true, false})
        ASSERT_EQ(pos.is_attacked(std::uint8_t(sq), by_white), chess_ref::is_attacked(pos, sq, by_white));
  }
  // Perft-divide two plies deep everywhere, three on a sample.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Position& pos = positions[i];
    const int depth = i % (SANITIZED ? 60 : 20) == 0 ? 2 : 1;
    for (const ChessMove m : pos.legal_moves())
      ASSERT_EQ(chess_test::perft(pos.make_move(m), depth), chess_ref::perft(chess_ref::make_move(pos, m), depth))
          << chess::move_to_uci(m);
  }
}

// The position as FEN, for failure messages.
std::string board_text(const Position& pos) {
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int p = pos.squares[std::size_t(rank * 8 + file)];
      if (p == 0) {
        ++empty;
        continue;
      }
      if (empty != 0) out += char('0' + empty);
      empty = 0;
      const char letter = "?pnbrqk"[std::abs(p)];
      out += p > 0 ? char(letter - 'a' + 'A') : letter;
    }
    if (empty != 0) out += char('0' + empty);
    if (rank != 0) out += '/';
  }
  out += pos.white_to_move ? " w " : " b ";
  const char* const rights = "KQkq";
  const std::size_t length = out.size();
  for (int i = 0; i < 4; ++i)
    if (pos.castling & (1 << i)) out += rights[i];
  if (out.size() == length) out += '-';
  out += ' ';
  if (pos.en_passant) {
    out += char('a' + *pos.en_passant % 8);
    out += char('1' + *pos.en_passant / 8);
  } else {
    out += '-';
  }
  return out + " " + std::to_string(pos.halfmove);
}

// Positions made up at random, which play never reaches: up to 24 pieces of either side
// anywhere, pawns on the first and last ranks too, no king, one or two kings a side, any
// rights (with the kings and rooks often on their home squares), and an en-passant square that
// is absent, anywhere, empty or occupied, or most often on the rank a double step skips, with
// the pawn that made it sometimes behind it.
std::vector<Position> made_up_positions(std::uint64_t seed, int count) {
  rng::seed(seed);
  std::vector<Position> out;
  out.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    Position p;
    const auto put = [&p](std::int64_t sq, int piece) { p.squares[std::size_t(sq)] = std::int8_t(piece); };
    const std::int64_t pieces = rng::range(1, 24);
    for (std::int64_t k = 0; k < pieces; ++k) {
      // Pawns about twice as often as each other kind.
      const int kind = rng::range(0, 6) == 0 ? chess::piece::PAWN : int(rng::range(1, 5));
      put(rng::range(0, 63), rng::coin() ? kind : -kind);
    }
    p.castling = std::uint8_t(rng::range(0, 15));
    for (const int side : {1, -1}) {
      if (rng::range(0, 3) == 0) {  // the castling pieces at home
        const int home = side > 0 ? 0 : 56;
        put(home + 4, side * chess::piece::KING);
        if (rng::coin()) put(home, side * chess::piece::ROOK);
        if (rng::coin()) put(home + 7, side * chess::piece::ROOK);
      }
      const std::int64_t draw = rng::range(0, 15);  // mostly one king, sometimes none or two
      for (int k = draw == 0 ? 0 : draw == 15 ? 2 : 1; k > 0; --k) put(rng::range(0, 63), side * chess::piece::KING);
    }
    p.white_to_move = rng::coin();
    switch (rng::range(0, 3)) {
      case 0: break;
      case 1: p.en_passant = std::uint8_t(rng::range(0, 63)); break;
      default: {
        // The square a pawn of the other side skipped (rank 6 when white is to move, rank 3
        // else), often with that pawn or another piece behind it, a pawn of the side to move
        // beside that one, the square itself occupied, or the king of the side to move and a
        // rook or queen of the other side on the rank behind.
        const int us = p.white_to_move ? 1 : -1, file = int(rng::range(0, 7));
        const int skipped = file + (p.white_to_move ? 40 : 16), behind = skipped - 8 * us;
        p.en_passant = std::uint8_t(skipped);
        if (rng::coin())
          put(behind, -us * chess::piece::PAWN);
        else if (rng::coin())
          put(behind, (rng::coin() ? us : -us) * int(rng::range(1, 5)));
        if (rng::range(0, 3) != 0) {
          const int beside = file == 0 ? 1 : file == 7 ? -1 : rng::coin() ? 1 : -1;
          put(behind + beside, us * chess::piece::PAWN);
        }
        if (rng::coin()) put(skipped, -us * int(rng::range(1, 5)));
        if (rng::coin()) {
          const int rank_start = behind - file;
          put(rank_start + rng::range(0, 7), us * chess::piece::KING);
          put(rank_start + rng::range(0, 7), -us * (rng::coin() ? chess::piece::ROOK : chess::piece::QUEEN));
        }
      }
    }
    p.halfmove = std::uint32_t(rng::range(0, 120));
    out.push_back(p);
  }
  return out;
}

// Positions made up by hand where the generator's masks cannot judge or meet their edges.
const char* const ODD_POSITIONS[] = {
    "4k3/8/8/8/8/8/8/K3K2r w - -",         // two white kings
    "4k3/8/8/3pP3/8/8/8/8 w - d6",         // no white king
    "8/8/8/KPp4r/8/8/8/4k3 w - c6",        // en passant would open the rank to the king
    "8/8/8/8/k2Pp2Q/8/8/4K3 b - d3",       // the same for black
    "8/8/8/3pP3/4K3/8/8/4k3 w - d6",       // en passant takes the checking pawn
    "4k3/8/8/8/8/4b3/5P2/6K1 w - -",       // a pinned pawn takes its pinner
    "1r2k3/P7/8/8/8/8/8/4K3 w - -",        // promotions by a step and by a capture
    "7k/3P4/8/8/8/8/8/4K3 w - e8",         // an en-passant square on the last rank
    "4k3/8/4P3/8/8/8/8/4K3 w - e7",        // a step onto the en-passant square
    "4k3/8/8/8/8/8/8/k3K3 w Q -",          // castling would bring the a1 king next to c1
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "4k3/8/8/8/4r3/8/4N3/4K3 w - -",       // a pinned knight
    "4k3/8/8/8/4r3/4P3/4N3/4K3 w - -",     // two pieces of the king's side between: no pin
    "4k3/8/8/8/4r3/4p3/4N3/4K3 w - -",     // a piece of the other side between: no pin
    "4k3/8/8/8/8/2b5/3Q4/4K3 w - -",       // a pinned queen takes its pinner or slides toward it
    "4k3/8/1q6/8/8/8/5B2/6K1 w - -",       // a pinned bishop with the pinner at a distance
    "4k3/8/8/8/8/5n2/8/4K2r w - -",        // a double check: only the king moves
    "1k2r3/8/8/8/8/8/4R3/4K2q w - -",      // a check along the rank and a pin on the file
    "7k/8/3n4/K2RP2r/8/8/8/8 w - d6",      // a capture onto an occupied en-passant square opens
    "7K/8/8/8/k2rp2R/3N4/8/8 b - d3",      //   the rank to the king by taking the piece behind
    "7k/8/3n4/K2rP3/8/8/8/8 w - d6",       //   or answers the check by taking the checker
};

// Checks the three generation stages of a position, for the side to move found at run time and
// given as a template argument, against the reference's legal moves, and the piece sets after
// each move made either way.
void expect_stages_match_the_reference(const Position& pos) {
  const chess::Board board(pos);
  const std::vector<ChessMove> legal = chess_ref::legal_moves(pos);
  // Captures and promotions, then the rest, each grouped by the moving piece's kind.
  std::vector<ChessMove> loud, quiet;
  for (const ChessMove m : legal) (pos.squares[m.to] != 0 || m.promotion != 0 ? loud : quiet).push_back(m);
  const auto by_kind = [&](ChessMove a, ChessMove b) {
    return std::abs(pos.squares[a.from]) < std::abs(pos.squares[b.from]);
  };
  std::stable_sort(loud.begin(), loud.end(), by_kind);
  std::stable_sort(quiet.begin(), quiet.end(), by_kind);
  chess::MoveList list;
  chess::generate_legal(board, list);
  ASSERT_EQ(texts(list), texts(legal));
  chess::generate_legal_captures(board, list);
  ASSERT_EQ(texts(list), texts(loud));
  chess::generate_legal_quiet(board, list);
  ASSERT_EQ(texts(list), texts(quiet));
  // The same for the side to move given as a template argument.
  if (pos.white_to_move) {
    chess::generate_legal_captures<chess::WHITE>(board, list);
    ASSERT_EQ(texts(list), texts(loud));
    chess::generate_legal_quiet<chess::WHITE>(board, list);
    ASSERT_EQ(texts(list), texts(quiet));
  } else {
    chess::generate_legal_captures<chess::BLACK>(board, list);
    ASSERT_EQ(texts(list), texts(loud));
    chess::generate_legal_quiet<chess::BLACK>(board, list);
    ASSERT_EQ(texts(list), texts(quiet));
  }
  // The sets follow every move, made the general way and, for the captures and promotions
  // that do not take en passant, the quick way.
  for (const ChessMove m : legal) {
    const Position expected = chess_ref::make_move(pos, m);
    chess::Board next = board;
    next.play(m);
    ASSERT_EQ(next.pos, expected) << chess::move_to_uci(m);
    ASSERT_EQ(next.sets, chess::PieceSets::of(next.pos.squares)) << chess::move_to_uci(m);
    const bool loud_move = pos.squares[m.to] != 0 || m.promotion != 0;
    const bool takes_en_passant = pos.en_passant == m.to && std::abs(pos.squares[m.from]) == chess::piece::PAWN;
    if (!loud_move || takes_en_passant) continue;
    next = board;
    next.play_loud(m);
    ASSERT_EQ(next.pos, expected) << chess::move_to_uci(m);
    ASSERT_EQ(next.sets, chess::PieceSets::of(next.pos.squares)) << chess::move_to_uci(m);
  }
}

TEST(ChessPosition, BoardStagesAndSetsMatchTheReference) {
  std::vector<Position> positions = random_positions(7, SANITIZED ? 4 : 10, 60);
  for (const char* text : ODD_POSITIONS) positions.push_back(fen(text));
  for (const Position& pos : positions) {
    SCOPED_TRACE(board_text(pos));
    expect_stages_match_the_reference(pos);
    if (HasFatalFailure()) return;
  }
}

TEST(ChessPosition, BoardStagesMatchTheReferenceOnMadeUpPositions) {
  const std::vector<Position> positions = made_up_positions(2027, SANITIZED ? 2'000 : 20'000);
  for (const Position& pos : positions) {
    SCOPED_TRACE(board_text(pos));
    expect_stages_match_the_reference(pos);
    if (HasFatalFailure()) return;
  }
}

// The squares a slider on `sq` reaches along the given directions, walked square by square.
chess::Bitboard walked_reach(int sq, chess::Bitboard occupied, const chess_ref::Step (&directions)[4]) {
  chess::Bitboard reach = 0;
  for (const chess_ref::Step d : directions)
    for (int f = sq % 8 + d.file, r = sq / 8 + d.rank; chess_ref::on_board(f, r); f += d.file, r += d.rank) {
      reach |= chess::Bitboard(1) << (r * 8 + f);
      if (occupied & (chess::Bitboard(1) << (r * 8 + f))) break;
    }
  return reach;
}

// The squares along the directions that can stop a slider on `sq`: all but the last of each ray.
chess::Bitboard stopping_squares(int sq, const chess_ref::Step (&directions)[4]) {
  chess::Bitboard squares = 0;
  for (const chess_ref::Step d : directions)
    for (int f = sq % 8 + d.file, r = sq / 8 + d.rank; chess_ref::on_board(f + d.file, r + d.rank);
         f += d.file, r += d.rank)
      squares |= chess::Bitboard(1) << (r * 8 + f);
  return squares;
}

TEST(ChessPosition, SliderAttacksMatchAWalkAlongTheRays) {
  struct Slider {
    const char* name;
    chess::Bitboard (*attacks)(int, chess::Bitboard);
    const chess_ref::Step (&directions)[4];
  };
  const Slider sliders[] = {{"rook", chess::rook_attacks, chess_ref::ROOK}, {"bishop", chess::bishop_attacks, chess_ref::BISHOP}};
  rng::seed(64);
  for (const Slider& slider : sliders)
    for (int sq = 0; sq < 64; ++sq) {
      // Every occupancy of the squares that can stop the slider, each with other squares
      // occupied at random, which must change nothing.
      const chess::Bitboard stopping = stopping_squares(sq, slider.directions);
      chess::Bitboard occupied = 0;
      do {
        const chess::Bitboard elsewhere = rng::next_u64() & ~stopping & ~(chess::Bitboard(1) << sq);
        const chess::Bitboard expected = walked_reach(sq, occupied, slider.directions);
        ASSERT_EQ(slider.attacks(sq, occupied), expected) << slider.name << " on " << sq << " occupied " << occupied;
        ASSERT_EQ(slider.attacks(sq, occupied | elsewhere), expected) << slider.name << " on " << sq;
        occupied = (occupied - stopping) & stopping;
      } while (occupied != 0);
      // Boards full of pieces, and the slider's own square occupied.
      for (int i = 0; i < 64; ++i) {
        const chess::Bitboard board = rng::next_u64() | rng::next_u64();
        ASSERT_EQ(slider.attacks(sq, board), walked_reach(sq, board, slider.directions)) << slider.name << " on " << sq;
      }
    }
}

}  // namespace
