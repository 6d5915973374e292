// The web-service client against a fake service on 127.0.0.1: the classification of POST replies,
// redirects, timeouts, the reply cap, the exact requests, and real TLS with a test authority.
#include "online/api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "online/registration.h"
#include "online/sync.h"
#include "platform/http_curl.h"
#include "support/fake_service.h"
#include "support/tls_fixture.h"
#include "support/web_service.h"

namespace {

using fake::FakeService;
using fake::Reply;
using Clock = std::chrono::steady_clock;

// A fixed player id; its text reappears verbatim in the expected POST body and query string of
// ApiRequests, and the dereference needs the literal to parse.
const Uuid PLAYER = *Uuid::parse("0f1e2d3c-4b5a-4697-8877-665544332211");

// A short summary of a POST result, for tables.
std::string describe(const ApiResult& r) {
  // Success is any json::Value alternative; every error becomes its kind's name, with the HTTP
  // status appended for the http kind, so a 409 reads "http 409".
  if (std::holds_alternative<json::Value>(r)) return "ok";
  const ApiError& e = std::get<ApiError>(r);
  switch (e.kind) {
    case ApiError::Kind::network: return "network";
    case ApiError::Kind::unknown_game: return "unknown_game";
    case ApiError::Kind::http: return "http " + std::to_string(e.status);
  }
  return "?";
}

// Posts {"ok":1} to the "score" endpoint, which the fake serves at /api/score beneath its /api
// base; the fake picks its reply by method and path, not by body.
ApiResult post_ok(const WebService& service) { return api_post(service, "score", nlohmann::json{{"ok", 1}}); }

// The ZUVO_API of a fake environment, changed by the test between two requests.
std::optional<std::string> g_zuvo_api;
// Answers only API_VARIABLE, from the global the test rewrites between requests; every other name
// reads as unset.
std::optional<std::string> api_env(const char* name) {
  return std::string_view(name) == API_VARIABLE ? g_zuvo_api : std::nullopt;
}

// The base address reads ZUVO_API through the service's own environment, anew for every request;
// this process's ZUVO_API (set by the test run) counts only through a reader that reads it.
TEST(ApiBase, ZuvoApiIsReadThroughTheServicesEnvironmentOnEveryCall) {
  WebService service;
  EXPECT_EQ(api_base(service), BUILT_IN_API);
  service.env = api_env;
  // Each value is returned verbatim, trailing slash or empty string included; a value that is not
  // valid UTF-8, or no value at all, falls back to BUILT_IN_API.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"http://127.0.0.1:9/a", "http://127.0.0.1:9/a"},
      {"http://127.0.0.1:9/b/", "http://127.0.0.1:9/b/"},  // verbatim, slash kept
      {"", ""},
      {"http://127.0.0.1:9/\xff", std::string(BUILT_IN_API)},  // not valid UTF-8
      {std::nullopt, std::string(BUILT_IN_API)},
  };
  for (const auto& [value, want] : cases) {
    g_zuvo_api = value;
    EXPECT_EQ(api_base(service), want) << value.value_or("(unset)");
    EXPECT_EQ(api_address(api_base(service), "player"), want + "/player");
  }
  g_zuvo_api = "http://127.0.0.1:9/c";
  service.base = "http://127.0.0.1:1/api";  // a test address wins over the variable
  EXPECT_EQ(api_base(service), "http://127.0.0.1:1/api");
  // The variable is global, so it is cleared for the tests that follow.
  g_zuvo_api.reset();
}

