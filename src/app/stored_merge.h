// Saving the player file when other programs may save into the same folder: each program keeps
// the file as it last read or wrote it (its base), and a save that finds the file changed since
// then merges what this program changed into what the others saved, instead of writing over it.
// The file is read, merged and written under one hold of the folder's lock. The uploads of the
// folder's results go one program at a time, under the sync lock file.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/stored.h"
#include "base/file_io.h"
#include "online/profile.h"

// The player file as this program last read or wrote it: its bytes, nullopt when none are known
// (merged against as an empty profile). Only the bytes are kept; a merge reads them again.
struct StoredBase {
  std::optional<std::string> text;
  // The damaged files found in the player file's place, so that each is kept aside and reported
  // once, however many saves find it.
  DamagedSeen damaged;

  // The base of a record just read: its bytes are taken to be its written form.
  static StoredBase of(const Stored& record);
};

// True when `file` is not a later state of the profile that `base` was but another profile (a fresh
// one written over a damaged file). Never when its player id is the base's, nor when the base had
// nothing to lose (no result, no registered nickname), nor when the file holds the base's nickname
// as a registered one (registered or not in the base: the file is then the service's profile of
// that nickname), nor when it holds a result of the base. Otherwise it is another profile when it
// holds the base's registered nickname unregistered (typed again on a fresh profile), when a
// result of the base cannot have left it (came_from_base: a later state may have lost them all
// only by uploads and then the cut), or when the base's nickname is not among its known ones (a
// registration that handed back another id and a new identity both keep it there; a fresh
// profile knows none). A base without a nickname had its results uploaded under one the file
// knows: another profile when the file knows none.
bool is_another_profile(const Stored& base, const Stored& file);

// True when `file` can have come from `base` through other programs' saves: every result of the
// base that the file lacks left as a program takes one out. A pending result leaves only by its
// upload, which leaves it among the games; a game only by the cut to the best RESULTS_AFTER_CUT,
// which keeps that many at least as good, and no more of the games it found: a file that holds
// more of the base's games than that, or one scoring less than a missing one, had no cut that
// took it. An upload is never undone: a file holding as pending a result the base shows uploaded
// is older than the base.
bool came_from_base(const Stored& base, const Stored& file);

// Merges `mine` (this program's profile, once equal to `base`) into `file` (what the file holds
// now). Results (games and pending, each a multiset, a result compared on all four fields): the
// file's in its order, less each base result that mine no longer holds, then each result of mine
// that neither the base nor the file holds (the same result come by two roads is one), in mine's
// order; from a file that did not come from the base (came_from_base), each result of mine that
// the file lacks. Never a pending one that the file shows uploaded (among its games, not its
// pending ones): this program holds it from an older read. The identity (player, nickname and its
// registered flag) comes whole from one side, never an id from one and a nickname from the other:
// mine when its player or nickname changed since the base, else the file's, with mine's flag when
// mine learnt it for that same player and nickname. Known nicknames: mine, then the file's not
// among them, at most 8. When the file is another profile (is_another_profile), mine keeps its
// identity, and the results are mine, then the file's that mine does not hold; known nicknames as
// above.
Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file);

// Removes from `list` one occurrence of each result of `gone` (the first ones in list order);
// a result of `gone` that the list does not hold is passed over.
void remove_results(std::vector<Game>& list, const std::vector<Game>& gone);

// Saves `profile` to `arcade_json` under the folder's lock. When the file is missing or as `base`
// left it, the profile is written as it is; when it cannot be read or parsed, it is first kept
// aside (keep_unreadable_aside, once per damaged file, said on standard error once the write is
// done or has failed) and the profile written as it is, or, when no copy of it could be made,
// nothing is written; otherwise the profile is first merged with the file (merge_stored, a missing
// base counting as an empty profile), and the merged record becomes the profile. Afterwards `base`
// is what the file holds: the written record, or after a failed write the file as read. False
// when nothing was written, which callers may ignore (the file keeps its previous complete text).
bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs = file_io::posix());

// Brings `profile` up to date with the file under the folder's lock, as a save does, without
// writing: merged when the file is readable and not as `base` left it (the file then becomes the
// base); nothing otherwise.
void refresh_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                    file_io::FileSystem& fs = file_io::posix());

// The lock file that lets one program at a time upload the results of a data folder.
inline constexpr const char* SYNC_LOCK_FILE_NAME = "sync.lock";

// The sync lock file beside arcade.json.
std::filesystem::path sync_lock_path(const std::filesystem::path& arcade_json);
