// The player's profile records: one stored result and the whole profile that arcade.json holds.
// The online threads read them; their file form is the shell's (app/stored.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rfc3339.h"
#include "base/uuid.h"

// One stored result.
struct Game {
  std::string game = "invaders";  // the game key
  std::uint32_t score = 0;
  std::uint32_t wave = 0;
  UtcTime date;  // the moment of the game over

  bool operator==(const Game&) const = default;
};

// Stored results beyond which the list is cut to the best ones.
inline constexpr std::size_t RESULTS_BEFORE_CUT = 200;
inline constexpr std::size_t RESULTS_AFTER_CUT = 100;

// At most this many nicknames used on this computer are remembered.
inline constexpr std::size_t KNOWN_NICKNAMES_MAX = 8;

// The whole content of arcade.json.
struct Stored {
  Uuid player;
  std::string nickname;
  bool nickname_synced = false;
  std::vector<Game> games;
  std::vector<Game> pending;       // oldest first
  std::vector<std::string> known;  // newest first

  bool operator==(const Stored&) const = default;
};

