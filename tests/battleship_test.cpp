// BATAILLE NAVALE: the fleet draw as a property over many seeds, the player's and the computer's
// shots with their scores, the flow against the computer, the online merge from state objects
// written as JSON, and a few pixels of the drawing. The reading of the state's lists is tested
// with the online layer's reader (board_wire_test.cpp).
#include "games/battleship/battleship.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"
#include "support/match_states.h"
#include "support/text_probe.h"

using namespace battleship;

namespace {

using namespace buttons;

constexpr Cell at(int x, int y) { return Cell(y * 10 + x); }

// A board with the given ships (cells in order), nothing shot.
ShipBoard board_with(const std::vector<std::vector<Cell>>& ships) {
  ShipBoard b = ShipBoard::empty();
  for (std::size_t k = 0; k < ships.size(); ++k) {
    b.ships[k] = ships[k];
    for (Cell c : ships[k]) b.cells[c] = BoardCell{true, std::uint8_t(k)};
  }
  return b;
}

// A fixed fleet: ship 0 across row 0, 1 across row 2, 2 and 3 across rows 4 and 6, 4 down column 9.
ShipBoard fixed_fleet() {
  return board_with({{0, 1, 2, 3, 4}, {20, 21, 22, 23}, {40, 41, 42}, {60, 61, 62}, {79, 89}});
}

class BattleshipTest : public game_test::GameFixture<Battleship, 1941> {
 protected:
  // One tick with these buttons pressed and held; the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // A battle against the computer on fixed fleets, the player to shoot.
  void battle(std::uint32_t round = 1) {
    game.state = Battleship::BATTLE;
    game.round = round;
    game.enemy = fixed_fleet();
    game.own = fixed_fleet();
    game.timer = 0;
    game.enemy_turn = false;
    game.shots = 0;
    hush();
  }
  void aim(int x, int y) {
    game.cursor_x = x;
    game.cursor_y = y;
  }
};

}  // namespace

TEST(BattleshipFleet, RandomFleetsAreWholeStraightAndApart) {
  for (std::uint64_t seed = 0; seed < 1000; ++seed) {
    rng::seed(seed);
    const ShipBoard b = random_fleet();
    std::size_t ship_cells = 0;
    for (Cell c = 0; c < CELLS; ++c) {
      ship_cells += b.cells[c].has_ship;
      EXPECT_FALSE(b.shot[c]);
    }
    ASSERT_EQ(ship_cells, 17u) << seed;
    ASSERT_EQ(b.ships.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
      const std::vector<Cell>& s = b.ships[k];
      ASSERT_EQ(s.size(), SHIP_SIZES[k]) << seed;
      const bool across = s[1] == s[0] + 1;
      for (std::size_t i = 1; i < s.size(); ++i) {
        ASSERT_EQ(s[i], s[i - 1] + (across ? 1 : 10)) << seed;  // consecutive, from its origin
        if (across) {
          ASSERT_EQ(s[i] / 10, s[0] / 10) << seed;  // no wrap onto the next row
        }
      }
      for (Cell c : s) {
        ASSERT_EQ(b.cells[c], (BoardCell{true, std::uint8_t(k)}));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = int(c % 10) + dx, y = int(c / 10) + dy;
            if (x < 0 || x > 9 || y < 0 || y > 9) continue;
            const BoardCell& n = b.cells[at(x, y)];
            if (n.has_ship) {
              ASSERT_EQ(n.ship, k) << "seed " << seed << ": ships touch at " << c;
            }
          }
      }
    }
  }
}

TEST(BattleshipFleet, SunkAndAfloat) {
  ShipBoard b = fixed_fleet();
  EXPECT_FALSE(b.sunk(4));
  b.shot[79] = true;
  EXPECT_FALSE(b.sunk(4));
  b.shot[89] = true;
  EXPECT_TRUE(b.sunk(4));
  EXPECT_TRUE(b.cell_sunk(89));
  EXPECT_TRUE(b.any_afloat());
  EXPECT_FALSE(ShipBoard::empty().sunk(0));  // an unrevealed ship is afloat
  EXPECT_TRUE(ShipBoard::empty().any_afloat());
  EXPECT_FALSE(b.sunk(7));
}

