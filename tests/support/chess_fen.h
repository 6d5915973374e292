// Test helpers for the chess engine: a small FEN reader, perft (leaf counts by depth) and the
// positions of random games.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rng.h"
#include "games/chess/position.h"

namespace chess_test {

// The position a FEN text describes (placement, side, rights, en-passant square and, when
// given, the half-move clock); none when the text is not well formed.
inline std::optional<chess::Position> read_fen(std::string_view fen) {
  chess::Position pos;
  std::size_t at = 0;
  const auto next_field = [&]() -> std::string_view {
    while (at < fen.size() && fen[at] == ' ') ++at;
    const std::size_t begin = at;
    while (at < fen.size() && fen[at] != ' ') ++at;
    return fen.substr(begin, at - begin);
  };
  const std::string_view placement = next_field();
  int rank = 7, file = 0;
  for (const char c : placement) {
    if (c == '/') {
      if (file != 8 || rank == 0) return std::nullopt;
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return std::nullopt;
    } else {
      const std::string_view kinds = "pnbrqk";
      const char lower = char(c | 0x20);
      const std::size_t kind = kinds.find(lower);
      if (kind == std::string_view::npos || file > 7) return std::nullopt;
      const std::int8_t p = std::int8_t(kind + 1);
      pos.squares[std::size_t(rank * 8 + file)] = c == lower ? std::int8_t(-p) : p;
      ++file;
    }
  }
  if (rank != 0 || file != 8) return std::nullopt;
  const std::string_view side = next_field();
  if (side != "w" && side != "b") return std::nullopt;
  pos.white_to_move = side == "w";
  const std::string_view rights = next_field();
  for (const char c : rights) {
    switch (c) {
      case 'K': pos.castling |= chess::CASTLE_WHITE_KING_SIDE; break;
      case 'Q': pos.castling |= chess::CASTLE_WHITE_QUEEN_SIDE; break;
      case 'k': pos.castling |= chess::CASTLE_BLACK_KING_SIDE; break;
      case 'q': pos.castling |= chess::CASTLE_BLACK_QUEEN_SIDE; break;
      case '-': break;
      default: return std::nullopt;
    }
  }
  const std::string_view ep = next_field();
  if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
    pos.en_passant = std::uint8_t((ep[1] - '1') * 8 + (ep[0] - 'a'));
  else if (ep != "-")
    return std::nullopt;
  const std::string_view clock = next_field();
  for (const char c : clock) {
    if (c < '0' || c > '9' || pos.halfmove > 100'000) return std::nullopt;
    pos.halfmove = pos.halfmove * 10 + std::uint32_t(c - '0');
  }
  return pos;
}

// The position of a FEN text that the test knows to be well formed.
inline chess::Position fen(std::string_view text) { return read_fen(text).value(); }

// The number of positions `depth` plies after `pos` (each move a leaf at depth 1).
inline std::uint64_t perft(const chess::Position& pos, int depth) {
  if (depth == 0) return 1;
  const std::vector<chess::ChessMove> moves = pos.legal_moves();
  if (depth == 1) return moves.size();
  std::uint64_t leaves = 0;
  for (const chess::ChessMove m : moves) leaves += perft(pos.make_move(m), depth - 1);
  return leaves;
}

// Positions of random games: game g starts from starts[g % starts.size()] and plays up to `plies`
// legal moves drawn from the thread's generator, seeded with `seed` first; a game stops early at a
// position without moves. keep(i) says which positions of a game go into the result: position 0
// is the start, position i the one after the i-th move.
template <class Keep>
std::vector<chess::Position> random_play(std::uint64_t seed, std::span<const char* const> starts, int games,
                                         int plies, Keep keep) {
  rng::seed(seed);
  std::vector<chess::Position> out;
  for (int g = 0; g < games; ++g) {
    chess::Position pos = fen(starts[std::size_t(g) % starts.size()]);
    for (int i = 0;; ++i) {
      if (keep(i)) out.push_back(pos);
      if (i == plies) break;
      const auto moves = pos.legal_moves();
      if (moves.empty()) break;
      pos = pos.make_move(moves[std::size_t(rng::range(0, std::int64_t(moves.size()) - 1))]);
    }
  }
  return out;
}

// The test position rich in castling, pins, en-passant captures and promotions.
constexpr std::string_view KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

}  // namespace chess_test
