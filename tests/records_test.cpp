// The strict reader of the hall-of-fame records, and how a fetch's outcome becomes a board.
#include "online/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/sync.h"

namespace {

const char* const ROW = R"({"rank":1,"nickname":"Zo\u00e9","app":"zuvo","score":4294967295,"wave":3,"games":12,"me":true,"country":"FR"})";
// Entry's fields go rank, nickname, score, wave, games, app, me, country. The JSON keys and the
// array form put app before score instead, so the two orders must not be confused when adding
// cases.
const Entry ROW_ENTRY{1, "Zo\xC3\xA9", 4294967295u, 3, 12, "zuvo", true, "FR"};
// The expected entry for a row that leaves country off: the country reads as an empty string, not
// as a refusal.
const Entry PLAIN_ENTRY{2, "bob", 10, 1, 1, "zuvo", false, ""};

// Wraps comma-separated rows in an envelope with ok true, so each refusal case differs from a good
// body only in its rows.
std::string with_rows(const std::string& rows) { return R"({"ok":true,"scores":[)" + rows + "]}"; }

// Reply is built as {ok, scores, me, error}. An absent key and a null value both give nullopt,
// while an empty scores array stays an empty vector. Whitespace and a newline around the body are
// allowed.
TEST(ReadReply, ReadsTheEnvelopeAndItsDefaults) {
  struct Case {
    std::string body;
    Reply expected;
  };
  // The array envelope holds exactly four values in the order ok, scores, me, error, and me may
  // itself be the one-value array [5].
  const std::vector<Case> cases = {
      {R"({"ok":true})", Reply{true, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"ok":true,"scores":null,"me":null,"error":null})", Reply{true, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"ok":true,"scores":[],"me":null})", Reply{true, std::vector<Entry>{}, std::nullopt, std::nullopt}},
      {R"( {"ok":false,"error":"Jeu inconnu"} )" "\n", Reply{false, std::nullopt, std::nullopt, "Jeu inconnu"}},
      {with_rows(ROW), Reply{true, std::vector<Entry>{ROW_ENTRY}, std::nullopt, std::nullopt}},
      {R"({"ok":true,"scores":[{"rank":2,"nickname":"bob","app":"zuvo","score":10,"wave":1,"games":1,"me":false}],"me":{"rank":7}})",
       Reply{true, std::vector<Entry>{PLAIN_ENTRY}, Me{7}, std::nullopt}},
      // A record may be an array of its values in declared order; a row's country may be left off.
      {R"({"ok":true,"scores":[[2,"bob","zuvo",10,1,1,false]]})", Reply{true, std::vector<Entry>{PLAIN_ENTRY}, std::nullopt, std::nullopt}},
      {R"([true,[[1,"Zo\u00e9","zuvo",4294967295,3,12,true,"FR"]],[5],null])", Reply{true, std::vector<Entry>{ROW_ENTRY}, Me{5}, std::nullopt}},
      // Keys the records do not list are skipped whatever they hold.
      {R"({"x":{"ok":false,"a":[1,{}]},"ok":true,"scores":[{"rank":2,"nickname":"bob","app":"zuvo","score":10,"wave":1,"games":1,"me":false,"extra":{"rank":"no"}}]})",
       Reply{true, std::vector<Entry>{PLAIN_ENTRY}, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const std::optional<Reply> r = read_reply(c.body);
    // ASSERT inside the loop ends the whole test at the first unreadable body, so later cases go
    // unchecked until it is fixed.
    ASSERT_TRUE(r) << c.body;
    EXPECT_EQ(*r, c.expected) << c.body;
  }
}

// Each body breaks one rule. Numbers must be plain non-negative integers within 32 bits. Types are
// not coerced. Required keys cannot be null or missing, country may be omitted but not null, and
// an array row needs seven or eight values. One bad row sinks the whole reply.
TEST(ReadReply, RefusesEverythingOutsideTheRules) {
  // A valid row placed on both sides of the bad one, so the refusal cannot come from reading only
  // the first or last row.
  const std::string good_row = R"({"rank":2,"nickname":"bob","app":"zuvo","score":10,"wave":1,"games":1,"me":false})";
  const std::vector<std::string> bodies = {
      R"({"ok":true,"scores":[],"scores":[]})",                    // a listed key twice
      R"({"ok":true,"ok":true})",
      R"({"ok":true,"me":{"rank":1,"rank":2}})",
      with_rows(R"({"rank":1.0,"nickname":"b","app":"zuvo","score":1,"wave":1,"games":1,"me":false})"),
      with_rows(R"({"rank":1e0,"nickname":"b","app":"zuvo","score":1,"wave":1,"games":1,"me":false})"),
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":-1,"wave":1,"games":1,"me":false})"),
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":4294967296,"wave":1,"games":1,"me":false})"),
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":"1","wave":1,"games":1,"me":false})"),
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":1,"wave":1,"games":1,"me":0})"),
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":1,"wave":1,"games":1})"),  // no "me"
      with_rows(R"({"rank":1,"nickname":"b","app":"zuvo","score":1,"wave":1,"games":1,"me":false,"country":null})"),
      with_rows(R"({"rank":1,"nickname":null,"app":"zuvo","score":1,"wave":1,"games":1,"me":false})"),
      with_rows(R"([1,"b","zuvo",1,1,1])"),                        // six values
      with_rows(R"([1,"b","zuvo",1,1,1,false,"FR","x"])"),         // nine values
      with_rows(R"([1,"b","zuvo",1,1,1,false,null])"),
      with_rows(good_row + "," + R"({"rank":2,"nickname":"c","app":"zuvo","score":1.5,"wave":1,"games":1,"me":false})" + "," + good_row),
      with_rows("3"),
      R"({"scores":[)" + good_row + "]}",                          // no "ok", rows present
      R"({"ok":null})",
      R"({"ok":"true"})",
      R"({"ok":true,"scores":{}})",
      R"({"ok":true,"me":[]})",
      R"({"ok":true,"me":[1,2]})",
      R"({"ok":false,"error":3})",
      R"([true,null,null])",                                       // an envelope of three values
      R"({"ok":true} {"ok":true})",                                // trailing text
      R"({"ok":true}x)",
      R"({"ok":true)",                                             // truncated
      "\xEF\xBB\xBF{\"ok\":true}",                                 // byte-order mark
      "{\"ok\":true,\"error\":\"\xFF\"}",                          // not UTF-8
      "",
      "true",
  };
  // read_reply returns an optional, so EXPECT_FALSE checks that no Reply was produced at all.
  for (const std::string& body : bodies) EXPECT_FALSE(read_reply(body)) << body;
}

