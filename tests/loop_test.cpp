#include "app/loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Loop, ModeFromArguments) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  } cases[] = {
      {{"zuvo"}, Mode::play},
      {{"zuvo", "--selftest"}, Mode::selftest},
      {{"zuvo", "x", "--selftest", "y"}, Mode::selftest},
      {{"zuvo", "--shot", "dir", "--selftest"}, Mode::shot},
      {{"zuvo", "--selftest", "--shot", "dir"}, Mode::shot},
      {{"zuvo", "--SHOT"}, Mode::play},
      {{"zuvo", "--shot="}, Mode::play},
      {{"--selftest"}, Mode::selftest},  // the program's own path counts too
  };
  for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.size();
  EXPECT_EQ(shot_arguments({"zuvo", "--selftest", "--shot", "d", "title", "--shot"}),
            (std::vector<std::string>{"d", "title", "--shot"}));
  EXPECT_TRUE(shot_arguments({"zuvo"}).empty());
}

TEST(Loop, WindowScaleForMonitor) {
  EXPECT_EQ(window_scale(1920, 1080), 3u);
  EXPECT_EQ(window_scale(800, 600), 1u);
  EXPECT_EQ(window_scale(3840, 2160), 6u);
  EXPECT_EQ(window_scale(0, 0), 1u);
  EXPECT_EQ(window_scale(1e300, 1e300), std::numeric_limits<std::uint32_t>::max());
}

TEST(Loop, TickStepTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double credit, elapsed;
    int updates;
    double credit_after, wait;
  } cases[] = {
      {0.0, 1000.0, 4, 0.0, 1.0 / 60.0},                   // a long stall costs four updates
      {0.0, 0.02, 1, 0.02 - 1.0 / 60.0, 1.0 / 30.0 - 0.02},  // one update, the rest kept
      {0.0, 0.01, 0, 0.01, 1.0 / 60.0 - 0.01},             // not enough for a tick
      {0.0, -5.0, 0, 0.0, 1.0 / 60.0},                     // a clock read backwards counts as zero
      {0.0, nan, 0, 0.0, 1.0 / 60.0},
      {0.0166, 0.0, 0, 0.0166, 0.001},                     // the wait never drops below 1 ms
      {0.01, 0.01, 1, 0.02 - 1.0 / 60.0, 1.0 / 30.0 - 0.02},
  };
  for (const auto& c : cases) {
    TickStep s = tick_step(c.credit, c.elapsed);
    EXPECT_EQ(s.updates, c.updates) << c.credit << " " << c.elapsed;
    EXPECT_NEAR(s.credit, c.credit_after, 1e-12);
    EXPECT_NEAR(s.wait, c.wait, 1e-12);
    EXPECT_EQ(s.redraw, c.updates > 0);
  }
  // After the stall the credit is the f64 remainder of four subtractions, far below a tick.
  TickStep stall = tick_step(0.0, 10.0);
  EXPECT_GE(stall.credit, 0.0);
  EXPECT_LT(stall.credit, 1e-15);
}
