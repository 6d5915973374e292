/*
 * Tests the chess search against fixed numbers and against a slower reference implementation in
 * support/chess_reference. The early tests pin the piece tables, the static evaluation and the
 * move-order keys. Later tests drive quiescence and negamax through a SearchCounter, whose nodes
 * and budget fields decide when a search stops, and then check the level-driven chess_ai_search
 * and chess_ai_move. The rng module is global state. Each test that reaches the AI move code seeds
 * it first, because move choice draws from it, and comparisons reseed with the same value before
 * running each implementation.
 */
#include "games/chess/search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rng.h"
#include "games/chess/piece_square.h"
#include "support/chess_fen.h"
#include "support/chess_reference.h"

namespace {

using chess::ChessMove;
using chess::Position;
using chess::SearchCounter;
using chess_test::fen;

#if defined(__SANITIZE_ADDRESS__)
// Address-sanitized builds run fewer random games and skip the reference game comparison, which is
// too slow there.
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Largest 32-bit value, used as a node budget that no search here is expected to reach.
constexpr std::uint32_t NO_LIMIT = 0xFFFFFFFFu;

// A move that does not parse records a non-fatal failure naming the text and returns an all-zero
// move, so the test keeps running.
ChessMove uci(const Position& pos, std::string_view text) {
  const auto m = pos.parse_uci(text);
  EXPECT_TRUE(m.has_value()) << text;
  return m.value_or(ChessMove{0, 0, 0});
}

// The position with colours swapped and the board turned top to bottom.
Position mirrored(const Position& pos) {
  Position m = pos;
  // sq ^ 56 flips the rank and keeps the file, so e2 (12) takes the negated piece from e7 (52);
  // negating the code swaps the piece's colour.
  for (int sq = 0; sq < 64; ++sq) m.squares[std::size_t(sq)] = std::int8_t(-pos.squares[std::size_t(sq ^ 56)]);
  m.white_to_move = !pos.white_to_move;
  // The low two castling bits and the next two trade places, so 0b0011 becomes 0b1100; any bits
  // above the fourth are dropped.
  m.castling = std::uint8_t((pos.castling & 3) << 2 | (pos.castling >> 2 & 3));
  // The en-passant square flips the same way, d6 (43) to d3 (19); an absent square stays absent
  // because m starts as a copy of pos.
  if (pos.en_passant) m.en_passant = std::uint8_t(*pos.en_passant ^ 56);
  return m;
}

// Positions reached by random play from a few starts: every fourth one after the start.
std::vector<Position> played_positions(std::uint64_t seed, int games, int plies) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  return chess_test::random_play(seed, starts, games, plies, [](int i) { return i > 0 && i % 4 == 0; });
}

TEST(ChessSearch, TablesHoldTheirAnchors) {
  EXPECT_EQ(chess::PIECE_VALUE, (std::array<std::int32_t, 7>{0, 100, 320, 330, 500, 900, 0}));
  const auto row = [](int kind, int rank) {  // a table's row of one rank, files a..h
    std::array<std::int32_t, 8> r{};
    // Tables are read with rank 8 first, so rank 7 begins at index (8 - 7) * 8 = 8, while the
    // board's own squares put a1 at 0.
    for (int f = 0; f < 8; ++f) r[std::size_t(f)] = chess::PIECE_SQUARE[std::size_t(kind - 1)][std::size_t((8 - rank) * 8 + f)];
    return r;
  };
  using Row = std::array<std::int32_t, 8>;
  EXPECT_EQ(row(1, 7), (Row{50, 50, 50, 50, 50, 50, 50, 50}));
  EXPECT_EQ(row(1, 2), (Row{5, 10, 10, -20, -20, 10, 10, 5}));
  EXPECT_EQ(row(1, 1), Row{});
  EXPECT_EQ(row(1, 8), Row{});
  EXPECT_EQ(row(4, 7), (Row{5, 10, 10, 10, 10, 10, 10, 5}));
  EXPECT_EQ(row(4, 1), (Row{0, 0, 0, 5, 5, 0, 0, 0}));
  EXPECT_EQ(row(6, 1), (Row{20, 30, 10, 0, 0, 10, 30, 20}));
  EXPECT_EQ(row(6, 8), (Row{-30, -40, -40, -50, -50, -40, -40, -30}));
  // Table index 1 is kind 2, whose four corner squares all read -50.
  for (const int corner : {0, 7, 56, 63}) EXPECT_EQ(chess::PIECE_SQUARE[1][std::size_t(corner)], -50);
  // Every table but the queen's is the same from both wings; the queen's is not.
  for (int kind = 1; kind <= 6; ++kind) {
    bool symmetric = true;
    for (int sq = 0; sq < 64; ++sq)
      symmetric &= chess::PIECE_SQUARE[std::size_t(kind - 1)][std::size_t(sq)] ==
                   chess::PIECE_SQUARE[std::size_t(kind - 1)][std::size_t(sq ^ 7)];
    EXPECT_EQ(symmetric, kind != 5) << "kind " << kind;
  }
}

