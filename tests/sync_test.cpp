// Registration and the hall-of-fame sync against a fake web service: the requests in order, the
// two messages, and what each outcome does to them.
#include "online/sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/i18n.h"
#include "online/registration.h"
#include "support/fake_service.h"
#include "support/web_service.h"

namespace {

using fake::FakeService;
using fake::Reply;

// PLAYER is the id every profile starts with; ADOPTED is the one the fake service hands back when
// registration gives a new id. The text forms are what request bodies and the scores query carry,
// compared as plain strings.
const Uuid PLAYER = *Uuid::parse("0f1e2d3c-4b5a-4697-8877-665544332211");
const Uuid ADOPTED = *Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const std::string PLAYER_TEXT = "0f1e2d3c-4b5a-4697-8877-665544332211";
const std::string ADOPTED_TEXT = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
const char* const OK = R"({"ok":true})";
// A board reply with one row and the player's rank 3. The tests compare the board's entries with
// ACE, so this JSON row and ACE must describe the same entry: changing one needs the other.
const char* const BOARD = R"({"ok":true,"scores":[[1,"ace","zuvo",900,4,7,false,"BE"]],"me":{"rank":3}})";
const Entry ACE{1, "ace", 900, 4, 7, "zuvo", false, "BE"};

// Every result carries the same fixed date; only key, score and wave vary. The default wave of 1
// is what score_body must then be given for results made without one.
Game result(std::string key, std::uint32_t score, std::uint32_t wave = 1) {
  return Game{std::move(key), score, wave, UtcTime::from_civil(2025, 3, 1, 12, 0, 0, 0)};
}

// What one sync sent: exactly one synced, then one board, then nothing.
struct SyncOutput {
  // Default-built when a message is missing, so the later checks fail instead of reading absent
  // values.
  OnlineMsg::Synced synced;
  OnlineMsg::Board board;
};

// Calls sync_thread on the test thread itself, so by the time it returns all its messages are
// already queued and try_recv needs no wait. It insists on exactly two messages, Synced then
// Board; a third, a missing one or a swapped order each fail the test.
SyncOutput run_sync(const WebService& service, const Stored& profile, const std::string& key, bool upload = true) {
  auto ch = Channel<OnlineMsg>::make();
  sync_thread(SyncRequest{ch.sender, profile, key, upload}, service);
  SyncOutput out;
  auto first = ch.receiver.try_recv();
  auto second = ch.receiver.try_recv();
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(ch.receiver.try_recv()) << "more than two messages";
  if (!first || !second) return out;
  const auto* s = std::get_if<OnlineMsg::Synced>(&first->value);
  const auto* b = std::get_if<OnlineMsg::Board>(&second->value);
  EXPECT_TRUE(s && b) << "synced, then board";
  if (s) out.synced = *s;
  if (b) out.board = *b;
  return out;
}

// "METHOD target" of every request, in order.
std::vector<std::string> request_lines(const FakeService& fake) {
  std::vector<std::string> lines;
  // Order is the order the fake received them in, which is what the tests check against the
  // expected sequence.
  for (const auto& r : fake.requests()) lines.push_back(r.method + " " + r.target);
  return lines;
}

// Upload bodies are compared byte for byte, so key order (app, game, player, score, wave) and the
// lack of spaces must match the program's writer. Example: score_body("snake", 10, 2, PLAYER_TEXT)
// gives {"app":"zuvo","game":"snake","player":"0f1e…","score":10,"wave":2}.
std::string score_body(const std::string& game, std::uint32_t score, std::uint32_t wave, const std::string& player) {
  return R"({"app":"zuvo","game":")" + game + R"(","player":")" + player + R"(","score":)" + std::to_string(score) +
         R"(,"wave":)" + std::to_string(wave) + "}";
}

Stored profile(std::string nickname, bool registered, std::vector<Game> pending) {
  Stored s;
  s.player = PLAYER;
  s.nickname = std::move(nickname);
  // `registered` stands for the stored flag saying the nickname has already reached the service.
  s.nickname_synced = registered;
  s.pending = std::move(pending);
  return s;
}

// The board fetch for key zuvris, limit 50, with the starting id; the syncs below end with this
// request.
const std::string FETCH = "GET /api/scores?game=zuvris&limit=50&player=" + PLAYER_TEXT;

TEST(Sync, UploadsUntilAFailureAndKeepsUnknownGames) {
  FakeService fake;
  // The three uploads get, in order, a success, an unknown-game refusal and a server error. done
  // is 2: snake is uploaded and bgame is kept aside in `kept`, while tron, answered with 500, is
  // not counted as done.
  fake.route("POST", "/api/score",
             std::vector<Reply>{Reply::json(200, OK), Reply::json(200, R"({"ok":false,"error":"Jeu inconnu : B"})"),
                                Reply::json(500, OK)});
  fake.route("GET", "/api/scores", Reply::json(200, BOARD));
  const Stored p = profile("bob", true, {result("snake", 10, 2), result("bgame", 20), result("tron", 30)});
  const SyncOutput out = run_sync(fake::service_at(fake), p, "zuvris");

  EXPECT_EQ(request_lines(fake), (std::vector<std::string>{"POST /api/score", "POST /api/score", "POST /api/score", FETCH}));
  const auto uploads = fake.requests_to("/api/score");
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0].body, score_body("snake", 10, 2, PLAYER_TEXT));
  EXPECT_EQ(uploads[2].body, score_body("tron", 30, 1, PLAYER_TEXT));
  EXPECT_EQ(out.synced.done, 2u);
  EXPECT_EQ(out.synced.kept, std::vector<Game>{p.pending[1]});
  EXPECT_EQ(out.synced.pending, p.pending);  // its own copy, for the App to take the done ones out
  EXPECT_TRUE(out.synced.synced);
  EXPECT_FALSE(out.synced.taken);
  EXPECT_FALSE(out.synced.player);
  EXPECT_EQ(out.synced.nickname, "bob");
  EXPECT_EQ(out.board.key, "zuvris");
  EXPECT_EQ(out.board.entries, std::vector<Entry>{ACE});
  EXPECT_EQ(out.board.me, 3u);
  EXPECT_FALSE(out.board.unknown_game);
}