TEST_F(BattleshipTest, PlayerShotsScoreByRound) {
  struct Case {
    std::uint32_t round;
    std::vector<Cell> before;  // already shot
    Cell target;
    std::string_view message;
    std::uint32_t points;
    Sfx sound;
  };
  const Case cases[] = {
      {3, {}, 79, "TOUCHÉ !", 30, Sfx::hit},
      {3, {79}, 89, "COULÉ !", 210, Sfx::bonus},  // the ship of size 2
      {1, {0, 1, 2, 3}, 4, "COULÉ !", 160, Sfx::bonus},
      {2, {}, 55, "À L'EAU", 0, Sfx::blip},
  };
  for (const Case& c : cases) {
    battle(c.round);
    for (Cell s : c.before) game.enemy.shot[s] = true;
    aim(int(c.target % 10), int(c.target / 10));
    game.fire(sound);
    EXPECT_EQ(game.score, c.points) << c.target;
    EXPECT_EQ(game.message, std::optional<std::string_view>(c.message));
    EXPECT_EQ(game.message_timer, 70);
    EXPECT_EQ(game.shots, 1u);
    EXPECT_EQ(game.last_shot, std::optional<Cell>(c.target));
    EXPECT_TRUE(sound.is_playing(c.sound));
    EXPECT_TRUE(game.enemy_turn);
    EXPECT_EQ(game.timer, 35);
    game.score = 0;
  }
  // The same cell twice: nothing the second time.
  battle();
  aim(5, 5);
  game.fire(sound);
  hush();
  game.message.reset();
  game.fire(sound);
  EXPECT_EQ(game.shots, 1u);
  EXPECT_FALSE(game.message);
  EXPECT_TRUE(sound.playing().empty());
}

TEST_F(BattleshipTest, TheLastSinkingWinsTheRoundWithItsBonus) {
  battle(2);
  for (Cell c = 0; c < CELLS; ++c)
    if (game.enemy.cells[c].has_ship && c != 89) game.enemy.shot[c] = true;
  for (Cell c : {0, 1, 2, 3, 4}) game.own.shot[c] = true;  // 12 own ship cells intact
  game.shots = 39;
  aim(9, 8);
  game.fire(sound);
  // Sinking the size-2 ship in round 2: 140; then (20 x 12 + 10 x (100 - 40)) x 2 = 1680.
  EXPECT_EQ(game.bonus, 1680u);
  EXPECT_EQ(game.score, 140u + 1680u);
  EXPECT_EQ(game.best, game.score);
  EXPECT_EQ(game.state, Battleship::WON);
  EXPECT_EQ(game.timer, 180);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  // More than 100 shots: the shot part of the bonus is 0, not negative.
  battle(1);
  for (Cell c = 0; c < CELLS; ++c)
    if (game.enemy.cells[c].has_ship && c != 89) game.enemy.shot[c] = true;
  game.shots = 150;
  aim(9, 8);
  game.fire(sound);
  EXPECT_EQ(game.bonus, 20u * 17u);
}

TEST_F(BattleshipTest, NewRoundKeepsRoundAndScore) {
  game.round = 4;
  game.score = 1234;
  game.cursor_x = 0;
  game.shots = 9;
  game.last_shot = 3;
  game.new_round();
  EXPECT_EQ(game.round, 4u);
  EXPECT_EQ(game.score, 1234u);
  EXPECT_EQ(game.cursor_x, 5);
  EXPECT_EQ(game.cursor_y, 5);
  EXPECT_EQ(game.shots, 0u);
  EXPECT_FALSE(game.last_shot);
  EXPECT_EQ(game.state, Battleship::PLACING);
  EXPECT_EQ(game.own.intact_cells(), 17u);
}

