// The match calls over real HTTP against the fake web service: what the thread sends and how the
// replies reach the handle's events.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
