// The JSON side of the board games' messages: a state object of the match service read into a
// `MatchState`, and a `MatchMove` written as the JSON value the service receives. Only the online
// layer includes this; the games see the records of online/board_messages.h.
#pragma once
#include <nlohmann/json.hpp>

#include "online/board_messages.h"

// Reads a state object (any JSON value; what is not an object reads as no state at all).
MatchState read_match_state(const nlohmann::json& state);

// The JSON value of a move, as it goes into the body of the move request.
nlohmann::json move_json(const MatchMove& move);
