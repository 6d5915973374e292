// How the online threads reach the web service: the HTTP client, the environment in which the
// base address is looked up on every request, and the tests' overrides. The client itself is in
// online/api.h.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "base/env.h"
#include "online/http.h"

// The overall timeout of `api_post` and the hall-of-fame fetch.
inline constexpr std::chrono::milliseconds API_TIMEOUT{15'000};

// How the online threads reach the service.
struct WebService {
  HttpClient http;                  // empty: every request fails as if the service were out of reach
  EnvReader env = nullptr;          // where ZUVO_API is read, anew for every request; null: unset
  std::optional<std::string> base;  // tests: the address used instead of ZUVO_API and the built-in one
  std::chrono::milliseconds timeout = API_TIMEOUT;  // tests: a shorter overall timeout
};
