// Reads the user's preferred UI language from the Linux locale variables.
#include "platform/language.h"

#include <cstdlib>
#include <string_view>

#include "base/utf8.h"

namespace platform {

namespace {

// The variables consulted, in order; LANGUAGE is a colon-separated list of which the first counts.
constexpr const char* LOCALE_VARIABLES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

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
    if (entry.empty() || !utf8::valid(entry)) continue;
    return entry;
  }
  return std::nullopt;
}

// The language of the process environment and the preferred UI languages.
Language system_language() { return detect_language(read_env, preferred_ui_language); }

}  // namespace platform
