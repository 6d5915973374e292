// Starts the real program under the X server of the test run, finds its window, closes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "app/runner.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

extern char** environ;

TEST(WindowE2E, OpensTitledAtMonitorScaleAndClosesCleanly) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under Xvfb)";
  if (child::shell_output("command -v xwininfo").empty()) GTEST_SKIP() << "xwininfo is not installed";

  const std::string root = child::shell_output("xwininfo -root");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(root, m, std::regex(R"(Width: (\d+)[\s\S]*Height: (\d+))")));
  const std::uint32_t k = window_scale(std::stod(m[1]), std::stod(m[2]));

  const test_support::TempFolder tmp("e2e");
  const std::filesystem::path data = tmp / "data";
  setenv("ZUVO_DATA", data.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Only the X server under test: were it unreachable, SDL would otherwise go on with a driver
  // whose window nobody sees, and the program would run on, windowless, until the deadline.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // The program's own choice of framebuffer: SDL's accelerated one loads a GL driver, slow to
  // start under load and, once unloaded at the end, a source of leak reports without a module.
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  char* argv[] = {const_cast<char*>(ZUVO_BINARY), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZUVO_BINARY, nullptr, nullptr, argv, environ), 0);
  unsetenv("ZUVO_DATA");

  const std::regex line(R"re("Zuvo": \([^)]*\)\s+(\d+)x(\d+)\+)re");
  std::string tree;
  bool found = false;
  int status = 0;
  bool ended = false;
  // A loaded machine and a sanitized build can take long to open the window: the deadline is
  // generous, and a program that ends early is seen at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!found && !ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tree = child::shell_output("xwininfo -root -tree");
    found = std::regex_search(tree, m, line);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  ASSERT_FALSE(ended) << "the program ended before its window showed, status " << status;
  if (found) {
    EXPECT_EQ(std::stoul(m[1]), 480 * k);
    EXPECT_EQ(std::stoul(m[2]), 270 * k);
  }
  EXPECT_TRUE(found) << tree;

  kill(pid, SIGTERM);  // SDL turns it into a quit request, as a window close would be
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_TRUE(std::filesystem::exists(data / "settings.json"));  // saved at the normal end
}