TEST(ApiPost, ClassifiesEveryStatusAndBody) {
  struct Case {
    const char* name;
    Reply reply;
    std::string expected;
  };
  // A 200 reply with an HTML body is classed as a network error, not as an http status; the 409
  // copy shows the same holds for an error status.
  Reply html = Reply::json(200, "<html><body>Bienvenue</body></html>");
  html.content_type = "text/html";
  Reply html409 = html;
  html409.status = 409;
  // The fake compresses this body with gzip under a neutral content type; the expected "ok" shows
  // the client inflates it and needs no JSON content type.
  Reply zipped = Reply::json(200, R"({"ok":true,"n":1})");
  zipped.gzip = true;
  zipped.content_type = "application/octet-stream";
  // What arrives before the cut is whole JSON: only the transport can tell the reply is short.
  Reply cut = Reply::json(200, R"({"ok":true}          )");
  cut.content_type = "application/octet-stream";
  // {"ok":true} is exactly 11 bytes, so the fake sends a complete JSON document and then stops
  // short of the declared length with the padding unsent.
  cut.cut_after = 11;
  Reply cut_at_end = cut;
  // Cutting at the body's full length sends every byte, so this reply must count as whole.
  cut_at_end.cut_after = cut.body.size();
  // Only a JSON object with ok exactly true in a 2xx reply is a success; other JSON shapes on 200
  // read as http 400, unparsable or non-UTF-8 text as network, an unknown-game error text in any
  // letter case as unknown_game, and other JSON error replies keep their status.
  const std::vector<Case> cases = {
      {"200 ok true", Reply::json(200, R"({"ok":true})"), "ok"},
      {"cut short", cut, "network"},
      {"sent whole by the cutting script", cut_at_end, "ok"},
      {"200 ok string", Reply::json(200, R"({"ok":"true"})"), "http 400"},
      {"200 ok number", Reply::json(200, R"({"ok":1})"), "http 400"},
      {"200 empty object", Reply::json(200, "{}"), "http 400"},
      {"200 array", Reply::json(200, "[]"), "http 400"},
      {"200 html", html, "network"},
      {"200 ok false unknown game in capitals", Reply::json(200, R"({"ok":false,"error":"JEU INCONNU : x"})"),
       "unknown_game"},
      {"404 unknown game", Reply::json(404, R"({"error":"Jeu inconnu : x"})"), "unknown_game"},
      {"409 json", Reply::json(409, R"({"ok":false,"error":"pris"})"), "http 409"},
      {"409 html", html409, "network"},
      {"500 ok true", Reply::json(500, R"({"ok":true})"), "http 500"},
      {"201 ok true", Reply::json(201, R"({"ok":true})"), "ok"},
      {"truncated", Reply::json(200, R"({"ok":tr)"), "network"},
      {"invalid utf-8", Reply::json(200, "{\"ok\":true,\"e\":\"\xC3\x28\"}"), "network"},
      {"trailing text", Reply::json(200, R"({"ok":true} x)"), "network"},
      {"hand-compressed gzip", zipped, "ok"},
  };
  FakeService fake;
  const WebService service = fake::service_at(fake);
  for (const Case& c : cases) {
    // Routing the same method and path again replaces the reply, so one fake serves every case in
    // turn.
    fake.route("POST", "/api/score", c.reply);
    EXPECT_EQ(describe(post_ok(service)), c.expected) << c.name;
  }
}

TEST(ApiPost, FollowsFiveRedirectsButNotSix) {
  FakeService fake;
  fake.route("POST", "/api/done", Reply::json(200, R"({"ok":true})"));
  // A chain of five hops ends at /api/done; the chain of six must be abandoned before it gets
  // there.
  fake.redirect_chain("/api/five", 5, "/api/done");
  fake.redirect_chain("/api/six", 6, "/api/done");
  const WebService service = fake::service_at(fake);
  EXPECT_EQ(describe(api_post(service, "five", nlohmann::json::object())), "ok");
  const auto done = fake.requests_to("/api/done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].method, "POST");  // 307 keeps the method and the body
  EXPECT_EQ(done[0].body, "{}");
  EXPECT_EQ(describe(api_post(service, "six", nlohmann::json::object())), "network");
  EXPECT_EQ(fake.requests_to("/api/done").size(), 1u);
}

TEST(ApiPost, TransportFailuresAreNetworkErrors) {
  int closed_port = 0;
  {
    FakeService gone;
    // gone is destroyed at the closing brace, leaving a port on which nothing listens.
    closed_port = gone.port();
  }
  WebService service;
  service.http = fake::test_client();
  service.base = "http://127.0.0.1:" + std::to_string(closed_port) + "/api";
  EXPECT_EQ(describe(post_ok(service)), "network") << "closed port";

  service.base = "";
  EXPECT_EQ(describe(post_ok(service)), "network") << "empty base address";

  WebService no_client;
  no_client.base = "http://127.0.0.1:1/api";
  // A default WebService has no HTTP client; posting through it is a network error.
  EXPECT_EQ(describe(post_ok(no_client)), "network") << "no HTTP client";
}

TEST(ApiPost, BaseAddressIsUsedVerbatim) {
  FakeService fake;
  // The doubled slash in this route is what a base ending in "/api/" joined with "/player"
  // produces.
  fake.route("POST", "/api//player", Reply::json(200, R"({"ok":true})"));
  WebService service = fake::service_at(fake);
  service.base = fake.origin() + "/api/";
  EXPECT_EQ(describe(api_post(service, "player", nlohmann::json::object())), "ok");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api//player");
}

TEST(ApiPost, AReplySlowerThanTheTimeoutIsANetworkError) {
  FakeService fake;
  Reply slow = Reply::json(200, R"({"ok":true})");
  slow.delay = std::chrono::seconds(30);
  fake.route("POST", "/api/score", slow);
  WebService service = fake::service_at(fake);
  // The reply waits 30 s against a 500 ms timeout; the 25 s bound shows the call gave up long
  // before the reply was due.
  service.timeout = std::chrono::milliseconds(500);
  const auto start = Clock::now();
  EXPECT_EQ(describe(post_ok(service)), "network");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(25));
}

