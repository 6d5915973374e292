// The computer player of ÉCHECS: a static evaluation of material and piece-square tables, a
// capture-only quiescence search, a fail-hard alpha-beta negamax and the iterative deepening
// at the root, every iteration bounded by a node budget. The three lowest levels pick at random
// among the root moves that score within a margin of the best. Draws come from the per-thread
// generator (base/rng.h), so a seeded generator replays the same choices.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "games/chess/position.h"

namespace chess {

// Material value by piece kind 0..6 (empty, pawn, knight, bishop, rook, queen, king).
inline constexpr std::array<std::int32_t, 7> PIECE_VALUE = {0, 100, 320, 330, 500, 900, 0};

// A checkmate is worth ply - MATE_SCORE to the side that is mated (ply counts from the root).
constexpr std::int32_t MATE_SCORE = 100'000;
// Bounds of the root window, beyond every score.
constexpr std::int32_t SCORE_BOUND = 100'001;

// Nodes searched in one deepening iteration and the iteration's budget.
struct SearchCounter {
  std::uint32_t nodes = 0;
  std::uint32_t budget = 0;
};

// How hard one level plays.
struct ChessLevel {
  std::uint32_t depth_bound;  // iterations search depths 1 .. depth_bound - 1
  std::uint32_t budget;       // nodes per iteration
  bool random_pick;           // pick among the moves within `margin` of the best
  std::int32_t margin;
};

// Levels 1..5, then the row that every other level takes.
inline constexpr std::array<ChessLevel, 6> CHESS_LEVELS = {{
    {3, 40'000, true, 150},
    {3, 60'000, true, 60},
    {4, 120'000, true, 25},
    {4, 150'000, false, 0},
    {5, 250'000, false, 0},
    {6, 600'000, false, 0},
}};

// The settings of a level (6 and more, and 0, take the last row).
ChessLevel chess_level(std::uint32_t level);

// The static score of the position from the side to move: material plus piece-square values.
std::int32_t evaluate(const Position& pos);
// The ordering key of a move (lower first): captures of big pieces by small ones, promotions.
std::int32_t move_order_key(const Position& pos, ChessMove m);
// Sorts the moves by ascending key; equal keys keep their order.
void sort_by_key(const Position& pos, MoveList& moves);

// The capture-only search's score from the side to move, within [alpha, beta].
std::int32_t quiescence(SearchCounter& counter, const Position& pos, std::int32_t alpha, std::int32_t beta);
// The fail-hard alpha-beta score from the side to move to `depth` plies, then quiescence.
std::int32_t negamax(SearchCounter& counter, const Position& pos, std::uint32_t depth, std::uint32_t ply,
                     std::int32_t alpha, std::int32_t beta);

// What one computer move found: the move, and the work it took.
struct ChessAiReport {
  std::optional<ChessMove> move;               // none only when there is no legal move
  std::uint64_t nodes = 0;                     // over every iteration, the discarded one included
  std::uint32_t depth_done = 0;                // the deepest iteration whose result was used
  std::array<std::uint32_t, 6> nodes_by_depth{};  // each iteration's count, by its depth (1..5)
};

// The computer's move at a level, with its search figures.
ChessAiReport chess_ai_search(const Position& pos, std::uint32_t level);
// The computer's move at a level; none only when there is no legal move.
std::optional<ChessMove> chess_ai_move(const Position& pos, std::uint32_t level);

}  // namespace chess
