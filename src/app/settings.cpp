// Reading and writing settings.json.
#include "app/settings.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/json_reader.h"

namespace {

constexpr int key_count = 7;
constexpr const char* keys[key_count] = {"volume", "muted", "music", "crt", "fullscreen", "season", "skipped_build"};

// Stores the value of key number `k` into the record; false when it has the wrong type.
bool apply(Settings& s, int k, const json::Value& v) {
  using K = json::Value::Kind;
  switch (k) {
    case 0: {
      const auto d = json::as_f64(v);
      if (!d) return false;
      const float f = static_cast<float>(*d);
      // A number beyond the f32 range would reach the mixer as infinity and be saved as null.
      if (!std::isfinite(f)) return false;
      s.volume = f;
      return true;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
      if (v.kind != K::boolean) return false;
      bool* flags[] = {&s.muted, &s.music, &s.crt, &s.fullscreen};
      *flags[k - 1] = v.boolean;
      return true;
    }
    case 5:
      if (v.kind != K::string) return false;
      s.season = v.string;
      return true;
    default: {
      const auto b = json::as_u32(v);
      if (!b) return false;
      s.skipped_build = *b;
      return true;
    }
  }
}

// A JSON string literal with the standard escapes, other characters kept as UTF-8.
std::optional<std::string> quote(const std::string& text) {
  try {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  const auto root = json::read(text);
  if (!root) return std::nullopt;
  Settings s;
  if (root->kind == json::Value::Kind::array) {
    if (root->items.size() > std::size_t(key_count)) return std::nullopt;
    for (std::size_t i = 0; i < root->items.size(); ++i)
      if (!apply(s, int(i), root->items[i])) return std::nullopt;
    return s;
  }
  if (root->kind != json::Value::Kind::object) return std::nullopt;
  bool seen[key_count] = {};
  for (const json::Member& m : root->members) {
    for (int k = 0; k < key_count; ++k) {
      if (m.key != keys[k]) continue;
      if (seen[k] || !apply(s, k, m.value)) return std::nullopt;
      seen[k] = true;
    }
  }
  return s;
}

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
  const auto season = quote(s.season);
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
  if (const auto text = file_io::read_file(file))
    if (auto parsed = parse_settings(*text)) s = std::move(*parsed);
  s.file = file;
  return s;
}

bool Settings::save() const {
  const auto text = serialize_settings(*this);
  if (!text || file.empty()) return false;
  return file_io::write_whole(file_io::posix(), file, *text, false);
}