TEST(BattleshipComputer, FinishesADamagedShip) {
  struct Case {
    std::vector<Cell> shots;
    std::set<Cell> candidates;
  };
  const Case cases[] = {
      {{at(3, 4)}, {at(3, 3), at(3, 5), at(2, 4), at(4, 4)}},     // one hit: its four neighbours
      {{at(3, 4), at(4, 4)}, {at(2, 4), at(5, 4)}},               // a line: its two ends
      {{at(3, 4), at(4, 4), at(2, 4)}, {at(1, 4), at(5, 4)}},
      {{at(0, 0)}, {at(0, 1), at(1, 0)}},                         // a corner: two
  };
  for (const Case& c : cases) {
    // A long ship across row 4 (and another in the corner) so nothing is sunk.
    ShipBoard own = board_with({{at(1, 4), at(2, 4), at(3, 4), at(4, 4), at(5, 4)}, {at(0, 0), at(1, 0), at(2, 0), at(3, 0)}});
    for (Cell s : c.shots) own.shot[s] = true;
    std::set<Cell> seen;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      rng::seed(seed);
      seen.insert(computer_target(own, 1));
    }
    EXPECT_EQ(seen, c.candidates) << c.shots.size();
  }
}

TEST(BattleshipComputer, AHitWithNoFreeNeighbourFallsThrough) {
  ShipBoard own = board_with({{at(4, 4), at(5, 4)}});
  for (Cell c : {at(4, 4), at(4, 3), at(4, 5), at(3, 4)}) own.shot[c] = true;
  own.shot[at(5, 4)] = false;
  // (4,4) hit with (5,4) free: the candidate is (5,4).
  rng::seed(3);
  EXPECT_EQ(computer_target(own, 1), at(5, 4));
  own.shot[at(5, 4)] = true;  // now sunk: no damaged ship left, a random shot
  rng::seed(3);
  const Cell c = computer_target(own, 1);
  EXPECT_FALSE(own.shot[c]);
}

TEST(BattleshipComputer, DirectHitsFromRoundFive) {
  // The direct-hit draw: before round 5 none at all (the generator is left as it was).
  const ShipBoard own = fixed_fleet();
  for (const std::uint32_t round : {1u, 4u}) {
    rng::seed(11);
    (void)computer_target(own, round);
    const std::uint64_t after = rng::next_u64();
    rng::seed(11);
    std::vector<Cell> open;
    for (Cell c = 0; c < CELLS; ++c)
      if (round < 3 || (c % 10 + c / 10) % 2 == 0) open.push_back(c);
    (void)rng::below(0, std::int64_t(open.size()));
    EXPECT_EQ(rng::next_u64(), after) << round;  // exactly one draw: the random shot
  }
  // From round 5 the share of direct hits grows with the round: 4 %, then 20 % from round 9. The
  // random shot keeps to the 50 even cells, 10 of which hold a ship here: a hit rate of 0.2 without
  // direct hits, 0.232 in round 5 and 0.36 from round 9.
  struct Case {
    std::uint32_t round;
    int lo, hi;  // hits out of 20000 shots at the untouched fleet
  };
  for (const Case c : {Case{5, 4450, 4830}, Case{9, 6950, 7450}, Case{30, 6950, 7450}}) {
    rng::seed(5);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) hits += own.cells[computer_target(own, c.round)].has_ship;
    EXPECT_GE(hits, c.lo) << c.round;
    EXPECT_LE(hits, c.hi) << c.round;
  }
}

