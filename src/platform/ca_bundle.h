// The root certificates the HTTPS client trusts: Debian's CA bundle, copied into the program when
// it is built, so that no certificate store of the machine running it is consulted.
#pragma once
#include <cstddef>

namespace platform {

// The PEM bundle, NUL-terminated.
extern const unsigned char CA_BUNDLE[];
// Its length in bytes, without the NUL.
extern const std::size_t CA_BUNDLE_SIZE;

}  // namespace platform
