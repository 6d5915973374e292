// Online matches: reply classification and error texts, the match thread against a scripted
// transport (requests in order with their exact bodies, events, leaves), and the handle over bare
// channel ends.
#include "online/match.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "engine/i18n.h"
#include "games/battleship/battleship.h"
#include "games/chess/game.h"
#include "games/context.h"
#include "games/dada/dada.h"
#include "online/match_reply.h"
#include "online/online.h"
#include "support/match_states.h"
#include "support/temp_folder.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The identity every thread test sets in SetUp; PLAYER_TEXT is the same id as it must appear in
// request bodies and poll queries.
const Uuid PLAYER = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const std::string PLAYER_TEXT = "0f8fad5b-d9cb-469f-a165-70867728950e";

// An outcome that got an answer, with its HTTP status and body. no_answer is a default-built
// outcome, which the classification table expects to come out unreachable.
MatchOutcome reply(long status, std::string body) { return MatchOutcome{false, status, std::move(body)}; }
MatchOutcome no_answer() { return MatchOutcome{}; }

// A reply object nested `levels` deep in all: the object, then arrays in its "x".
std::string nested(std::string members, int levels) {
  // The object is the first level and each array adds one, so levels 3 gives {members,"x":[[]]}.
  // levels must be at least 1, or the count wraps around as a size_t.
  const auto arrays = std::size_t(levels - 1);
  return "{" + members + R"(,"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

// A reply object three levels deep holding `pairs` two-number arrays in its "x": many arrays in
// all, as many shots of a long battleship match are, yet shallow.
std::string wide(std::string members, int pairs) {
  // Each pair is [i % 10, i / 10], so i = 12 gives [2,1]. The depth stays at three (object, outer
  // array, pair) however many pairs there are.
  std::string shots;
  for (int i = 0; i < pairs; ++i)
    shots += (i == 0 ? "[" : ",[") + std::to_string(i % 10) + "," + std::to_string(i / 10) + "]";
  return "{" + members + R"(,"x":[)" + shots + "]}";
}

// A transport that answers from a script and records every request.
struct FakeService {
  // Guards requests and counts, which the match thread writes through the transport while the test
  // reads them.
  std::mutex lock;
  std::vector<MatchRequest> requests;
  // Answers the n-th request of its path ("match/state", "match/move", ...), counted from 0.
  std::function<MatchOutcome(const MatchRequest&, int n)> answer;
  // Requests seen so far per path; the value before the increment is the n passed to answer.
  std::map<std::string, int> counts;

  // The lambda captures this, so the FakeService must outlive every call of the transport. The
  // request is recorded and counted under the lock, but answer runs after it is released, so the
  // lock is not held while the script runs.
  MatchTransport transport() {
    return [this](const MatchRequest& r) {
      int n = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(r);
        // The first request of a path gets n = 0. For example, the first "match/state" poll gets 0
        // and the second gets 1, whatever other paths came between them.
        n = counts[r.path]++;
      }
      return answer(r, n);
    };
  }
  // The paths requested so far.
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    for (const MatchRequest& r : requests) out.push_back(r.path);
    return out;
  }
  // operator[] adds a zero entry for a path never requested, so an unseen path counts 0.
  int count(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return counts[path];
  }
};

// A match thread run in the test (joined at the end), with its handle-side channel ends.
struct RunningMatch {
  Sender<MatchCommand> commands;
  Receiver<MatchEvent> events;
  std::thread thread;

  // Makes both channels, keeps the handle-side ends and moves the thread-side ends into the
  // thread's input. The game is always "chess"; kind and code choose which start request is sent.
  RunningMatch(FakeService& service, MatchKind kind = MatchKind::quick, std::string code = "") {
    auto c = Channel<MatchCommand>::make();
    auto e = Channel<MatchEvent>::make();
    commands = std::move(c.sender);
    events = std::move(e.receiver);
    MatchThreadInput input{std::move(c.receiver), std::move(e.sender), "chess", std::move(code), kind,
                           MatchService{service.transport(), 5ms}};
    thread = std::thread(match_thread, std::move(input));
  }
  // The command end is disconnected before the join because the tests end a thread that would
  // otherwise keep polling by closing its commands. The joinable check skips the join when finish
  // or the test already joined the thread.
  ~RunningMatch() {
    commands.disconnect();
    if (thread.joinable()) thread.join();
  }
  // The next event, waiting for it (generously).
  std::optional<MatchEvent> next() { return events.recv_for(20s); }
  // Ends the handle's side and waits for the thread.
  void finish() {
    // Joins unconditionally, so call it at most once. The destructor then finds the thread no
    // longer joinable.
    commands.disconnect();
    thread.join();
  }
  // Waits until the thread has ended by itself (its event end is gone) and takes what is left.
  std::vector<MatchEvent> drain_until_closed() {
    // recv_for gives nullopt once the thread has dropped its event sender, or after 20 s with no
    // event. Only use this where the thread ends by itself.
    std::vector<MatchEvent> out;
    while (std::optional<MatchEvent> e = events.recv_for(20s)) out.push_back(std::move(*e));
    return out;
  }
};

