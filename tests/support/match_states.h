// State objects of the match service for the tests of the board games and the match handle,
// written as JSON text and read by the online layer's reader, as the match thread reads the state
// of a reply; the tests themselves then need no JSON library.
#pragma once
#include <string_view>

#include "online/match.h"

namespace test_support {

// The state object written as that JSON text (which must be JSON).
MatchState match_state(std::string_view json_text);
// The event that brings that state object to a handle.
MatchEvent state_event(std::string_view json_text);

}  // namespace test_support
