// How the core reads the environment: never by itself, always through a reader its caller hands
// in (the program and the embedding library give the process environment; tests give their own
// or none), so that a variable is read where and when its reader is called.
#pragma once
#include <optional>
#include <string>

// A function that reads an environment variable; nullopt when it is unset. A null EnvReader is an
// environment in which no variable is set.
using EnvReader = std::optional<std::string> (*)(const char* name);

// The variable through the reader; nullopt when the reader is null or the variable unset.
inline std::optional<std::string> read_variable(EnvReader env, const char* name) {
  if (env == nullptr) return std::nullopt;
  return env(name);
}
