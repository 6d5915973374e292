// The pure parts of the window loop (main.cpp's Runner): the mode chosen from the arguments, the
// window's scale for a monitor, and the fixed-step credit that turns elapsed real time into 60 Hz
// updates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Mode { play, shot, selftest };

// The mode for the whole argument list (the program's own path included): "--shot" wins over
// "--selftest"; comparisons are exact.
Mode choose_mode(const std::vector<std::string>& args);

// The arguments after the first "--shot" (empty when there is none).
std::vector<std::string> shot_arguments(const std::vector<std::string>& args);

// The whole factor of 480x270 that fits 90% of the monitor's width and 82% of its height, at least 1.
std::uint32_t window_scale(double monitor_width, double monitor_height);

inline constexpr double tick_seconds = 1.0 / 60.0;
inline constexpr double credit_cap = 1.0 / 15.0;
inline constexpr double shortest_wait = 0.001;

// What one wake of the loop does with its time.
struct TickStep {
  int updates = 0;      // App updates to run now, 0 to 4
  double credit = 0.0;  // credit left after them
  bool redraw = false;  // at least one update ran
  double wait = 0.0;    // seconds until the next wake-up
};

// Adds the elapsed seconds (negative counts as zero) to the credit, capped, and spends it in ticks.
TickStep tick_step(double credit, double elapsed);
