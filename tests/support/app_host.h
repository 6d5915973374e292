// The App host of the tests of several programs on one data folder: a program of its own (so that
// each App starts in a fresh process, not a copy of the test's with its threads' locks), driven
// over a socket on descriptor 3, one command byte at a time. This header is the protocol both
// sides share.
#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "base/uuid.h"

namespace app_host {

// The descriptor of the command socket in the host.
inline constexpr int SOCKET_FD = 3;

// What the test asks of an App, one byte each; the App answers each with the byte READY once done
// (and once when it has started).
enum Command : char {
  RECORD = 'r',        // one game over
  RECORD_BATCH = 'b',  // a batch of game overs, as fast as it goes
  UPLOAD = 'u',        // a sync starts and uploads every result it may upload (Apps without a service)
  ADOPT = 'a',         // a sync starts and hands back a player id to adopt (Apps without a service)
  SYNC = 's',          // a real sync starts, and is waited for (Apps with a service)
  NICKNAME = 'n',      // followed by a length byte and the text: the nickname submitted, its
                       // registration and the sync after it waited for
  NEW_IDENTITY = 'i',  // a new identity: a fresh id, no nickname, the results kept, saved at once
  PROFILE = 'p',       // sends the App's profile: its length (8 bytes), then its text
  QUIT = 'q',
};

inline constexpr char READY = 'k';

// The id that ADOPT hands back.
inline Uuid adopted() {
  Uuid u;
  u.bytes.fill(0xad);
  return u;
}

// The result number `i` of App `app`: a score of its own, so that every result differs.
inline std::uint32_t score_of(int app, std::uint32_t i) { return std::uint32_t(app + 1) * 10000 + i + 1; }

// Sends all of the bytes on a socket; false when it is closed or fails.
inline bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace app_host
