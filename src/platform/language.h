// The user's preferred UI language as the operating system reports it. On Linux these are the
// locale variables LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, in that order.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A function that reads an environment variable; nullopt when it is unset.
using EnvReader = std::optional<std::string> (*)(const char* name);

// The process environment, as an EnvReader.
std::optional<std::string> read_env(const char* name);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The first preferred UI language tag (for example "fr_FR.UTF-8" or "es"); nullopt when none
// of the variables holds a usable entry (unset, empty, or not valid UTF-8).
std::optional<std::string> preferred_ui_language(EnvReader env = read_env);

}  // namespace platform
