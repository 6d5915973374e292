// The hall-of-fame sync: the nickname registered when it needs to be, the pending results
// uploaded one by one, then one game's fifty best fetched; reported as one `synced` and one
// `board` message on the online channel.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "online/api.h"
#include "online/online.h"
#include "online/records.h"

// How many rows a fetch asks for.
inline constexpr std::string_view BOARD_LIMIT = "50";

// What the fetch of one board brought back.
struct BoardFetch {
  std::optional<std::vector<Entry>> entries;  // only from a readable reply with "ok" true and rows
  std::optional<std::uint32_t> me;
  bool unknown_game = false;  // a readable reply with "ok" false that says the game is unknown

  bool operator==(const BoardFetch&) const = default;
};

// Sorts the outcome of a GET "scores" into a board.
BoardFetch classify_board(const HttpOutcome& outcome);

// GETs "scores" of one game for a player, with the service's overall timeout.
BoardFetch fetch_board(const WebService& service, std::string_view key, const Uuid& player);

// The sync thread's body: sends exactly one `synced`, then exactly one `board`.
void sync_thread(SyncRequest request, WebService service);