TEST(ChessSearch, EvaluateFixedPositions) {
  const Position start = Position::start();
  EXPECT_EQ(chess::evaluate(start), 0);
  // Scores are taken from the side to move: after e2e4 black is to move, so white's gain of 40
  // reads -40.
  EXPECT_EQ(chess::evaluate(start.make_move(uci(start, "e2e4"))), -40);  // black to move: white gained 40
  struct Case {
    const char* fen;
    std::int32_t score;
  };
  // Expected scores add piece values and table entries from each side's view. In the knight case
  // both kings stand on e-squares, which read 0 in the king table, so 280 is the knight's 320 plus
  // a b1 entry of -40. A lone g1 king adds 30, the g1 entry of row(6, 1).
  const Case cases[] = {
      {"4k3/8/8/8/Q7/8/8/4K3 w - -", 900},   // a4 reads 0
      {"4k3/8/8/8/7Q/8/8/4K3 w - -", 895},   // h4 reads -5
      {"4k3/8/8/8/Q7/8/8/4K3 b - -", -900},
      {"4k3/8/8/q7/8/8/8/4K3 w - -", -900},  // black a5 mirrors white a4
      {"4k3/8/8/7q/8/8/8/4K3 w - -", -895},
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", 280},
      {"4k3/8/8/8/8/8/8/6K1 w - -", 30},
      {"8/4P3/8/8/8/8/8/k3K3 w - -", 180},   // the pawn's 150, and black's king on a1 reads -30
  };
  for (const Case& c : cases) EXPECT_EQ(chess::evaluate(fen(c.fen)), c.score) << c.fen;
}

TEST(ChessSearch, EvaluateIgnoresWhichColourIsWhich) {
  for (const Position& pos : played_positions(5, 8, 60)) {
    // Mirroring must leave the score unchanged, since the score is taken from the side to move and
    // the turn passes along with the colours.
    EXPECT_EQ(chess::evaluate(mirrored(pos)), chess::evaluate(pos));
    EXPECT_EQ(chess::evaluate(pos), chess_ref::evaluate(pos));
  }
}

TEST(ChessSearch, MoveOrderKeys) {
  const Position pos = fen("k7/1P5p/8/3q1r2/4P3/7Q/8/4K2R w K -");
  const auto key = [&](const char* from, const char* to, std::uint8_t promotion) {
    const auto sq = [](const char* s) { return std::uint8_t((s[1] - '1') * 8 + (s[0] - 'a')); };
    return chess::move_order_key(pos, ChessMove{sq(from), sq(to), promotion});
  };
  // The expected keys fit the mover's kind minus 100 minus ten times the victim's kind for a
  // capture: pawn (1) takes queen (5) gives 1 - 150 = -149. A quiet move keeps just the mover's
  // kind. A promotion subtracts 50 times the new kind, 1 - 250 = -249. Lower keys sort first.
  EXPECT_EQ(key("e4", "d5", 0), -149);  // pawn takes queen
  EXPECT_EQ(key("e4", "f5", 0), -139);  // pawn takes rook
  EXPECT_EQ(key("h3", "h7", 0), -105);  // queen takes pawn
  EXPECT_EQ(key("h3", "g3", 0), 5);
  EXPECT_EQ(key("b7", "b8", 5), -249);  // promotion to a queen
  EXPECT_EQ(key("b7", "b8", 2), -99);
  EXPECT_EQ(key("e1", "d1", 0), 6);
  EXPECT_EQ(key("e1", "g1", 0), 6);     // castling is a king move
  EXPECT_EQ(key("e4", "e5", 0), 1);
  const Position ep = fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  EXPECT_EQ(chess::move_order_key(ep, uci(ep, "e5d6")), 1);  // en passant counts as a quiet pawn move
  // Sorting keeps equal keys in their order.
  chess::MoveList list;
  for (const char* m : {"h3g3", "e4e5", "h3h7", "h3h4", "e4d5", "e1d1", "h3g4"})
    list.push_back(ChessMove{std::uint8_t((m[1] - '1') * 8 + (m[0] - 'a')), std::uint8_t((m[3] - '1') * 8 + (m[2] - 'a')), 0});
  // The expected order is keys -149, -105 and 1, then the three quiet queen moves at 5 in their
  // input order g3, h4, g4, then the king at 6.
  chess::sort_by_key(pos, list);
  std::vector<std::string> sorted;
  for (const ChessMove m : list) sorted.push_back(chess::move_to_uci(m));
  EXPECT_EQ(sorted, (std::vector<std::string>{"e4d5", "h3h7", "e4e5", "h3g3", "h3h4", "h3g4", "e1d1"}));
}

