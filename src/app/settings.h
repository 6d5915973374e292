// settings.json: the player's preferences, read tolerantly (any error gives the defaults) and
// written whole in a fixed layout, owner-only, through settings.tmp and a rename like arcade.json.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The name of the settings file inside the data folder.
inline constexpr const char* settings_file_name = "settings.json";

struct Settings {
  std::string season = "auto";  // a season key or "auto"
  std::filesystem::path file;   // where save writes; not part of the file
  float volume = 0.3f;          // 0 to 1, in tenths once the player changes it
  std::uint32_t skipped_build = 0;
  bool muted = false;
  bool music = true;
  bool crt = true;
  bool fullscreen = false;

  bool operator==(const Settings&) const = default;

  // Reads settings.json of the data folder; the defaults on any problem (a folder standing in
  // the file's place is reported on standard error). Remembers the path.
  static Settings load(const std::filesystem::path& data_folder);

  // Replaces the file at `file` whole (mode 0600) through settings.tmp beside it, flushed and
  // renamed over it under the data folder's lock, so it is always the old or the new text; false
  // when that failed, which callers may ignore.
  bool save() const;
};

// Parses the text of a settings file; nullopt when it is unreadable (every setting then defaults).
// The result's `file` is empty.
std::optional<Settings> parse_settings(std::string_view text);

// The file's text: seven keys in a fixed order, two-space indent, no final line break;
// nullopt when a text field is not valid UTF-8.
std::optional<std::string> serialize_settings(const Settings& s);

// The shortest text that reads back as the same f32, always with a decimal point; "null" when not finite.
std::string format_f32(float v);