// Anything that is not started, state or unreachable is counted as "error".
const char* kind_of(const MatchEvent& e) {
  if (std::holds_alternative<MatchEvent::Started>(e.value)) return "started";
  if (std::holds_alternative<MatchEvent::State>(e.value)) return "state";
  if (std::holds_alternative<MatchEvent::Unreachable>(e.value)) return "unreachable";
  return "error";
}

// Empty for every event that is not an error.
std::string error_text(const MatchEvent& e) {
  const auto* err = std::get_if<MatchEvent::Error>(&e.value);
  return err ? err->text : "";
}

class MatchThreadTest : public testing::Test {
 protected:
  FakeService service;
  // IDENTITY is the player the thread puts into its bodies and queries. TearDown clears it so that
  // other tests start without one.
  void SetUp() override { IDENTITY.set(Identity{PLAYER, "Zoé"}); }
  void TearDown() override { IDENTITY.set(std::nullopt); }
};

}  // namespace

TEST(MatchReplies, Classification) {
  struct Case {
    MatchOutcome outcome;
    const char* kind;  // ok, error, unreachable
    std::string text;
  };
  // A body that is not JSON, or no answer at all, is unreachable at any status. JSON gives ok only
  // at 200 with a boolean true "ok"; anything else is an error whose text comes from "error".
  // "ok":"true" is a string, so it is an error, and 500 with ok true is still an error.
  const Case cases[] = {
      {no_answer(), "unreachable", ""},
      {reply(200, R"({"ok":true,"match":"m"})"), "ok", ""},
      {reply(200, R"({"ok":"true"})"), "error", tr("SERVEUR INJOIGNABLE")},
      // A repeated key counts by its last value.
      {reply(200, R"({"ok":false,"ok":true})"), "ok", ""},
      {reply(200, R"({"ok":true,"ok":false,"error":"Partie introuvable."})"), "error", tr("PARTIE INTROUVABLE")},
      {reply(200, R"({"ok":false,"error":"Partie introuvable.","error":"Autre"})"), "error", tr("SERVEUR INJOIGNABLE")},
      {reply(200, R"({"ok":false,"error":"Partie introuvable."})"), "error", tr("PARTIE INTROUVABLE")},
      {reply(200, "[]"), "error", tr("SERVEUR INJOIGNABLE")},
      {reply(200, "<html>"), "unreachable", ""},
      {reply(404, R"({"error":"Partie introuvable."})"), "error", tr("PARTIE INTROUVABLE")},
      {reply(500, R"({"ok":true})"), "error", tr("SERVEUR INJOIGNABLE")},
      {reply(502, "<html><body>Bad gateway</body></html>"), "unreachable", ""},
      // Nested as deep as the strict reader allows, and one level deeper: not JSON.
      {reply(200, nested(R"("ok":true)", 128)), "ok", ""},
      {reply(200, nested(R"("ok":true)", 129)), "unreachable", ""},
      {reply(404, nested(R"("error":"Partie introuvable.")", 128)), "error", tr("PARTIE INTROUVABLE")},
      {reply(404, nested(R"("error":"Partie introuvable.")", 129)), "unreachable", ""},
      // Many more arrays than levels, all shallow: each closes before the next opens.
      {reply(200, wide(R"("ok":true)", 200)), "ok", ""},
      {reply(404, wide(R"("error":"Partie introuvable.")", 200)), "error", tr("PARTIE INTROUVABLE")},
  };
  // Names the variant the reply falls into; the text is compared only for errors.
  for (const Case& c : cases) {
    const MatchReply r = check_match_reply(c.outcome);
    const char* kind = std::holds_alternative<MatchReply::Ok>(r.value)      ? "ok"
                       : std::holds_alternative<MatchReply::Error>(r.value) ? "error"
                                                                            : "unreachable";
    EXPECT_STREQ(kind, c.kind) << c.outcome.status << " " << c.outcome.body;
    if (const auto* e = std::get_if<MatchReply::Error>(&r.value)) {
      EXPECT_EQ(e->text, c.text) << c.outcome.body;
    }
  }
}

