// A slow chess engine written as plainly as the rules read, for the tests to compare the fast
// engine against: generation by offsets and a legality filter that makes every move, a search
// that sorts with std::stable_sort and evaluates from scratch. Only the position record and the
// value tables are shared with the engine.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/rng.h"
#include "games/chess/piece_square.h"
#include "games/chess/position.h"
#include "games/chess/search.h"

namespace chess_ref {

using chess::ChessMove;
using chess::Position;

// Squares run 0..63 as rank * 8 + file, with rank 0 at the low indices: square 12 is file 4, rank
// 1. Pieces are signed by colour (white positive), and their kind is 1 pawn, 2 knight, 3 bishop, 4
// rook, 5 queen, 6 king.
inline int file_of(int sq) { return sq % 8; }
inline int rank_of(int sq) { return sq / 8; }
inline bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
inline int at(const Position& p, int file, int rank) { return p.squares[std::size_t(rank * 8 + file)]; }
inline int kind(int piece) { return std::abs(piece); }
inline int sign(bool white) { return white ? 1 : -1; }

// One move offset in files and ranks; knights and kings jump by one of eight steps, while rooks
// and bishops slide along one of four.
struct Step {
  int file, rank;
};
inline constexpr Step KNIGHT[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
inline constexpr Step KING[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
inline constexpr Step ROOK[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
inline constexpr Step BISHOP[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Looks outward from `sq` for a piece of the attacking colour. A white pawn attacks from one rank
// below the square and a black pawn from one rank above. Sliders count only when they are the
// first piece met on their ray.
inline bool is_attacked(const Position& p, int sq, bool by_white) {
  const int f = file_of(sq), r = rank_of(sq), by = sign(by_white);
  const int pawn_rank = by_white ? r - 1 : r + 1;
  for (const int df : {-1, 1})
    if (on_board(f + df, pawn_rank) && at(p, f + df, pawn_rank) == by * 1) return true;
  for (const Step s : KNIGHT)
    if (on_board(f + s.file, r + s.rank) && at(p, f + s.file, r + s.rank) == by * 2) return true;
  for (const Step s : KING)
    if (on_board(f + s.file, r + s.rank) && at(p, f + s.file, r + s.rank) == by * 6) return true;
  // The first piece met along the ray, or 0 when the ray reaches the edge empty.
  const auto first_on_ray = [&](Step s) {
    for (int nf = f + s.file, nr = r + s.rank; on_board(nf, nr); nf += s.file, nr += s.rank)
      if (at(p, nf, nr) != 0) return at(p, nf, nr);
    return 0;
  };
  for (const Step s : ROOK) {
    const int q = first_on_ray(s);
    if (q == by * 4 || q == by * 5) return true;
  }
  for (const Step s : BISHOP) {
    const int q = first_on_ray(s);
    if (q == by * 3 || q == by * 5) return true;
  }
  return false;
}

// Scans the board for the king of that colour; square 0 when there is none.
inline int king_square(const Position& p, bool white) {
  for (int sq = 0; sq < 64; ++sq)
    if (p.squares[std::size_t(sq)] == sign(white) * 6) return sq;
  return 0;
}

// Plays the move without any legality check. Only `promotion` decides the piece placed, signed
// with the mover's colour.
inline Position make_move(const Position& p, ChessMove m) {
  Position n = p;
  const int moving = p.squares[m.from], captured = p.squares[m.to];
  const auto old_ep = p.en_passant;
  n.squares[m.to] = std::int8_t(m.promotion != 0 ? (moving > 0 ? m.promotion : -m.promotion) : moving);
  n.squares[m.from] = 0;
  n.en_passant.reset();
  if (kind(moving) == 1) {
    // A pawn landing on the previous en-passant square captures the pawn behind it, for example
    // white to 43 removes 35.
    if (old_ep && *old_ep == m.to) n.squares[moving > 0 ? m.to - 8 : m.to + 8] = 0;
    // A double step leaves its midpoint as the en-passant square: 12 to 28 gives 20.
    if (std::abs(int(m.to) - int(m.from)) == 16) n.en_passant = std::uint8_t((m.from + m.to) / 2);
  }
  // A king moving two files castles, taking the rook from three files right (from + 3) or four
  // files left (from - 4) to its far side.
  if (kind(moving) == 6 && std::abs(int(m.to) - int(m.from)) == 2) {
    if (m.to > m.from) {
      n.squares[m.from + 1] = n.squares[m.from + 3];
      n.squares[m.from + 3] = 0;
    } else {
      n.squares[m.from - 1] = n.squares[m.from - 4];
      n.squares[m.from - 4] = 0;
    }
  }
  // Rights bits are 1 white king side, 2 white queen side, 4 black king side and 8 black queen
  // side. Moving from or capturing on a corner drops that rook's right, and a king square drops
  // both.
  for (const int sq : {int(m.from), int(m.to)}) {
    if (sq == 0) n.castling &= ~2;
    if (sq == 7) n.castling &= ~1;
    if (sq == 56) n.castling &= ~8;
    if (sq == 63) n.castling &= ~4;
    if (sq == 4) n.castling &= ~3;
    if (sq == 60) n.castling &= ~12;
  }
  n.halfmove = (kind(moving) == 1 || captured != 0) ? 0 : p.halfmove + 1;
  n.white_to_move = !p.white_to_move;
  return n;
}

// On the last rank one move becomes four, queen first, then rook, bishop and knight.
inline void push_promotions(int promotion_rank, int from, int to, std::vector<ChessMove>& out) {
  if (rank_of(to) == promotion_rank) {
    for (const int k : {5, 4, 3, 2}) out.push_back(ChessMove{std::uint8_t(from), std::uint8_t(to), std::uint8_t(k)});
  } else {
    out.push_back(ChessMove{std::uint8_t(from), std::uint8_t(to), 0});
  }
}

// Every move of the side to move, ignoring whether its own king is left in check; `legal_moves`
// filters those out.
inline std::vector<ChessMove> pseudo_moves(const Position& p) {
  std::vector<ChessMove> out;
  const bool white = p.white_to_move;
  const int us = sign(white);
  const auto add = [&](int from, int to) { out.push_back(ChessMove{std::uint8_t(from), std::uint8_t(to), 0}); };
  const auto is_opponent = [&](int q) { return q * us < 0; };
  for (int sq = 0; sq < 64; ++sq) {
    const int piece = p.squares[std::size_t(sq)];
    // Skips empty squares and the opponent's pieces, since their product with `us` is not
    // positive.
    if (piece * us <= 0) continue;
    const int f = file_of(sq), r = rank_of(sq);
    const auto slide = [&](const Step* steps, int count) {
      for (int i = 0; i < count; ++i)
        for (int nf = f + steps[i].file, nr = r + steps[i].rank; on_board(nf, nr); nf += steps[i].file, nr += steps[i].rank) {
          const int q = at(p, nf, nr);
          // Empty squares are added and the slide goes on; the first occupied square ends it and
          // is added only if it holds an opponent.
          if (q == 0) {
            add(sq, nr * 8 + nf);
            continue;
          }
          if (is_opponent(q)) add(sq, nr * 8 + nf);
          break;
        }
    };
    const auto jump = [&](const Step* steps) {
      for (int i = 0; i < 8; ++i) {
        const int nf = f + steps[i].file, nr = r + steps[i].rank;
        if (on_board(nf, nr) && (at(p, nf, nr) == 0 || is_opponent(at(p, nf, nr)))) add(sq, nr * 8 + nf);
      }
    };
    switch (kind(piece)) {
      case 1: {
        const int fr = r + us, last = white ? 7 : 0, start = white ? 1 : 6;
        // The double step is tried only inside the single-step test, so both squares ahead must be
        // empty.
        if (on_board(f, fr) && at(p, f, fr) == 0) {
          push_promotions(last, sq, fr * 8 + f, out);
          if (r == start && at(p, f, fr + us) == 0) add(sq, (fr + us) * 8 + f);
        }
        for (const int df : {-1, 1}) {
          if (!on_board(f + df, fr)) continue;
          const int t = fr * 8 + f + df, q = at(p, f + df, fr);
          // A diagonal step is a capture of an opponent, or an en passant onto an empty square.
          if (is_opponent(q) || (q == 0 && p.en_passant && *p.en_passant == t)) push_promotions(last, sq, t, out);
        }
        break;
      }
      case 2: jump(KNIGHT); break;
      case 3: slide(BISHOP, 4); break;
      case 4: slide(ROOK, 4); break;
      case 5:
        slide(ROOK, 4);
        slide(BISHOP, 4);
        break;
      case 6: {
        jump(KING);
        const int home = white ? 4 : 60;
        // Castling needs the king on its home square and not in check. The squares it passes and
        // lands on must be unattacked; on the queen side the third empty square may still be
        // attacked.
        if (sq != home || is_attacked(p, sq, !white)) break;
        const int ks = white ? 1 : 4, qs = white ? 2 : 8;
        if ((p.castling & ks) && p.squares[sq + 1] == 0 && p.squares[sq + 2] == 0 && !is_attacked(p, sq + 1, !white) &&
            !is_attacked(p, sq + 2, !white))
          add(sq, sq + 2);
        if ((p.castling & qs) && p.squares[sq - 1] == 0 && p.squares[sq - 2] == 0 && p.squares[sq - 3] == 0 &&
            !is_attacked(p, sq - 1, !white) && !is_attacked(p, sq - 2, !white))
          add(sq, sq - 2);
        break;
      }
    }
  }
  return out;
}

// Plays each pseudo move and keeps it when the mover's king is not attacked by the side now to
// move.
inline std::vector<ChessMove> legal_moves(const Position& p) {
  std::vector<ChessMove> out;
  for (const ChessMove m : pseudo_moves(p)) {
    const Position n = make_move(p, m);
    if (!is_attacked(n, king_square(n, p.white_to_move), n.white_to_move)) out.push_back(m);
  }
  return out;
}

// Counts leaves by recursing to depth 0 at every branch.
inline std::uint64_t perft(const Position& p, int depth) {
  if (depth == 0) return 1;
  std::uint64_t leaves = 0;
  for (const ChessMove m : legal_moves(p)) leaves += perft(make_move(p, m), depth - 1);
  return leaves;
}

// Material plus a piece-square bonus from the table of that kind. White squares are mirrored by
// rank (sq 0 reads entry 56), black squares are read as they are. The result is signed for the
// side to move.
inline int evaluate(const Position& p) {
  int sum = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int q = p.squares[std::size_t(sq)];
    if (q == 0) continue;
    const int entry = q > 0 ? (7 - rank_of(sq)) * 8 + file_of(sq) : sq;
    const int value = chess::PIECE_VALUE[std::size_t(kind(q))] + chess::PIECE_SQUARE[std::size_t(kind(q) - 1)][std::size_t(entry)];
    sum += q > 0 ? value : -value;
  }
  return p.white_to_move ? sum : -sum;
}

// Lower keys sort first. A capture subtracts 100 + 10 * victim and a promotion 50 * kind. Pawn
// takes queen gives 1 - 150 = -149, ahead of queen takes pawn at 5 - 110 = -105.
inline int order_key(const Position& p, ChessMove m) {
  const int victim = kind(p.squares[m.to]);
  return kind(p.squares[m.from]) - 50 * m.promotion - (victim != 0 ? 100 + 10 * victim : 0);
}

// The stable sort keeps the incoming order among equal keys.
inline void sort_moves(const Position& p, std::vector<ChessMove>& moves) {
  if (moves.size() < 2) return;
  std::stable_sort(moves.begin(), moves.end(),
                   [&](ChessMove a, ChessMove b) { return order_key(p, a) < order_key(p, b); });
}

// `budget` is a soft limit: it is tested only after nodes are counted, so a search may run past it
// before stopping.
struct Counter {
  std::uint32_t nodes = 0, budget = 0;
};

// Stand-pat first, fail-hard at beta. Over budget, it returns after the stand-pat. Only moves onto
// an occupied square or promotions follow; an en-passant capture lands on an empty square and is
// left out.
inline int quiescence(Counter& c, const Position& p, int alpha, int beta) {
  c.nodes += 1;
  const int stand = chess_ref::evaluate(p);
  if (stand >= beta) return beta;
  alpha = std::max(alpha, stand);
  if (c.nodes > c.budget) return alpha;
  std::vector<ChessMove> captures;
  for (const ChessMove m : legal_moves(p))
    if (p.squares[m.to] != 0 || m.promotion != 0) captures.push_back(m);
  sort_moves(p, captures);
  for (const ChessMove m : captures) {
    const int score = -quiescence(c, make_move(p, m), -beta, -alpha);
    if (score >= beta) return beta;
    alpha = std::max(alpha, score);
  }
  return alpha;
}

inline int negamax(Counter& c, const Position& p, int depth, int ply, int alpha, int beta) {
  // The fifty-move draw is tested before depth, so it also holds at the horizon.
  if (p.halfmove >= 100) return 0;
  if (depth == 0) return quiescence(c, p, alpha, beta);
  c.nodes += 1;
  std::vector<ChessMove> moves = legal_moves(p);
  // A mate scores ply - 100000, so a mate at ply 3 gives -99997 and a nearer mate scores lower for
  // the side mated. Stalemate scores 0.
  if (moves.empty()) return is_attacked(p, king_square(p, p.white_to_move), !p.white_to_move) ? ply - 100000 : 0;
  sort_moves(p, moves);
  for (const ChessMove m : moves) {
    const int score = -negamax(c, make_move(p, m), depth - 1, ply + 1, -beta, -alpha);
    if (score >= beta) return beta;
    alpha = std::max(alpha, score);
    // The budget is tested after each child, so at least one move is searched at every node.
    if (c.nodes > c.budget) break;
  }
  return alpha;
}

struct AiResult {
  std::optional<ChessMove> move;
  std::uint64_t nodes = 0;
};

// Levels 1 to 5 pick their row, and any other level takes the last row. The search deepens from
// depth 1 to depth_bound - 1, so a bound of 3 searches depths 1 and 2.
inline AiResult ai_move(const Position& p, std::uint32_t level) {
  struct Row {
    int depth_bound;
    std::uint32_t budget;
    bool random;
    int margin;
  };
  constexpr Row ROWS[6] = {{3, 40000, true, 150}, {3, 60000, true, 60}, {4, 120000, true, 25},
                           {4, 150000, false, 0}, {5, 250000, false, 0}, {6, 600000, false, 0}};
  const Row row = level >= 1 && level <= 5 ? ROWS[level - 1] : ROWS[5];
  AiResult result;
  std::vector<ChessMove> moves = legal_moves(p);
  if (moves.empty()) return result;
  // A shuffle drawn from `rng`; the stable sort after it leaves equal keys in random order.
  for (std::size_t i = 1; i < moves.size(); ++i)
    std::swap(moves[i], moves[std::size_t(rng::range(0, std::int64_t(i)))]);
  sort_moves(p, moves);
  ChessMove choice = moves[0];
  for (int d = 1; d < row.depth_bound; ++d) {
    Counter c{0, row.budget};
    int best = -100001;
    std::vector<std::pair<ChessMove, int>> entries;
    for (const ChessMove m : moves) {
      // Random rows search each root move with a full window, so every score is exact. Otherwise
      // the window closes at the best so far, and weaker moves get only bounds.
      const int score = -negamax(c, make_move(p, m), d - 1, 1, -100001, row.random ? 100001 : -best);
      entries.emplace_back(m, score);
      best = std::max(best, score);
      if (c.nodes > c.budget) break;
    }
    result.nodes += c.nodes;
    // A depth cut short by the budget is dropped from depth 2 on, keeping the previous choice. At
    // depth 1 its partial scores are still used.
    if (c.nodes > c.budget && d >= 2) break;
    int top = -100001;
    for (const auto& e : entries) top = std::max(top, e.second);
    if (row.random) {
      std::vector<ChessMove> good;
      for (const auto& e : entries)
        if (e.second >= top - row.margin) good.push_back(e.first);
      // Any move within `margin` of the top may be drawn: with a top of 40 and margin 25, scores
      // from 15 up qualify.
      choice = good[std::size_t(rng::range(0, std::int64_t(good.size()) - 1))];
    } else {
      for (const auto& e : entries)
        if (e.second == top) {
          choice = e.first;
          break;
        }
    }
    // The choice moves to the front, so the next depth searches it first, and on ties it wins
    // again.
    const auto it = std::find(moves.begin(), moves.end(), choice);
    moves.erase(it);
    moves.insert(moves.begin(), choice);
  }
  result.move = choice;
  return result;
}

}  // namespace chess_ref
