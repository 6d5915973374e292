// The replies of the match requests, read as JSON on the match thread: their classification into a
// reply object, a server error with its text, or no answer; the texts shown for server errors; the
// seat of a start reply; and the POST of a JSON body. For online/match.cpp and its tests.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "online/match.h"

// The outcome of one match request.
struct MatchReply {
  struct Ok {
    nlohmann::json object;
  };
  struct Error {
    std::string text;  // translated
  };
  struct Unreachable {};
  std::variant<Ok, Error, Unreachable> value;
};

// The translated text shown for a server's error reply.
std::string match_error_text(const nlohmann::json& reply);

// Classifies a match request's outcome.
MatchReply check_match_reply(const MatchOutcome& outcome);

// POSTs a JSON object to "match/" + path (written compactly, keys in ascending order) and
// classifies the outcome.
MatchReply match_post(const MatchTransport& transport, std::string_view path, const nlohmann::json& body);

// Asks the service to let the player leave the match; the outcome is ignored.
void leave_match(const MatchTransport& transport, const std::string& match, const std::string& player);

// The player's seat from a start reply's "me": its low 8 bits when it is a non-negative integer, else 1.
std::uint8_t seat_from_reply(const nlohmann::json& me);
