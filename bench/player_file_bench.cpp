// A save of the player file as a game over makes it, on a profile of 200 results (and as many
// waiting for upload): with the record of the saves (the save as it is: the file compared with the
// base, the record's entry read and written, the text written through arcade.tmp and renamed), and
// without it (the same save as it was before the record: comparison, write, rename). The goal: the
// save with the record takes at most 1.5 times as long.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/stored.h"
#include "app/stored_merge.h"
#include "base/file_io.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// 200 results among the games, each waiting for upload too.
Stored profile_of_200() {
  Stored s;
  s.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  s.nickname = "ZuvoFan";
  s.nickname_synced = true;
  s.known = {"ZuvoFan"};
  for (std::uint32_t i = 0; i < 200; ++i) {
    Game g{"invaders", 1000 + 37 * i, 1 + i % 9, UtcTime::from_civil(2026, 3, 1, 12, 0, i % 60, 123456700)};
    s.games.push_back(g);
    s.pending.push_back(g);
  }
  return s;
}

void BM_SaveWithTheRecord(benchmark::State& state) {
  const auto dir = bench_support::make_temp_folder("zuvo_bench_save_");
  if (!dir) return state.SkipWithError("no temporary folder");
  const fs::path file = *dir / "arcade.json";
  Stored profile = profile_of_200();
  StoredBase base;
  if (!save_merged(profile, base, file)) return state.SkipWithError("the first save failed");
  for (auto _ : state) {
    if (!save_merged(profile, base, file)) return state.SkipWithError("a save failed");
  }
  fs::remove_all(*dir);
}

void BM_SaveWithoutTheRecord(benchmark::State& state) {
  const auto dir = bench_support::make_temp_folder("zuvo_bench_save_");
  if (!dir) return state.SkipWithError("no temporary folder");
  const fs::path file = *dir / "arcade.json";
  const Stored profile = profile_of_200();
  std::string base = serialize_stored(profile).value_or("");
  if (!save_stored(profile, file)) return state.SkipWithError("the first save failed");
  for (auto _ : state) {
    const auto written =
        file_io::rewrite_file(file_io::posix(), file, arcade_tmp_path(file), [&]() -> std::optional<std::string> {
          if (!file_io::holds(file, base)) return std::nullopt;
          return serialize_stored(profile);
        });
    if (!written) return state.SkipWithError("a save failed");
    base = *written;
  }
  fs::remove_all(*dir);
}

BENCHMARK(BM_SaveWithTheRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveWithoutTheRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
