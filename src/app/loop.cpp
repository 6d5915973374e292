// See loop.h.
#include "app/loop.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

Mode choose_mode(const std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), "--shot") != args.end()) return Mode::shot;
  if (std::find(args.begin(), args.end(), "--selftest") != args.end()) return Mode::selftest;
  return Mode::play;
}

std::vector<std::string> shot_arguments(const std::vector<std::string>& args) {
  auto it = std::find(args.begin(), args.end(), "--shot");
  if (it == args.end()) return {};
  // Copies everything after the first "--shot"; when it is the last argument the result is empty.
  return {it + 1, args.end()};
}

std::uint32_t window_scale(double monitor_width, double monitor_height) {
  // For a 1920x1080 monitor: 1920 × 0.9 / 480 = 3.6 and 1080 × 0.82 / 270 = 3.28, so k = 3.
  double k = std::floor(std::min(monitor_width * 0.9 / 480.0, monitor_height * 0.82 / 270.0));
  k = std::max(k, 1.0);
  return saturate_cast<std::uint32_t>(k);
}

TickStep tick_step(double credit, double elapsed) {
  TickStep step;
  if (!(elapsed > 0.0)) elapsed = 0.0;  // a clock read earlier than the last tick, or NaN
  // The cap of 1/15 s equals four ticks, which bounds the updates at 4 even after a long stall.
  credit = std::min(credit + elapsed, credit_cap);
  const double c0 = credit;
  while (credit >= tick_seconds) {
    credit -= tick_seconds;
    ++step.updates;
  }
  step.credit = credit;
  // Judged on the credit before spending, which is true exactly when at least one update ran.
  step.redraw = c0 >= tick_seconds;
  // Waits for the rest of the current tick, but never less than 1 ms.
  step.wait = std::max(tick_seconds - credit, shortest_wait);
  return step;
}
