// The web-service client: where the service is, how operation addresses, query strings and
// request bodies are written, and `api_post` with its failure classification. Every exchange is
// one blocking request on a worker thread through the HttpClient the caller was given.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "online/http.h"
#include "online/web_service.h"

// The service's own address, used when ZUVO_API is not set.
inline constexpr std::string_view BUILT_IN_API = "https://zuvo.example/api/apps/arcade";
// The environment variable that replaces it, used verbatim.
inline constexpr const char* API_VARIABLE = "ZUVO_API";
// The "app" value of the bodies that name the program.
inline constexpr std::string_view API_APP = "zuvo";

// The failure of `api_post`.
struct ApiError {
  enum class Kind : std::uint8_t {
    network,       // no complete reply, or a body that is not JSON
    http,          // the service answered with a failure (status below 400 counts as 400)
    unknown_game,  // the service does not know the request's game
  };
  Kind kind = Kind::network;
  std::uint16_t status = 0;  // Kind::http only

  static ApiError network() { return {Kind::network, 0}; }
  static ApiError http(std::uint16_t status) { return {Kind::http, status}; }
  static ApiError unknown_game() { return {Kind::unknown_game, 0}; }
  // True for Kind::http with this status.
  bool is_status(std::uint16_t s) const { return kind == Kind::http && status == s; }
  bool operator==(const ApiError&) const = default;
};

// The reply object of a successful `api_post`, or its failure.
using ApiResult = std::variant<json::Value, ApiError>;

// Query parameters, in the order they are written.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The base address: the service's test address, else ZUVO_API when set and valid UTF-8 (read
// through the service's environment anew on every call), else the built-in address.
std::string api_base(const WebService& service);

// The address of an operation: the base, "/", the operation's path.
std::string api_address(std::string_view base, std::string_view path);

// The text form-URL-encoded: letters, digits and "*-._" kept, space as "+", the rest as %XX.
std::string form_encode(std::string_view text);

// The address followed by "?" and the parameters form-encoded and joined by "&".
std::string with_query(std::string address, const QueryParams& params);

// A JSON object written compactly with its keys in ascending byte order.
std::string json_body(const nlohmann::json& object);

// One request to an operation of the service, with its raw outcome.
HttpOutcome api_request(const WebService& service, HttpMethod method, std::string_view path, std::string body,
                        std::chrono::milliseconds timeout);

// A GET of an operation with its query.
HttpOutcome api_get(const WebService& service, std::string_view path, const QueryParams& params,
                    std::chrono::milliseconds timeout);

// Sorts a POST outcome into the reply object or an ApiError.
ApiResult classify_post(const HttpOutcome& outcome);

// POSTs the body to the operation with the service's overall timeout and classifies the outcome.
ApiResult api_post(const WebService& service, std::string_view path, const nlohmann::json& body);

// The member of an object under a key given exactly once; null when absent or given twice.
const json::Value* unique_member(const json::Value& object, std::string_view key);

// True when the text, lower-cased by the Unicode rules, contains "jeu inconnu".
bool says_unknown_game(std::string_view text);