TEST(MatchReplies, ErrorTextsAreExactOrByPrefix) {
  struct Case {
    json reply;
    std::string shown;
  };
  // Only the exact "Partie introuvable." maps to its text, and a change of case or a missing
  // period falls back to the generic text. The unknown-player and too-many-matches messages are
  // matched by their start, so an id or extra words after them still map. A non-string error, no
  // error, or an array all give the generic text.
  const Case cases[] = {
      {{{"error", "Partie introuvable."}}, tr("PARTIE INTROUVABLE")},
      {{{"error", "partie introuvable."}}, tr("SERVEUR INJOIGNABLE")},
      {{{"error", "Partie introuvable"}}, tr("SERVEUR INJOIGNABLE")},
      {{{"error", "C'est votre propre partie."}}, tr("C'EST VOTRE PROPRE PARTIE")},
      {{{"error", "Joueur inconnu : 0f8fad5b-d9cb-469f-a165-70867728950e"}}, tr("CHOISISSEZ D'ABORD UN PSEUDO")},
      {{{"error", "Trop de parties en cours"}}, tr("TROP DE PARTIES, RÉESSAYEZ PLUS TARD")},
      {{{"error", "Autre chose"}}, tr("SERVEUR INJOIGNABLE")},
      {{{"error", 3}}, tr("SERVEUR INJOIGNABLE")},
      {json::object(), tr("SERVEUR INJOIGNABLE")},
      {json::array({"Partie introuvable."}), tr("SERVEUR INJOIGNABLE")},
  };
  for (const Case& c : cases) EXPECT_EQ(match_error_text(c.reply), c.shown) << c.reply.dump();
}

TEST(MatchReplies, SeatIsTheLowByteOfANonNegativeInteger) {
  // 258 = 256 + 2 keeps 2, and 256 keeps 0. A string, a negative, a float even when whole (2.0),
  // and null all give seat 1.
  const std::pair<json, int> cases[] = {
      {json(2), 2}, {json(258), 2}, {json(256), 0}, {json("2"), 1}, {json(-1), 1}, {json(1.5), 1},
      {json(2.0), 1}, {json(nullptr), 1}, {json(std::uint64_t(0xFFFFFFFFFFFFFF01ull)), 1},
  };
  for (const auto& [me, seat] : cases) EXPECT_EQ(seat_from_reply(me), seat) << me.dump();
}

// With no identity the thread sends no request and emits a single error. drain_until_closed
// returns because the thread then ends and closes its event end.
TEST_F(MatchThreadTest, NoIdentitySendsNothing) {
  IDENTITY.set(std::nullopt);
  service.answer = [](const MatchRequest&, int) { return reply(200, R"({"ok":true})"); };
  RunningMatch m(service);
  const std::vector<MatchEvent> events = m.drain_until_closed();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(error_text(events[0]), tr("CHOISISSEZ D'ABORD UN PSEUDO"));
  EXPECT_TRUE(service.paths().empty());
}

TEST_F(MatchThreadTest, AFailedStartGivesOneErrorAndNoLeave) {
  struct Case {
    MatchOutcome start;
    std::string text;
  };
  const Case cases[] = {
      {reply(200, R"({"ok":false,"error":"Trop de parties"})"), tr("TROP DE PARTIES, RÉESSAYEZ PLUS TARD")},
      {reply(404, R"({"error":"Partie introuvable."})"), tr("PARTIE INTROUVABLE")},
      {no_answer(), tr("SERVEUR INJOIGNABLE")},
      {reply(502, "<html>Bad gateway</html>"), tr("SERVEUR INJOIGNABLE")},
  };
  // Each case uses a fresh fake, so the paths hold only this run's requests. A join start goes to
  // "match/join" with the code in its body, keys in ascending order. get false marks a body
  // request, and the lone path shows that no leave follows a failed start.
  for (const Case& c : cases) {
    FakeService fake;
    // c is captured by reference; it outlives the RunningMatch built from it in the same
    // iteration.
    fake.answer = [&](const MatchRequest&, int) { return c.start; };
    RunningMatch m(fake, MatchKind::join, "0420");
    const std::vector<MatchEvent> events = m.drain_until_closed();
    ASSERT_EQ(events.size(), 1u) << c.text;
    EXPECT_STREQ(kind_of(events[0]), "error");
    EXPECT_EQ(error_text(events[0]), c.text);
    ASSERT_EQ(fake.paths(), std::vector<std::string>{"match/join"});
    EXPECT_EQ(fake.requests[0].body, R"({"code":"0420","game":"chess","player":")" + PLAYER_TEXT + R"("})");
    EXPECT_FALSE(fake.requests[0].get);
  }
}

