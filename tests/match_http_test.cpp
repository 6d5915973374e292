// The match calls over real HTTP against the fake web service: what the thread sends and how the
// replies reach the handle's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/i18n.h"
#include "online/match.h"
#include "online/online.h"
#include "support/fake_service.h"
#include "support/web_service.h"

using namespace std::chrono_literals;

namespace {

const Uuid PLAYER = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const std::string PLAYER_TEXT = "0f8fad5b-d9cb-469f-a165-70867728950e";

const char* kind_of(const MatchEvent& e) {
  if (std::holds_alternative<MatchEvent::Started>(e.value)) return "started";
  if (std::holds_alternative<MatchEvent::State>(e.value)) return "state";
  if (std::holds_alternative<MatchEvent::Unreachable>(e.value)) return "unreachable";
  return "error";
}

// A state reply nested `levels` deep in all: the object, then arrays in its "x".
std::string nested_reply(int levels) {
  const auto arrays = std::size_t(levels - 1);
  return R"({"ok":true,"status":"waiting","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

// The request of a match whose reply is the one under test.
enum class Step { start, move, poll };

// What a quick match reports over real HTTP when the reply to its start, to its first move or to
// its first poll is `bad`; every other reply is a good one. An error is listed with its text and
// whether it ends the match; a run of states counts once, as the polls' timing varies. Listing
// stops at the first state after an unreachable request (the polling went on), or when the
// thread ends.
std::vector<std::string> match_with(Step step, const std::string& bad) {
  constexpr std::size_t MAX_EVENTS = 200;  // a thread that never meets the bad reply polls on
  fake::FakeService web;
  web.route("POST", "/api/match/quick",
            fake::Reply::json(200, step == Step::start ? bad : std::string(R"({"ok":true,"match":"m"})")));
  web.route("POST", "/api/match/move", fake::Reply::json(200, bad));
  std::vector<fake::Reply> polls;
  if (step == Step::poll) polls.push_back(fake::Reply::json(200, bad));
  polls.push_back(fake::Reply::json(200, R"({"ok":true,"status":"waiting"})"));
  web.route("GET", "/api/match/state", polls);
  auto c = Channel<MatchCommand>::make();
  auto e = Channel<MatchEvent>::make();
  std::thread thread(match_thread, MatchThreadInput{std::move(c.receiver), std::move(e.sender), "chess", "",
                                                    MatchKind::quick,
                                                    MatchService{web_match_transport(fake::service_at(web)), 5ms}});
  std::vector<std::string> seen;
  bool moved = false;
  for (std::size_t n = 0; n < MAX_EVENTS; ++n) {
    std::optional<MatchEvent> ev = e.receiver.recv_for(20s);
    if (!ev) break;
    std::string kind = kind_of(*ev);
    if (const auto* err = std::get_if<MatchEvent::Error>(&ev->value))
      kind += " " + err->text + (err->terminal ? " (end)" : "");
    if (kind == "state" && !seen.empty() && seen.back() == "state") continue;
    seen.push_back(kind);
    if (kind != "state") continue;
    if (step == Step::move && !moved) {
      c.sender.send(MatchCommand(ChessPlay{0, "e2e4"}));
      moved = true;
    } else if (std::find(seen.begin(), seen.end(), "unreachable") != seen.end()) {
      break;
    }
  }
  c.sender.disconnect();
  thread.join();
  return seen;
}

}  // namespace

TEST(MatchHttp, TheMatchCallsOverTheWebService) {
  IDENTITY.set(Identity{PLAYER, "Zoé"});
  fake::FakeService web;
  web.route("POST", "/api/match/create", fake::Reply::json(200, R"({"ok":true,"match":"m 1","me":2,"code":"0420"})"));
  web.route("GET", "/api/match/state",
            std::vector<fake::Reply>{fake::Reply::json(502, "<html>Bad gateway</html>"),
                                     fake::Reply::json(200, R"({"ok":true,"status":"over","winner":2})")});
  auto c = Channel<MatchCommand>::make();
  auto e = Channel<MatchEvent>::make();
  std::thread thread(match_thread, MatchThreadInput{std::move(c.receiver), std::move(e.sender), "dada", "",
                                                    MatchKind::create,
                                                    MatchService{web_match_transport(fake::service_at(web)), 5ms}});
  std::vector<std::string> kinds;
  while (std::optional<MatchEvent> ev = e.receiver.recv_for(20s)) {
    kinds.push_back(kind_of(*ev));
    if (kinds.size() == 3) break;
  }
  c.sender.disconnect();
  thread.join();
  EXPECT_EQ(kinds, (std::vector<std::string>{"started", "unreachable", "state"}));
  const auto requests = web.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /api/match/create");
  EXPECT_EQ(requests[0].body, R"({"code":"","game":"dada","player":")" + PLAYER_TEXT + R"("})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[1].method + " " + requests[1].target, "GET /api/match/state?match=m+1&player=" + PLAYER_TEXT);
  EXPECT_EQ(web.requests_to("/api/match/leave").size(), 0u);  // over: no leave
  IDENTITY.set(std::nullopt);
}

// A reply nested deeper than the strict reader allows is a body that is not JSON, whichever
// request it answers; nothing of it is built, so its depth cannot overflow the thread's stack.
TEST(MatchHttp, AReplyNestedTooDeepCountsAsOneThatIsNotJson) {
  IDENTITY.set(Identity{PLAYER, "Zoé"});
  const std::string not_json = "<html>Bad gateway</html>";
  const std::string deep = nested_reply(200'000);
  const std::string unreachable_text = tr("SERVEUR INJOIGNABLE");
  struct Case {
    Step step;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {Step::start, {"error " + unreachable_text + " (end)"}},
      {Step::move, {"started", "state", "unreachable", "error " + unreachable_text, "state"}},
      {Step::poll, {"started", "unreachable", "state"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_with(c.step, not_json), c.events) << int(c.step);
    EXPECT_EQ(match_with(c.step, deep), c.events) << int(c.step);
  }
  IDENTITY.set(std::nullopt);
}

// Every move a board game sends reaches the service as the same bytes: the move inside the body
// of "match/move", all keys in ascending order, written compactly.
TEST(MatchHttp, TheMovesOfTheBoardGamesAsTheServiceReceivesThem) {
  IDENTITY.set(Identity{PLAYER, "Zoé"});
  fake::FakeService web;
  web.route("POST", "/api/match/quick", fake::Reply::json(200, R"({"ok":true,"match":"m 1"})"));
  web.route("POST", "/api/match/move", fake::Reply::json(200, R"({"ok":true,"status":"playing"})"));
  web.route("GET", "/api/match/state", fake::Reply::json(200, R"({"ok":true,"status":"playing"})"));
  const std::pair<MatchMove, std::string> moves[] = {
      {BattleshipFleet{{{0, 1, 2, 3, 4}, {20, 21, 22, 23}, {40, 41, 42}, {60, 61, 62}, {79, 89}}},
       R"({"fleet":[[0,1,2,3,4],[20,21,22,23],[40,41,42],[60,61,62],[79,89]]})"},
      {BattleshipFire{33}, R"({"fire":33})"},
      {ChessPlay{0, "e7e8q"}, R"({"ply":0,"uci":"e7e8q"})"},
      {ChessEnd{ChessEnd::Kind::checkmate}, R"({"end":"checkmate"})"},
      {ChessEnd{ChessEnd::Kind::stalemate}, R"({"end":"stalemate"})"},
      {ChessEnd{ChessEnd::Kind::draw}, R"({"end":"draw"})"},
      {DadaRoll{}, R"({"roll":true})"},
      {DadaHorse{3, 12}, R"({"horse":3,"n":12})"},
  };
  auto c = Channel<MatchCommand>::make();
  auto e = Channel<MatchEvent>::make();
  std::thread thread(match_thread, MatchThreadInput{std::move(c.receiver), std::move(e.sender), "battleship", "",
                                                    MatchKind::quick,
                                                    MatchService{web_match_transport(fake::service_at(web)), 5ms}});
  for (const auto& [move, bytes] : moves) c.sender.send(move);
  const auto deadline = std::chrono::steady_clock::now() + 20s;  // generous: a loaded machine is slow
  while (web.requests_to("/api/match/move").size() < std::size(moves) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  c.sender.disconnect();
  thread.join();
  const auto sent = web.requests_to("/api/match/move");
  ASSERT_EQ(sent.size(), std::size(moves));
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].body, R"({"match":"m 1","move":)" + moves[i].second + R"(,"player":")" + PLAYER_TEXT + R"("})");
  IDENTITY.set(std::nullopt);
}