TEST(BattleshipComputer, RandomShotsSpareSunkShipsAndKeepToTheCheckerboard) {
  ShipBoard own = board_with({{at(4, 4), at(5, 4)}, {at(0, 9), at(1, 9), at(2, 9)}});
  own.shot[at(4, 4)] = own.shot[at(5, 4)] = true;  // ship 0 sunk
  std::set<Cell> round1, round2, round3;
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    rng::seed(seed);
    round1.insert(computer_target(own, 1));
    round2.insert(computer_target(own, 2));
    round3.insert(computer_target(own, 3));
  }
  EXPECT_TRUE(round1.count(at(3, 3)));  // round 1: next to the sunk ship too
  for (Cell c : round2) {
    const int x = int(c % 10), y = int(c / 10);
    EXPECT_FALSE(x >= 3 && x <= 6 && y >= 3 && y <= 5) << c;
  }
  // The checkerboard begins with round 3: round 2 still shoots at odd cells.
  EXPECT_TRUE(std::any_of(round2.begin(), round2.end(), [](Cell c) { return (c % 10 + c / 10) % 2 == 1; }));
  for (Cell c : round3) EXPECT_EQ((c % 10 + c / 10) % 2, 0u) << c;
  // With no even cell left, an odd one.
  ShipBoard full = board_with({{at(1, 0), at(2, 0)}});
  for (Cell c = 0; c < CELLS; ++c)
    if ((c % 10 + c / 10) % 2 == 0) full.shot[c] = true;
  full.shot[at(1, 0)] = false;
  rng::seed(1);
  EXPECT_EQ((computer_target(full, 3) % 10 + computer_target(full, 3) / 10) % 2, 1u);
}

TEST_F(BattleshipTest, ComputerShotAndTheLostRound) {
  battle();
  game.enemy_turn = true;
  for (Cell c = 0; c < CELLS; ++c)
    if (game.own.cells[c].has_ship && c != 89) game.own.shot[c] = true;
  game.own.shot[79] = true;  // ship 4: one hit, one cell left
  game.own.shot[69] = game.own.shot[78] = true;  // its other neighbours already missed: 89 is next
  game.computer_shot(sound);
  EXPECT_EQ(game.enemy_last_shot, std::optional<Cell>(89));
  EXPECT_EQ(game.message, std::optional<std::string_view>("L'ENNEMI VOUS COULE"));
  EXPECT_EQ(game.state, Battleship::LOST);
  EXPECT_EQ(game.timer, 150);
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
  // 150 ticks later: game over, once.
  int overs = 0;
  for (int i = 0; i < 150; ++i)
    for (const GameEvent& e : tick()) overs += e.kind == GameEvent::Kind::game_over;
  EXPECT_EQ(overs, 1);
  EXPECT_EQ(game.state, Battleship::OVER);
  EXPECT_TRUE(tick().empty());
}

TEST_F(BattleshipTest, ShotTiming) {
  battle();
  aim(5, 5);
  tick(A);  // the player's shot: the computer answers on the 36th tick
  ASSERT_TRUE(game.enemy_turn);
  const std::size_t shot_before = std::count(game.own.shot.begin(), game.own.shot.end(), true);
  for (int i = 0; i < 35; ++i) tick(A);
  EXPECT_EQ(std::size_t(std::count(game.own.shot.begin(), game.own.shot.end(), true)), shot_before);
  tick();
  EXPECT_EQ(std::size_t(std::count(game.own.shot.begin(), game.own.shot.end(), true)), shot_before + 1);
  EXPECT_FALSE(game.enemy_turn);
  EXPECT_EQ(game.timer, 25);
  const std::uint32_t shots = game.shots;
  for (int i = 0; i < 25; ++i) tick(A);  // ignored during the countdown
  EXPECT_EQ(game.shots, shots);
  aim(6, 6);
  tick(A);
  EXPECT_EQ(game.shots, shots + 1);
}

TEST_F(BattleshipTest, CursorWraps) {
  struct Case {
    int x, y;
    Button b;
    int want_x, want_y;
  };
  for (const Case c : {Case{0, 0, Button::left, 9, 9}, Case{9, 9, Button::right, 0, 0}, Case{4, 0, Button::up, 4, 0},
                       Case{4, 9, Button::down, 4, 9}, Case{0, 5, Button::left, 9, 4}, Case{9, 5, Button::right, 0, 6}}) {
    aim(c.x, c.y);
    game.move_cursor(bit(c.b));
    EXPECT_EQ(game.cursor_x, c.want_x);
    EXPECT_EQ(game.cursor_y, c.want_y);
  }
}

