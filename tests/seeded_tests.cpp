// Every test starts with the test thread's random generator seeded from the test's own name, so
// that a test replays exactly, alone or after others in one process: nothing in the suite passes
// or fails by the draw of the system's random source. Tests that need other draws seed again.
#include <gtest/gtest.h>

#include <string>

#include "base/rng.h"

namespace {

class SeedEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    rng::seed(rng::seed_of(name));
  }
};

// Runs at static initialisation, before gtest_main runs the tests.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SeedEachTest);
  return true;
}();

}  // namespace
