// The chess engine's speed: perft (leaves per second, counted as a perft command counts them:
// the moves at the last ply) and the level-6 computer move, which runs inside one frame's
// update, so its time is a freeze the player sees.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>

#include "base/rng.h"
#include "games/chess/position.h"
#include "games/chess/search.h"
#include "support/chess_fen.h"

namespace {

using chess::MoveList;
using chess::Position;

std::uint64_t perft(const Position& pos, int depth) {
  MoveList moves;
  chess::generate_legal(pos, moves);
  if (depth <= 1) return depth == 1 ? moves.size() : 1;
  std::uint64_t leaves = 0;
  for (const chess::ChessMove m : moves) leaves += perft(pos.make_move(m), depth - 1);
  return leaves;
}

void run_perft(benchmark::State& state, const Position& pos, int depth) {
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    leaves = perft(pos, depth);
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves"] = double(leaves);
  state.counters["leaves/s"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChessPerftStart5(benchmark::State& state) { run_perft(state, Position::start(), 5); }
BENCHMARK(BM_ChessPerftStart5)->Unit(benchmark::kMillisecond);

void BM_ChessPerftKiwipete4(benchmark::State& state) { run_perft(state, chess_test::fen(chess_test::KIWIPETE), 4); }
BENCHMARK(BM_ChessPerftKiwipete4)->Unit(benchmark::kMillisecond);

// Middle-game positions for the level-6 move. The first one's depth-4 iteration ends just
// under the budget (553,185 of 600,000 nodes), so the depth-5 iteration then spends its whole
// budget before it is discarded: the longest kind of move.
const char* const MIDDLE_GAMES[] = {
    "r2qkr2/2pbbnp1/2npp3/pp3p1p/1PPPP1PP/1B3P2/P2N1K2/R1BQ2NR b q - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
};

// The processor time this thread has used.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_ChessAiLevel6(benchmark::State& state) {
  const Position pos = chess_test::fen(MIDDLE_GAMES[state.range(0)]);
  chess::ChessAiReport report;
  double seconds = 0;  // of this thread's processor time, so that a busy machine does not count
  for (auto _ : state) {
    rng::seed(1);
    const double begin = thread_seconds();
    report = chess::chess_ai_search(pos, 6);
    seconds += thread_seconds() - begin;
    benchmark::DoNotOptimize(report);
  }
  const double moves = double(state.iterations()), nodes = double(report.nodes);
  state.counters["nodes"] = nodes;
  state.counters["depth4_nodes"] = double(report.nodes_by_depth[4]);
  state.counters["depth5_nodes"] = double(report.nodes_by_depth[5]);
  state.counters["ms/move"] = 1e3 * seconds / moves;
  state.counters["ns/node"] = 1e9 * seconds / (moves * nodes);
  state.counters["Mnodes/s"] = 1e-6 * moves * nodes / seconds;
}
BENCHMARK(BM_ChessAiLevel6)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
