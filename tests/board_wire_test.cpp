// The reading of the match service's state objects into the records the board games see: every
// member of the wrong type, malformed entry, out-of-range number and repeated key, table by table.
// The moves' bytes are pinned where they leave, over HTTP (match_http_test.cpp).
#include "online/board_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Ships = std::vector<BattleshipShip>;
using Shots = std::vector<BattleshipShot>;
constexpr std::uint8_t S = DADA_STABLE;
constexpr std::uint64_t MAX = 18446744073709551615ull;

MatchState read(const std::string& text) { return read_match_state(nlohmann::json::parse(text)); }

}  // namespace

TEST(BoardWire, WhatIsNoObjectReadsAsNoStateAtAll) {
  for (const char* text : {"null", "[1,2]", R"("x")", "3", "true", "{}", R"({"other":1})"})
    EXPECT_EQ(read(text), MatchState{}) << text;
  // ... which is also the state a match has before its first.
  EXPECT_EQ(MatchState{}.status, StateStatus::other);
  EXPECT_TRUE(MatchState{}.dada.awaiting_roll);
}

// Each row: a state, and what it sets in an otherwise default record.
TEST(BoardWire, TheMembersEveryGameReads) {
  struct Case {
    const char* text;
    void (*set)(MatchState&);
  };
  const Case cases[] = {
      {R"({"status":"waiting"})", [](MatchState& s) { s.status = StateStatus::waiting; }},
      {R"({"status":"playing"})", [](MatchState& s) { s.status = StateStatus::playing; }},
      {R"({"status":"over"})", [](MatchState& s) { s.status = StateStatus::over; }},
      {R"({"status":"cancelled"})", [](MatchState& s) { s.status = StateStatus::cancelled; }},
      {R"({"status":"Over"})", [](MatchState&) {}},
      {R"({"status":"over "})", [](MatchState&) {}},
      {R"({"status":3})", [](MatchState&) {}},
      {R"({"status":["over"]})", [](MatchState&) {}},
      {R"({"status":null})", [](MatchState&) {}},
      {R"({"opponent":"Zoé"})", [](MatchState& s) { s.opponent = "Zoé"; }},
      {R"({"opponent":3})", [](MatchState&) {}},
      {R"({"opponent":{"name":"Zoé"}})", [](MatchState&) {}},
      {R"({"turn":1})", [](MatchState& s) { s.turn = 1; }},
      {R"({"turn":0})", [](MatchState& s) { s.turn = 0; }},
      {R"({"turn":257})", [](MatchState& s) { s.turn = 257; }},
      {R"({"turn":18446744073709551615})", [](MatchState& s) { s.turn = MAX; }},
      {R"({"turn":"1"})", [](MatchState&) {}},
      {R"({"turn":1.0})", [](MatchState&) {}},
      {R"({"turn":-1})", [](MatchState&) {}},
      {R"({"turn":null})", [](MatchState&) {}},
      {R"({"winner":2})", [](MatchState& s) { s.winner = 2; }},
      {R"({"winner":258})", [](MatchState& s) { s.winner = 258; }},
      {R"({"winner":18446744073709551615})", [](MatchState& s) { s.winner = MAX; }},
      {R"({"winner":0})", [](MatchState&) {}},
      {R"({"winner":-0})", [](MatchState&) {}},
      {R"({"winner":-1})", [](MatchState& s) { s.negative_winner = true; }},
      {R"({"winner":-9223372036854775808})", [](MatchState& s) { s.negative_winner = true; }},
      {R"({"winner":1.5})", [](MatchState&) {}},
      {R"({"winner":2.0})", [](MatchState&) {}},
      {R"({"winner":-2.0})", [](MatchState&) {}},
      {R"({"winner":"2"})", [](MatchState&) {}},
      {R"({"winner":true})", [](MatchState&) {}},
      {R"({"reason":"dada"})", [](MatchState& s) { s.reason = "dada"; }},
      {R"({"reason":""})", [](MatchState&) {}},
      {R"({"reason":3})", [](MatchState&) {}},
      // A repeated key counts by its last value.
      {R"({"status":"over","status":"playing"})", [](MatchState& s) { s.status = StateStatus::playing; }},
      {R"({"turn":1,"turn":"2"})", [](MatchState&) {}},
      {R"({"winner":-1,"winner":2,"opponent":"A","opponent":"B"})", [](MatchState& s) {
         s.winner = 2;
         s.opponent = "B";
       }},
  };
  for (const Case& c : cases) {
    MatchState expected;
    c.set(expected);
    EXPECT_EQ(read(c.text), expected) << c.text;
  }
}