TEST_F(MatchThreadTest, StartThenPollsThenOneLeaveWhenTheHandleGoes) {
  service.answer = [](const MatchRequest& r, int) {
    if (r.path == "match/create") return reply(200, R"({"ok":true,"match":"m-7","me":2,"code":"1234"})");
    if (r.path == "match/state") return reply(200, R"({"ok":true,"status":"waiting"})");
    return reply(200, R"({"ok":true})");
  };
  RunningMatch m(service, MatchKind::create);
  std::optional<MatchEvent> started = m.next();
  ASSERT_TRUE(started);
  const auto& s = std::get<MatchEvent::Started>(started->value);
  // The seat and the code come from "me" and "code" of the create reply.
  EXPECT_EQ(s.seat, 2);
  EXPECT_EQ(s.code, std::optional<std::string>("1234"));
  for (int i = 0; i < 3; ++i) {
    std::optional<MatchEvent> e = m.next();
    ASSERT_TRUE(e);
    EXPECT_STREQ(kind_of(*e), "state");
  }
  m.finish();
  const std::vector<std::string> paths = service.paths();
  // At least the create, the three polls whose states were read, and the leave.
  ASSERT_GE(paths.size(), 5u);
  EXPECT_EQ(paths.front(), "match/create");
  EXPECT_EQ(paths.back(), "match/leave");
  EXPECT_EQ(service.count("match/leave"), 1);
  // requests[0] is the create, so requests[1] is the first poll: a GET whose query holds match
  // then player, in that order.
  const MatchRequest& poll = service.requests[1];
  EXPECT_TRUE(poll.get);
  EXPECT_EQ(poll.query, (std::vector<std::pair<std::string, std::string>>{{"match", "m-7"}, {"player", PLAYER_TEXT}}));
  EXPECT_EQ(service.requests.back().body, R"({"match":"m-7","player":")" + PLAYER_TEXT + R"("})");
}

TEST_F(MatchThreadTest, AStartWithoutAMatchIdStillPollsAndLeaves) {
  service.answer = [](const MatchRequest& r, int) {
    if (r.path == "match/quick") return reply(200, R"({"ok":true})");
    return reply(200, R"({"ok":true,"status":"playing"})");
  };
  RunningMatch m(service);
  ASSERT_TRUE(m.next());  // started, seat 1, no code
  ASSERT_TRUE(m.next());  // a state
  // The leave is sent explicitly before finish disconnects, yet only one "match/leave" is expected
  // for both.
  m.commands.send(std::nullopt);  // the leave command
  m.finish();
  // The poll still sends the "match" key, with an empty value, when the start reply had no match
  // id.
  EXPECT_EQ(service.requests[1].query[0].second, "");
  EXPECT_EQ(service.requests.back().path, "match/leave");
  EXPECT_EQ(service.requests.back().body, R"({"match":"","player":")" + PLAYER_TEXT + R"("})");
  EXPECT_EQ(service.count("match/leave"), 1);
}

