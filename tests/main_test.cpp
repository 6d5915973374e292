// Start-up of the real program: the data folder in every mode, and its failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) o.err.append(buf.data(), n);
  const int status = pclose(p);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
