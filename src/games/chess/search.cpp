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

// The value plus piece-square entry of a piece code on a square, counted from white's side.
constexpr std::int32_t score_of(std::int8_t piece_code, int sq) {
  return SCORE_TABLE[std::size_t(piece_code + 6)][std::size_t(sq)];
}

// The parts of move_order_key by piece code (−6..6, stored at code + 6): the attacker's kind,
// and what taking a victim subtracts (nothing for an empty square).
constexpr std::array<std::int32_t, 13> ATTACKER_KEY = {6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr std::array<std::int32_t, 13> VICTIM_KEY = {160, 150, 140, 130, 120, 110, 0, 110, 120, 130, 140, 150, 160};

// Material and piece-square sum counted from white's side (evaluate before the sign).
std::int32_t white_score(const Position& pos) {
  std::int32_t sum = 0;
  for (int sq = 0; sq < 64; ++sq) sum += score_of(pos.squares[std::size_t(sq)], sq);
  return sum;
}

// Whether the king of the side to move is attacked.
bool in_check(const Position& pos) {
  return pos.is_attacked(pos.king_square(pos.white_to_move), !pos.white_to_move);
}

}  // namespace

ChessLevel chess_level(std::uint32_t level) {
  if (level >= 1 && level <= 5) return CHESS_LEVELS[level - 1];
  return CHESS_LEVELS.back();
}

std::int32_t evaluate(const Position& pos) {
  const std::int32_t white_sum = white_score(pos);
  return pos.white_to_move ? white_sum : -white_sum;
}

namespace {

// Attacker and victim enter the key as piece kinds 1..6, not as values: a pawn taking a queen
// is 1 - (100 + 10 * 5) = -149. (Scaling the queen's value down instead, 900 / 100, would make
// it -189; the ordering is defined on the kinds, so the formula stands.)
std::int32_t order_key(const Position& pos, ChessMove m) {
  return ATTACKER_KEY[std::size_t(pos.squares[m.from] + 6)] - 50 * std::int32_t(m.promotion) -
         VICTIM_KEY[std::size_t(pos.squares[m.to] + 6)];
}

// Sorts the moves by ascending `key_of(move)`, equal keys in their order: insertion by keys
// computed once per move, quick on the lists the search sorts, a node's captures and
// promotions, four moves or fewer for most nodes (its quiet moves come in key order from the
// generator).
template <class Key>
void insertion_sort(MoveList& moves, Key&& key_of) {
  const std::size_t n = moves.size();
  if (n < 2) return;
  std::array<std::int32_t, MAX_CHESS_MOVES> keys;
  keys[0] = key_of(moves[0]);
  for (std::size_t i = 1; i < n; ++i) {
    const ChessMove m = moves[i];
    const std::int32_t key = key_of(m);
    std::size_t j = i;
    for (; j > 0 && keys[j - 1] > key; --j) {
      keys[j] = keys[j - 1];
      moves[j] = moves[j - 1];
    }
    keys[j] = key;
    moves[j] = m;
  }
}

void sort_moves(const Position& pos, MoveList& moves) {
  insertion_sort(moves, [&pos](ChessMove m) { return order_key(pos, m); });
}

}  // namespace

std::int32_t move_order_key(const Position& pos, ChessMove m) { return order_key(pos, m); }

void sort_by_key(const Position& pos, MoveList& moves) { sort_moves(pos, moves); }

namespace {

// A score counted from white's side, seen from side `us`.
template <int us>
constexpr std::int32_t from_side(std::int32_t white_sum) {
  return us == WHITE ? white_sum : -white_sum;
}

// A position of the search: the board and its white_score, both brought up to date move by
// move, so that evaluating it is a read.
struct Node {
  Board board;
  std::int32_t white;  // white_score of the board

  explicit Node(const Position& pos) : board(pos), white(white_score(pos)) {}