TEST_F(MatchThreadTest, FinalStatesAndPollErrorsEndWithoutALeave) {
  struct Case {
    MatchOutcome poll;
    const char* last;  // the last event's kind
  };
  const Case cases[] = {
      {reply(200, R"({"ok":true,"status":"over","winner":1})"), "state"},
      {reply(200, R"({"ok":true,"status":"cancelled"})"), "state"},
      {reply(404, R"({"error":"Partie introuvable."})"), "error"},
  };
  for (const Case& c : cases) {
    FakeService fake;
    // The quick start has its own counter, so n == 0 here is the first poll and answers "playing";
    // the second poll gets the case's reply. The events are started, state, then the case.
    fake.answer = [&](const MatchRequest& r, int n) {
      if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m"})");
      if (n == 0) return reply(200, R"({"ok":true,"status":"playing"})");
      return c.poll;
    };
    RunningMatch m(fake);
    std::vector<MatchEvent> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(*m.next());
    EXPECT_STREQ(kind_of(seen[2]), c.last);
    if (std::string(c.last) == "error") {
      EXPECT_TRUE(std::get<MatchEvent::Error>(seen[2].value).terminal);
    }
    // Nothing more comes, and the end of the handle ends the thread without a leave.
    EXPECT_FALSE(m.events.recv_for(50ms));
    m.finish();
    EXPECT_EQ(fake.count("match/leave"), 0);
    // No third poll: a final state or a terminal error stops the polling.
    EXPECT_EQ(fake.count("match/state"), 2);
  }
}

// A state reply read by the thread keeps the last value of a repeated key, as every reply does.
TEST_F(MatchThreadTest, ARepeatedKeyOfAStateCountsByItsLastValue) {
  service.answer = [](const MatchRequest& r, int) {
    // Both replies repeat keys; the expectations below are the last value of each ("me" 2,
    // "playing", turn 2, "B").
    if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m","me":1,"me":2})");
    return reply(200, R"({"ok":true,"status":"over","turn":1,"status":"playing","turn":2,"opponent":"A","opponent":"B"})");
  };
  RunningMatch m(service);
  std::optional<MatchEvent> started = m.next();
  ASSERT_TRUE(started);
  EXPECT_EQ(std::get<MatchEvent::Started>(started->value).seat, 2);
  std::optional<MatchEvent> state = m.next();
  ASSERT_TRUE(state);
  ASSERT_STREQ(kind_of(*state), "state");
  const MatchState& value = std::get<MatchEvent::State>(state->value).value;
  EXPECT_EQ(value.status, StateStatus::playing);
  EXPECT_EQ(value.turn, std::optional<std::uint64_t>(2));
  EXPECT_EQ(value.opponent, "B");
  EXPECT_TRUE(m.next());  // "playing": the polling goes on
  m.finish();
}

TEST_F(MatchThreadTest, AStateNobodyReceivesLeavesTheMatch) {
  service.answer = [](const MatchRequest& r, int) {
    if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m"})");
    return reply(200, R"({"ok":true,"status":"playing"})");
  };
  RunningMatch m(service);
  ASSERT_TRUE(m.next());
  // Only the event end is closed. The thread finds no receiver for its next state and leaves by
  // itself, which is why the join below returns while commands are still open.
  m.events.disconnect();  // the handle's event end is gone, its command end stays
  m.thread.join();
  EXPECT_EQ(service.count("match/leave"), 1);
  EXPECT_EQ(service.requests.back().path, "match/leave");
}

