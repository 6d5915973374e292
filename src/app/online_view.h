// The App's online view: the player's profile, the board of the hall game, the nickname status and
// the channel the registration and sync threads report on. The App holds it; the online layer's
// messages fill it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/stored_merge.h"
#include "online/online.h"

// The last game over of the hall game, for the side panel.
struct LastResult {
  std::uint32_t score = 0;
  std::optional<std::uint32_t> rank;  // absent until a board brings the player's rank
};

// The player's profile and the online view, held by the App and filled from the online channel.
struct Online {
  Stored profile;
  StoredBase base;                      // arcade.json as this program last read or wrote it
  std::vector<Entry> hall;              // the board of the hall game
  std::string hall_key = "invaders";    // the game shown, and under which new results are filed
  std::optional<std::uint32_t> rank;    // the player's rank on that board
  HallStatus hall_status = HallStatus::idle;
  std::optional<LastResult> last_result;
  std::optional<std::string> taken;     // the nickname someone else owns
  NicknameStatus nickname_status;
  std::filesystem::path arcade_path;
  bool frozen = false;                  // demonstration hall: no saving, syncing or registering
  bool sync_running = false;
  // The folder's sync lock while this program's sync may upload, until its answer is handled.
  file_io::TryLock sync_lock;
  // The player the running sync was started for: what it learns of a nickname holds for that
  // player, never for another id the profile took meanwhile.
  std::optional<Uuid> sync_player;
  // The registrations started and not answered yet; each answer names the player it was asked for.
  std::size_t registrations_in_flight = 0;
  // The last registrations' answers were all dropped, held for another player than the profile's:
  // the nickname screen offers its text again instead of taking it as registered.
  bool registration_dropped = false;
  Channel<OnlineMsg> channel = Channel<OnlineMsg>::make();
  OnlineWorkers workers = OnlineWorkers::threads();
  // The steps of the player file's reads and writes (tests replace them).
  file_io::FileSystem* files = &file_io::posix();

  // Starts a hall-of-fame sync of the hall game unless one runs or the profile is frozen. A sync
  // uploads only under the folder's sync lock (or where the folder takes no lock file), on the
  // profile brought up to date with the file; when another program holds the lock it only fetches
  // the board. Without a sync worker nothing starts and no lock is taken.
  void start_sync();
  // Cleans and checks a typed nickname; starts its registration for the profile's player, or shows
  // it as invalid.
  void submit_nickname(std::string_view text);
  // Writes arcade.json unless frozen, merged with what other programs saved into it since this
  // one last read or wrote it (the merged profile becomes ours); failures leave the old file
  // whole and are not reported.
  void save();
  // Shows the board of another game (emptying the old view), then syncs.
  void select_game(std::string_view key);
  // Handles every waiting message in arrival order; true when at least one arrived.
  bool receive();
  // Handles one message as the App does.
  void handle(OnlineMsg msg);
  // The best score known for the hall game: the best stored result, or the board's top score.
  std::uint32_t best_score() const;
};

