// arcade.json: the player's profile (id, nickname, results), read tolerantly (any error gives a
// fresh profile, and the unreadable file is kept aside, once, before a save replaces it) and written
// through arcade.tmp, flushed to disk and renamed over arcade.json under the data folder's lock, so
// the file is at every moment the old or the new complete text, whatever number of programs save
// into the folder. Files are owner-only: the player id is the player's only credential.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "online/profile.h"

// The name of the player file inside the data folder.
inline constexpr const char* arcade_file_name = "arcade.json";

// arcade.json in the data folder.
std::filesystem::path arcade_path(const std::filesystem::path& data_folder);

// arcade.tmp beside the given arcade.json.
std::filesystem::path arcade_tmp_path(const std::filesystem::path& arcade_json);

// Parses the text of a player file; `fresh_player` stands in for a missing player key.
// nullopt when the text is unreadable.
std::optional<Stored> parse_stored(std::string_view text, const Uuid& fresh_player);

// The file's text in the two-space pretty layout; nullopt when a text field is not valid UTF-8.
std::optional<std::string> serialize_stored(const Stored& s);

// Reads the player file at `arcade_json`; a fresh profile with a new random id when it is missing
// or unreadable. An unreadable file stays where it is for the first save, which keeps it aside
// (save_merged); a folder in the file's place is reported once, on standard error. nullopt only
// when the system's random source fails (the program must stop).
std::optional<Stored> load_stored(const std::filesystem::path& arcade_json);

// The profile that a read of `arcade_json` gave, as load_stored makes it.
std::optional<Stored> stored_from_read(const std::filesystem::path& arcade_json, const file_io::ReadResult& read);

// Which file a path names: its device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

// A file as it stood: which file it is, its size and its last change (the status change time, in
// nanoseconds), so that a file written in place since is told from the file as it was.
struct FileState {
  FileId id;
  std::uint64_t size = 0;
  std::int64_t changed = 0;

  bool operator==(const FileState&) const = default;
};

// A damaged player file as a save kept it aside: the damage in words, and the copy's name, or the
// error that made the copy impossible.
struct KeptAside {
  const char* what = "";
  std::optional<std::filesystem::path> copy;
  int error = 0;
};

// What a save may do about a damaged player file: replace it (a copy of it stands aside, or it
// holds nothing to keep), and what to say of it, once.
struct DamagedFile {
  bool may_replace = true;
  std::optional<KeptAside> said;
};

// The damaged files a program has dealt with, by which file a path named: so that each is kept
// aside once, and its copy or the failure to make one said once, however many saves find it.
struct DamagedSeen {
  // The last one known to have a copy beside it, as it stood then: a copy of its bytes does not
  // follow a write in place, which may leave it holding what no copy holds.
  std::optional<FileState> kept;
  std::optional<FileId> not_kept;  // the last one whose copy could not be made, once said
};

// When `read` (what reading `arcade_json` gave) is a regular file that could not be read or parsed
// and is not empty, keeps it beside itself as arcade.json.unreadable-YYYYMMDDTHHMMSSZ (never over
// an earlier copy): a second link to it, or the file moved there, or, on a file system that allows
// neither, a new file written with its bytes (read again a piece at a time when it was too big to
// be read whole). The file may be replaced only once a copy stands: made now (said), made earlier
// by this program, or a copy of this very file found beside it, kept by another program or by an
// earlier run (a second link to it, or a file holding exactly the bytes read); otherwise it stays,
// the copy is tried again at every save, and the first failure to make one is said with its
// reason. A missing or empty file, or what is not a regular file, holds nothing to keep.
DamagedFile keep_unreadable_aside(const std::filesystem::path& arcade_json, const file_io::ReadResult& read,
                                  DamagedSeen& seen, file_io::FileSystem& fs = file_io::posix());

// Says on standard error, in one line, what became of a damaged file: where it is kept and whether
// the new profile replaced it, or why no copy could be made (it then stays until one can be).
void report_kept_aside(const std::filesystem::path& arcade_json, const KeptAside& kept, bool replaced);

// Writes the profile through arcade.tmp and a rename; false when any step failed, which callers
// may ignore: arcade.json then still holds its previous complete text.
bool save_stored(const Stored& s, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs = file_io::posix());
