// The page opener: which addresses it accepts, and that a started child is reaped (no zombie
// stays behind) without the caller waiting for it.
#include "platform/open_url.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// True once /proc no longer lists the process (a zombie still has its entry).
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!fs::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OpenUrl, AcceptsOnlyPlainHttpsAddresses) {
  EXPECT_TRUE(is_openable_url("https://zuvo.example/cafe"));
  EXPECT_TRUE(is_openable_url("https://zuvo.example/a?b=c&d=%20"));
  const char* refused[] = {
      "",        "https://",     "http://zuvo.example/",    "-https://x",          "--help",
      "file:///etc/passwd",      "https://x y",             "https://x\n--version", "https://é.example",
      "javascript:alert(1)",
  };
  for (const char* a : refused) EXPECT_FALSE(is_openable_url(a)) << a;
  EXPECT_FALSE(open_url("--help"));  // refused before anything starts
}

TEST(OpenUrl, ChildGetsItsArgumentsWordForWordAndIsReaped) {
  const test_support::TempFolder tmp("open-url");
  const fs::path& dir = tmp.path();
  // A name with a space and shell characters: no shell ever splits or expands it.
  const fs::path target = dir / "a b;$(x)";
  const pid_t pid = spawn_detached({"touch", target.string()});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone_within(pid, std::chrono::seconds(5)));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(OpenUrl, NothingStartsForAMissingProgramOrAnEmptyVector) {
  EXPECT_EQ(spawn_detached({}), -1);
  EXPECT_EQ(spawn_detached({""}), -1);
  EXPECT_EQ(spawn_detached({"zuvo-no-such-program-anywhere"}), -1);
}

}  // namespace
