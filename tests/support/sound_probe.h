// Signal probes for the sound tests: Goertzel power at one frequency and the dominant frequency
// of a stretch of samples.
#pragma once
#include <cmath>
#include <numbers>
#include <span>

// The Goertzel power of frequency f (Hz) in x sampled at rate r.
inline double goertzel_power(std::span<const float> x, double f, double r) {
  const double w = 2.0 * std::numbers::pi * f / r;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s0 = double(v) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency in [lo, hi] (Hz, in steps of `step`) with the most power in x.
inline double dominant_frequency(std::span<const float> x, double r, double lo = 40.0, double hi = 3000.0,
                                 double step = 2.0) {
  double best_f = lo, best_p = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double p = goertzel_power(x, f, r);
    if (p > best_p) {
      best_p = p;
      best_f = f;
    }
  }
  return best_f;
}

// The largest absolute sample.
inline float peak(std::span<const float> x) {
  float m = 0.0f;
  for (float v : x) m = std::max(m, std::fabs(v));
  return m;
}
