// The chess engine's speed: perft (leaves per second, counted as a perft command counts them:
// the moves at the last ply) and the level-6 computer move, which runs inside one frame's
// update, so its time is a freeze the player sees.
//
// Times are this thread's processor time, and each case keeps the fastest of its iterations,
// so that other work on a busy machine counts as little as it can. Run with
// --benchmark_repetitions and read the "min" rows for times, the "max" rows for rates.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/rng.h"
#include "games/chess/position.h"
#include "games/chess/search.h"
#include "support/chess_fen.h"

namespace {

using chess::MoveList;
using chess::Position;

// The length of one frame at 60 frames per second, in milliseconds.
constexpr double FRAME_MS = 1000.0 / 60.0;

// The processor time this thread has used.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Adds the smallest and the largest value over the repetitions of a case.
void with_extremes(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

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
  double fastest = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const double begin = thread_seconds();
    leaves = perft(pos, depth);
    fastest = std::min(fastest, thread_seconds() - begin);
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves"] = double(leaves);
  state.counters["fastest_ms"] = 1e3 * fastest;
  state.counters["Mleaves/s"] = 1e-6 * double(leaves) / fastest;
}

void BM_ChessPerftStart5(benchmark::State& state) { run_perft(state, Position::start(), 5); }
BENCHMARK(BM_ChessPerftStart5)->Unit(benchmark::kMillisecond)->Apply(with_extremes);

void BM_ChessPerftKiwipete4(benchmark::State& state) { run_perft(state, chess_test::fen(chess_test::KIWIPETE), 4); }
BENCHMARK(BM_ChessPerftKiwipete4)->Unit(benchmark::kMillisecond)->Apply(with_extremes);

// Middle-game positions for the level-6 move. The first one's depth-4 iteration ends just
// under the budget (553,185 of 600,000 nodes), so the depth-5 iteration then spends its whole
// budget before it is discarded: the longest kind of move.
constexpr std::array<const char*, 10> MIDDLE_GAMES = {
    "r2qkr2/2pbbnp1/2npp3/pp3p1p/1PPPP1PP/1B3P2/P2N1K2/R1BQ2NR b q - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp1nbppp/2p1pn2/3p2B1/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQ - 0 9",
    "r1b1kb1r/1pqp1ppp/p1n1pn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R w KQkq - 2 8",
    "r1bqr1k1/pp3pbp/2np1np1/2p1p3/2P1P3/2NP1NP1/PP3PBP/R1BQR1K1 w - - 0 10",
};

// One level-6 move from the position, seeded alike every time; returns its processor seconds.
double timed_level6_move(const Position& pos, chess::ChessAiReport& report) {
  rng::seed(1);
  const double begin = thread_seconds();
  report = chess::chess_ai_search(pos, 6);
  const double seconds = thread_seconds() - begin;
  benchmark::DoNotOptimize(report);
  return seconds;
}

// One level-6 move per position: its time and the work of each deepening iteration.
void BM_ChessAiLevel6(benchmark::State& state) {
  const Position pos = chess_test::fen(MIDDLE_GAMES[std::size_t(state.range(0))]);
  chess::ChessAiReport report;
  double fastest = std::numeric_limits<double>::infinity();
  for (auto _ : state) fastest = std::min(fastest, timed_level6_move(pos, report));
  const double nodes = double(report.nodes);
  state.counters["nodes"] = nodes;
  state.counters["depth4_nodes"] = double(report.nodes_by_depth[4]);
  state.counters["depth5_nodes"] = double(report.nodes_by_depth[5]);
  state.counters["ms/move"] = 1e3 * fastest;
  state.counters["Mnodes/s"] = 1e-6 * nodes / fastest;
}
BENCHMARK(BM_ChessAiLevel6)->DenseRange(0, int(MIDDLE_GAMES.size()) - 1)->Unit(benchmark::kMillisecond);

// The level-6 move over the whole set, as the player meets it: the worst and the median time of
// a move (also in frames), and the node rate over the set. Each position's time is its fastest
// over the iterations.
void BM_ChessAiLevel6Set(benchmark::State& state) {
  std::vector<Position> positions;
  for (const char* text : MIDDLE_GAMES) positions.push_back(chess_test::fen(text));
  std::array<double, MIDDLE_GAMES.size()> fastest;
  fastest.fill(std::numeric_limits<double>::infinity());
  std::array<std::uint64_t, MIDDLE_GAMES.size()> nodes{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      chess::ChessAiReport report;
      fastest[i] = std::min(fastest[i], timed_level6_move(positions[i], report));
      nodes[i] = report.nodes;
    }
  }
  double total_seconds = 0, total_nodes = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    total_seconds += fastest[i];
    total_nodes += double(nodes[i]);
  }
  std::array<double, MIDDLE_GAMES.size()> sorted = fastest;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t half = sorted.size() / 2;
  const double median = sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  state.counters["worst_ms"] = 1e3 * sorted.back();
  state.counters["median_ms"] = 1e3 * median;
  state.counters["worst_frames"] = 1e3 * sorted.back() / FRAME_MS;
  state.counters["median_frames"] = 1e3 * median / FRAME_MS;
  state.counters["Mnodes/s"] = 1e-6 * total_nodes / total_seconds;
  state.counters["nodes"] = total_nodes;
}
BENCHMARK(BM_ChessAiLevel6Set)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Apply(with_extremes);

}  // namespace
