// Evaluation, move ordering, quiescence, negamax and the root of the computer player; see search.h.
#include "games/chess/search.h"

#include <algorithm>
#include <utility>

#include "base/rng.h"
#include "games/chess/piece_square.h"

namespace chess {
namespace {

// Value plus piece-square entry of every piece code (−6..6, stored at code + 6) on every
// square, counted from white's side: black pieces are negative.
using ScoreTable = std::array<std::array<std::int32_t, 64>, 13>;

constexpr ScoreTable make_score_table() {
  ScoreTable t{};
  for (int kind = 1; kind <= 6; ++kind)
    for (int sq = 0; sq < 64; ++sq) {
      const int file = sq & 7, rank = sq >> 3;
      t[6 + kind][sq] = PIECE_VALUE[kind] + PIECE_SQUARE[kind - 1][(7 - rank) * 8 + file];
      t[6 - kind][sq] = -(PIECE_VALUE[kind] + PIECE_SQUARE[kind - 1][sq]);
    }
  return t;
}

constexpr ScoreTable SCORE_TABLE = make_score_table();

constexpr int kind_of(std::int8_t p) { return p < 0 ? -p : p; }

bool in_check(const Position& pos) {
  return pos.is_attacked(pos.king_square(pos.white_to_move), !pos.white_to_move);
}

}  // namespace

ChessLevel chess_level(std::uint32_t level) {
  if (level >= 1 && level <= 5) return CHESS_LEVELS[level - 1];
  return CHESS_LEVELS.back();
}

std::int32_t evaluate(const Position& pos) {
  std::int32_t white_sum = 0;
  for (int sq = 0; sq < 64; ++sq) white_sum += SCORE_TABLE[pos.squares[sq] + 6][sq];
  return pos.white_to_move ? white_sum : -white_sum;
}

// The victim's and attacker's piece kinds (1..6) enter the key as they are: a pawn taking a
// queen is 1 - (100 + 10 * 5) = -149, below every capture of a smaller piece.
std::int32_t move_order_key(const Position& pos, ChessMove m) {
  const std::int32_t attacker = kind_of(pos.squares[m.from]);
  const std::int32_t victim = kind_of(pos.squares[m.to]);
  return attacker - 50 * std::int32_t(m.promotion) - (victim != 0 ? 100 + 10 * victim : 0);
}

void sort_by_key(const Position& pos, MoveList& moves) {
  const std::size_t n = moves.size();
  if (n < 2) return;
  // Key, then place in the list, then the move itself, packed so that sorting the numbers sorts
  // the moves stably. Keys lie far above -KEY_OFFSET.
  constexpr std::int64_t KEY_OFFSET = 1 << 20;
  std::array<std::uint64_t, MAX_CHESS_MOVES> packed;
  for (std::size_t i = 0; i < n; ++i) {
    const ChessMove m = moves[i];
    packed[i] = std::uint64_t(move_order_key(pos, m) + KEY_OFFSET) << 40 | std::uint64_t(i) << 24 |
                std::uint64_t(m.from) << 16 | std::uint64_t(m.to) << 8 | m.promotion;
  }
  std::sort(packed.begin(), packed.begin() + std::ptrdiff_t(n));
  for (std::size_t i = 0; i < n; ++i)
    moves[i] = ChessMove{std::uint8_t(packed[i] >> 16), std::uint8_t(packed[i] >> 8), std::uint8_t(packed[i])};
}

std::int32_t quiescence(SearchCounter& counter, const Position& pos, std::int32_t alpha, std::int32_t beta) {
  ++counter.nodes;
  const std::int32_t stand = evaluate(pos);
  if (stand >= beta) return beta;
  alpha = std::max(alpha, stand);
  if (counter.nodes > counter.budget) return alpha;
  MoveList captures;
  generate_legal_captures(pos, captures);
  sort_by_key(pos, captures);
  for (const ChessMove m : captures) {
    const std::int32_t score = -quiescence(counter, pos.make_move(m), -beta, -alpha);
    if (score >= beta) return beta;
    alpha = std::max(alpha, score);
  }
  return alpha;
}

std::int32_t negamax(SearchCounter& counter, const Position& pos, std::uint32_t depth, std::uint32_t ply,
                     std::int32_t alpha, std::int32_t beta) {
  if (pos.halfmove >= 100) return 0;
  if (depth == 0) return quiescence(counter, pos, alpha, beta);
  ++counter.nodes;
  MoveList moves;
  generate_legal(pos, moves);
  if (moves.empty()) return in_check(pos) ? std::int32_t(ply) - MATE_SCORE : 0;
  sort_by_key(pos, moves);
  for (const ChessMove m : moves) {
    const std::int32_t score = -negamax(counter, pos.make_move(m), depth - 1, ply + 1, -beta, -alpha);
    if (score >= beta) return beta;
    alpha = std::max(alpha, score);
    if (counter.nodes > counter.budget) break;
  }
  return alpha;
}

ChessAiReport chess_ai_search(const Position& pos, std::uint32_t level) {
  const ChessLevel settings = chess_level(level);
  ChessAiReport report;
  MoveList moves;
  generate_legal(pos, moves);
  if (moves.empty()) return report;
  const std::size_t n = moves.size();
  for (std::size_t i = 1; i < n; ++i) std::swap(moves[i], moves[std::size_t(rng::range(0, std::int64_t(i)))]);
  sort_by_key(pos, moves);
  report.move = moves[0];
  std::array<std::int32_t, MAX_CHESS_MOVES> scores;  // of the root moves searched, in list order
  for (std::uint32_t depth = 1; depth < settings.depth_bound; ++depth) {
    SearchCounter counter{0, settings.budget};
    std::int32_t best = -SCORE_BOUND;
    std::size_t searched = 0;
    while (searched < n) {
      const std::int32_t window = settings.random_pick ? SCORE_BOUND : -best;
      const std::int32_t score = -negamax(counter, pos.make_move(moves[searched]), depth - 1, 1, -SCORE_BOUND, window);
      scores[searched++] = score;
      best = std::max(best, score);
      if (counter.nodes > counter.budget) break;
    }
    report.nodes += counter.nodes;
    if (counter.nodes > counter.budget && depth >= 2) break;  // this iteration is discarded
    std::size_t chosen = 0;
    if (settings.random_pick) {
      const std::int32_t good_enough = best - settings.margin;
      std::int64_t candidates = 0;
      for (std::size_t i = 0; i < searched; ++i) candidates += scores[i] >= good_enough;
      std::int64_t pick = rng::range(0, candidates - 1);
      for (std::size_t i = 0; i < searched; ++i) {
        if (scores[i] < good_enough) continue;
        if (pick-- == 0) {
          chosen = i;
          break;
        }
      }
    } else {
      while (scores[chosen] != best) ++chosen;
    }
    report.move = moves[chosen];
    report.depth_done = depth;
    std::rotate(moves.begin(), moves.begin() + chosen, moves.begin() + chosen + 1);
  }
  return report;
}

std::optional<ChessMove> chess_ai_move(const Position& pos, std::uint32_t level) {
  return chess_ai_search(pos, level).move;
}

}  // namespace chess