TEST_F(MatchThreadTest, MovesAndLostRequestsKeepThePollingGoing) {
  std::atomic<bool> answered_move{false};
  // Counters are per path. The moves get n = 0 (no answer), 1 (refused) and 2 (played); the polls
  // get n = 0 (a 502 page) and then "playing".
  service.answer = [&](const MatchRequest& r, int n) {
    if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m"})");
    if (r.path == "match/move") {
      answered_move = true;
      if (n == 0) return no_answer();                                              // lost
      if (n == 1) return reply(200, R"({"ok":false,"error":"Coup refusé"})");     // refused
      return reply(200, R"({"ok":true,"status":"playing","moves":["e2e4"]})");    // played
    }
    if (n == 0) return reply(502, "<html>Bad gateway</html>");
    return reply(200, R"({"ok":true,"status":"playing"})");
  };
  RunningMatch m(service);
  ASSERT_STREQ(kind_of(*m.next()), "started");
  EXPECT_STREQ(kind_of(*m.next()), "unreachable");  // the 502 page of the first poll
  EXPECT_STREQ(kind_of(*m.next()), "state");        // polling went on
  m.commands.send(ChessPlay{0, "e2e4"});
  // Move events come in order among the polls' states.
  std::vector<std::string> after;
  // Reads up to 50 events into after and returns the text of the first one of the wanted kind, or
  // "none" if the events stop or run out first.
  auto until = [&](const char* kind) {
    for (int i = 0; i < 50; ++i) {
      std::optional<MatchEvent> e = m.next();
      if (!e) return std::string("none");
      after.push_back(kind_of(*e));
      if (after.back() == kind) return error_text(*e);
    }
    return std::string("none");
  };
  EXPECT_EQ(until("error"), tr("SERVEUR INJOIGNABLE"));  // the lost move: unreachable, then error
  ASSERT_GE(after.size(), 2u);
  // The lost move shows first as unreachable, right before its non-terminal error.
  EXPECT_EQ(after[after.size() - 2], "unreachable");
  m.commands.send(ChessPlay{0, "e2e4"});
  // "Coup refusé" is not one of the mapped messages, so it shows the generic text.
  EXPECT_EQ(until("error"), tr("SERVEUR INJOIGNABLE"));  // the refusal's own text maps to this too
  m.commands.send(ChessPlay{0, "e2e4"});
  after.clear();
  EXPECT_STREQ(kind_of(*m.next()), "state");
  EXPECT_STREQ(kind_of(*m.next()), "state");  // and the polls go on
  m.finish();
  EXPECT_TRUE(answered_move);
  // Exactly the three moves sent, each with the same body: the move object sits between "match"
  // and "player".
  EXPECT_EQ(service.count("match/move"), 3);
  for (const MatchRequest& r : service.requests)
    if (r.path == "match/move") {
      EXPECT_EQ(r.body, R"({"match":"m","move":{"ply":0,"uci":"e2e4"},"player":")" + PLAYER_TEXT + R"("})");
    }
  EXPECT_EQ(service.count("match/leave"), 1);
}

// ---- the handle ----

namespace {

// A handle over bare channels, with the thread's ends kept by the test.
struct BareSession {
  // The test's sender end is disconnected once it has been handed to the handle. The test keeps
  // commands.receiver to read what the handle sends, and events.sender to play the thread's part.
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> events = Channel<MatchEvent>::make();
  OnlineSession session;

  BareSession() {
    session = OnlineSession::over_channels(commands.sender, std::move(events.receiver));
    commands.sender.disconnect();
  }
  void event(MatchEvent e) { events.sender.send(std::move(e)); }
  void state(const char* text) { event(test_support::state_event(text)); }
};

}  // namespace

// An offline handle has no match: poll reports nothing and a send leaves pending unset.
TEST(OnlineSession, OfflineBelongsToNoMatch) {
  OnlineSession s = OnlineSession::offline();
  EXPECT_FALSE(s.is_online());
  EXPECT_FALSE(s.poll());
  s.send(DadaRoll{});
  EXPECT_FALSE(s.pending);
}

TEST(OnlineSession, PollAppliesEveryEventInOrder) {
  BareSession b;
  // A fresh handle is connecting, and a poll with no events returns false.
  EXPECT_TRUE(b.session.status.is<MatchStatus::Connecting>());
  EXPECT_FALSE(b.session.poll());
  b.event(MatchEvent{MatchEvent::Started{2, "1234"}});
  EXPECT_FALSE(b.session.poll());
  EXPECT_TRUE(b.session.status.is<MatchStatus::Waiting>());
  EXPECT_EQ(b.session.seat, 2);
  EXPECT_EQ(b.session.code, std::optional<std::string>("1234"));
  // Two states in one tick: both applied, the later one kept; an empty opponent keeps the old one.
  b.state(R"({"status":"waiting","opponent":"Ana"})");
  b.state(R"({"status":"playing","opponent":"","turn":2})");
  // Of the polls here, only this one, which applies states, returns true.
  EXPECT_TRUE(b.session.poll());
  EXPECT_TRUE(b.session.status.is<MatchStatus::Playing>());
  EXPECT_EQ(b.session.opponent, "Ana");
  EXPECT_EQ(b.session.state.turn, std::optional<std::uint64_t>(2));
  // Lost until the next state; a send is pending until answered.
  b.event(MatchEvent{MatchEvent::Unreachable{}});
  b.session.send(ChessPlay{0, "e2e4"});
  EXPECT_FALSE(b.session.poll());
  EXPECT_TRUE(b.session.lost);
  EXPECT_TRUE(b.session.pending);
  // The send reached the command channel as is, even while the match is lost.
  EXPECT_EQ(b.commands.receiver.try_recv(), std::optional<MatchCommand>(ChessPlay{0, "e2e4"}));
  // A refused move while playing only clears pending.
  b.event(MatchEvent{MatchEvent::Error{"REFUS", false}});
  b.session.poll();
  EXPECT_FALSE(b.session.pending);
  EXPECT_TRUE(b.session.status.is<MatchStatus::Playing>());
  b.state(R"({"status":"playing"})");
  b.session.poll();
  EXPECT_FALSE(b.session.lost);
  // A started event without a code resets the code.
  b.event(MatchEvent{MatchEvent::Started{1, std::nullopt}});
  b.session.poll();
  EXPECT_FALSE(b.session.code);
}

