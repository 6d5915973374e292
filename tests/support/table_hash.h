// The hash of the golden tables: a 64-bit hash of byte strings (tables, pictures, image files).
#pragma once
#include <cstddef>
#include <cstdint>

namespace test_support {

// A 64-bit hash of n bytes; every input bit reaches every bit of the result.
std::uint64_t hash_bytes(const void* data, std::size_t n);

}  // namespace test_support