TEST_F(BattleshipTest, LobbyPauseAndLeave) {
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});  // Esc in the lobby's menu
  tick(A);  // against the computer
  EXPECT_EQ(game.state, Battleship::PLACING);
  EXPECT_EQ(game.round, 1u);
  const ShipBoard before = game.own;
  tick(C);  // another placement
  EXPECT_FALSE(before.cells == game.own.cells && before.ships == game.own.ships);
  tick(A);
  EXPECT_EQ(game.state, Battleship::BATTLE);
  tick(P);
  EXPECT_EQ(game.state, Battleship::PAUSED);
  tick(P);
  EXPECT_EQ(game.state, Battleship::BATTLE);
  game.pause(sound);
  EXPECT_EQ(game.state, Battleship::PAUSED);
  EXPECT_TRUE(tick(A).empty());
  EXPECT_EQ(game.state, Battleship::BATTLE);
  // P and Esc together pause, then leave.
  EXPECT_EQ(tick(P | B), std::vector<GameEvent>{GameEvent::leave()});
  // Esc at game over shows the lobby; Space there starts round 1 with score 0.
  game.state = Battleship::OVER;
  game.score = 500;
  game.round = 3;
  tick(B);
  EXPECT_EQ(game.state, Battleship::LOBBY);
  game.state = Battleship::OVER;
  tick(A);
  EXPECT_EQ(game.state, Battleship::PLACING);
  EXPECT_EQ(game.score, 0u);
  EXPECT_EQ(game.round, 1u);
}

namespace {

// A game whose session is a bare handle fed by the test.
struct OnlineBattleship : BattleshipTest {
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> match = Channel<MatchEvent>::make();

  void SetUp() override {
    BattleshipTest::SetUp();
    game.session = OnlineSession::over_channels(commands.sender, std::move(match.receiver));
    game.state = Battleship::WAITING;
    feed(MatchEvent{MatchEvent::Started{1, std::nullopt}});
    state(R"({"status":"playing","turn":1,"battleship":{"shots":[],"opp_shots":[],"opp_ready":false}})");
    tick();  // playing: placement
    game.own = fixed_fleet();
  }
  void feed(MatchEvent e) { match.sender.send(std::move(e)); }
  void state(const char* text) { feed(test_support::state_event(text)); }
  std::vector<MatchMove> sent() {
    std::vector<MatchMove> out;
    while (auto c = commands.receiver.try_recv())
      if (*c) out.push_back(**c);
    return out;
  }
};

}  // namespace

