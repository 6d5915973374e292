// Fuzz target for the replies read from outside: any bytes, answered once with a success status and
// once with a failure, read as a match reply, as a nickname registration's reply, as a hall of fame
// and as the update feed, must neither crash nor trip a sanitizer. What the readers let through
// keeps their rules: a match reply taken as a success is an object whose "ok" is true, nested no
// deeper than the strict reader allows, and it reaches the match handle as a state whose cells and
// ship numbers lie on the battleship grid and whose winner is never 0; only a success
// status gives a registration or a board; an offered update is a newer build below the feed's host.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_reader.h"
#include "online/board_wire.h"
#include "online/match.h"
#include "online/match_reply.h"
#include "online/registration.h"
#include "online/sync.h"
#include "online/update_host.h"

namespace {

// The statuses every body is answered with: a success and a failure.
constexpr std::uint16_t STATUSES[] = {200, 404};
// The update host the feed is read for.
constexpr std::string_view FEED_BASE = "https://zuvo.example";

// How many arrays and objects are nested in the value, itself included.
int nesting(const nlohmann::json& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const nlohmann::json& item : v) deepest = std::max(deepest, nesting(item));
  return deepest + 1;
}

// A match reply, and what the match handle makes of a state it lets through.
void match_reply(const std::string& body, std::uint16_t status) {
  const MatchReply reply = check_match_reply(MatchOutcome{false, status, body});
  if (const auto* error = std::get_if<MatchReply::Error>(&reply.value)) {
    if (error->text.empty()) std::abort();
    return;
  }
  const auto* ok = std::get_if<MatchReply::Ok>(&reply.value);
  if (!ok) return;
  const nlohmann::json& object = ok->object;
  if (status >= 400 || !object.is_object() || nesting(object) > json::max_depth) std::abort();
  const auto flag = object.find("ok");
  if (flag == object.end() || !flag->is_boolean() || !flag->get<bool>()) std::abort();
  // The match thread reads the state and hands it over to the handle.
  const MatchState state = read_match_state(object);
  if (state.winner == std::optional<std::uint64_t>(0)) std::abort();
  if (const auto& game = state.battleship) {
    for (const auto* shots : {&game->shots, &game->opp_shots})
      for (const BattleshipShot& s : *shots)
        if (s.cell >= BATTLESHIP_CELLS) std::abort();
    for (const auto* ships : {&game->sunk, &game->opp_fleet})
      for (const BattleshipShip& ship : *ships) {
        if (ship.number >= BATTLESHIP_SHIPS) std::abort();
        for (const std::size_t c : ship.cells)
          if (c >= BATTLESHIP_CELLS) std::abort();
      }
  }
  auto commands = Channel<MatchCommand>::make();
  auto events = Channel<MatchEvent>::make();
  OnlineSession session = OnlineSession::over_channels(std::move(commands.sender), std::move(events.receiver));
  events.sender.send(MatchEvent{MatchEvent::State{state}});
  if (!session.poll() || session.state != state) std::abort();
}

// A nickname registration answered with the body: the POST's classification and the reply's reading.
void registration_reply(const std::string& body, std::uint16_t status) {
  WebService service;
  service.http = [&](const HttpRequest&) -> HttpOutcome { return HttpReply{status, body}; };
  service.base = "http://127.0.0.1";  // never reached: the client above answers every request
  const RegistrationResult result = register_nickname(service, Uuid{}, "Zoé");
  if (status >= 400 && std::holds_alternative<Registration>(result)) std::abort();
  (void)registration_message(result, "Zoé", Uuid{});
}

// A hall-of-fame reply.
void board_reply(const std::string& body, std::uint16_t status) {
  const BoardFetch board = classify_board(HttpReply{status, body});
  if (status >= 400 && (board.entries || board.unknown_game)) std::abort();
}

// The update feed.
void feed(const std::string& body) {
  const UpdateMsg msg = read_feed(body, FEED_BASE);
  if (const auto* offer = std::get_if<UpdateMsg::Available>(&msg.value)) {
    if (offer->offer.build <= PROGRAM_BUILD || !offer->offer.address.starts_with(std::string(FEED_BASE) + "/"))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const std::uint16_t status : STATUSES) {
    match_reply(body, status);
    registration_reply(body, status);
    board_reply(body, status);
  }
  feed(body);
  return 0;
}