TEST(ApiPost, TheRealOverallTimeoutIsFifteenSeconds) {
  FakeService fake;
  Reply slow = Reply::json(200, R"({"ok":true})");
  slow.delay = std::chrono::seconds(40);
  fake.route("POST", "/api/score", slow);
  const WebService service = fake::service_at(fake);
  // The timeout left in place by service_at is checked first, so the bounds below measure the 15 s
  // default: at least 14.5 s, and well under the 40 s delay.
  ASSERT_EQ(service.timeout, std::chrono::seconds(15));
  const auto start = Clock::now();
  EXPECT_EQ(describe(post_ok(service)), "network");
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(14'500));
  EXPECT_LT(elapsed, std::chrono::seconds(38));
}

TEST(ApiPost, TheDecodedReplyIsCapped) {
  const std::string head = R"({"ok":true,"pad":")";
  const std::string tail = R"("})";
  // at_cap is head, padding and tail summing to exactly HTTP_MAX_BODY bytes; over_cap has one
  // padding byte more.
  const std::string at_cap = head + std::string(HTTP_MAX_BODY - head.size() - tail.size(), 'x') + tail;
  const std::string over_cap = head + std::string(HTTP_MAX_BODY + 1 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(at_cap.size(), HTTP_MAX_BODY);
  FakeService fake;
  const WebService service = fake::service_at(fake);
  // Both the plain and the gzip body are tried, so the cap holds for the size after decoding as
  // well.
  for (bool zipped : {false, true}) {
    Reply reply = Reply::json(200, at_cap);
    reply.gzip = zipped;
    reply.content_type = "application/octet-stream";
    fake.route("POST", "/api/score", reply);
    EXPECT_EQ(describe(post_ok(service)), "ok") << "gzip " << zipped;
    reply.body = over_cap;
    fake.route("POST", "/api/score", reply);
    EXPECT_EQ(describe(post_ok(service)), "network") << "gzip " << zipped;
  }
}

TEST(ApiRequests, AreWrittenExactly) {
  FakeService fake;
  fake.route("POST", "/api/player", Reply::json(200, R"({"ok":true})"));
  fake.route("GET", "/api/scores", Reply::json(200, R"({"ok":true,"scores":[]})"));
  const WebService service = fake::service_at(fake);
  ASSERT_TRUE(std::holds_alternative<Registration>(register_nickname(service, PLAYER, "Zoé B")));
  const BoardFetch board = fetch_board(service, "a b&c+d/é~*", PLAYER);
  ASSERT_TRUE(board.entries);

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  const fake::Recorded& post = requests[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/api/player");
  // Keys appear sorted (app, nickname, player) and é is sent as its raw UTF-8 bytes C3 A9 rather
  // than an escape.
  EXPECT_EQ(post.body, "{\"app\":\"zuvo\",\"nickname\":\"Zo\xC3\xA9 B\",\"player\":\"0f1e2d3c-4b5a-4697-8877-665544332211\"}");
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  EXPECT_EQ(post.header("User-Agent"), "Zuvo/1.2.3");
  EXPECT_NE(post.header("Accept-Encoding").find("gzip"), std::string::npos);
  // Neither a Cookie nor an Expect header may be sent with the POST.
  EXPECT_EQ(post.header("Cookie"), "");
  EXPECT_EQ(post.header("Expect"), "");

  const fake::Recorded& get = requests[1];
  EXPECT_EQ(get.method, "GET");
  // The game name is form-encoded: space becomes +, the characters &, +, / and ~ become %26, %2B,
  // %2F and %7E, é becomes %C3%A9 and * stays; limit=50 is added and the parameters follow in this
  // order.
  EXPECT_EQ(get.target,
            "/api/scores?game=a+b%26c%2Bd%2F%C3%A9%7E*&limit=50&player=0f1e2d3c-4b5a-4697-8877-665544332211");
  EXPECT_EQ(get.header("User-Agent"), "Zuvo/1.2.3");
  EXPECT_EQ(get.body, "");
}

TEST(ApiRequests, BodiesHaveTheirKeysInByteOrder) {
  nlohmann::json body = nlohmann::json::object();
  // Keys are inserted out of order to show json_body sorts by bytes: "Zed" precedes "app" since Z
  // is 0x5A, and "été" comes last since its first byte is 0xC3.
  body["wave"] = 3u;
  body["\xC3\xA9t\xC3\xA9"] = "x";
  body["Zed"] = true;
  body["app"] = "zuvo";
  // 4294967295, the largest 32-bit unsigned value, must be written as a plain integer.
  body["score"] = 4294967295u;
  EXPECT_EQ(json_body(body), "{\"Zed\":true,\"app\":\"zuvo\",\"score\":4294967295,\"wave\":3,\"\xC3\xA9t\xC3\xA9\":\"x\"}");
  // The characters -, . and _ pass through along with *, while ~ is still percent-encoded.
  EXPECT_EQ(form_encode("a b&c+d/\xC3\xA9~*-._"), "a+b%26c%2Bd%2F%C3%A9%7E*-._");
  EXPECT_EQ(with_query("http://h/scores", {{"game", "2048"}, {"limit", "50"}}), "http://h/scores?game=2048&limit=50");
  EXPECT_EQ(api_address("http://h/api", "match/join"), "http://h/api/match/join");
}

TEST(Proxies, ComeFromTheSchemesVariablesThenAllProxy) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* address;
    const char* expected;
  };
  // The scheme's own variable is used, lowercase before uppercase; HTTP_PROXY never serves an
  // https address; ALL_PROXY is the fallback; an empty variable counts as unset; and the scheme is
  // matched without regard to case.
  const std::vector<Case> cases = {
      {{}, "https://h/", ""},
      {{{"HTTPS_PROXY", "http://p1:3128"}}, "https://h/", "http://p1:3128"},
      {{{"HTTPS_PROXY", "http://p1"}, {"https_proxy", "http://p0"}}, "https://h/", "http://p0"},
      {{{"HTTP_PROXY", "http://p2"}}, "http://h/", "http://p2"},
      {{{"HTTP_PROXY", "http://p2"}}, "https://h/", ""},
      {{{"ALL_PROXY", "socks5://p3"}}, "https://h/", "socks5://p3"},
      {{{"ALL_PROXY", "socks5://p3"}, {"HTTP_PROXY", "http://p2"}}, "http://h/", "http://p2"},
      {{{"HTTPS_PROXY", ""}, {"ALL_PROXY", "socks5://p3"}}, "HTTPS://h/", "socks5://p3"},
  };
  for (const Case& c : cases) {
    platform::EnvironmentLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(platform::proxy_for(c.address, env), c.expected) << c.address;
  }
}

