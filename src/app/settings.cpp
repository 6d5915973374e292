// Reading and writing settings.json.
#include "app/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/file_io.h"
#include "base/json_reader.h"

namespace {

// A key's position here is its number in apply and its place in the array form that parse_settings
// also accepts, so reordering the list moves values between fields.
constexpr int key_count = 7;
constexpr const char* keys[key_count] = {"volume", "muted", "music", "crt", "fullscreen", "season", "skipped_build"};

// Takes the value of key number `k` into the record; false when it has the wrong type.
bool apply(Settings& s, int k, json::Reader& r) {
  switch (k) {
    case 0: {
      const auto n = r.number();
      if (!n) return false;
      const float f = static_cast<float>(json::as_f64(*n));
      // A number beyond the f32 range would reach the mixer as infinity and be saved as null.
      if (!std::isfinite(f)) return false;
      s.volume = f;
      return true;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
      const auto b = r.boolean();
      if (!b) return false;
      // The order follows keys 1 to 4, so k - 1 picks the field: for k = 3 ("crt"), flags[2] is
      // &s.crt.
      bool* flags[] = {&s.muted, &s.music, &s.crt, &s.fullscreen};
      *flags[k - 1] = *b;
      return true;
    }
    case 5: {
      auto text = r.string();
      if (!text) return false;
      s.season = std::move(*text);
      return true;
    }
    // Key 6, skipped_build. The number must convert through json::as_u32, or the whole parse
    // fails.
    default: {
      const auto n = r.number();
      const auto b = n ? json::as_u32(*n) : std::nullopt;
      if (!b) return false;
      s.skipped_build = *b;
      return true;
    }
  }
}

// The number of a known key, or -1.
int key_index(std::string_view key) {
  for (int k = 0; k < key_count; ++k)
    if (key == keys[k]) return k;
  return -1;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  json::Reader r(text);
  Settings s;
  // In the array form, values are taken by position. An eighth item fails the parse. Fewer items
  // leave the later fields at their defaults.
  if (r.peek() == json::Reader::Kind::array) {
    r.begin_array();
    for (int i = 0; r.next_item(); ++i)
      if (i == key_count || !apply(s, i, r)) return std::nullopt;
  } else if (r.begin_object()) {
    // A repeated known key makes the whole text unreadable rather than letting the last value win.
    bool seen[key_count] = {};
    while (const auto key = r.next_key()) {
      const int k = key_index(*key);
      if (k < 0) {
        // Skipped unread, however big: an unknown value costs no memory.
        if (!r.skip()) return std::nullopt;
        continue;
      }
      if (seen[k] || !apply(s, k, r)) return std::nullopt;
      seen[k] = true;
    }
  }
  // Any nullopt from here makes load keep every default, because a partial record is never
  // returned.
  if (!r.finish()) return std::nullopt;
  return s;
}

// to_chars gives the shortest round-trip text, and a point is added when it has none: 1.0f gives
// "1.0", 1e20f gives "1e+20" and then "1.0e+20", and 0.3f stays "0.3".
std::string format_f32(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, r.ptr);
  if (text.find('.') == std::string::npos) {
    const std::size_t e = text.find('e');
    text.insert(e == std::string::npos ? text.size() : e, ".0");
  }
  return text;
}

std::optional<std::string> serialize_settings(const Settings& s) {
  // The season is quoted first so that invalid UTF-8 stops the function before any text is built.
  const auto season = json::quote(s.season);
  if (!season) return std::nullopt;
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string out = "{\n";
  out += "  \"volume\": " + format_f32(s.volume) + ",\n";
  out += std::string("  \"muted\": ") + flag(s.muted) + ",\n";
  out += std::string("  \"music\": ") + flag(s.music) + ",\n";
  out += std::string("  \"crt\": ") + flag(s.crt) + ",\n";
  out += std::string("  \"fullscreen\": ") + flag(s.fullscreen) + ",\n";
  out += "  \"season\": " + *season + ",\n";
  out += "  \"skipped_build\": " + std::to_string(s.skipped_build) + "\n";
  out += "}";
  return out;
}

Settings Settings::load(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = data_folder / settings_file_name;
  Settings s;
  const file_io::ReadResult read = file_io::read_whole(file);
  if (read.text) {
    if (auto parsed = parse_settings(*read.text)) s = std::move(*parsed);
  } else if (read.why == file_io::Unreadable::folder && file_io::is_link(file)) {
    // The first save replaces the link itself with the file.
    std::fprintf(stderr, "%s : un lien vers un dossier occupe la place du fichier, les réglages le remplaceront\n",
                 file.c_str());
  } else if (read.why == file_io::Unreadable::folder) {
    // Every save would fail without a word: say it once, here.
    std::fprintf(stderr, "%s : un dossier occupe la place du fichier, les réglages ne seront pas enregistrés\n",
                 file.c_str());
  }
  // This is set after the parse because a parsed record's file is empty, and a defaulted record
  // needs it too, so the first save can create the file.
  s.file = file;
  return s;
}

bool Settings::save() const {
  const auto text = serialize_settings(*this);
  // A Settings that did not come through load has an empty file and never writes.
  if (!text || file.empty()) return false;
  std::filesystem::path tmp = file;
  // The temporary file sits beside the target, so the rename that replace_file performs stays
  // within one folder.
  tmp.replace_extension("tmp");
  return file_io::replace_file(file_io::posix(), file, tmp, *text);
}