TEST_F(OnlineBattleship, PlacementThenShotsMergedFromTheServer) {
  ASSERT_EQ(game.state, Battleship::PLACING);
  EXPECT_EQ(game.enemy.intact_cells(), 0u);  // the opponent's fleet is unknown
  tick(A);
  EXPECT_EQ(game.state, Battleship::BATTLE);
  const std::vector<MatchMove> fleet{BattleshipFleet{{{0, 1, 2, 3, 4}, {20, 21, 22, 23}, {40, 41, 42}, {60, 61, 62}, {79, 89}}}};
  EXPECT_EQ(sent(), fleet);
  // Not ready: Space fires nothing.
  aim(3, 3);
  tick(A);
  EXPECT_TRUE(sent().empty());
  state(R"({"status":"playing","turn":1,"battleship":{"shots":[],"opp_shots":[],"opp_ready":true}})");
  tick(A);
  const std::vector<MatchMove> fire{BattleshipFire{33}};
  EXPECT_EQ(sent(), fire);
  EXPECT_TRUE(game.enemy_turn);
  EXPECT_FALSE(game.enemy.shot[33]);  // marked only by the next state
  tick(A);
  EXPECT_TRUE(sent().empty());  // pending: not twice
  hush();
  state(R"({"status":"playing","turn":2,"battleship":{"shots":[[33,1]],"opp_shots":[[79,1],[500,1]],"opp_ready":true}})");
  tick();
  EXPECT_TRUE(game.enemy.shot[33]);
  EXPECT_EQ(game.enemy.cells[33], (BoardCell{true, UNKNOWN_SHIP}));
  EXPECT_EQ(game.last_shot, std::optional<Cell>(33));
  EXPECT_EQ(game.shots, 1u);
  EXPECT_TRUE(game.own.shot[79]);
  EXPECT_EQ(game.enemy_last_shot, std::optional<Cell>(79));
  EXPECT_EQ(game.message, std::optional<std::string_view>("L'ENNEMI VOUS TOUCHE"));
  EXPECT_TRUE(sound.is_playing(Sfx::hit));
  EXPECT_TRUE(sound.is_playing(Sfx::bump));
  // The same lists again: no sound; a sunk ship revealed by the server.
  hush();
  state(R"({"status":"playing","turn":1,"battleship":{"shots":[[33,1],[34,2]],"sunk":[{"k":4,"cells":[33,34]}],"opp_shots":[[79,1]],"opp_ready":true}})");
  tick();
  EXPECT_TRUE(game.enemy.sunk(4));
  EXPECT_EQ(game.message, std::optional<std::string_view>("COULÉ !"));
  hush();
  state(R"({"status":"playing","turn":1,"battleship":{"shots":[[33,1],[34,2]],"sunk":[{"k":4,"cells":[33,34]}],"opp_shots":[[79,1]],"opp_ready":true}})");
  tick();
  EXPECT_TRUE(sound.playing().empty());
  // Pausing does not stop the match: the opponent's shots still land.
  tick(P);
  EXPECT_EQ(game.state, Battleship::PAUSED);
  state(R"({"status":"playing","turn":1,"battleship":{"shots":[[33,1],[34,2]],"opp_shots":[[79,1],[89,2]],"opp_ready":true}})");
  tick();
  EXPECT_TRUE(game.own.shot[89]);
  EXPECT_TRUE(game.own.sunk(4));
  // The end: the opponent's fleet shown, the result, then back to the lobby.
  tick(A);
  state(R"({"status":"over","winner":2,"reason":"fleet","battleship":{"shots":[[33,1]],"opp_fleet":[[0,1,2,3,4]],"opp_shots":[]}})");
  tick();
  EXPECT_EQ(game.state, Battleship::OVER);
  EXPECT_EQ(game.enemy.ships[0], (std::vector<Cell>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
  tick(A);
  EXPECT_EQ(game.state, Battleship::LOBBY);
  EXPECT_FALSE(game.session.is_online());
}

// Space fires only once the opponent has placed its fleet: with the move answered and the turn
// the player's, an "opp_ready" that is false, missing or not a bool still holds the shot back.
TEST_F(OnlineBattleship, NoShotBeforeTheOpponentIsReady) {
  tick(A);
  ASSERT_EQ(game.state, Battleship::BATTLE);
  sent();
  aim(3, 3);
  for (const char* ready : {R"("opp_ready":false)", R"("x":0)", R"("opp_ready":"true")", R"("opp_ready":1)"}) {
    state((std::string(R"({"status":"playing","turn":1,"battleship":{"shots":[],"opp_shots":[],)") + ready + "}}").c_str());
    tick();
    ASSERT_FALSE(game.session.pending) << ready;
    ASSERT_TRUE(game.is_my_turn()) << ready;
    tick(A);
    EXPECT_TRUE(sent().empty()) << ready;
  }
  state(R"({"status":"playing","turn":1,"battleship":{"shots":[],"opp_shots":[],"opp_ready":true}})");
  tick();
  tick(A);
  EXPECT_EQ(sent(), (std::vector<MatchMove>{BattleshipFire{33}}));
}

TEST_F(OnlineBattleship, HostileStatesChangeNothingTheyShouldNot) {
  for (const char* text : {R"({"status":"playing","battleship":null})", R"({"status":"playing"})",
                           R"({"status":"playing","battleship":7})",
                           R"({"status":"playing","battleship":{"shots":{"a":1},"sunk":[[999,-4]],"opp_fleet":"x"}})"}) {
    state(text);
    tick();
    EXPECT_EQ(std::count(game.enemy.shot.begin(), game.enemy.shot.end(), true), 0) << text;
    EXPECT_EQ(std::count(game.own.shot.begin(), game.own.shot.end(), true), 0) << text;
  }
}

// A "battleship" value of another type than an object is merged as empty lists, which clears the
// enemy grid; a null one, like a state without it, is not merged at all.
TEST_F(OnlineBattleship, ABattleshipValueOfAnotherTypeMergesAsEmptyLists) {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      {R"({"status":"playing","turn":1,"battleship":7})", false},
      {R"({"status":"playing","turn":1,"battleship":[[33,1]]})", false},
      {R"({"status":"playing","turn":1,"battleship":"x"})", false},
      {R"({"status":"playing","turn":1,"battleship":false})", false},
      {R"({"status":"playing","turn":1,"battleship":null})", true},
      {R"({"status":"playing","turn":1})", true},
  };
  for (const Case& c : cases) {
    state(R"({"status":"playing","turn":1,"battleship":{"shots":[[33,1]],"opp_shots":[],"opp_ready":true}})");
    tick();
    ASSERT_TRUE(game.enemy.shot[33]) << c.text;
    ASSERT_EQ(game.shots, 1u) << c.text;
    state(c.text);
    tick();
    EXPECT_EQ(game.enemy.shot[33], c.kept) << c.text;
    EXPECT_EQ(game.shots, c.kept ? 1u : 0u) << c.text;
    EXPECT_FALSE(game.opponent_ready()) << c.text;
  }
}

// The turn is the player's only while "turn" is a non-negative integer equal to the seat: no low
// bits taken, no text, no fraction.
TEST_F(OnlineBattleship, TheTurnIsTheSeatAsAWholeNumber) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},     {"2", false},    {"257", false},  {R"("1")", false}, {"1.0", false},
      {"-1", false},   {"null", false}, {"true", false}, {"[1]", false},
  };
  for (const auto& [turn, mine] : cases) {
    state((std::string(R"({"status":"playing","battleship":{"opp_ready":true},"turn":)") + turn + "}").c_str());
    tick();
    EXPECT_EQ(game.is_my_turn(), mine) << turn;
  }
  state(R"({"status":"playing","battleship":{"opp_ready":true}})");
  tick();
  EXPECT_FALSE(game.is_my_turn());
}

