// The tests' changes to the process environment. The threads nobody awaits (an earlier App's sync,
// registration and update workers, a match's thread, libcurl's own) read it, through getenv, while
// they run, and getenv beside setenv is undefined behaviour: so a change waits until every such
// thread has ended. A test changes the environment only through these.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/failures.h"

namespace test_support {

// Sets `name` to `value` (nullptr: unsets it) once no detached thread runs. One still running
// after two minutes stops the test program: the change could not be made safely.
inline void set_env(const char* name, const char* value) {
  if (!detached_threads_ended(std::chrono::minutes(2))) {
    std::fprintf(stderr, "a detached thread still runs after two minutes: %s cannot be changed safely\n", name);
    std::abort();
  }
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

inline void unset_env(const char* name) { set_env(name, nullptr); }

// Variables set for one scope, each put back as it was when the scope ends.
class EnvScope {
 public:
  EnvScope() = default;
  EnvScope(const char* name, const char* value) { set(name, value); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  ~EnvScope() { restore(); }

  // Sets `name` to `value` (nullptr: unsets it) until the scope ends.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    set_env(name, value);
  }
  void unset(const char* name) { set(name, nullptr); }
  // Puts every variable back now, as it was before the scope set it.
  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      set_env(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    saved_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
