// xoshiro256** with a splitmix64 seeder; see rng.h.
#include "base/rng.h"

#include <random>

namespace rng {
namespace {

struct State {
  // The four generator words, per thread.
  std::uint64_t s[4];
  // False until seed() runs, so that get() seeds lazily on a thread's first draw.
  bool seeded = false;
};

// One state per thread, so threads never share a sequence and need no lock.
thread_local State state;

// Advances x on every call, so the four calls in seed() give four successive outputs.
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must be 1 to 63; with 0, x >> 64 would be undefined. The callers pass 7 and 45.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

State& get() {
  if (!state.seeded) seed_from_system();
  return state;
}

}  // namespace

void seed(std::uint64_t s) {
  for (auto& w : state.s) w = splitmix(s);
  state.seeded = true;
}

std::uint64_t seed_of(std::string_view name) {
  constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull, FNV_PRIME = 0x100000001b3ull;
  std::uint64_t h = FNV_OFFSET_BASIS;
  for (unsigned char c : name) h = (h ^ c) * FNV_PRIME;
  return h;
}

void seed_from_system() {
  std::random_device dev;
  // Shifts the first draw up 32 bits and XORs in the second to make a 64-bit seed.
  std::uint64_t s = (std::uint64_t(dev()) << 32) ^ dev();
  seed(s);
}

std::uint64_t next_u64() {
  State& st = get();
  std::uint64_t* s = st.s;
  const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

std::int64_t range(std::int64_t lo, std::int64_t hi) {
  if (hi <= lo) return lo;
  // Example: lo -1 and hi 1 give a span of 3.
  const std::uint64_t span = std::uint64_t(hi) - std::uint64_t(lo) + 1;  // 0 means the full 2^64
  if (span == 0) return std::int64_t(next_u64());
  // Lemire's multiply-and-reject: unbiased, one multiplication in the common case.
  unsigned __int128 m = (unsigned __int128)next_u64() * span;
  std::uint64_t low = std::uint64_t(m);
  if (low < span) {
    // threshold is 2^64 mod span, which is below span, so a rejection is only possible when low <
    // span; this keeps the modulo off the common path.
    const std::uint64_t threshold = (0 - span) % span;
    while (low < threshold) {
      m = (unsigned __int128)next_u64() * span;
      low = std::uint64_t(m);
    }
  }
  // The high 64 bits of the product lie in [0, span).
  return std::int64_t(std::uint64_t(lo) + std::uint64_t(m >> 64));
}

bool coin() { return (next_u64() >> 63) != 0; }

// Keeps the top 24 bits, which a float holds exactly; the largest result is (2^24 - 1) / 2^24,
// below 1.
float unit_f32() { return float(next_u64() >> 40) * (1.0f / 16777216.0f); }

}  // namespace rng
