// For the tests of the player file and its merges: results and ids made from small numbers (result
// number n scores n, so equal numbers are equal results), and the copies kept aside of a damaged
// file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/rfc3339.h"
#include "base/uuid.h"
#include "online/profile.h"

namespace test_support {

inline const UtcTime RESULT_DATE = UtcTime::from_civil(2025, 3, 1, 12, 0, 0, 0);

// Result number n: an invaders result scoring n.
inline Game result(std::uint32_t n) { return Game{"invaders", n, 1, RESULT_DATE}; }

inline std::vector<Game> results(const std::vector<std::uint32_t>& numbers) {
  std::vector<Game> out;
  for (auto n : numbers) out.push_back(result(n));
  return out;
}

// The scores of a list, in its order.
inline std::vector<std::uint32_t> scores(const std::vector<Game>& list) {
  std::vector<std::uint32_t> out;
  for (const Game& g : list) out.push_back(g.score);
  return out;
}

inline std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// An id whose sixteen bytes are all b.
inline Uuid uuid(std::uint8_t b) {
  Uuid u;
  u.bytes.fill(b);
  return u;
}

// The copies kept aside of the player file of a folder (arcade.json.unreadable-…).
inline std::vector<std::filesystem::path> kept_copies(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().starts_with("arcade.json.unreadable-")) out.push_back(e.path());
  return out;
}

}  // namespace test_support