TEST_F(BattleshipTest, DrawsTheBattleScreen) {
  battle();
  game.enemy.shot[at(9, 8)] = game.enemy.shot[at(9, 7)] = true;  // ship 4 sunk
  game.enemy.shot[at(5, 5)] = true;                             // a miss
  game.own.shot[at(5, 5)] = true;
  game.frame = 1;
  Canvas c(224, 256);
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(51 + 13 * 0, 36 + 13 * 9 + 11), 0x0E2A47u);  // water
  EXPECT_EQ(c.get_pixel(51 + 13 * 9 + 4, 36 + 13 * 7 + 4), 0xFF4554u);  // the cross of a sunk ship
  EXPECT_EQ(c.get_pixel(51 + 13 * 9 + 1, 36 + 13 * 7 + 1), 0x4A1A1Eu);
  EXPECT_EQ(c.get_pixel(51 + 13 * 5 + 5, 36 + 13 * 5 + 5), 0x9FC4E8u);  // the miss dot
  EXPECT_EQ(c.get_pixel(18 + 6 * 5 + 2, 180 + 6 * 5 + 2), 0x9FC4E8u);   // the small grid's miss at (2, 2)
  EXPECT_EQ(c.get_pixel(92, 225), 0x8A9099u);                           // the own fleet list: afloat
  EXPECT_EQ(c.get_pixel(92 + 20 + 3 + 16 + 3 + 12 + 3 + 12 + 3, 200), 0xFF4554u);  // the enemy's sunk bar
  EXPECT_EQ(probe::text_band(c, 171, 0xB5F23Au), probe::lone_text(tr("À VOUS DE TIRER"), 112, 171, 0xB5F23Au,
                                                                         Align::centre, 224, 256));
}