TEST(Sync, EachOutcomeOfTheRegistrationAndTheUploads) {
  struct Case {
    const char* name;
    Stored profile;
    std::vector<Reply> player_replies;
    std::vector<Reply> score_replies;
    std::vector<std::string> requests;
    std::size_t done;
    bool synced;
    bool taken;
    bool upload = true;  // false: another program uploads
  };
  const std::vector<Game> two = {result("snake", 10), result("frog", 20)};
  // Read each row as: name, profile, player replies, score replies, expected requests, done,
  // synced, taken, and upload when given. An empty nickname sends only the fetch and leaves
  // `synced` as stored; 409 sets `taken`; 404 on an upload clears `synced`; a 400 or an ok that is
  // not true counts the result as done; a reply that is not JSON ends the uploads but keeps
  // `synced`.
  const std::vector<Case> cases = {
      {"empty nickname: no registration, no upload", profile("", false, two), {}, {}, {FETCH}, 0, false, false},
      {"empty nickname keeps the stored flag", profile("", true, two), {}, {}, {FETCH}, 0, true, false},
      {"taken nickname: no upload, still a board", profile("bob", false, two),
       {Reply::json(409, R"({"ok":false,"error":"pris"})")}, {}, {"POST /api/player", FETCH}, 0, false, true},
      {"registration refused otherwise", profile("bob", false, two), {Reply::json(429, R"({"ok":false})")}, {},
       {"POST /api/player", FETCH}, 0, false, false},
      {"registered, then uploads", profile("bob", false, two), {Reply::json(200, OK)}, {Reply::json(200, OK)},
       {"POST /api/player", "POST /api/score", "POST /api/score", FETCH}, 2, true, false},
      {"unknown player: no more uploads", profile("bob", true, two), {}, {Reply::json(404, R"({"ok":false})")},
       {"POST /api/score", FETCH}, 0, false, false},
      {"a refused result counts as done", profile("bob", true, two), {},
       {Reply::json(400, R"({"ok":false})"), Reply::json(200, OK)}, {"POST /api/score", "POST /api/score", FETCH}, 2,
       true, false},
      {"a reply below 400 that is no success counts as refused", profile("bob", true, two), {},
       {Reply::json(200, R"({"ok":"yes"})"), Reply::json(200, OK)}, {"POST /api/score", "POST /api/score", FETCH}, 2,
       true, false},
      {"an unreadable reply stops the uploads", profile("bob", true, two), {}, {Reply::json(200, "<html>")},
       {"POST /api/score", FETCH}, 0, true, false},
      {"another program uploads: no upload, still a board", profile("bob", true, two), {}, {Reply::json(200, OK)},
       {FETCH}, 0, true, false, false},
      {"another program uploads: no registration either", profile("bob", false, two), {Reply::json(200, OK)},
       {Reply::json(200, OK)}, {FETCH}, 0, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case keeps the request logs apart; only the paths a case gives replies
    // for are routed.
    FakeService fake;
    if (!c.player_replies.empty()) fake.route("POST", "/api/player", c.player_replies);
    if (!c.score_replies.empty()) fake.route("POST", "/api/score", c.score_replies);
    fake.route("GET", "/api/scores", Reply::json(200, BOARD));
    const SyncOutput out = run_sync(fake::service_at(fake), c.profile, "zuvris", c.upload);
    EXPECT_EQ(request_lines(fake), c.requests) << c.name;
    EXPECT_EQ(out.synced.done, c.done) << c.name;
    EXPECT_TRUE(out.synced.kept.empty()) << c.name;
    EXPECT_EQ(out.synced.synced, c.synced) << c.name;
    EXPECT_EQ(out.synced.taken, c.taken) << c.name;
    EXPECT_FALSE(out.synced.player) << c.name;
    EXPECT_EQ(out.board.entries, std::vector<Entry>{ACE}) << c.name;
  }
}

TEST(Sync, AnUnreachableServiceGivesAnUnreachableBoard) {
  // The port of a fake that has already been destroyed at the end of the block, so nothing is
  // expected to listen there and every request is expected to fail.
  int closed_port = 0;
  {
    FakeService gone;
    closed_port = gone.port();
  }
  WebService service;
  service.http = fake::test_client();
  service.base = "http://127.0.0.1:" + std::to_string(closed_port) + "/api";
  const SyncOutput out = run_sync(service, profile("bob", false, {result("snake", 1)}), "snake");
  EXPECT_EQ(out.synced.done, 0u);
  EXPECT_FALSE(out.synced.synced);
  EXPECT_FALSE(out.synced.taken);
  EXPECT_FALSE(out.synced.player);
  EXPECT_EQ(out.board.key, "snake");
  // An empty entries together with unknown_game false tells an unreachable service apart from a
  // game the service does not know.
  EXPECT_FALSE(out.board.entries);
  EXPECT_FALSE(out.board.unknown_game);
}

TEST(Sync, TheAdoptedIdIsUsedForEveryLaterRequest) {
  FakeService fake;
  // The adopted id comes back in braces and upper case; the registration body still carries
  // PLAYER, and the uploads and the board query must switch to ADOPTED.
  fake.route("POST", "/api/player", Reply::json(200, R"({"ok":true,"player":"{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}"})"));
  fake.route("POST", "/api/score", Reply::json(200, OK));
  // An ok:false board reply whose error names an unknown game, in upper case, is expected to give
  // no entries and unknown_game set.
  fake.route("GET", "/api/scores", Reply::json(200, R"({"ok":false,"error":"JEU INCONNU"})"));
  const SyncOutput out = run_sync(fake::service_at(fake), profile("bob", false, {result("snake", 5), result("frog", 6)}), "zuvris");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].body.find(PLAYER_TEXT), std::string::npos);
  EXPECT_EQ(requests[1].body, score_body("snake", 5, 1, ADOPTED_TEXT));
  EXPECT_EQ(requests[2].body, score_body("frog", 6, 1, ADOPTED_TEXT));
  EXPECT_EQ(requests[3].target, "/api/scores?game=zuvris&limit=50&player=" + ADOPTED_TEXT);
  EXPECT_EQ(out.synced.player, ADOPTED);
  EXPECT_EQ(out.synced.done, 2u);
  EXPECT_TRUE(out.synced.synced);
  EXPECT_FALSE(out.board.entries);
  EXPECT_TRUE(out.board.unknown_game);
}

