// Reads the user's preferred UI language from the Linux locale variables.
#include "platform/language.h"

#include <cstdlib>
#include <cstdint>

namespace platform {

namespace {

// The variables consulted, in order; LANGUAGE is a colon-separated list of which the first counts.
constexpr const char* LOCALE_VARIABLES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

// Whether text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<std::uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The process environment, as an EnvReader.
std::optional<std::string> read_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// The first usable preferred UI language tag.
std::optional<std::string> preferred_ui_language(EnvReader env) {
  if (env == nullptr) return std::nullopt;
  for (const char* name : LOCALE_VARIABLES) {
    std::optional<std::string> value = env(name);
    if (!value) continue;
    std::string entry = *value;
    if (std::string_view(name) == "LANGUAGE") entry = entry.substr(0, entry.find(':'));
    if (entry.empty() || !is_valid_utf8(entry)) continue;
    return entry;
  }
  return std::nullopt;
}

}  // namespace platform
