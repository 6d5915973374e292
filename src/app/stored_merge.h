// Saving the player file when other programs may save into the same folder: each program keeps
// the file as it last read or wrote it (its base) and where that text stands in the record of the
// saves (save_record.h). A save that finds the file changed since then merges what this program
// changed into what the others saved, instead of writing over it: three ways when the record lists
// the file after the base (a later state, made by the saves of programs each merging from the text
// before), as a union that loses nothing either side holds otherwise. The file and the record are
// read, merged and written under one hold of the folder's lock. The uploads of the folder's results
// go one program at a time, under the sync lock file.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/save_record.h"
#include "app/stored.h"
#include "base/file_io.h"
#include "online/profile.h"

// The player file as this program last read or wrote it: its bytes (nullopt when none are known,
// merged against as an empty profile), their digest and where they stand in the record of the
// saves (nullopt when the record does not list them). A merge reads the bytes again.
struct StoredBase {
  std::optional<std::string> text;
  Digest digest{};
  std::optional<RecordPlace> place;
  // The damaged files found in the player file's place, so that each is kept aside and reported
  // once, however many saves find it.
  DamagedSeen damaged;

  // Takes `bytes` as the base, standing at `where` in the record.
  void take(std::string bytes, std::optional<RecordPlace> where);
  // The base of a record just read: its bytes are taken to be its written form; listed nowhere.
  static StoredBase of(const Stored& record);
};

// Merges `mine` (this program's profile, once equal to `base`) into `file`, a later state of
// `base`. Results (games and pending, each a multiset, a result compared on all four fields): the
// file's in its order, less each base result that mine no longer holds (taken out here: uploaded,
// cut), then each result of mine that the base did not hold, in mine's order, unless the file holds
// it already (the same result come by two roads is one). The identity (player, nickname and its
// registered flag) comes whole from one side, never an id from one and a nickname from the other:
// mine when its player or nickname changed since the base, else the file's, with mine's flag when
// mine learnt it for that same player and nickname. Known nicknames: mine, then the file's not
// among them, at most 8.
Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file);

// Merges `mine` with `file`, a file whose history is unknown (not a later state of this program's
// base): nothing either holds is lost. Results: mine, then each of the file's that mine does not
// hold (as many times as the file holds it more often). The identity whole from mine, unless mine
// has nothing of its own yet (no result, no nickname: a fresh profile), which takes the file's.
// Known nicknames as merge_stored does.
Stored union_stored(const Stored& mine, const Stored& file);

// Removes from `list` one occurrence of each result of `gone` (the first ones in list order);
// a result of `gone` that the list does not hold is passed over.
void remove_results(std::vector<Game>& list, const std::vector<Game>& gone);

// Reads the profile at `arcade_json` under the folder's lock, as load_stored does, and takes what
// was read, with its place in the record of the saves, as `base`. nullopt only when the system's
// random source fails (the program must stop).
std::optional<Stored> load_merged(const std::filesystem::path& arcade_json, StoredBase& base,
                                  file_io::FileSystem& fs = file_io::posix());

// Saves `profile` to `arcade_json` under the folder's lock. When the file is as `base` left it, the
// profile is written as it is; when it is missing, or cannot be read or parsed, too, but a damaged
// one is first kept aside (keep_unreadable_aside, once per damaged file, said on standard error
// once the write is done or has failed), and when no copy of it could be made nothing is written;
// otherwise the profile is first merged with the file (merge_stored for a later state of the base,
// union_stored for any other), and the merged record becomes the profile. The written text's
// entry goes into the record of the saves before it is renamed into place. Afterwards `base` is
// what the file holds: the written text, or after a failed write the file as read. False when
// nothing was written, which callers may ignore (the file keeps its previous complete text).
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