TEST(ChessSearch, NodesAreCountedWhereTheBudgetIsTested) {
  const Position hanging = fen("4k3/8/8/3q4/4P3/8/8/4K3 w - -");  // white wins the queen
  const std::int32_t stand = chess::evaluate(hanging);
  SearchCounter counter{0, 0};
  // Out of budget after its own node, quiescence keeps its stand-pat score.
  EXPECT_EQ(chess::quiescence(counter, hanging, -chess::SCORE_BOUND, chess::SCORE_BOUND), stand);
  EXPECT_EQ(counter.nodes, 1u);
  counter = {0, NO_LIMIT};
  // With no limit, the capture of the d5 queen is searched, lifting the score by more than 800 and
  // counting further nodes.
  EXPECT_GT(chess::quiescence(counter, hanging, -chess::SCORE_BOUND, chess::SCORE_BOUND), stand + 800);
  EXPECT_GT(counter.nodes, 1u);
  // A stand-pat at or above beta returns beta, before the budget is looked at.
  counter = {0, 0};
  // Setting beta 50 below the stand-pat score forces the cutoff, and the one node is still counted
  // at zero budget.
  EXPECT_EQ(chess::quiescence(counter, hanging, -chess::SCORE_BOUND, stand - 50), stand - 50);
  EXPECT_EQ(counter.nodes, 1u);
  // negamax counts its own node after the depth-0 test and stops after the first move that
  // leaves it over budget: root node, then the first child's quiescence node.
  counter = {0, 0};
  // The fourth argument is the distance from the root used in mate scores; at depth 1 each child
  // is scored by quiescence.
  chess::negamax(counter, Position::start(), 1, 0, -chess::SCORE_BOUND, chess::SCORE_BOUND);
  EXPECT_EQ(counter.nodes, 2u);
  counter = {0, 0};
  chess::negamax(counter, Position::start(), 0, 0, -chess::SCORE_BOUND, chess::SCORE_BOUND);
  EXPECT_EQ(counter.nodes, 1u);
  // The fifty-move rule scores 0 before anything is counted.
  Position tired = hanging;
  tired.halfmove = 100;
  counter = {0, NO_LIMIT};
  // A clock of 100 half-moves returns 0 at once, even at depth 3 with a winning capture on the
  // board, and counter.nodes stays 0.
  EXPECT_EQ(chess::negamax(counter, tired, 3, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 0);
  EXPECT_EQ(counter.nodes, 0u);
  tired.halfmove = 99;
  // From 99, the quiet king move takes the child's clock to 100, so the child scores 0 too.
  const Position quiet_move = tired.make_move(uci(tired, "e1f1"));
  EXPECT_EQ(chess::negamax(counter, quiet_move, 2, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 0);
}

TEST(ChessSearch, MateScoresByDistance) {
  const Position mated = fen("R6k/6pp/8/8/8/8/8/6K1 b - -");
  SearchCounter counter{0, NO_LIMIT};
  // A mated side scores its distance minus MATE_SCORE. Mate at distance 4 reads 4 - MATE_SCORE,
  // higher than mate at 1, so the winner prefers the nearer mate.
  EXPECT_EQ(chess::negamax(counter, mated, 1, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 1 - chess::MATE_SCORE);
  EXPECT_EQ(chess::negamax(counter, mated, 1, 4, -chess::SCORE_BOUND, chess::SCORE_BOUND), 4 - chess::MATE_SCORE);
  const Position stalemated = fen("7k/5Q2/6K1/8/8/8/8/8 b - -");
  // With no legal moves and no check, the score is 0.
  EXPECT_EQ(chess::negamax(counter, stalemated, 2, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 0);
  // The depth-1 iteration's child is only seen by quiescence, which does not know mate.
  const Position pos = fen("6k1/5ppp/8/8/8/8/8/R3R1K1 w - -");
  const Position child = pos.make_move(uci(pos, "a1a8"));
  // Black is mated after a1a8, so one more ply finds no legal moves: -(1 - MATE_SCORE) = 99'999,
  // which makes MATE_SCORE 100'000.
  EXPECT_EQ(-chess::negamax(counter, child, 1, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 99'999);
  // Depth 0 hands the child straight to quiescence, which scores it without knowing it is mated,
  // below 2'000.
  EXPECT_LT(-chess::negamax(counter, child, 0, 1, -chess::SCORE_BOUND, chess::SCORE_BOUND), 2'000);
}

TEST(ChessSearch, MateInOneIsPlayed) {
  const Position pos = fen("6k1/5ppp/8/8/8/8/8/R3R1K1 w - -");
  const std::set<std::string> mates = {"a1a8", "e1e8"};
  // Each level runs twelve seeds, and every move played must be one of the two back-rank mates.
  for (std::uint32_t level = 1; level <= 6; ++level) {
    std::set<std::string> played;
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
      rng::seed(seed);
      const auto m = chess::chess_ai_move(pos, level);
      ASSERT_TRUE(m.has_value());
      played.insert(chess::move_to_uci(*m));
    }
    for (const std::string& m : played) EXPECT_TRUE(mates.count(m)) << "level " << level << " played " << m;
    // Both mates must appear across the seeds, so the pick among equal moves varies with the seed.
    EXPECT_EQ(played.size(), 2u) << "level " << level;  // which one comes first depends on the shuffle
  }
}

TEST(ChessSearch, ASingleLegalMoveDrawsNothing) {
  const Position pos = fen("k7/8/8/8/8/8/1r6/K1r5 w - -");
  ASSERT_EQ(pos.legal_moves().size(), 1u);
  for (const std::uint32_t level : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
    // Seeding, drawing once, then reseeding lets the draw after the search be compared with that
    // first draw. Equality means chess_ai_move drew nothing, at every level listed, including 0
    // and 9.
    rng::seed(3);
    const std::uint64_t first_draw = rng::next_u64();
    rng::seed(3);
    EXPECT_EQ(chess::chess_ai_move(pos, level), uci(pos, "a1b2"));
    EXPECT_EQ(rng::next_u64(), first_draw) << "level " << level;
  }
  // With no legal moves, here a stalemate, no move is returned.
  EXPECT_FALSE(chess::chess_ai_move(fen("7k/5Q2/6K1/8/8/8/8/8 b - -"), 1).has_value());
}

TEST(ChessSearch, LevelsBoundTheDepth) {
  // Each level carries a depth bound, a node budget and a score margin; a test below uses the
  // margin as the largest shortfall allowed from the best score.
  EXPECT_EQ(chess::chess_level(0).depth_bound, 6u);
  EXPECT_EQ(chess::chess_level(7).budget, 600'000u);
  EXPECT_EQ(chess::chess_level(3).margin, 25);
  const Position pos = fen("4k3/8/3p4/8/3P4/4K3/8/8 w - -");  // small enough to finish every iteration
  // Index 0 is unused; levels 1 to 7 finish iterations up to these depths on this small pawn
  // ending.
  const std::uint32_t deepest[] = {0, 2, 2, 3, 3, 4, 5, 5};
  for (std::uint32_t level = 1; level <= 7; ++level) {
    rng::seed(level);
    const chess::ChessAiReport report = chess::chess_ai_search(pos, level);
    EXPECT_EQ(report.depth_done, deepest[level]) << "level " << level;
    // A depth's node count must be non-zero exactly when that iteration ran; index 0 is not
    // checked.
    for (std::uint32_t d = 1; d < report.nodes_by_depth.size(); ++d)
      EXPECT_EQ(report.nodes_by_depth[d] != 0, d <= deepest[level]) << "level " << level << " depth " << d;
  }
}

TEST(ChessSearch, AnIterationOverBudgetIsDiscarded) {
  // Level 1 scores every root move with a full window: the depth-2 iteration outgrows its budget.
  const Position pos = fen(chess_test::KIWIPETE);
  for (std::uint64_t seed = 0; seed < 3; ++seed) {
    rng::seed(seed);
    const chess::ChessAiReport report = chess::chess_ai_search(pos, 1);
    // The premise must hold: the depth-2 iteration spent more nodes than level 1's budget, so its
    // result is thrown away and depth_done stays 1.
    ASSERT_GT(report.nodes_by_depth[2], chess::chess_level(1).budget);
    EXPECT_EQ(report.depth_done, 1u);
    // The move played is the depth-1 pick: within the margin of the best quiescence score.
    std::int32_t best = -chess::SCORE_BOUND, played = 0;
    for (const ChessMove m : pos.legal_moves()) {
      SearchCounter counter{0, NO_LIMIT};
      // Each root move's depth-1 score is the negated quiescence score of its child, counted
      // without limit.
      const std::int32_t score = -chess::quiescence(counter, pos.make_move(m), -chess::SCORE_BOUND, chess::SCORE_BOUND);
      best = std::max(best, score);
      if (m == report.move) played = score;
    }
    EXPECT_GE(played, best - chess::chess_level(1).margin);
  }
}

TEST(ChessSearch, FastSearchMatchesTheReference) {
  // Sanitized builds play 3 games instead of 8 and need only 30 sampled positions instead of 80.
  const std::vector<Position> positions = played_positions(77, SANITIZED ? 3 : 8, 48);
  ASSERT_GE(positions.size(), SANITIZED ? 30u : 80u);
  rng::seed(123);
  for (const Position& pos : positions) {
    // Depth, budget and window are drawn at random. Budget and window each follow their own coin:
    // the budget is unlimited or drawn up to 3000, and the window is full or a narrow one above a
    // random alpha.
    const std::uint32_t depth = std::uint32_t(rng::range(1, 3));
    const std::uint32_t budget = rng::coin() ? NO_LIMIT : std::uint32_t(rng::range(0, 3000));
    const std::int32_t alpha = rng::coin() ? -chess::SCORE_BOUND : std::int32_t(rng::range(-300, 100));
    const std::int32_t beta = alpha == -chess::SCORE_BOUND ? chess::SCORE_BOUND : alpha + std::int32_t(rng::range(1, 200));
    SearchCounter fast{0, budget};
    chess_ref::Counter slow{0, budget};
    // Both the score and the node count must agree, so where nodes are counted and where the
    // budget stops the search are part of what is compared.
    ASSERT_EQ(chess::negamax(fast, pos, depth, 1, alpha, beta), chess_ref::negamax(slow, pos, int(depth), 1, alpha, beta));
    ASSERT_EQ(fast.nodes, slow.nodes);
    // Both counters restart so that quiescence's own nodes are compared from zero.
    fast = {0, budget};
    slow = {0, budget};
    ASSERT_EQ(chess::quiescence(fast, pos, alpha, beta), chess_ref::quiescence(slow, pos, alpha, beta));
    ASSERT_EQ(fast.nodes, slow.nodes);
  }
}

TEST(ChessSearch, ComputerMovesMatchTheReference) {
  if (SANITIZED) GTEST_SKIP() << "the slow reference search is too slow for the sanitized build";
  const std::vector<Position> positions = played_positions(31, 6, 40);
  std::size_t compared = 0;
  // Every second position is compared, with the level cycling from 1 to 4 by the count compared so
  // far.
  for (std::size_t i = 0; i < positions.size(); i += 2) {
    const std::uint32_t level = std::uint32_t(1 + compared % 4);
    // The same seed before each implementation gives both the same random draws, so their chosen
    // moves can be compared exactly.
    rng::seed(i);
    const chess::ChessAiReport fast = chess::chess_ai_search(positions[i], level);
    rng::seed(i);
    const chess_ref::AiResult slow = chess_ref::ai_move(positions[i], level);
    ASSERT_EQ(fast.move, slow.move) << "level " << level;
    ASSERT_EQ(fast.nodes, slow.nodes) << "level " << level;
    ++compared;
  }
  // At least 24 positions must have been compared, so random play cannot leave the check nearly
  // empty.
  EXPECT_GE(compared, 24u);
  // The deepest level, on endings small enough for the reference.
  for (const char* ending : {"8/8/4k3/8/2p5/8/2K1P3/8 w - -", "8/5k2/8/3R4/8/8/4K3/3r4 b - -",
                             "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"}) {
    // Level 6 runs on small endings, each run starting from seed 9.
    rng::seed(9);
    const chess::ChessAiReport fast = chess::chess_ai_search(fen(ending), 6);
    rng::seed(9);
    const chess_ref::AiResult slow = chess_ref::ai_move(fen(ending), 6);
    EXPECT_EQ(fast.move, slow.move) << ending;
    EXPECT_EQ(fast.nodes, slow.nodes) << ending;
  }
}

}  // namespace
