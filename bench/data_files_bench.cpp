// The memory the program takes to start on big data files: a settings.json of about 60 MiB that is
// nearly all one unknown value, and an arcade.json of about 60 MiB of valid results (just under the
// biggest file the program reads, file_io::max_read_size). Each is read by
// a screenshot run of the real program in a process of its own, whose resident high-water mark is
// reported against the file's size (the goal: at most 4 times it, the program's own needs included).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FILE_SIZE = 60u << 20;

// The resident high-water mark of a running process in bytes, or -1 once it has ended.
long long resident_peak(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  long long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atoll(line + 6);
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// Runs the program once on the folder; its peak resident memory in bytes, or -1.
long long run_program(const fs::path& data) {
  const std::string shots = (data / "shots").string();
  setenv("ZUVO_SHOT_SCALE", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ZUVO_API", "http://127.0.0.1:9", 1);
  setenv("ZUVO_DATA", data.c_str(), 1);
  char* argv[] = {const_cast<char*>(ZUVO_BINARY), const_cast<char*>("--shot"), const_cast<char*>(shots.c_str()),
                  const_cast<char*>("title"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, ZUVO_BINARY, nullptr, nullptr, argv, environ) != 0) return -1;
  long long peak = -1;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peak = std::max(peak, resident_peak(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// A fresh folder holding one file of the given text.
fs::path folder_with(const char* name, const std::string& text) {
  const auto folder = bench_support::make_temp_folder("zuvo_bench_data_");
  if (!folder) return {};
  const fs::path dir = *folder;
  std::ofstream(dir / name, std::ios::binary) << text;
  return dir;
}

std::string big_settings() {
  std::string text = "{\"muted\": true, \"mine\": [";
  while (text.size() < FILE_SIZE) text += "{\"a\": [1, 2.5, \"s\", true, null, []]}, ";
  return text + "0]}";
}

std::string big_profile() {
  std::string text = "{\n  \"player\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n  \"nickname\": \"BIG\",\n"
                     "  \"nickname_synced\": true,\n  \"games\": [\n";
  for (std::uint32_t i = 0; text.size() < FILE_SIZE; ++i)
    text += "    {\n      \"game\": \"invaders\",\n      \"score\": " + std::to_string(i) +
            ",\n      \"wave\": 3,\n      \"date\": \"2025-03-01T18:04:07.123Z\"\n    },\n";
  text.resize(text.size() - 2);
  return text + "\n  ],\n  \"pending\": [],\n  \"known\": [\n    \"BIG\"\n  ]\n}";
}

// One start of the program on the file; the counters give its peak and the peak per byte of file.
void start_on(benchmark::State& state, const char* name, std::string (*make)()) {
  std::size_t size = 0;
  fs::path dir;
  {
    const std::string text = make();
    size = text.size();
    dir = folder_with(name, text);
  }
  long long peak = -1;
  for (auto _ : state) peak = run_program(dir);  // one iteration: the run rewrites arcade.json
  fs::remove_all(dir);
  if (peak < 0) {
    state.SkipWithError("the program failed");
    return;
  }
  state.counters["peak_MiB"] = double(peak) / (1 << 20);
  state.counters["peak_per_file_byte"] = double(peak) / double(size);
}

void BM_StartOnBigSettings(benchmark::State& state) { start_on(state, "settings.json", big_settings); }
void BM_StartOnBigProfile(benchmark::State& state) { start_on(state, "arcade.json", big_profile); }

BENCHMARK(BM_StartOnBigSettings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartOnBigProfile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
