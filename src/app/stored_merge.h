// Saving the player file when other programs may save into the same folder: each program keeps
// the file as it last read or wrote it (its base), and a save that finds the file changed since
// then merges what this program changed into what the others saved, instead of writing over it.
// The file is read, merged and written under one hold of the folder's lock.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "online/profile.h"

// The player file as this program last read or wrote it: its bytes, nullopt when none are known
// (merged against as an empty profile). Only the bytes are kept; a merge reads them again.
struct StoredBase {
  std::optional<std::string> text;

  // The base of a record just read: its bytes are taken to be its written form.
  static StoredBase of(const Stored& record);
};

// Merges `mine` (this program's profile, once equal to `base`) into `file` (what the file holds
// now). Results (games and pending, each a multiset, a result compared on all four fields): the
// file's in its order, less each base result that mine no longer holds, then each result of mine
// that the base lacks, in mine's order. Player and nickname: mine when changed since the base,
// else the file's; the registered flag goes with the nickname kept. Known nicknames: mine, then
// the file's not among them, at most 8.
Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file);

// Removes from `list` one occurrence of each result of `gone` (the first ones in list order);
// a result of `gone` that the list does not hold is passed over.
void remove_results(std::vector<Game>& list, const std::vector<Game>& gone);

// Saves `profile` to `arcade_json` under the folder's lock. When the file is missing, unreadable
// or as `base` left it, the profile is written as it is; otherwise it is first merged with the
// file (merge_stored), and the merged record becomes the profile. Afterwards `base` is what the
// file holds: the written record, or after a failed write the file as read. False when nothing
// was written, which callers may ignore (the file keeps its previous complete text).
bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs = file_io::posix());
