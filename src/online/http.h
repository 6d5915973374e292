// The one request the online services make: a description of an HTTP exchange and its raw
// outcome. The platform layer carries it out (libcurl); the web-service client, the hall-of-fame
// fetch and the match calls build on it, so no caller sets up a connection of its own.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The longest reply body read, in decoded bytes; a longer one fails the request.
inline constexpr std::size_t HTTP_MAX_BODY = 4u << 20;

enum class HttpMethod : std::uint8_t { get, post };

// What a streaming receiver learns of the reply that ends the exchange, before its body.
struct HttpHead {
  std::uint16_t status = 0;
  std::optional<std::string> content_length;  // the Content-Length header as sent, when there is one
};

// One request. A POST sends the body as JSON; a GET carries its query in the address.
struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string address;
  std::string body;
  // The whole exchange, resolution to the last byte; zero: no overall limit.
  std::chrono::milliseconds timeout{15000};
  std::size_t max_body = HTTP_MAX_BODY;  // a collected body only
  std::string user_agent;                // empty: the program's name and version
  std::chrono::milliseconds connect_timeout{30000};
  // The longest wait for the next bytes of the reply; zero: none besides the overall limit.
  std::chrono::milliseconds idle_timeout{0};
  bool compressed = true;    // a gzip-compressed reply is asked for (and decoded)
  bool https_only = false;   // a plain-HTTP address or redirect fails the request
  // Streaming: when on_body is set the body is handed over as it arrives instead of being
  // collected, after on_head has seen the final reply (called once, also for an empty body).
  // Either returning false stops the transfer, which then ends as an HttpFailure.
  std::function<bool(const HttpHead&)> on_head;
  std::function<bool(std::string_view chunk)> on_body;
};

// The request did not complete: no reply, a broken or oversized one, TLS, redirects, the timeout.
struct HttpFailure {
  std::string reason;  // for diagnostics; never shown to the player
};

// The reply that ended the exchange, after redirects.
struct HttpReply {
  std::uint16_t status = 0;
  std::string body;  // decoded; empty when the body was streamed
};

using HttpOutcome = std::variant<HttpFailure, HttpReply>;

// Carries out one request, blocking; safe to call from several threads at once.
using HttpClient = std::function<HttpOutcome(const HttpRequest&)>;
