// arcade.json: the player's profile (id, nickname, results), read tolerantly (any error gives a
// fresh profile, the unreadable file kept aside) and written through arcade.tmp, flushed to disk and
// renamed over arcade.json under the data folder's lock, so the file is at every moment the old or
// the new complete text, whatever number of programs save into the folder. Files are owner-only:
// the player id is the player's only credential.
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
// or unreadable. A regular file that could not be read or parsed is first kept beside itself as
// arcade.json.unreadable-YYYYMMDDTHHMMSSZ (never over an earlier copy), and a folder in the file's
// place is reported; both once, on standard error. nullopt only when the system's random source
// fails (the program must stop).
std::optional<Stored> load_stored(const std::filesystem::path& arcade_json);

// When `read` (what reading `arcade_json` gave) is a file that could not be read or parsed and is
// not empty, keeps it aside as load_stored does, says so once on standard error and returns true;
// false, doing nothing, for a missing or empty file or what is not a regular file.
bool keep_unreadable_aside(const std::filesystem::path& arcade_json, const file_io::ReadResult& read);

// Writes the profile through arcade.tmp and a rename; false when any step failed, which callers
// may ignore: arcade.json then still holds its previous complete text.
bool save_stored(const Stored& s, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs = file_io::posix());