// ---- TLS ----

class Tls : public fake::TlsFixture {};

TEST_F(Tls, TalksTls12AndTls13WithATrustedAuthority) {
  // The fake is limited to one TLS version per pass and records the version each request arrived
  // on.
  for (auto [versions, name] : {std::pair{fake::TlsVersions::only_1_2, "TLSv1.2"}, std::pair{fake::TlsVersions::only_1_3, "TLSv1.3"}}) {
    FakeService fake(*server_cert, versions);
    fake.route("POST", "/api/score", Reply::json(200, R"({"ok":true})"));
    // Passing the test authority's PEM makes the client trust the fake's certificate.
    EXPECT_EQ(describe(post_ok(fake::service_at(fake, ca->pem()))), "ok") << name;
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tls_version, name);
  }
}

TEST_F(Tls, AnUntrustedAuthorityIsANetworkError) {
  FakeService fake(*server_cert);
  fake.route("POST", "/api/score", Reply::json(200, R"({"ok":true})"));
  // Without a PEM only the built-in roots are trusted, so the test certificate is rejected; the
  // empty request list below shows no HTTP request got through either handshake.
  EXPECT_EQ(describe(post_ok(fake::service_at(fake))), "network") << "built-in roots only";
  fake::TestCa other("Another Root");
  EXPECT_EQ(describe(post_ok(fake::service_at(fake, other.pem()))), "network") << "another authority";
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Tls, ARedirectNeverLeavesHttps) {
  FakeService secure(*server_cert);
  FakeService plain;
  plain.route("*", "/api/score", Reply::json(200, R"({"ok":true})"));
  // The HTTPS service redirects with 307 to the plain HTTP origin; the client must refuse, and the
  // plain service sees no request.
  secure.route("*", "/api/score", Reply::redirect(plain.origin() + "/api/score", 307));
  EXPECT_EQ(describe(post_ok(fake::service_at(secure, ca->pem()))), "network");
  EXPECT_TRUE(plain.requests().empty());

  // From plain HTTP a redirect may go up to HTTPS.
  FakeService start;
  secure.route("*", "/api/up", Reply::json(200, R"({"ok":true})"));
  // The reverse direction is allowed: a plain start redirected to HTTPS succeeds when the
  // authority is trusted.
  start.route("*", "/api/up", Reply::redirect(secure.origin() + "/api/up", 307));
  EXPECT_EQ(describe(api_post(fake::service_at(start, ca->pem()), "up", nlohmann::json::object())), "ok");
}

}  // namespace
