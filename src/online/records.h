// The hall-of-fame records of the web service's GET "scores" reply: `Reply`, the envelope;
// `Entry`, one row of a board; `Me`, the requesting player's place. The reader is strict: one
// value out of its rules makes the whole reply unreadable, never a shortened board.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One row of a game's online hall of fame, best first.
struct Entry {
  std::uint32_t rank = 0;  // 1 = best
  std::string nickname;
  std::uint32_t score = 0;
  std::uint32_t wave = 0;
  std::uint32_t games = 0;  // games played; carried, not shown
  std::string app;          // the program the player plays with; carried, not shown
  bool me = false;          // the row of the player who asked
  std::string country;      // two upper-case letters, or empty

  bool operator==(const Entry&) const = default;
};

// The requesting player's own place on the board.
struct Me {
  std::uint32_t rank = 0;

  bool operator==(const Me&) const = default;
};

// The envelope of a hall-of-fame reply.
struct Reply {
  bool ok = false;
  std::optional<std::vector<Entry>> scores;
  std::optional<Me> me;
  std::optional<std::string> error;

  bool operator==(const Reply&) const = default;
};

// Reads a whole reply body; nothing when any part of it breaks the records' rules.
std::optional<Reply> read_reply(std::string_view body);