TEST(Registration, ReadsThePlayerIdInEveryTextForm) {
  // Every accepted text form of the same id must read as ADOPTED.
  const std::vector<std::string> forms = {
      "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "aaaaaaaabbbb4ccc8dddeeeeeeeeeeee",
      "{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}", "urn:uuid:aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",
      "URN:UUID:AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"};
  FakeService fake;
  const WebService service = fake::service_at(fake);
  for (const std::string& form : forms) {
    // Each pass routes the player path anew so that the registration reads that form's reply.
    fake.route("POST", "/api/player", Reply::json(200, R"({"ok":true,"player":")" + form + R"("})"));
    const RegistrationResult r = register_nickname(service, PLAYER, "bob");
    ASSERT_TRUE(std::holds_alternative<Registration>(r)) << form;
    EXPECT_EQ(std::get<Registration>(r).player, ADOPTED) << form;
  }
  // A malformed id, a number, an id one hex digit short and a missing field still make a
  // Registration, just without a player id.
  for (const std::string body : {R"({"ok":true,"player":"not-a-uuid"})", R"({"ok":true,"player":7})",
                                 R"({"ok":true,"player":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeee"})", R"({"ok":true})"}) {
    fake.route("POST", "/api/player", Reply::json(200, body));
    const RegistrationResult r = register_nickname(service, PLAYER, "bob");
    ASSERT_TRUE(std::holds_alternative<Registration>(r)) << body;
    EXPECT_FALSE(std::get<Registration>(r).player) << body;
  }
}

