// The web-service client: addresses, bodies, query strings and the classification of POST replies.
#include "online/api.h"

#include "base/utf8.h"
#include "online/online.h"

namespace {

// What the service writes when it does not know a game, lower-cased.
constexpr std::string_view UNKNOWN_GAME_TEXT = "jeu inconnu";

// The reply's "error" string, when it is an object that holds one.
const std::string* error_text(const json::Value& reply) {
  // An error member given twice counts as absent, because unique_member returns null for it.
  if (reply.kind != json::Value::Kind::object) return nullptr;
  const json::Value* error = unique_member(reply, "error");
  if (!error || error->kind != json::Value::Kind::string) return nullptr;
  return &error->string;
}

}  // namespace

std::string api_base(const WebService& service) {
  if (service.base) return *service.base;
  // The variable is read again on every call, so a change takes effect on the next request.
  if (std::optional<std::string> v = read_variable(service.env, API_VARIABLE)) {
    // A value that is not valid UTF-8 is ignored, and the built-in address is used.
    if (utf8::valid(*v)) return std::move(*v);
  }
  return std::string(BUILT_IN_API);
}

std::string api_address(std::string_view base, std::string_view path) {
  std::string address(base);
  // Slashes are not trimmed: a base ending in "/" gives "//" before the path.
  address += '/';
  address += path;
  return address;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Only these characters are kept; "~" is encoded, as "%7E".
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (kept) {
      out += char(c);
    } else if (c == ' ') {
      // Example: "a b&c" becomes "a+b%26c".
      out += '+';
    } else {
      out += '%';
      // Each byte is encoded on its own, high nibble first: "é" becomes "%C3%A9".
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string with_query(std::string address, const QueryParams& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    // The first parameter always starts with "?", so the address must not already carry a query.
    address += i == 0 ? '?' : '&';
    address += form_encode(params[i].first);
    address += '=';
    address += form_encode(params[i].second);
  }
  return address;
}

std::string json_body(const nlohmann::json& object) {
  // nlohmann's object keeps its keys in a std::map, whose string order is byte order.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpOutcome api_request(const WebService& service, HttpMethod method, std::string_view path, std::string body,
                        std::chrono::milliseconds timeout) {
  // Without an HTTP client no request is made, and the outcome is a failure.
  if (!service.http) return HttpFailure{"no HTTP client"};
  HttpRequest request;
  request.method = method;
  request.address = api_address(api_base(service), path);
  request.body = std::move(body);
  request.timeout = timeout;
  return service.http(request);
}

HttpOutcome api_get(const WebService& service, std::string_view path, const QueryParams& params,
                    std::chrono::milliseconds timeout) {
  if (!service.http) return HttpFailure{"no HTTP client"};
  HttpRequest request;
  request.method = HttpMethod::get;
  request.address = with_query(api_address(api_base(service), path), params);
  request.timeout = timeout;
  return service.http(request);
}

ApiResult classify_post(const HttpOutcome& outcome) {
  const auto* reply = std::get_if<HttpReply>(&outcome);
  // No reply at all, such as a timeout or transport error, counts as a network failure.
  if (!reply) return ApiError::network();
  std::optional<json::Value> value = json::read(reply->body);
  // A body that is not JSON counts as a network failure, whatever the status.
  if (!value) return ApiError::network();
  const std::string* error = error_text(*value);
  const bool unknown_game = error && says_unknown_game(*error);
  // A status below 400 succeeds only with "ok": true. Otherwise it counts as 400: a 200 reply with
  // {"ok": false} gives http(400).
  if (reply->status < 400) {
    if (value->kind == json::Value::Kind::object) {
      const json::Value* ok = unique_member(*value, "ok");
      // "ok" must be given once and be the boolean true; {"ok": 1} does not count.
      if (ok && ok->kind == json::Value::Kind::boolean && ok->boolean) return std::move(*value);
    }
    if (unknown_game) return ApiError::unknown_game();
    return ApiError::http(400);
  }
  // Example: 404 with {"error": "Jeu inconnu"} gives unknown_game instead of http(404).
  if (unknown_game) return ApiError::unknown_game();
  return ApiError::http(reply->status);
}

ApiResult api_post(const WebService& service, std::string_view path, const nlohmann::json& body) {
  return classify_post(api_request(service, HttpMethod::post, path, json_body(body), service.timeout));
}

const json::Value* unique_member(const json::Value& object, std::string_view key) {
  const json::Value* found = nullptr;
  for (const json::Member& m : object.members) {
    if (m.key != key) continue;
    // A key that appears twice makes the member count as absent, so an ambiguous reply is never
    // read.
    if (found) return nullptr;
    found = &m.value;
  }
  return found;
}

bool says_unknown_game(std::string_view text) {
  // The text is lower-cased first, so "JEU INCONNU : x" matches.
  return nickname_fold(text).find(UNKNOWN_GAME_TEXT) != std::string::npos;
}
