// Start-up of the real program: the data folder in every mode, its failures, a hostile data
// folder, and the signals that must end it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the program through the shell with its standard error captured.
Outcome run(const std::string& prefix, const std::string& args) {
  const std::string cmd = prefix + " SDL_AUDIODRIVER=dummy ZUVO_API=http://127.0.0.1:9 " + ZUVO_BINARY + " " + args +
                          " 2>&1 >/dev/null";
  Outcome o;
  int status = -1;
  o.err = child::shell_output(cmd, &status);
  o.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

}  // namespace

TEST(Startup, DataFolderThatCannotBeCreatedStops) {
  const test_support::TempFolder tmp("main");
  const fs::path& base = tmp.path();
  { std::FILE* f = std::fopen((base / "file").c_str(), "w"); std::fclose(f); }
  const Outcome o = run("ZUVO_DATA=" + (base / "file" / "data").string(), "--shot " + (base / "out").string() + " menu");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err.rfind("dossier de données: ", 0), 0u) << o.err;
  EXPECT_FALSE(fs::exists(base / "out"));  // nothing written
}

TEST(Startup, UnknownApplicationFoldersStopBeforeZuvoDataIsRead) {
  const test_support::TempFolder tmp("main");
  const fs::path data = tmp / "data";
  const Outcome o = run("env -u HOME -u XDG_DATA_HOME -u XDG_STATE_HOME ZUVO_DATA=" + data.string(), "--selftest");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err.rfind("dossier de données", 0), 0u) << o.err;
  EXPECT_FALSE(fs::exists(data));
}

TEST(Startup, EmptyZuvoDataIsTheCurrentDirectory) {
  const test_support::TempFolder tmp("main");
  const fs::path& cwd = tmp.path();
  const Outcome o = run("cd " + cwd.string() + " && ZUVO_DATA= ZUVO_SHOT_SCALE=1", "--shot shots menu");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(cwd / "arcade.json"));  // rewritten at every start, here in the current folder
  EXPECT_TRUE(fs::exists(cwd / "shots" / "none-menu.png"));
}

TEST(Startup, ShotWithoutFolderStops) {
  const test_support::TempFolder tmp("main");
  const fs::path data = tmp / "data";
  const Outcome o = run("ZUVO_DATA=" + data.string(), "--selftest --shot");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err, "dossier\n");
  EXPECT_TRUE(fs::is_directory(data));  // the data folder is made in every mode
}

TEST(Startup, ShotWithAnEmptyFolderSaysWhatItRefuses) {
  const test_support::TempFolder tmp("emptyfolder");
  const fs::path data = tmp / "data";
  const Outcome o = run("ZUVO_DATA=" + data.string(), "--shot ''");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err, "dossier refusé (chemin vide) : \"\"\n");
}

TEST(Startup, FifosInPlaceOfTheDataFilesDoNotHangTheStart) {
  const test_support::TempFolder tmp("fifos");
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  for (const char* name : {"settings.json", "arcade.json"}) ASSERT_EQ(mkfifo((data / name).c_str(), 0600), 0);
  // A start that waits on a FIFO never ends by itself: the deadline is generous, never tight.
  const Outcome o = run("ZUVO_DATA=" + data.string() + " ZUVO_SHOT_SCALE=1 timeout -s KILL 240 env",
                        "--shot " + (data / "shots").string() + " menu");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(data / "shots" / "none-menu.png"));
  struct stat st {};
  ASSERT_EQ(lstat((data / "arcade.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));  // the fresh profile replaced the FIFO
}

namespace {

// Waits for the sign that a child has started SDL's audio, sends it SIGTERM and returns
// how it ended (nullopt when it outlived a generous deadline and had to be killed).
std::optional<int> terminate_when(child::Process& p, const std::function<bool()>& started) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!started() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(p.pid, SIGTERM);
  return child::wait_for(p, std::chrono::seconds(60));
}

}  // namespace

TEST(Signals, SigtermStopsTheScreenshotMode) {
  const test_support::TempFolder tmp("sigterm-shot");
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  // Far more screens than can be written before the signal comes.
  std::vector<std::string> argv = {ZUVO_BINARY, "--shot", (data / "shots").string()};
  for (int i = 0; i < 3000; ++i) argv.push_back("title");
  auto p = child::spawn(argv, {"ZUVO_DATA=" + data.string(), "SDL_AUDIODRIVER=dummy", "ZUVO_API=http://127.0.0.1:9",
                               "ZUVO_SHOT_SCALE=1"});
  ASSERT_TRUE(p);
  // The first image is written after the App, and with it the audio device, is up.
  const auto status = terminate_when(*p, [&] { return fs::exists(data / "shots" / "none-title.png"); });
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "ended with status " << *status;
}

TEST(Signals, SigtermStopsAHostOfTheEmbeddingLibrary) {
  const test_support::TempFolder tmp("sigterm-host");
  const fs::path data = tmp / "data";
  auto p = child::spawn({ZUVO_SIGNAL_HOST, data.string()}, {"SDL_AUDIODRIVER=dummy", "ZUVO_API=http://127.0.0.1:9"},
                        true);
  ASSERT_TRUE(p);
  bool ready = false;
  const auto status = terminate_when(*p, [&] {
    ready = ready || child::read_line(*p, std::chrono::seconds(1)) == "ready";
    return ready;
  });
  EXPECT_TRUE(ready);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "ended with status " << *status;
}