  const Position& pos() const { return board.pos; }
  // Whether a move takes en passant: a pawn's move onto the en-passant square.
  bool takes_en_passant(ChessMove m) const {
    const std::int8_t moving = board.pos.squares[m.from];
    return board.pos.en_passant == m.to && (moving == piece::PAWN || moving == -piece::PAWN);
  }
  // Whether a move changes nothing but its own two squares: it neither castles nor takes en
  // passant.
  bool plain(ChessMove m) const {
    const std::int8_t moving = board.pos.squares[m.from];
    const bool castling = (moving == piece::KING || moving == -piece::KING) && (m.to == m.from + 2 || m.from == m.to + 2);
    return !castling && !takes_en_passant(m);
  }
  // white_score of the position after a plain move.
  std::int32_t white_after_plain(ChessMove m) const {
    const Position& p = board.pos;
    const std::int8_t moving = p.squares[m.from], captured = p.squares[m.to];
    const std::int8_t placed = m.promotion != 0 ? std::int8_t(moving < 0 ? -m.promotion : m.promotion) : moving;
    return white + score_of(placed, m.to) - score_of(moving, m.from) - score_of(captured, m.to);
  }
  // Whether the position after a move has a half-move clock of 100 or more (negamax scores it
  // 0 before anything else).
  bool reaches_fifty_moves(ChessMove m) const {
    const Position& p = board.pos;
    const std::int8_t moving = p.squares[m.from];
    const bool resets = moving == piece::PAWN || moving == -piece::PAWN || p.squares[m.to] != 0;
    return !resets && p.halfmove + 1 >= 100;
  }
  // The node after a legal move: the score follows each square the move writes.
  Node after(ChessMove m) const {
    Node next = *this;
    next.board.play(m, [&next](int sq, std::int8_t before, std::int8_t after) {
      next.white += score_of(after, sq) - score_of(before, sq);
    });
    return next;
  }
  // The node after a capture or promotion that is plain, whose white_score is known.
  Node after_loud(ChessMove m, std::int32_t white_after) const {
    Node next = *this;
    next.board.play_loud(m);
    next.white = white_after;
    return next;
  }
};

// The captures and promotions of side `us`, the side to move, in key order, from the
// generator's order by the moving piece's kind, each kind in generation order. Moves of equal
// key keep that order: they move pieces of one kind, the attacker's kind being all the key
// holds below its tens. Without promotions, a capture's key is the attacker's kind less 100 and
// ten times the victim's: the victim decides, and a sort by victim alone, being stable, leaves
// the attackers in order. A promotion weighs 50 per kind of its own: when a pawn may promote,
// the moves are sorted by their whole keys.
template <int us>
void loud_moves(const Board& board, MoveList& moves) {
  constexpr Bitboard PROMOTING_RANK = Bitboard(0xFF) << (us == WHITE ? 48 : 8);
  generate_legal_captures<us>(board, moves);
  const Position& pos = board.pos;
  if (board.sets.pieces(us, piece::PAWN) & PROMOTING_RANK)
    sort_moves(pos, moves);
  else
    insertion_sort(moves, [&pos](ChessMove m) {  // minus the victim's kind
      const std::int8_t victim = pos.squares[m.to];
      return std::int32_t(us == WHITE ? victim : -victim);
    });
}

template <int us>
std::int32_t quiescence_at(SearchCounter& counter, const Node& node, std::int32_t alpha, std::int32_t beta) {
  constexpr int them = us ^ 1;
  ++counter.nodes;
  const std::int32_t stand = from_side<us>(node.white);
  if (stand >= beta) return beta;
  alpha = std::max(alpha, stand);
  if (counter.nodes > counter.budget) return alpha;
  MoveList moves;
  loud_moves<us>(node.board, moves);
  for (const ChessMove m : moves) {
    std::int32_t score;
    // (A capture or promotion takes en passant only onto an en-passant square that is occupied
    // or on the last rank, in a position made up by hand.)
    if (node.takes_en_passant(m)) [[unlikely]] {
      score = -quiescence_at<them>(counter, node.after(m), -beta, -alpha);
    } else {
      const std::int32_t white_after = node.white_after_plain(m);
      // A child whose evaluation reaches its beta (-alpha) returns at once what leaves this
      // node's alpha as it is: it is counted, not made.
      if (from_side<us>(white_after) <= alpha) {
        ++counter.nodes;
        continue;
      }
      score = -quiescence_at<them>(counter, node.after_loud(m, white_after), -beta, -alpha);
    }
    if (score >= beta) return beta;
    alpha = std::max(alpha, score);
  }
  return alpha;
}

template <int us>
std::int32_t negamax_at(SearchCounter& counter, const Node& node, std::uint32_t depth, std::uint32_t ply,
                        std::int32_t alpha, std::int32_t beta) {
  constexpr int them = us ^ 1;
  if (node.pos().halfmove >= 100) return 0;
  if (depth == 0) return quiescence_at<us>(counter, node, alpha, beta);
  ++counter.nodes;
  // Searches one move; true when the node is done: the move reached beta (alpha is then beta)
  // or the budget ran out.
  const auto done_after = [&](ChessMove m) {
    std::int32_t score;
    if (depth == 1 && node.plain(m) && !node.reaches_fifty_moves(m) && from_side<us>(node.white_after_plain(m)) <= alpha) {
      ++counter.nodes;  // a quiescence child that stands at once: counted, not made
      score = alpha;
    } else {
      score = -negamax_at<them>(counter, node.after(m), depth - 1, ply + 1, -beta, -alpha);
    }
    if (score >= beta) {
      alpha = beta;
      return true;
    }
    alpha = std::max(alpha, score);
    return counter.nodes > counter.budget;
  };
  // The moves in key order, in two stages: the captures and promotions, then the quiet moves,
  // whose keys are their piece kinds and which the generator gives grouped by kind in
  // generation order, as a stable sort would leave them. A cut-off among the captures spares
  // generating the quiet moves.
  MoveList moves;
  loud_moves<us>(node.board, moves);
  for (const ChessMove m : moves)
    if (done_after(m)) return alpha;
  const bool any_loud = !moves.empty();
  generate_legal_quiet<us>(node.board, moves);
  if (!any_loud && moves.empty()) return in_check(node.pos()) ? std::int32_t(ply) - MATE_SCORE : 0;
  for (const ChessMove m : moves)
    if (done_after(m)) break;
  return alpha;
}

// negamax_at for the side to move of the node.
std::int32_t negamax_of(SearchCounter& counter, const Node& node, std::uint32_t depth, std::uint32_t ply,
                        std::int32_t alpha, std::int32_t beta) {
  return node.pos().white_to_move ? negamax_at<WHITE>(counter, node, depth, ply, alpha, beta)
                                  : negamax_at<BLACK>(counter, node, depth, ply, alpha, beta);
}

}  // namespace

std::int32_t quiescence(SearchCounter& counter, const Position& pos, std::int32_t alpha, std::int32_t beta) {
  const Node node(pos);
  return pos.white_to_move ? quiescence_at<WHITE>(counter, node, alpha, beta)
                           : quiescence_at<BLACK>(counter, node, alpha, beta);
}

std::int32_t negamax(SearchCounter& counter, const Position& pos, std::uint32_t depth, std::uint32_t ply,
                     std::int32_t alpha, std::int32_t beta) {
  return negamax_of(counter, Node(pos), depth, ply, alpha, beta);
}

ChessAiReport chess_ai_search(const Position& pos, std::uint32_t level) {
  const ChessLevel settings = chess_level(level);
  ChessAiReport report;
  const Node root(pos);
  MoveList moves;
  generate_legal(root.board, moves);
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
      const ChessMove m = moves[searched];
      const std::int32_t score = -negamax_of(counter, root.after(m), depth - 1, 1, -SCORE_BOUND, window);
      scores[searched++] = score;
      best = std::max(best, score);
      if (counter.nodes > counter.budget) break;
    }
    report.nodes += counter.nodes;
    report.nodes_by_depth[depth] = counter.nodes;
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
