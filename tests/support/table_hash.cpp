// The golden tables' hash. This file is built optimised in every tree, the sanitized ones too: the
// tables hash some 13,000 pictures of half a megabyte each, which unoptimised would be
// most of a sanitized run.
#include "support/table_hash.h"

#include <cstring>

namespace test_support {

// Eight bytes at a time in four independent lanes: each word is folded into its lane by a 128-bit
// multiply whose halves are xored. Many times faster than a byte at a time.
std::uint64_t hash_bytes(const void* data, std::size_t n) {
  constexpr std::uint64_t K0 = 0xa0761d6478bd642full, K1 = 0xe7037ed1a0b428dbull;
  const auto mix = [](std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  };
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t lane[4] = {K0 ^ n, K1, K0 + K1, K0 - K1};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, p + i + 8 * k, 8);
      lane[k] = mix(lane[k] ^ word, K1);
    }
  std::uint64_t h = mix(lane[0] ^ lane[1], K1) ^ mix(lane[2] ^ lane[3], K0);
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    h = mix(h ^ word, K1);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  return mix(h ^ tail, K0 ^ K1);
}

}  // namespace test_support
