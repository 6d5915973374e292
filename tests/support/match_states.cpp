// Match states from JSON text for the tests; see match_states.h.
#include "support/match_states.h"

#include <nlohmann/json.hpp>

#include "online/board_wire.h"

namespace test_support {

MatchState match_state(std::string_view json_text) { return read_match_state(nlohmann::json::parse(json_text)); }

MatchEvent state_event(std::string_view json_text) { return MatchEvent{MatchEvent::State{match_state(json_text)}}; }

}  // namespace test_support
