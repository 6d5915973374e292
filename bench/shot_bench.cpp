// The whole default screenshot run of the real program (`zuvo --shot <folder>`: six screens under
// nine seasons at scale 3, 54 files) against writing the same files' bytes into a fresh folder,
// file by file, from memory. Each iteration times one of each, in turns; shot_over_write is the
// fastest run of the program over the fastest writing of its files (the goal: at most 3).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Runs the program's screenshot mode into `shots` with the default screens and scale; true
// when it ended with status 0.
bool run_shot(const fs::path& data, const fs::path& shots) {
  unsetenv("ZUVO_SHOT_SCALE");
  unsetenv("ZUVO_FAKE_HALL");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ZUVO_API", "http://127.0.0.1:9", 1);
  setenv("ZUVO_DATA", data.c_str(), 1);
  const std::string folder = shots.string();
  char* argv[] = {const_cast<char*>(ZUVO_BINARY), const_cast<char*>("--shot"), const_cast<char*>(folder.c_str()),
                  nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, ZUVO_BINARY, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, std::string>> read_files(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return files;
}

// Writes the files into the folder as the program does (one stream per file, replacing it).
bool write_files(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) return false;
  }
  return true;
}

void BM_ShotOverWrite(benchmark::State& state) {
  const auto folder = bench_support::make_temp_folder("zuvo_bench_shot_");
  if (!folder) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = *folder, data = dir / "data", shots = dir / "shots", copy = dir / "copy";
  fs::create_directories(data);
  if (!run_shot(data, shots)) {  // a first run makes the data folder's files and the pictures
    fs::remove_all(dir);
    state.SkipWithError("the program failed");
    return;
  }
  const auto files = read_files(shots);
  std::uintmax_t bytes = 0;
  for (const auto& f : files) bytes += f.second.size();
  auto best_shot = clock_type::duration::max(), best_write = clock_type::duration::max();
  bool ok = true;
  for (auto _ : state) {
    fs::remove_all(shots);
    fs::remove_all(copy);
    const auto t0 = clock_type::now();
    ok = run_shot(data, shots) && ok;
    const auto t1 = clock_type::now();
    ok = write_files(copy, files) && ok;
    const auto t2 = clock_type::now();
    best_shot = std::min(best_shot, t1 - t0);
    best_write = std::min(best_write, t2 - t1);
  }
  fs::remove_all(dir);
  if (!ok) {
    state.SkipWithError("a run failed");
    return;
  }
  state.counters["files"] = double(files.size());
  state.counters["MiB"] = double(bytes) / (1 << 20);
  state.counters["shot_s"] = std::chrono::duration<double>(best_shot).count();
  state.counters["write_s"] = std::chrono::duration<double>(best_write).count();
  state.counters["shot_over_write"] = double(best_shot.count()) / double(best_write.count());
}

}  // namespace

BENCHMARK(BM_ShotOverWrite)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
