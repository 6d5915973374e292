// One fast pseudo-random generator per thread (xoshiro256**), seeded from the system at first use.
// Tests seed it so that games replay exactly; nothing here is fit for secrets (UUIDs use the system).
#pragma once
#include <cstdint>
#include <string_view>

namespace rng {

// Reseeds this thread's generator; the same seed gives the same sequence on every machine.
void seed(std::uint64_t s);
// The seed named by a text (64-bit FNV-1a of its bytes): a run seeded from its own name replays
// exactly, whatever ran before it on the thread.
std::uint64_t seed_of(std::string_view name);
// Reseeds this thread's generator from the system's entropy source.
void seed_from_system();
// The next raw 64-bit value.
std::uint64_t next_u64();
// A uniform whole number in [lo, hi], drawn without bias; lo > hi returns lo.
std::int64_t range(std::int64_t lo, std::int64_t hi);
// A uniform whole number in [lo, hi) for the usual half-open ranges; lo >= hi returns lo.
inline std::int64_t below(std::int64_t lo, std::int64_t hi) { return hi <= lo ? lo : range(lo, hi - 1); }
// A fair coin.
bool coin();
// A float in [0, 1) with 24 random bits.
float unit_f32();

}  // namespace rng