// BoardFetch is {scores, rank, third flag}. The flag is set only for an HTTP 200 reply with ok
// false and an error beginning "Jeu inconnu". The same error under 404 gives the default {}
// result, like a transport failure.
TEST(ClassifyBoard, FollowsTheFetchRules) {
  struct Case {
    const char* name;
    HttpOutcome outcome;
    BoardFetch expected;
  };
  // The same body is used under 500 and under 200, so only the status decides whether its rows are
  // taken.
  const std::string rows = R"({"ok":true,"scores":[[2,"bob","zuvo",10,1,1,false]],"me":{"rank":9}})";
  // "ok without scores" yields the default result, not an empty board: an empty list needs an
  // explicit "scores":[]. The rank comes from me.rank, so 9 appears as the second field.
  const std::vector<Case> cases = {
      {"transport failure", HttpFailure{"x"}, {}},
      {"404 unknown game", HttpReply{404, R"({"ok":false,"error":"Jeu inconnu : x"})"}, {}},
      {"500 with rows", HttpReply{500, rows}, {}},
      {"unreadable", HttpReply{200, R"({"ok":true,"scores":[[1]]})"}, {}},
      {"ok without scores", HttpReply{200, R"({"ok":true,"me":{"rank":1}})"}, {}},
      {"ok false unknown game", HttpReply{200, R"({"ok":false,"error":"Jeu inconnu : snake"})"}, {std::nullopt, std::nullopt, true}},
      {"ok false other error", HttpReply{200, R"({"ok":false,"error":"panne"})"}, {}},
      {"ok false no error", HttpReply{200, R"({"ok":false,"scores":[]})"}, {}},
      {"empty board", HttpReply{200, R"({"ok":true,"scores":[]})"}, {std::vector<Entry>{}, std::nullopt, false}},
      {"rows and rank", HttpReply{200, rows}, {std::vector<Entry>{PLAIN_ENTRY}, 9u, false}},
      {"rows without rank", HttpReply{200, R"({"ok":true,"scores":[[2,"bob","zuvo",10,1,1,false]]})"},
       {std::vector<Entry>{PLAIN_ENTRY}, std::nullopt, false}},
  };
  // The case name is streamed so a failing expectation says which fetch rule broke.
  for (const Case& c : cases) EXPECT_EQ(classify_board(c.outcome), c.expected) << c.name;
}

}  // namespace