TEST(Registration, TheThreadsMessageForEachOutcome) {
  using Registered = OnlineMsg::Registered;
  // A 409 whose body is HTML, not JSON, is expected to give an outcome that is not accepted, not
  // the translated refusal.
  Reply html = Reply::json(409, "<html>pris</html>");
  html.content_type = "text/html";
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> refusal;
    std::string nickname;  // of the outcome, when no refusal
    bool accepted;
  };
  // Only the 409 refusal with a JSON body and the 429 carry refusal text; every other reply is
  // expected to give an outcome with the asked nickname unless the service returns a valid stored
  // spelling, as "BOB Z" is.
  const std::vector<Case> cases = {
      {"taken", Reply::json(409, R"({"ok":false,"error":"pris"})"), tr("CE PSEUDO EST DÉJÀ PRIS"), "", false},
      {"too many", Reply::json(429, R"({"ok":false})"), tr("TROP DE DEMANDES : RÉESSAYEZ DANS UNE HEURE"), "", false},
      {"taken, not JSON", html, std::nullopt, "Bob Z", false},
      {"server error", Reply::json(500, R"({"ok":false})"), std::nullopt, "Bob Z", false},
      {"unknown game", Reply::json(200, R"({"ok":false,"error":"jeu inconnu"})"), std::nullopt, "Bob Z", false},
      {"accepted", Reply::json(200, OK), std::nullopt, "Bob Z", true},
      {"accepted as stored", Reply::json(200, R"({"ok":true,"nickname":"BOB Z"})"), std::nullopt, "BOB Z", true},
      {"a nickname with doubled spaces is not adopted", Reply::json(200, R"({"ok":true,"nickname":"Bob  Z"})"),
       std::nullopt, "Bob Z", true},
      {"an invalid nickname is not adopted", Reply::json(200, R"({"ok":true,"nickname":"<script>"})"), std::nullopt,
       "Bob Z", true},
      {"a nickname that is no string is not adopted", Reply::json(200, R"({"ok":true,"nickname":12})"), std::nullopt,
       "Bob Z", true},
  };
  FakeService fake;
  const WebService service = fake::service_at(fake);
  for (const Case& c : cases) {
    fake.route("POST", "/api/player", c.reply);
    auto ch = Channel<OnlineMsg>::make();
    registration_thread(RegisterRequest{ch.sender, "Bob Z", PLAYER}, service);
    auto msg = ch.receiver.try_recv();
    ASSERT_TRUE(msg) << c.name;
    EXPECT_FALSE(ch.receiver.try_recv()) << c.name;
    const auto& reg = std::get<Registered>(msg->value);
    // asked_for echoes the id the request was made with, whatever the reply.
    EXPECT_EQ(reg.asked_for, PLAYER) << c.name;
    if (c.refusal) {
      const auto* refusal = std::get_if<Registered::Refusal>(&reg.value);
      ASSERT_TRUE(refusal) << c.name;
      EXPECT_EQ(refusal->text, *c.refusal) << c.name;
    } else {
      const auto* outcome = std::get_if<Registered::Outcome>(&reg.value);
      ASSERT_TRUE(outcome) << c.name;
      EXPECT_EQ(outcome->nickname, c.nickname) << c.name;
      EXPECT_EQ(outcome->accepted, c.accepted) << c.name;
      EXPECT_FALSE(outcome->player) << c.name;
    }
  }
}

TEST(Registration, DetachedThreadsReachTheAppThroughTheChannel) {
  FakeService fake;
  fake.route("POST", "/api/player", Reply::json(200, R"({"ok":true,"player":")" + ADOPTED_TEXT + R"("})"));
  fake.route("GET", "/api/scores", Reply::json(200, BOARD));
  // These workers run on their own threads, so the replies are waited for with recv_for rather
  // than read at once with try_recv.
  OnlineWorkers workers = OnlineWorkers::threads(fake::service_at(fake));
  auto ch = Channel<OnlineMsg>::make();
  workers.start_registration(RegisterRequest{ch.sender, "bob", PLAYER});
  auto reg = ch.receiver.recv_for(std::chrono::seconds(60));
  ASSERT_TRUE(reg);
  const auto& outcome = std::get<OnlineMsg::Registered::Outcome>(std::get<OnlineMsg::Registered>(reg->value).value);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.player, ADOPTED);

  // An empty nickname means no registration, so this sync is expected to reach only the board path
  // routed above.
  workers.start_sync(SyncRequest{ch.sender, profile("", false, {}), "snake"});
  auto synced = ch.receiver.recv_for(std::chrono::seconds(60));
  auto board = ch.receiver.recv_for(std::chrono::seconds(60));
  ASSERT_TRUE(synced && board);
  ASSERT_TRUE(std::holds_alternative<OnlineMsg::Board>(board->value));
  EXPECT_EQ(std::get<OnlineMsg::Board>(board->value).entries, std::vector<Entry>{ACE});
}

}  // namespace