// BATAILLE NAVALE's lists: malformed entries skipped one by one, cells outside 0..99 and ship
// numbers above 4 never read.
TEST(BoardWire, BattleshipShotsAndShips) {
  const std::pair<const char*, Shots> shots[] = {
      {R"([[5,0],[6,1],[7,2],[100,1],[-1,0],[8,-1],"x",[9],[10,0.5],[11,3]])", {{5, 0}, {6, 1}, {7, 2}, {11, 3}}},
      {R"([[99,0,7],[0,18446744073709551615],[5.0,1],["5",1],[null,1],{"0":5,"1":1}])", {{99, 0}, {0, MAX}}},
      {R"({"a":1})", {}},
      {"3", {}},
      {"null", {}},
  };
  for (const auto& [list, expected] : shots) {
    const std::string text = std::string(list);
    EXPECT_EQ(read(R"({"battleship":{"shots":)" + text + "}}").battleship->shots, expected) << list;
    EXPECT_EQ(read(R"({"battleship":{"opp_shots":)" + text + "}}").battleship->opp_shots, expected) << list;
  }
  const std::pair<const char*, Ships> ships[] = {
      {"[[1,2,3]]", {{0, {1, 2, 3}}}},
      {R"([{"k":3,"cells":[7,8]}])", {{3, {7, 8}}}},
      {R"([{"cells":[7,8]}])", {}},
      {R"([[], 5, [1,200,-3,"4",2], {"k":7,"cells":[1]}, {"k":1,"cells":3}, {"k":4,"cells":[]}])", {{0, {}}, {2, {1, 2}}, {4, {}}}},
      {"[[1],[2],[3],[4],[5],[6]]", {{0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}, {4, {5}}}},  // no sixth ship by position
      {R"([{"k":"3","cells":[1]},{"k":-1,"cells":[1]},{"k":3.0,"cells":[1]},{"k":5,"cells":[1]},{"k":3}])", {}},
      {R"([{"k":2,"cells":[99,100,1.0,null,[3]],"k":4}])", {{4, {99}}}},
      {R"([null,true,"x",{"k":0,"cells":{"0":1}}])", {}},
      {"3", {}},
      {R"({"k":1,"cells":[1]})", {}},
  };
  for (const auto& [list, expected] : ships) {
    const std::string text = std::string(list);
    EXPECT_EQ(read(R"({"battleship":{"sunk":)" + text + "}}").battleship->sunk, expected) << list;
    EXPECT_EQ(read(R"({"battleship":{"opp_fleet":)" + text + "}}").battleship->opp_fleet, expected) << list;
  }
}

// "battleship" is read whenever it is there and not null; a value that is no object reads as empty
// lists. "opp_ready" counts only as the boolean true.
TEST(BoardWire, BattleshipPartAndTheOpponentsReadiness) {
  const std::pair<const char*, std::optional<BattleshipState>> parts[] = {
      {R"({"battleship":{}})", BattleshipState{}},
      {R"({"battleship":7})", BattleshipState{}},
      {R"({"battleship":[[33,1]]})", BattleshipState{}},
      {R"({"battleship":"x"})", BattleshipState{}},
      {R"({"battleship":false})", BattleshipState{}},
      {R"({"battleship":null})", std::nullopt},
      {R"({"status":"playing"})", std::nullopt},
  };
  for (const auto& [text, expected] : parts) EXPECT_EQ(read(text).battleship, expected) << text;
  const std::pair<const char*, bool> ready[] = {
      {"true", true}, {"false", false}, {R"("true")", false}, {"1", false}, {"null", false}, {"[true]", false},
  };
  for (const auto& [value, expected] : ready)
    EXPECT_EQ(read(std::string(R"({"battleship":{"opp_ready":)") + value + "}}").battleship->opp_ready, expected) << value;
  EXPECT_FALSE(read(R"({"battleship":{}})").battleship->opp_ready);
  EXPECT_TRUE(read(R"({"battleship":{"opp_ready":false,"opp_ready":true}})").battleship->opp_ready);
}

TEST(BoardWire, ChessMoves) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {R"({"chess":{"moves":["e2e4","e7e5"]}})", {"e2e4", "e7e5"}},
      {R"({"chess":{"moves":["e2e4",7,null,{"m":1},"e7e5",["g1f3"],""]}})", {"e2e4", "e7e5", ""}},
      {R"({"chess":{"moves":"e2e4"}})", {}},
      {R"({"chess":{"moves":{"0":"e2e4"}}})", {}},
      {R"({"chess":3})", {}},
      {R"({"chess":["e2e4"]})", {}},
      {R"({"moves":["e2e4"]})", {}},
      {R"({"chess":{"moves":["e2e4"],"moves":["d2d4"]}})", {"d2d4"}},
  };
  for (const auto& [text, moves] : cases) EXPECT_EQ(read(text).chess.moves, moves) << text;
}