TEST(OnlineSession, StatusesFromStatesAndErrors) {
  struct Case {
    std::vector<MatchEvent> events;
    const char* status;
    std::string failure;
  };
  auto state = [](const char* text) { return test_support::state_event(text); };
  auto error = [](const char* text, bool terminal) { return MatchEvent{MatchEvent::Error{text, terminal}}; };
  // cancelled, a non-string status, a non-object state and a missing status all fail with the
  // cancelled text. A non-terminal error fails a waiting match but is ignored while playing. A
  // terminal error fails the match in any status.
  const Case cases[] = {
      {{state(R"({"status":"over"})")}, "over", ""},
      {{state(R"({"status":"cancelled"})")}, "failed", tr("PARTIE ANNULÉE")},
      {{state(R"({"status":3})")}, "failed", tr("PARTIE ANNULÉE")},
      {{state(R"([1])")}, "failed", tr("PARTIE ANNULÉE")},
      {{state(R"({})")}, "failed", tr("PARTIE ANNULÉE")},
      {{state(R"({"status":"waiting"})"), error("OUPS", false)}, "failed", "OUPS"},
      {{state(R"({"status":"playing"})"), error("OUPS", false)}, "playing", ""},
      // A failed poll ends the match even while it is played.
      {{state(R"({"status":"playing"})"), error("PARTIE INTROUVABLE", true)}, "failed", "PARTIE INTROUVABLE"},
      {{error("SERVEUR INJOIGNABLE", true)}, "failed", "SERVEUR INJOIGNABLE"},
  };
  for (const Case& c : cases) {
    BareSession b;
    for (const MatchEvent& e : c.events) b.event(e);
    b.session.poll();
    const MatchStatus& s = b.session.status;
    const char* name = s.is<MatchStatus::Over>()      ? "over"
                       : s.is<MatchStatus::Failed>()  ? "failed"
                       : s.is<MatchStatus::Playing>() ? "playing"
                       : s.is<MatchStatus::Waiting>() ? "waiting"
                                                      : "connecting";
    EXPECT_STREQ(name, c.status) << c.failure;
    // The failure text is compared only when the status carries one.
    if (s.failure()) {
      EXPECT_EQ(*s.failure(), c.failure);
    }
  }
}

TEST(OnlineSession, ReleasingSendsOneLeaveAndAMovedFromHandleNone) {
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> events = Channel<MatchEvent>::make();
  {
    OnlineSession a = OnlineSession::over_channels(commands.sender, std::move(events.receiver));
    OnlineSession b = std::move(a);
    // After the move only b belongs to the match, so its release at the end of the scope is the
    // only leave.
    EXPECT_FALSE(a.is_online());
    EXPECT_TRUE(b.is_online());
  }
  commands.sender.disconnect();
  std::vector<MatchCommand> got;
  while (std::optional<MatchCommand> c = commands.receiver.try_recv()) got.push_back(std::move(*c));
  // One leave, the nullopt command. closed() shows that no sender end is left once the test drops
  // its own.
  EXPECT_EQ(got, std::vector<MatchCommand>{std::nullopt});
  EXPECT_TRUE(commands.receiver.closed());

  // Replacing a handle leaves its match before the new one is taken.
  Channel<MatchCommand> first = Channel<MatchCommand>::make(), second = Channel<MatchCommand>::make();
  Channel<MatchEvent> e1 = Channel<MatchEvent>::make(), e2 = Channel<MatchEvent>::make();
  OnlineSession s = OnlineSession::over_channels(first.sender, std::move(e1.receiver));
  s = OnlineSession::over_channels(second.sender, std::move(e2.receiver));
  // MatchCommand{} is the empty command, that is the leave. The new match has been sent nothing.
  EXPECT_EQ(first.receiver.try_recv(), std::optional<MatchCommand>(MatchCommand{}));
  EXPECT_FALSE(second.receiver.try_recv());
}

