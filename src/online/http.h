// The one request the online services make: a description of an HTTP exchange and its raw
// outcome. The platform layer carries it out (libcurl); the web-service client, the hall-of-fame
// fetch and the match calls build on it, so no caller sets up a connection of its own.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

// The longest reply body read, in decoded bytes; a longer one fails the request.
inline constexpr std::size_t HTTP_MAX_BODY = 4u << 20;

enum class HttpMethod : std::uint8_t { get, post };

// One request. A POST sends the body as JSON; a GET carries its query in the address.
struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string address;
  std::string body;
  std::chrono::milliseconds timeout{15000};  // the whole exchange: resolution to the last byte
  std::size_t max_body = HTTP_MAX_BODY;
};

// The request did not complete: no reply, a broken or oversized one, TLS, redirects, the timeout.
struct HttpFailure {
  std::string reason;  // for diagnostics; never shown to the player
};

// The reply that ended the exchange, after redirects.
struct HttpReply {
  std::uint16_t status = 0;
  std::string body;  // decoded
};

using HttpOutcome = std::variant<HttpFailure, HttpReply>;

// Carries out one request, blocking; safe to call from several threads at once.
using HttpClient = std::function<HttpOutcome(const HttpRequest&)>;