// DADA's log: entries of three integers at least, the player and the die non-negative, the die
// and the horse cut to their low 8 bits (the horse as a signed byte); others skipped.
TEST(BoardWire, DadaLog) {
  const std::pair<const char*, std::vector<DadaLogEntry>> cases[] = {
      {R"([[2,3], "x", [-1,3,0], [1,-3,0], [2,3,1.5], [2,4,-1], [1,6,300], [7,2,1,9]])", {{2, 4, -1}, {1, 6, 44}, {7, 2, 1}}},
      {R"([[2,262,255],[1,1,-129],[18446744073709551615,0,9223372036854775807],[1,1,9223372036854775808]])",
       {{2, 6, -1}, {1, 1, 127}, {MAX, 0, -1}}},
      {R"([[1,1.0,0],[1,1,0.0],["1",1,0],[1,null,0],{"0":1,"1":1,"2":0}])", {}},
      {R"({"0":[1,1,0]})", {}},
      {"3", {}},
  };
  for (const auto& [log, entries] : cases)
    EXPECT_EQ(read(std::string(R"({"dada":{"log":)") + log + "}}").dada.log, entries) << log;
  EXPECT_TRUE(read(R"({"dada":7})").dada.log.empty());
  EXPECT_TRUE(read(R"({"log":[[1,1,0]]})").dada.log.empty());
}

// The die: a non-negative integer cut to its low 8 bits; only null or no member waits for a roll.
TEST(BoardWire, DadaDie) {
  struct Case {
    const char* dada;
    std::optional<std::uint8_t> die;
    bool awaiting_roll;
  };
  const Case cases[] = {
      {R"({})", std::nullopt, true},       {R"({"die":null})", std::nullopt, true},
      {R"({"die":3})", 3, false},          {R"({"die":262})", 6, false},
      {R"({"die":0})", 0, false},          {R"({"die":18446744073709551615})", 255, false},
      {R"({"die":"3"})", std::nullopt, false}, {R"({"die":3.0})", std::nullopt, false},
      {R"({"die":-3})", std::nullopt, false},  {R"({"die":[3]})", std::nullopt, false},
      {R"({"die":false})", std::nullopt, false}, {R"({"die":3,"die":null})", std::nullopt, true},
      {"7", std::nullopt, true},           {"null", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const DadaState d = read(std::string(R"({"dada":)") + c.dada + "}").dada;
    EXPECT_EQ(d.die, c.die) << c.dada;
    EXPECT_EQ(d.awaiting_roll, c.awaiting_roll) << c.dada;
  }
  EXPECT_TRUE(read(R"({"die":3})").dada.awaiting_roll);  // "die" belongs inside "dada"
}

// The horse table: both colours must be arrays whose first four elements are integers from the
// most negative to the largest signed 64-bit value, kept as their low 8 bits; a short array ends
// in stables, elements after the fourth are not read; anything else leaves the table unread.
TEST(BoardWire, DadaHorses) {
  using Table = std::array<DadaPositions, 2>;
  const std::pair<const char*, std::optional<Table>> cases[] = {
      {R"({"1":[255,0,255,255],"2":[-1,-1,-1,-1]})", Table{{{S, 0, S, S}, {S, S, S, S}}}},
      {R"({"1":[256,-2,7,8,"x"],"2":[]})", Table{{{0, 254, 7, 8}, {S, S, S, S}}}},
      {R"({"1":[9223372036854775807,-9223372036854775808,1,1],"2":[3]})", Table{{{255, 0, 1, 1}, {3, S, S, S}}}},
      {R"({"1":[5,255,255,255],"2":[255,30]})", Table{{{5, S, S, S}, {S, 30, S, S}}}},
      {R"({"1":[9223372036854775808,1,1,1],"2":[]})", std::nullopt},
      {R"({"1":[1,"x",3,4],"2":[]})", std::nullopt},
      {R"({"1":[1.5],"2":[]})", std::nullopt},
      {R"({"1":[1,1,1,1],"2":[null]})", std::nullopt},
      {R"({"1":[1,1,1,1],"2":{"0":1}})", std::nullopt},
      {R"({"1":[1,1,1,1]})", std::nullopt},
      {R"({"2":[1,1,1,1]})", std::nullopt},
      {R"([[1,1,1,1],[1]])", std::nullopt},
      {"3", std::nullopt},
      {R"({"1":[1,1,1,1],"1":[2,2,2,2],"2":[]})", Table{{{2, 2, 2, 2}, {S, S, S, S}}}},
  };
  for (const auto& [horses, table] : cases)
    EXPECT_EQ(read(std::string(R"({"dada":{"horses":)") + horses + "}}").dada.horses, table) << horses;
}