TEST_F(MatchThreadTest, OpeningAMatchThroughTheServiceAndDroppingItLeaves) {
  // The thread is detached: it keeps its own share of the fake.
  auto fake = std::make_shared<FakeService>();
  fake->answer = [](const MatchRequest& r, int) {
    if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m","me":1})");
    return reply(200, R"({"ok":true,"status":"waiting"})");
  };
  {
    OnlineSession s(MatchService{[fake](const MatchRequest& r) { return fake->transport()(r); }, 5ms});
    s.open("dada", "", MatchKind::quick);
    const auto deadline = std::chrono::steady_clock::now() + 20s;  // generous: a loaded machine is slow
    // Each poll applies whatever events have come; the loop stops at Waiting, which follows the
    // started event.
    while (!s.status.is<MatchStatus::Waiting>() && std::chrono::steady_clock::now() < deadline) {
      s.poll();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(s.status.is<MatchStatus::Waiting>());
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The handle was released at the end of the scope above. The leave comes from the detached
  // thread, so it is awaited.
  while (fake->count("match/leave") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(fake->count("match/leave"), 1);
  // The lock is held because the detached thread may still be touching requests.
  std::lock_guard<std::mutex> guard(fake->lock);
  EXPECT_EQ(fake->requests.front().body, R"({"code":"","game":"dada","player":")" + PLAYER_TEXT + R"("})");
}

// The board games get their match service where they are made: from the App's services through
// its game factory, and from a context given to make_game. Each game's session then starts its
// matches through that service; a game made without one reaches nothing.
TEST_F(MatchThreadTest, BoardGamesStartTheirMatchesThroughTheServiceTheyAreMadeWith) {
  auto fake = std::make_shared<FakeService>();
  fake->answer = [](const MatchRequest& r, int) {
    if (r.path == "match/quick") return reply(200, R"({"ok":true,"match":"m","me":1})");
    return reply(200, R"({"ok":true,"status":"waiting"})");
  };
  const MatchService through_fake{[fake](const MatchRequest& r) { return fake->transport()(r); }, 5ms};
  const test_support::TempFolder tmp("match-app");
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online = OnlineWorkers::none();
  services.update = UpdateWorkers::none();
  services.match = through_fake;
  App app(tmp.path(), std::move(services));

  // Each board game's session, opened for a quick match.
  struct Board {
    GameId id;
    // Picks out the game's session member; chess keeps its session under another name.
    OnlineSession& (*session)(Minigame& game);
  };
  const Board boards[] = {
      {GameId::battleship, [](Minigame& g) -> OnlineSession& { return dynamic_cast<Battleship&>(g).session; }},
      {GameId::chess, [](Minigame& g) -> OnlineSession& { return dynamic_cast<Chess&>(g).match; }},
      {GameId::dada, [](Minigame& g) -> OnlineSession& { return dynamic_cast<Dada&>(g).session; }},
  };
  int started = 0;
  for (const Board& board : boards) {
    // Each board is made twice, once by the App's factory and once by make_game with a context.
    // Both must reach the same fake.
    for (bool from_app : {true, false}) {
      std::unique_ptr<Minigame> game = from_app ? app.game_factory(board.id) : make_game(board.id, GameContext{through_fake});
      ASSERT_TRUE(game);
      board.session(*game).open(game_key(board.id), "", MatchKind::quick);
      ++started;
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      // started is cumulative, so each game must add exactly one "match/quick" to the total.
      while (fake->count("match/quick") < started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      EXPECT_EQ(fake->count("match/quick"), started) << game_key(board.id) << (from_app ? " from the App" : "");
    }
    // Made with no service: the match fails at transport level and the fake hears nothing more.
    std::unique_ptr<Minigame> offline = make_game(board.id);
    OnlineSession& session = board.session(*offline);
    session.open(game_key(board.id), "", MatchKind::quick);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // A game made without a service has to report lost or failed, and the quick count must not
    // rise.
    while (!session.lost && !session.status.failure() && std::chrono::steady_clock::now() < deadline) {
      session.poll();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(session.lost || session.status.failure()) << game_key(board.id);
    EXPECT_EQ(fake->count("match/quick"), started);
  }
}
