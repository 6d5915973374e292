// The user's preferred UI language as the operating system reports it. On Linux these are the
// locale variables LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, in that order.
#pragma once
#include <optional>
#include <string>

#include "base/env.h"
#include "engine/i18n.h"

namespace platform {

// The process environment, as an EnvReader.
std::optional<std::string> read_env(const char* name);

// The first preferred UI language tag (for example "fr_FR.UTF-8" or "es"); nullopt when none
// of the variables holds a usable entry (unset, empty, or not valid UTF-8).
std::optional<std::string> preferred_ui_language(EnvReader env = read_env);

// The language the process environment and the user's preferred UI languages choose, for
// settle_language at start-up.
Language system_language();

}  // namespace platform
