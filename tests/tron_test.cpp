/*
 * Exercises the Tron game through the shared game fixture. Ticks fed with held buttons drive it
 * through the title, play, pause, round-over and over states, while direct calls to new_round,
 * step, choose_turn, free_space and render test each rule on its own. The fixture helpers rebuild
 * a round by hand: place clears the arena, writes each bike's index plus one into its cell and
 * pushes the bonus countdown out of reach, and step_tick primes the step counter so the next tick
 * moves the bikes once. Tests that depend on chance reseed rng, replay the expected draws, then
 * reseed and compare the generator's next output. This checks the order and number of draws as
 * well as the result.
 */
#include "games/tron.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string_view>

#include "app/selftest.h"
#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

using tron::Bike;

namespace {

using namespace buttons;

// The headings run clockwise and index tron::BIKE_DIRS. As the step tests trace, up lowers y,
// right raises x, down raises y and left lowers x. A right turn adds one to the heading and a left
// turn subtracts one, wrapping modulo four.
constexpr std::uint32_t UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3;
// Any non-zero cell blocks a bike. Tests use this value for walls and trails that belong to no
// bike they place.
constexpr std::uint8_t BLOCKED = 4;  // a trail cell of bike 3

// Builds on the fixture's game, sound, theme and collected events. The helpers set exact positions
// so that a single step or a single choice can be checked in isolation.
class TronTest : public game_test::GameFixture<Tron, 19> {
 protected:
  // One tick with these buttons pressed and held; the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // Starts a new run in the given mode from the title.
  void start(bool two = false) {
    // Forcing the title state and mode before pressing A means every start goes through the
    // new-game setup, whatever state the previous case left. The assertion only returns from
    // start, so a failed start still lets the caller run on.
    game.core.state = Tron::TITLE;
    game.two_players = two;
    tick(A);
    ASSERT_EQ(game.core.state, Tron::PLAY);
  }
  // Runs one tick that carries a step.
  void step_tick(std::uint32_t pressed = 0) {
    // step_interval gives the number of ticks per step, which is 1 or 2 as StepIntervals shows.
    // Setting the counter one below it makes the coming tick the one that steps.
    game.step_counter = Tron::step_interval(game.round, game.two_players) - 1;
    tick(pressed);
  }
  // Replaces the round's bikes (their cells marked in a cleared arena) and keeps the bonus away.
  void place(std::initializer_list<Bike> list) {
    game.arena.fill(0);
    // The bikes keep the order of the list, and bike i's starting cell holds i + 1, as the game's
    // own trails do.
    game.bikes.assign(list);
    for (std::size_t i = 0; i < game.bikes.size(); ++i)
      game.arena[tron::cell_index(game.bikes[i].x, game.bikes[i].y)] = std::uint8_t(i + 1);
    game.bonus.reset();
    // A countdown of a million ticks keeps a bonus from appearing during the test.
    game.bonus_countdown = 1'000'000;
  }
  // Passing 0 frees a cell instead, as the driver test does to carve pockets out of a filled
  // arena.
  void mark(std::int32_t x, std::int32_t y, std::uint8_t v = BLOCKED) { game.arena[tron::cell_index(x, y)] = v; }
};

// A human-driven bike (no queued turn keeps its heading).
Bike human(std::int32_t x, std::int32_t y, std::uint32_t dir) { return Bike{dir, x, y, true, false}; }
// The Bike fields are direction, x, y, alive and computer, in that order, as the round set-up
// checks read them back.
Bike computer(std::int32_t x, std::int32_t y, std::uint32_t dir) { return Bike{dir, x, y, true, true}; }

// ---- Frame and mode ----

TEST_F(TronTest, FreshState) {
  // A freshly built game sits on the title in one-player mode at round 1, with an empty arena and
  // no bonus.
  EXPECT_EQ(game.core.state, Tron::TITLE);
  EXPECT_FALSE(game.two_players);
  EXPECT_TRUE(game.bikes.empty());
  EXPECT_EQ(game.round, 1u);
  for (std::uint8_t v : game.arena) ASSERT_EQ(v, 0);
  EXPECT_FALSE(game.bonus);
  EXPECT_FALSE(game.wants_text_input());
}

TEST_F(TronTest, TitleTogglesTheModeOnlyWithoutAStartKey) {
  struct Case {
    std::uint32_t pressed;
    bool toggled;
    std::uint8_t state;
    bool leave;
  };
  // L, R and even U|D each toggle the mode once and play the tick sound. A start key (A, C or P)
  // pressed with a direction starts play instead, with no toggle. B leaves from the title.
  const Case cases[] = {
      {L, true, Tron::TITLE, false},     {R, true, Tron::TITLE, false},   {U | D, true, Tron::TITLE, false},
      {A | L, false, Tron::PLAY, false}, {C | R, false, Tron::PLAY, false}, {P | D, false, Tron::PLAY, false},
      {B | U, false, Tron::TITLE, true}, {0, false, Tron::TITLE, false},
  };
  for (const Case& c : cases) {
    // The game and sound are reset for each case, so a toggle or sound from the previous case
    // cannot leak into this one.
    game = Tron{};
    sound = Sound::silent();
    const auto ev = tick(c.pressed);
    EXPECT_EQ(game.two_players, c.toggled) << c.pressed;
    EXPECT_EQ(sound.is_playing(Sfx::tick), c.toggled) << c.pressed;
    EXPECT_EQ(game.core.state, c.state) << c.pressed;
    EXPECT_EQ(ev.size() == 1 && ev[0] == GameEvent::leave(), c.leave) << c.pressed;
  }
  // A second press toggles back.
  tick(D);
  tick(U);
  EXPECT_FALSE(game.two_players);
}

TEST_F(TronTest, BackPauseAndPauseOperationByState) {
  struct Case {
    std::uint8_t from;
    std::uint32_t pressed;
    std::uint8_t to;
    bool leave;
  };
  // In play, B or P pauses, and pressing both also leaves. In round-over, P does nothing and B
  // goes back to the title, as it does from over. B while paused or on the title leaves without
  // changing state.
  const Case cases[] = {
      {Tron::PLAY, B, Tron::PAUSED, false},        {Tron::PLAY, P, Tron::PAUSED, false},
      {Tron::PLAY, P | B, Tron::PAUSED, true},     {Tron::ROUND_OVER, B, Tron::TITLE, false},
      {Tron::ROUND_OVER, P, Tron::ROUND_OVER, false}, {Tron::OVER, B, Tron::TITLE, false},
      {Tron::PAUSED, B, Tron::PAUSED, true},       {Tron::PAUSED, A, Tron::PLAY, false},
      {Tron::PAUSED, P, Tron::PLAY, false},        {Tron::TITLE, B, Tron::TITLE, true},
  };
  for (const Case& c : cases) {
    start();
    game.core.state = c.from;
    // A timer of 50 keeps the round-over cases from rolling into the next round during this tick.
    game.round_over_timer = 50;
    const auto ev = tick(c.pressed);
    EXPECT_EQ(game.core.state, c.to) << int(c.from) << " " << c.pressed;
    EXPECT_EQ(ev.size() == 1 && ev[0] == GameEvent::leave(), c.leave) << int(c.from) << " " << c.pressed;
  }
  // pause() changes only the PLAY state and leaves every other state as it was.
  for (std::uint8_t s : {Tron::TITLE, Tron::ROUND_OVER, Tron::PAUSED, Tron::OVER}) {
    game.core.state = s;
    game.pause(sound);
    EXPECT_EQ(game.core.state, s);
  }
  game.core.state = Tron::PLAY;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Tron::PAUSED);
}

TEST_F(TronTest, FrameCounterCountsOnceATick) {
  struct Case {
    std::uint8_t state;
    std::uint32_t pressed;
    std::uint32_t advance;
  };
  // The ticks that leave, or that start or resume play with A, leave the frame unchanged. Every
  // other tick adds one, including a B press in play, which pauses.
  const Case cases[] = {
      {Tron::TITLE, 0, 1},  {Tron::TITLE, L, 1},  {Tron::PLAY, 0, 1},   {Tron::ROUND_OVER, 0, 1},
      {Tron::PAUSED, 0, 1}, {Tron::OVER, 0, 1},   {Tron::TITLE, A, 0},  {Tron::OVER, A, 0},
      {Tron::PAUSED, A, 0}, {Tron::PAUSED, B, 0}, {Tron::TITLE, B, 0},  {Tron::PLAY, B, 1},
  };
  for (const Case& c : cases) {
    start();
    game.core.state = c.state;
    game.round_over_timer = 50;
    game.core.frame = 1000;
    tick(c.pressed);
    EXPECT_EQ(game.core.frame, 1000 + c.advance) << int(c.state) << " " << c.pressed;
  }
  // The counter wraps.
  game.core.state = Tron::TITLE;
  // The frame is unsigned 32-bit, so one more tick past the maximum wraps it to 0.
  game.core.frame = 0xFFFFFFFFu;
  tick();
  EXPECT_EQ(game.core.frame, 0u);
}

TEST_F(TronTest, NewGameKeepsBestAndModeAndSetsRoundOneUp) {
  // set_best keeps the higher value: 700 then 300 leaves the best at 700.
  game.set_best(700);
  game.set_best(300);
  game.two_players = true;
  game.core.score = 55;
  game.round = 7;
  game.wins = {2, 1};
  // Pressing A on the title starts a new game. It clears the score, round and wins but keeps the
  // best and the two-player mode, so bike 1 is human.
  tick(A);
  EXPECT_EQ(game.core.best, 700u);
  EXPECT_TRUE(game.two_players);
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.round, 1u);
  EXPECT_EQ(game.wins, (std::array<std::uint32_t, 2>{0, 0}));
  ASSERT_EQ(game.bikes.size(), 2u);
  EXPECT_FALSE(game.bikes[1].computer);
  // Unlike a mode toggle, starting a game plays no tick sound.
  EXPECT_FALSE(sound.is_playing(Sfx::tick));
}

TEST_F(TronTest, RoundSetUpByRound) {
  struct Case {
    std::uint32_t round;
    bool two;
    std::size_t bikes;
  };
  // One-player rounds 1–2 have two bikes, rounds 3–4 have three, and round 5 onward has four.
  // Two-player mode always has two bikes.
  for (const Case& c : {Case{1, false, 2}, Case{2, false, 2}, Case{3, false, 3}, Case{4, false, 3}, Case{5, false, 4},
                        Case{9, false, 4}, Case{1, true, 2}, Case{8, true, 2}}) {
    game.round = c.round;
    game.two_players = c.two;
    // Every piece of round state is dirtied first, so each expectation below shows that new_round
    // clears it.
    game.queues[0] = {1};
    game.queues[1] = {-1, 1};
    game.bonus = tron::Bonus{5, 5, 0};
    game.popup.on = true;
    game.winner = 1;
    game.step_counter = 1;
    mark(3, 3);
    game.new_round();
    EXPECT_EQ(game.core.state, Tron::PLAY);
    ASSERT_EQ(game.bikes.size(), c.bikes) << c.round;
    EXPECT_TRUE(game.queues[0].empty());
    EXPECT_TRUE(game.queues[1].empty());
    EXPECT_FALSE(game.bonus);
    EXPECT_FALSE(game.popup.on);
    EXPECT_FALSE(game.winner);
    EXPECT_EQ(game.step_counter, 0);
    // The first bonus countdown is drawn from 120 to 299 ticks.
    EXPECT_GE(game.bonus_countdown, 120);
    EXPECT_LE(game.bonus_countdown, 299);
    EXPECT_EQ(game.arena[tron::cell_index(3, 3)], 0);
    // Bike 0 is human at the bottom heading up. Bike 1 is at the top heading down and is a
    // computer unless two players play. Bikes 2 and 3 start on the left and right edges heading
    // inward.
    const Bike table[] = {{UP, 27, 46, true, false}, {DOWN, 27, 5, true, !c.two}, {RIGHT, 5, 26, true, true},
                          {LEFT, 48, 26, true, true}};
    std::size_t taken = 0;
    // Exactly one non-zero cell per bike shows that new_round wiped the marked cell and every old
    // trail.
    for (std::uint8_t v : game.arena) taken += v != 0;
    EXPECT_EQ(taken, c.bikes);
    for (std::size_t i = 0; i < c.bikes; ++i) {
      const Bike& b = game.bikes[i];
      EXPECT_EQ(b.direction, table[i].direction) << i;
      EXPECT_EQ(b.x, table[i].x) << i;
      EXPECT_EQ(b.y, table[i].y) << i;
      EXPECT_TRUE(b.alive);
      EXPECT_EQ(b.computer, table[i].computer) << i;
      EXPECT_EQ(game.arena[tron::cell_index(b.x, b.y)], i + 1) << i;
    }
  }
}

// ---- Steering and timing ----

TEST_F(TronTest, TurnQueue) {
  start();
  tick(L | R);  // left is handled before right; no step in this tick
  // The queue stores -1 for a left press and +1 for a right, in press order.
  EXPECT_EQ(game.queues[0], (std::vector<std::int32_t>{-1, 1}));
  EXPECT_EQ(game.bikes[0].x, 27);
  tick(R);  // a third press is refused; the step takes the front entry
  EXPECT_EQ(game.queues[0], (std::vector<std::int32_t>{1}));
  // The step took the front entry -1, so UP (0) turned left to LEFT (3) and x went from 27 to 26.
  EXPECT_EQ(game.bikes[0].direction, LEFT);
  EXPECT_EQ(game.bikes[0].x, 26);

  // Two right presses make a U-turn over two steps.
  place({human(27, 46, UP), computer(27, 5, DOWN)});
  game.queues[0].clear();
  tick(R);
  tick(R);  // step: right
  EXPECT_EQ(game.bikes[0].x, 28);
  EXPECT_EQ(game.bikes[0].y, 46);
  step_tick();  // step: down
  EXPECT_EQ(game.bikes[0].direction, DOWN);
  EXPECT_EQ(game.bikes[0].x, 28);
  EXPECT_EQ(game.bikes[0].y, 47);
  EXPECT_EQ(game.core.state, Tron::PLAY);
}

TEST_F(TronTest, TwoPlayerKeysFillTheirOwnQueues) {
  start(true);
  // Player 2's left is queued before its right, the same order as in one-player play.
  tick(P1L | P2R | P2L);
  EXPECT_EQ(game.queues[0], (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(game.queues[1], (std::vector<std::int32_t>{-1, 1}));
  game.queues = {};
  // This keeps any step from draining the queues during the next ticks.
  game.step_counter = -100;
  tick(L | R);  // the plain direction bits steer nobody here
  EXPECT_TRUE(game.queues[0].empty());
  EXPECT_TRUE(game.queues[1].empty());
  // ...and the player bits nobody in a one-player run.
  game.two_players = false;
  tick(P1L | P1R);
  EXPECT_TRUE(game.queues[0].empty());
}

TEST_F(TronTest, PressesOutsidePlayAreDroppedAndRoundsClearTheQueues) {
  // A press outside play never reaches the turn queue.
  for (std::uint8_t s : {Tron::TITLE, Tron::ROUND_OVER, Tron::PAUSED, Tron::OVER}) {
    start();
    game.core.state = s;
    game.round_over_timer = 50;
    tick(L);
    EXPECT_TRUE(game.queues[0].empty()) << int(s);
  }
  start();
  game.queues[0] = {1, 1};
  game.core.state = Tron::ROUND_OVER;
  // With the timer at 1, this tick ends the round-over pause. new_round then empties the turns
  // queued before it and the round becomes 2.
  game.round_over_timer = 1;
  tick();
  EXPECT_EQ(game.core.state, Tron::PLAY);
  EXPECT_TRUE(game.queues[0].empty());
  EXPECT_EQ(game.round, 2u);
}

TEST_F(TronTest, StepIntervals) {
  struct Case {
    std::uint32_t round;
    bool two;
    std::int32_t moved_in_four_ticks;
  };
  // One-player rounds 1–4 step every other tick, so a bike moves 2 cells in 4 ticks, and round 5
  // onward steps every tick. Two-player mode stays at every other tick whatever the round.
  for (const Case& c : {Case{1, false, 2}, Case{4, false, 2}, Case{5, false, 4}, Case{12, false, 4}, Case{1, true, 2},
                        Case{6, true, 2}}) {
    game.two_players = c.two;
    game.round = c.round;
    game.new_round();
    game.bonus_countdown = 1'000'000;
    for (int i = 0; i < 4; ++i) tick();
    // Bike 0 starts at y 46 heading up, so 46 - y counts its steps.
    EXPECT_EQ(46 - game.bikes[0].y, c.moved_in_four_ticks) << c.round << " " << c.two;
    EXPECT_EQ(Tron::step_interval(c.round, c.two), c.moved_in_four_ticks == 4 ? 1 : 2);
  }
}

TEST_F(TronTest, RoundOverWaits120TicksThenStartsTheNextRound) {
  for (bool two : {false, true}) {
    start(two);
    game.core.state = Tron::ROUND_OVER;
    // The 120th tick ends the pause. In two-player mode the round stays at 1, while a one-player
    // run moves on to round 2.
    game.round_over_timer = 120;
    for (int i = 0; i < 119; ++i) tick();
    EXPECT_EQ(game.core.state, Tron::ROUND_OVER);
    tick();
    EXPECT_EQ(game.core.state, Tron::PLAY);
    EXPECT_EQ(game.round, two ? 1u : 2u);
  }
}

// ---- Crashes ----

TEST_F(TronTest, CrashTable) {
  struct Case {
    const char* name;
    std::vector<Bike> bikes;
    std::vector<std::pair<std::int32_t, std::int32_t>> trail;
    std::vector<bool> survives;
  };
  // All bikes test their next cell before any bike moves. So a bike driving into the cell another
  // one is just leaving still crashes, and a dead bike reserves no cell. The arena spans x 0..53
  // and y 0..51, so stepping past either end crashes, while running along the edge does not.
  const Case cases[] = {
      {"head-on in adjacent cells", {human(10, 10, RIGHT), human(11, 10, LEFT)}, {}, {false, false}},
      {"head-on into one cell", {human(10, 10, RIGHT), human(12, 10, LEFT)}, {}, {false, false}},
      {"one cell from two sides", {human(10, 10, RIGHT), human(11, 9, DOWN), human(30, 30, UP)}, {}, {false, false, true}},
      {"three into one cell", {human(10, 10, RIGHT), human(11, 9, DOWN), human(12, 10, LEFT), human(40, 40, UP)},
       {}, {false, false, false, true}},
      {"left edge", {human(0, 5, LEFT), human(30, 30, UP)}, {}, {false, true}},
      {"right edge", {human(53, 5, RIGHT), human(30, 30, UP)}, {}, {false, true}},
      {"top edge", {human(5, 0, UP), human(30, 30, UP)}, {}, {false, true}},
      {"bottom edge", {human(5, 51, DOWN), human(30, 30, UP)}, {}, {false, true}},
      {"along the edge", {human(53, 51, UP), human(0, 0, RIGHT)}, {}, {true, true}},
      {"a trail", {human(10, 10, RIGHT), human(30, 30, UP)}, {{11, 10}}, {false, true}},
      {"the cell a bike leaves", {human(10, 10, RIGHT), human(11, 10, RIGHT)}, {}, {false, true}},
      {"a crashed bike's next cell is no obstacle", {human(10, 10, RIGHT), Bike{LEFT, 12, 10, false, false}}, {}, {true, false}},
  };
  for (const Case& c : cases) {
    start();
    sound = Sound::silent();
    game.arena.fill(0);
    game.bikes = c.bikes;
    for (std::size_t i = 0; i < c.bikes.size(); ++i) mark(c.bikes[i].x, c.bikes[i].y, std::uint8_t(i + 1));
    for (auto [x, y] : c.trail) mark(x, y);
    game.bonus.reset();
    game.bonus_countdown = 1'000'000;
    // step is called directly rather than through a tick, so each bike moves exactly once and no
    // timing is involved.
    game.step(sound, events);
    bool any = false;
    for (std::size_t i = 0; i < c.bikes.size(); ++i) {
      const Bike& was = c.bikes[i];
      const Bike& b = game.bikes[i];
      // A bike that was already dead does not count as crashing now, so the last case plays no hit
      // sound.
      const bool crashed_now = was.alive && !c.survives[i];
      any = any || crashed_now;
      EXPECT_EQ(b.alive, c.survives[i]) << c.name << " bike " << i;
      if (c.survives[i]) {
        EXPECT_EQ(b.x, was.x + tron::BIKE_DIRS[was.direction].dx) << c.name;
        EXPECT_EQ(b.y, was.y + tron::BIKE_DIRS[was.direction].dy) << c.name;
        EXPECT_EQ(game.arena[tron::cell_index(b.x, b.y)], i + 1) << c.name;
      } else {
        EXPECT_EQ(b.x, was.x) << c.name;  // a crashed bike stays put
        EXPECT_EQ(b.y, was.y) << c.name;
      }
      EXPECT_EQ(game.arena[tron::cell_index(was.x, was.y)], i + 1) << c.name;  // the trail stays
    }
    // The hit sound plays exactly when at least one bike crashed in this step.
    EXPECT_EQ(sound.is_playing(Sfx::hit), any) << c.name;
  }
}

// ---- Round and run ends ----

TEST_F(TronTest, OnePlayerEnds) {
  // The player crashes while a computer bike crashes too: the run ends.
  start();
  game.round = 3;
  game.core.score = 40;
  // The player drives off the left edge and bike 1 off the top-right corner. Bike 2 has walls on
  // the three cells it could turn to, so all three crash in one step.
  place({human(0, 10, LEFT), computer(53, 0, RIGHT), computer(20, 20, RIGHT)});
  mark(21, 20);
  mark(20, 19);
  mark(20, 21);  // bike 2 is walled in
  step_tick();
  EXPECT_EQ(game.core.state, Tron::OVER);
  ASSERT_EQ(events.size(), 1u);
  // The game_over event carries the score and round, 40 and 3. The player scored nothing for a
  // step it did not survive.
  EXPECT_EQ(events[0], GameEvent::game_over(40, 3));
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  EXPECT_FALSE(game.winner);

  // The player and the last computer bike crash into one cell: the run ends too.
  start();
  game.round = 6;  // no random move: bike 1 keeps to its one open cell
  // Bike 1's only open cell is (11, 10), which is the player's next cell too, so both crash there.
  place({human(10, 10, RIGHT), computer(12, 10, LEFT)});
  mark(12, 9);
  mark(12, 11);
  mark(13, 10);
  step_tick();
  EXPECT_EQ(game.core.state, Tron::OVER);
  EXPECT_EQ(events.size(), 1u);

  // The player outlives the last computer bike: the round is won.
  start();
  sound = Sound::silent();
  game.round = 2;
  game.core.score = 10;
  // Bike 2 is already dead, and bike 1 can only leave the arena at x 54 because the cells above
  // and below it are walls. The player alone survives.
  place({human(27, 30, UP), computer(53, 20, RIGHT), Bike{UP, 8, 8, false, true}});
  mark(53, 19);
  mark(53, 21);  // bike 1 has nowhere to go
  step_tick();
  EXPECT_EQ(game.core.state, Tron::ROUND_OVER);
  EXPECT_EQ(game.round_over_timer, 120);
  EXPECT_EQ(game.winner, std::optional<std::size_t>(0));
  // The score is the previous 10, plus 2 for surviving a step in round 2, plus 2000 for winning
  // the round. The best follows the score.
  EXPECT_EQ(game.core.score, 10u + 2u + 2000u);
  EXPECT_EQ(game.core.best, game.core.score);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  // Winning a round files no event; only the end of a run does.
  EXPECT_TRUE(events.empty());

  // Otherwise the round goes on and the player scores the round number per step.
  start();
  game.round = 4;
  // Bikes 1 and 2 are marked human, so no computer bike is left to decide the round, and no bike
  // hits anything this step.
  place({human(27, 30, UP), human(10, 10, RIGHT), human(20, 20, RIGHT)});
  step_tick();
  EXPECT_EQ(game.core.state, Tron::PLAY);
  EXPECT_EQ(game.core.score, 4u);
}

TEST_F(TronTest, TwoPlayerEnds) {
  struct Case {
    std::array<std::uint32_t, 2> wins_before;
    bool p1_crashes, p2_crashes;
    std::optional<std::size_t> winner;
    std::array<std::uint32_t, 2> wins_after;
    std::uint8_t state;
  };
  // A match ends when a player reaches 3 wins: a third win moves from 2 to OVER. When both crash,
  // there is no winner, the wins stay as they were, and the next round follows.
  const Case cases[] = {
      {{0, 0}, false, true, 0, {1, 0}, Tron::ROUND_OVER}, {{0, 1}, true, false, 1, {0, 2}, Tron::ROUND_OVER},
      {{2, 2}, true, true, std::nullopt, {2, 2}, Tron::ROUND_OVER}, {{2, 1}, false, true, 0, {3, 1}, Tron::OVER},
      {{0, 2}, true, false, 1, {0, 3}, Tron::OVER},
  };
  for (const Case& c : cases) {
    start(true);
    sound = Sound::silent();
    game.wins = c.wins_before;
    // A crashing bike turns left into a marked cell. A surviving one heads away from the other
    // along x 27.
    place({human(27, 30, c.p1_crashes ? LEFT : UP), human(27, 10, c.p2_crashes ? LEFT : DOWN)});
    if (c.p1_crashes) mark(26, 30);
    if (c.p2_crashes) mark(26, 10);
    step_tick();
    EXPECT_EQ(game.winner, c.winner);
    EXPECT_EQ(game.wins, c.wins_after);
    EXPECT_EQ(game.core.state, c.state);
    EXPECT_TRUE(events.empty());  // a shared-keyboard match files no result
    EXPECT_TRUE(sound.is_playing(Sfx::explode));
    // Two-player mode never scores.
    EXPECT_EQ(game.core.score, 0u);
    if (c.state == Tron::ROUND_OVER) {
      EXPECT_EQ(game.round_over_timer, 120);
    }
  }
  // Both alive: the round goes on, silently.
  start(true);
  sound = Sound::silent();
  place({human(27, 30, UP), human(27, 10, DOWN)});
  step_tick();
  EXPECT_EQ(game.core.state, Tron::PLAY);
  EXPECT_FALSE(sound.is_playing(Sfx::explode));
}

// ---- Bonus ----

TEST_F(TronTest, BonusPlacedOnFourFreeCellsWithDrawsInOrder) {
  start();
  place({human(27, 46, UP), computer(27, 5, DOWN)});
  game.bonus_countdown = 1;
  // Without a step, choose_turn draws nothing, so the only draws are the placement's.
  game.step_counter = -100;
  rng::seed(8);
  // Placement draws x from 2..50, y from 2..48 and then the kind from 0..3, in that order. The
  // bonus covers the 2×2 block whose top-left is (x, y).
  const auto x = std::int32_t(rng::range(2, 50));
  const auto y = std::int32_t(rng::range(2, 48));
  const auto kind = std::uint32_t(rng::range(0, 3));
  rng::seed(8);
  tick();
  ASSERT_TRUE(game.bonus);
  EXPECT_EQ(game.bonus->x, x);
  EXPECT_EQ(game.bonus->y, y);
  EXPECT_EQ(game.bonus->kind, kind);
  // The countdown stands still while a bonus is out.
  const std::int32_t before = game.bonus_countdown;
  tick();
  EXPECT_EQ(game.bonus_countdown, before);

  // On a crowded arena every placement lands on four free cells.
  for (std::uint64_t s = 1; s <= 20; ++s) {
    rng::seed(s);
    // About a third of the cells are blocked, since range(0, 2) == 0 has one chance in three.
    for (std::uint8_t& v : game.arena) v = rng::range(0, 2) == 0 ? BLOCKED : 0;
    game.bonus.reset();
    game.bonus_countdown = 1;
    tick();
    // A seed whose placement gives up leaves no bonus and is skipped.
    if (!game.bonus) continue;
    const std::int32_t bx = game.bonus->x, by = game.bonus->y;
    EXPECT_GE(bx, 2);
    EXPECT_LE(bx, 50);
    EXPECT_GE(by, 2);
    EXPECT_LE(by, 48);
    for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
      EXPECT_EQ(game.arena[tron::cell_index(bx + dx, by + dy)], 0) << s;
  }
}

TEST_F(TronTest, TwoHundredFailedPlacementsRetryAfterSixtyTicks) {
  start();
  game.arena.fill(BLOCKED);
  game.bonus.reset();
  game.bonus_countdown = 1;
  game.step_counter = -1000;  // no step in this test
  // What the generator gives after 200 tries of two draws each.
  rng::seed(31);
  for (int i = 0; i < 200; ++i) {
    rng::range(2, 50);
    rng::range(2, 48);
  }
  // This is what the generator gives after exactly 400 draws. A failed placement makes two draws
  // per try and never draws a kind.
  const std::uint64_t after_tries = rng::next_u64();
  rng::seed(31);
  tick();
  EXPECT_FALSE(game.bonus);
  EXPECT_EQ(game.bonus_countdown, 60);
  EXPECT_EQ(rng::next_u64(), after_tries);
  // No try during the next 59 ticks; the 60th tries again.
  rng::seed(32);
  const std::uint64_t untouched = rng::next_u64();
  rng::seed(32);
  for (int i = 0; i < 59; ++i) tick();
  EXPECT_EQ(game.bonus_countdown, 1);
  EXPECT_EQ(rng::next_u64(), untouched);
  tick();
  // The 60th tick tries again, fails again on the full arena and restarts the 60-tick wait.
  EXPECT_EQ(game.bonus_countdown, 60);
}

TEST_F(TronTest, TakingTheBonus) {
  struct Case {
    const char* name;
    bool two;
    std::uint32_t round;  // 6 and up: the computer drivers never move at random
    Bike b0, b1;
    tron::Bonus bonus;
    std::uint32_t score;
    std::uint32_t popup_points;
    Sfx sfx;
  };
  // In one-player mode, the player taking the bonus scores round × 250 plus the round for the
  // step, and the pop-up shows round × 250. A computer taking it pays nothing beyond the player's
  // step points, shows 0 and plays a blip. In two-player mode nothing is scored but the pop-up
  // still shows 250. When both bikes enter in one step, bike 0 comes first and takes it.
  const Case cases[] = {
      {"player", false, 3, human(27, 30, UP), computer(40, 40, RIGHT), {26, 28, 2}, 3 * 250 + 3, 750, Sfx::powerup},
      {"computer", false, 6, human(27, 40, UP), computer(10, 10, DOWN), {10, 11, 2}, 6, 0, Sfx::blip},
      {"player 1 of two", true, 1, human(27, 30, UP), human(40, 40, RIGHT), {26, 28, 2}, 0, 250, Sfx::powerup},
      {"player 2 of two", true, 1, human(27, 40, UP), human(10, 10, DOWN), {10, 11, 2}, 0, 250, Sfx::powerup},
      {"both enter, the first takes it", false, 6, human(20, 22, UP), computer(21, 19, DOWN), {20, 20, 2},
       6 * 250 + 6, 1500, Sfx::powerup},
  };
  for (const Case& c : cases) {
    start(c.two);
    sound = Sound::silent();
    game.round = c.round;
    place({c.b0, c.b1});
    game.bonus = c.bonus;
    step_tick();
    EXPECT_FALSE(game.bonus) << c.name;
    EXPECT_EQ(game.core.score, c.score) << c.name;
    EXPECT_TRUE(game.popup.on) << c.name;
    EXPECT_EQ(game.popup.x, c.bonus.x) << c.name;
    EXPECT_EQ(game.popup.y, c.bonus.y) << c.name;
    EXPECT_EQ(game.popup.points, c.popup_points) << c.name;
    EXPECT_EQ(game.popup.timer, 60) << c.name;
    EXPECT_TRUE(sound.is_playing(c.sfx)) << c.name;
    EXPECT_EQ(sound.is_playing(Sfx::blip), c.sfx == Sfx::blip) << c.name;
    // After a take, the next bonus countdown is drawn from 240 to 479 ticks.
    EXPECT_GE(game.bonus_countdown, 240) << c.name;
    EXPECT_LE(game.bonus_countdown, 479) << c.name;
    // Driving over the bonus cells never crashes a bike.
    EXPECT_TRUE(game.bikes[0].alive && game.bikes[1].alive) << c.name;
  }
  // The pop-up runs down in every state, a paused one too.
  game.core.state = Tron::PAUSED;
  game.popup.timer = 2;
  tick();
  EXPECT_TRUE(game.popup.on);
  tick();
  EXPECT_FALSE(game.popup.on);
}

// ---- free_space and the computer driver ----

// The size of the free region holding (x, y), by breadth-first search.
std::int32_t region_size(const tron::Arena& arena, std::int32_t x, std::int32_t y) {
  // Breadth-first fill over the 54 × 52 grid. It counts the start cell without checking it, so
  // callers must pass a free cell.
  std::vector<bool> seen(tron::CELLS, false);
  std::deque<std::pair<std::int32_t, std::int32_t>> todo{{x, y}};
  seen[std::size_t(x + 54 * y)] = true;
  std::int32_t n = 0;
  while (!todo.empty()) {
    const auto [cx, cy] = todo.front();
    todo.pop_front();
    ++n;
    const std::pair<std::int32_t, std::int32_t> around[] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
    for (auto [nx, ny] : around) {
      if (nx < 0 || nx >= 54 || ny < 0 || ny >= 52) continue;
      const std::size_t k = std::size_t(nx + 54 * ny);
      if (seen[k] || arena[k] != 0) continue;
      seen[k] = true;
      todo.push_back({nx, ny});
    }
  }
  return n;
}

TEST(TronFreeSpace, MatchesABreadthFirstCountAroundTheCap) {
  int checked = 0;
  for (std::uint64_t s = 1; s <= 60; ++s) {
    rng::seed(s);
    // Since range(0, 9) has ten values, a cell is taken with a chance of density in ten.
    const std::int64_t density = std::int64_t(s % 6);  // 0 (open arena) to 5 tenths taken
    tron::Arena arena{};
    for (std::uint8_t& v : arena) v = rng::range(0, 9) < density ? 3 : 0;
    for (int k = 0; k < 8; ++k) {
      const auto x = std::int32_t(rng::range(0, 53)), y = std::int32_t(rng::range(0, 51));
      // A taken cell is skipped because region_size would count it.
      if (arena[std::size_t(x + 54 * y)] != 0) continue;
      const std::int32_t region = region_size(arena, x, y);
      // Caps just below, at and just above the region size show that free_space stops exactly at
      // the cap and otherwise returns the whole region.
      for (std::int32_t cap : {region - 1, region, region + 1})
        EXPECT_EQ(tron::free_space(arena, x, y, cap), std::min(region, cap))
            << "seed " << s << " cell " << x << "," << y << " cap " << cap;
      EXPECT_EQ(tron::free_space(arena, x, y, 70), std::min(region, 70));
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
  // The arena's edge bounds the fill: a free corner cell walled off on its two inner sides.
  tron::Arena corner{};
  // Index 1 is (1, 0) and index 54 is (0, 1), which cuts off the corner (0, 0) by itself.
  corner[1] = 1;
  corner[54] = 1;
  EXPECT_EQ(tron::free_space(corner, 0, 0, 400), 1);
  // Of the 2808 = 54 × 52 cells, the two walls and the cut-off corner are out of reach.
  EXPECT_EQ(tron::free_space(corner, 1, 1, 4000), 2808 - 3);
  // Nothing to count from a taken or outside cell.
  EXPECT_EQ(tron::free_space(corner, 1, 0, 400), 0);
  EXPECT_EQ(tron::free_space(corner, -1, 0, 400), 0);
  EXPECT_EQ(tron::free_space(corner, 54, 0, 400), 0);
  EXPECT_EQ(tron::free_space(corner, 0, 52, 400), 0);
}

TEST(TronDriver, CapAndRandomMoveChanceByRound) {
  // The cap starts at 70 in round 1 and rises by 30 per round, so round 11 gives 370. From round
  // 12 it stays at 400, even for the largest round number.
  const std::pair<std::uint32_t, std::int32_t> caps[] = {{1, 70}, {2, 100}, {11, 370}, {12, 400}, {13, 400}, {0xFFFFFFFFu, 400}};
  for (auto [round, cap] : caps) EXPECT_EQ(Tron::space_cap(round), cap) << round;
  // The chance of a random move starts at 0.05 and falls by 0.01 per round, reaching 0 from round
  // 6 on.
  const std::pair<std::uint32_t, float> chances[] = {{1, 0.05f}, {2, 0.04f}, {3, 0.03f}, {4, 0.02f}, {5, 0.01f}};
  for (auto [round, p] : chances) EXPECT_NEAR(Tron::random_move_chance(round), p, 1e-6f) << round;
  for (std::uint32_t round : {6u, 7u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(Tron::random_move_chance(round), 0.0f) << round;
}

// The computer bike 1 in a walled arena: only the map's '.' cells are free, with its top-left
// at (20, 20); 'B' is the bike.
class TronDriverTest : public TronTest {
 protected:
  // The arena is filled with walls, each '.' cell is opened, and bike 1 is put on 'B' with its own
  // mark. Bike 0 sits at (0, 0) unmarked, out of the way. The function returns the heading that
  // choose_turn picks for bike 1.
  std::uint32_t drive(const std::vector<std::string_view>& rows, std::uint32_t dir) {
    start();
    game.round = 6;  // no random moves; cap 220, far above these pockets
    game.arena.fill(BLOCKED);
    game.bikes = {human(0, 0, UP), computer(0, 0, dir)};
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t i = 0; i < rows[r].size(); ++i) {
        const std::int32_t x = 20 + std::int32_t(i), y = 20 + std::int32_t(r);
        if (rows[r][i] == '.') mark(x, y, 0);
        if (rows[r][i] == 'B') {
          game.bikes[1].x = x;
          game.bikes[1].y = y;
          mark(x, y, 2);
        }
      }
    return game.choose_turn(1);
  }
};

TEST_F(TronDriverTest, BestBySpaceAndItsTies) {
  struct Case {
    const char* name;
    std::vector<std::string_view> rows;
    std::uint32_t dir, want;
  };
  // The driver picks the option with the most free space. A tie goes to straight over a turn, and
  // to the right turn over the left. The right turn is heading + 1, so heading down it turns
  // toward lower x.
  const Case cases[] = {
      {"one region: straight", {".....", ".....", "..B..", ".....", "....."}, UP, UP},
      {"walled in: straight", {"###", "#B#", "###"}, UP, UP},
      {"turns tie: right", {"#####", "..B..", "#####"}, UP, RIGHT},
      {"left larger", {"#####", "...B.", "#####"}, UP, LEFT},
      {"straight ties left", {"##.##", "##.##", "..B.#", "#####"}, UP, UP},
      {"straight ties right", {"##.##", "##.##", "#.B..", "#####"}, UP, UP},
      {"right largest", {"##.###", "##.###", "#.B...", "######"}, UP, RIGHT},
      {"turns beat straight, tie: right", {"#####", "##.##", "..B..", "#####"}, UP, RIGHT},
      {"heading left, its left turn is down", {"#.##", "#B.#", "#.##", "#.##"}, LEFT, DOWN},
      {"heading down, its right turn is west", {"..B.", "####"}, DOWN, LEFT},
  };
  for (const Case& c : cases) EXPECT_EQ(drive(c.rows, c.dir), c.want) << c.name;
}

TEST_F(TronTest, DriverChasesTheBonusOnlyAmongRoomyOptions) {
  struct Case {
    const char* name;
    tron::Bonus bonus;
    bool pocket_left;  // the left turn leads into a one-cell pocket
    std::uint32_t want;
  };
  // Bike 1 at (27, 26) heading up with the cell ahead taken: both turns reach the cap, and the
  // choice by space alone is the right turn.
  const Case cases[] = {
      {"no bonus nearby", {15, 26, 0}, false, RIGHT},  // 12 cells away
      {"12 cells away on both axes", {22, 33, 0}, false, RIGHT},
      {"11 cells away: chased", {16, 26, 0}, false, LEFT},
      {"11 cells away on both axes: chased", {22, 32, 0}, false, LEFT},
      {"bonus to the left", {20, 26, 0}, false, LEFT},
      {"equal distances go to the earlier option", {27, 20, 0}, false, LEFT},
      {"bonus to the right", {33, 26, 0}, false, RIGHT},
      {"a cramped option is never chased", {20, 26, 0}, true, RIGHT},
  };
  for (const Case& c : cases) {
    start();
    game.round = 6;
    place({human(27, 46, UP), computer(27, 26, UP)});
    mark(27, 25);
    if (c.pocket_left) {
      // These walls close the left turn's cell on its three other sides, leaving a one-cell
      // pocket.
      mark(26, 25);
      mark(25, 26);
      mark(26, 27);
    }
    game.bonus = c.bonus;
    EXPECT_EQ(game.choose_turn(1), c.want) << c.name;
  }
}

TEST_F(TronTest, DriverDrawsInItsOwnOrder) {
  // Round 1 in an open arena, bike 1 at (27, 5) heading down, a bonus to its right (west) side:
  // a random move (r below 0.05) takes option j; else the straight bias keeps going down unless
  // its draw is 0, when the chase of the bonus turns right (left on screen).
  int random_moves = 0, chases = 0;
  for (std::uint64_t s = 1; s <= 400; ++s) {
    start();
    place({human(27, 46, UP), computer(27, 5, DOWN)});
    game.bonus = tron::Bonus{20, 5, 0};
    rng::seed(s);
    // r is always drawn first. For heading down, the left turn is RIGHT and the right turn is
    // LEFT, so the options run straight, left turn, right turn.
    const float r = rng::unit_f32();
    std::uint32_t want = DOWN;
    if (0.05f > r) {
      const std::uint32_t options[] = {DOWN, RIGHT, LEFT};
      want = options[rng::range(0, 2)];
      ++random_moves;
    } else if (rng::range(0, 39) == 0) {
      want = LEFT;
      ++chases;
    }
    // Recording the next output after these draws checks that choose_turn makes the same number of
    // draws, in the same order.
    const std::uint64_t next = rng::next_u64();
    rng::seed(s);
    EXPECT_EQ(game.choose_turn(1), want) << s;
    EXPECT_EQ(rng::next_u64(), next) << s;
  }
  EXPECT_GT(random_moves, 0);
  EXPECT_GT(chases, 0);
  // Below the cap straight draws nothing but r.
  start();
  game.round = 6;
  place({human(27, 46, UP), computer(27, 26, UP)});
  // With the cell ahead taken, straight has no space. Even in round 6, where the chance of a
  // random move is 0, the driver still draws r and nothing else.
  mark(27, 25);
  rng::seed(4);
  rng::unit_f32();
  const std::uint64_t next = rng::next_u64();
  rng::seed(4);
  EXPECT_EQ(game.choose_turn(1), RIGHT);
  EXPECT_EQ(rng::next_u64(), next);
}

// ---- Drawing ----

TEST(TronColours, TitleColourThenThreeOthersOfTheBaseList) {
  struct Case {
    Season season;
    std::array<Colour, 4> want;
  };
  // The first colour is the theme's title colour. The other three come from the theme's base list,
  // skipping any colour equal to ones already chosen.
  const Case cases[] = {
      {Season::none, {0xB5F23A, 0xFF4554, 0x00E5FF, 0xFF8C00}},
      {Season::newyear, {0xFFD24A, 0xF4F4F4, 0xFF6BD5, 0x5ED8FF}},    // the palette's first is the title colour
      {Season::halloween, {0x9BE33A, 0xFF8A1F, 0xB36BFF, 0xF2F2F2}},  // its third is
  };
  for (const Case& c : cases) {
    const Tron::Colours got = Tron::bike_colours(Theme::for_season(c.season));
    ASSERT_EQ(got.count, 4u) << season_key(c.season);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(got.of(i), c.want[i]) << season_key(c.season) << " " << i;
  }
  // Fewer colours when fewer differ; the bikes then share them in turn.
  Theme t = Theme::for_season(Season::halloween);
  // Only two distinct colours remain, and bike i gets colour i % count: bike 2 wraps to the first
  // and bike 3 to the second.
  t.piece_colours = std::array<Colour, 7>{0x9BE33A, 0x9BE33A, 0x123456, 0x9BE33A, 0x9BE33A, 0x9BE33A, 0x9BE33A};
  const Tron::Colours two = Tron::bike_colours(t);
  EXPECT_EQ(two.count, 2u);
  EXPECT_EQ(two.of(2), 0x9BE33Au);
  EXPECT_EQ(two.of(3), 0x123456u);
  t.piece_colours = std::array<Colour, 7>{0x9BE33A, 0x9BE33A, 0x9BE33A, 0x9BE33A, 0x9BE33A, 0x9BE33A, 0x9BE33A};
  EXPECT_EQ(Tron::bike_colours(t).count, 1u);
  EXPECT_EQ(Tron::bike_colours(t).of(3), 0x9BE33Au);
}

class TronDrawTest : public TronTest {
 protected:
  Canvas canvas = game_test::viewport();

  // Renders over a white viewport.
  void draw(bool muted = false) {
    // The white fill makes any pixel that the render leaves untouched read as 0xFFFFFF.
    canvas.fill_rect(0, 0, 224, 256, 0xFFFFFF);
    game.render(canvas, theme, muted);
  }
  Colour at(std::int32_t x, std::int32_t y) const { return canvas.get_pixel(x, y); }
  int count(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c) const {
    return game_test::count(canvas, x, y, w, h, c);
  }
};

TEST_F(TronDrawTest, ArenaTrailsHeadsAndBonus) {
  start();
  // The checks below show each cell as 4 × 4 pixels from an origin at (4, 30): cell (20, 20) lands
  // at pixel (84, 110), and the bonus at (10, 40) lands at (44, 190).
  place({human(20, 20, UP), Bike{DOWN, 30, 20, false, true}});
  mark(20, 21, 1);
  mark(30, 19, 2);
  game.bonus = tron::Bonus{10, 40, 0};
  game.core.frame = 0;
  draw();
  EXPECT_EQ(at(2, 100), 0x6A8E22u);   // outline: 0xB5F23A * 10 / 17
  EXPECT_EQ(at(220, 238), 0x6A8E22u);
  EXPECT_EQ(at(221, 100), 0xFFFFFFu);  // outside stays
  EXPECT_EQ(at(3, 100), 0xFFFFFFu);
  EXPECT_EQ(at(101, 101), 0x555555u);  // inside: a third
  EXPECT_EQ(at(219, 237), 0x555555u);
  EXPECT_EQ(at(4, 101), 0x101418u);    // grid
  EXPECT_EQ(at(196, 101), 0x101418u);
  EXPECT_EQ(at(101, 222), 0x101418u);
  EXPECT_EQ(at(101, 30), 0x101418u);
  EXPECT_EQ(at(101, 246), 0xFFFFFFu);
  // Bike 0's trail (2/3 of its colour) and head (brightened), bike 1 crashed.
  EXPECT_EQ(at(4 + 80, 30 + 84), 0x78A126u);
  EXPECT_EQ(at(4 + 83, 30 + 87), 0x78A126u);
  EXPECT_EQ(at(4 + 80, 30 + 80), 0xD0F292u);
  EXPECT_EQ(at(4 + 120, 30 + 80), 0xFF4554u);
  EXPECT_EQ(at(4 + 120, 30 + 76), 0x50151Au);  // dimmed while frame & 8 is 0
  // Frame 8 sets bit 3, so the crashed bike's head blinks to its brighter shade.
  game.core.frame = 8;
  draw();
  EXPECT_EQ(at(4 + 120, 30 + 76), 0xAA2E38u);
  EXPECT_EQ(at(4 + 80, 30 + 84), 0x78A126u);  // a live bike's trail never blinks
  // The gem at (44, 190): rows 0 and 3 lit from columns 3 and 0; light while frame / 10 is odd.
  EXPECT_EQ(at(44 + 3, 190), 0xFFD140u);
  EXPECT_EQ(at(44 + 2, 190), 0x555555u);
  EXPECT_EQ(at(44, 190 + 3), 0xFFD140u);
  EXPECT_EQ(at(44 + 7, 190 + 4), 0xFFD140u);
  // At frame 10, 10 / 10 is odd, so the gem shows its light shade.
  game.core.frame = 10;
  draw();
  EXPECT_EQ(at(44 + 3, 190), 0xF7E096u);
}

TEST_F(TronDrawTest, PopupShowsOnlyPointsAboveZero) {
  start();
  place({human(27, 46, UP), computer(27, 5, DOWN)});
  game.popup = tron::Popup{true, 10, 10, 250, 30};
  draw();
  EXPECT_GT(count(48 - 9, 62, 18, 7, 0xFF4554), 0);  // "250" centred on (48, 62) in the accent
  // A pop-up worth 0 points, as when a computer took the bonus, draws no digits.
  game.popup.points = 0;
  draw();
  EXPECT_EQ(count(48 - 9, 62, 18, 7, 0xFF4554), 0);
}

TEST_F(TronDrawTest, ScoreLinesByMode) {
  start();
  game.core.score = 1234;
  draw();
  EXPECT_GT(count(8, 13, 30, 7, 0xFFE14A), 0);  // the score
  EXPECT_GT(count(8, 244, 80, 7, 0x8A9099), 0);  // ADVERSAIRES 1
  EXPECT_GT(count(150, 244, 66, 7, 0xF0F2F7), 0);  // MANCHE 1

  // In two-player mode the top line shows each player's name and wins instead of the score and
  // best.
  start(true);
  game.wins = {2, 1};
  draw();
  EXPECT_EQ(count(8, 13, 30, 7, 0xFFE14A), 0);    // no score in two-player mode
  EXPECT_GT(count(8, 4, 48, 16, 0xFF4554), 0);    // JOUEUR 2 and its wins in colour 1
  EXPECT_GT(count(168, 4, 48, 16, 0xB5F23A), 0);  // JOUEUR 1 and its wins in colour 0
  EXPECT_EQ(count(80, 4, 64, 16, 0xF0F2F7), 0);   // no HI-SCORE
  EXPECT_GT(count(40, 244, 144, 7, 0x8A9099), 0);  // PREMIER À 3 MANCHES
  // Muted, the mark stands in the middle of the line, clear of player 1's name.
  EXPECT_EQ(count(80, 4, 64, 7, 0xFF4554), 0);
  draw(true);
  EXPECT_GT(count(100, 4, 24, 7, 0xFF4554), 0);
  EXPECT_EQ(count(160, 4, 56, 16, 0xFF4554), 0);
}

TEST_F(TronDrawTest, PanelsByStateAndMode) {
  struct Case {
    std::uint8_t state;
    bool two;
    bool red_title;
    bool hint;
  };
  const Case cases[] = {
      {Tron::ROUND_OVER, false, false, false}, {Tron::ROUND_OVER, true, false, false}, {Tron::PAUSED, false, false, true},
      {Tron::PAUSED, true, false, true},       {Tron::OVER, false, true, true},        {Tron::OVER, true, false, true},
  };
  for (const Case& c : cases) {
    start(c.two);
    // An empty bike list keeps bike pixels out of the checked rows.
    place({});
    game.wins = {3, 1};
    game.winner = 0;
    game.core.state = c.state;
    draw();
    // Rows 110..153 dimmed, then 154..163 only with a hint (white / 3, then * 30 / 255).
    EXPECT_EQ(at(17, 153), 0x0A0A0Au) << int(c.state);
    EXPECT_EQ(at(17, 160), c.hint ? 0x0A0A0Au : 0x555555u) << int(c.state);
    EXPECT_EQ(at(17, 164), 0x555555u) << int(c.state);
    EXPECT_EQ(at(15, 120), 0x555555u) << int(c.state);
    EXPECT_EQ(count(16, 118, 192, 14, 0xFF4554) > 0, c.red_title) << int(c.state) << c.two;
    EXPECT_EQ(count(16, 118, 192, 14, 0xF0F2F7) > 0, !c.red_title) << int(c.state) << c.two;
    EXPECT_GT(count(16, 140, 192, 7, 0x52F266), 0) << int(c.state);
  }
  // Play shows no panel.
  start();
  place({});
  draw();
  EXPECT_EQ(at(17, 153), 0x555555u);
}

TEST_F(TronDrawTest, TitleMenuRaceAndMutedMark) {
  draw();
  EXPECT_GT(count(24, 118, 6, 7, 0xB5F23A), 0);  // the marker on the one-player line
  EXPECT_EQ(count(24, 136, 6, 7, 0xB5F23A), 0);
  EXPECT_GT(count(36, 136, 60, 7, 0x8A9099), 0);
  EXPECT_EQ(at(20, 95), 0xF0F2F7u);  // frame 0: the heads at their starts, no trails
  EXPECT_EQ(at(200, 101), 0xF0F2F7u);
  EXPECT_EQ(at(24, 96), 0xFFFFFFu);
  EXPECT_GT(count(8, 13, 30, 7, 0xFFE14A), 0);  // the score part shows in one-player mode
  // D toggles two-player mode, which moves the menu marker to the second line.
  tick(D);
  game.core.frame = 45;
  draw(true);
  EXPECT_EQ(count(24, 118, 6, 7, 0xB5F23A), 0);
  EXPECT_GT(count(24, 136, 6, 7, 0xB5F23A), 0);
  EXPECT_EQ(at(20 + 45, 95), 0xF0F2F7u);
  EXPECT_EQ(at(20, 96), 0xB5F23Au);
  EXPECT_EQ(at(64, 97), 0xB5F23Au);
  EXPECT_EQ(at(204 - 45, 103), 0xFF4554u);
  // Two-player title: only the muted mark on the top line.
  EXPECT_EQ(count(0, 0, 190, 22, 0xFFE14A) + count(0, 0, 190, 22, 0xF0F2F7), 0);
  EXPECT_GT(count(190, 4, 26, 7, 0xFF4554), 0);
  game.core.frame = 100;  // the bikes stand still from tick 90
  draw();
  EXPECT_EQ(at(110, 95), 0xF0F2F7u);
  EXPECT_EQ(at(110 - 1, 96), 0xB5F23Au);
}

TEST_F(TronDrawTest, SeasonSpriteForTheBonus) {
  theme = Theme::for_season(Season::halloween);
  ASSERT_FALSE(theme.sprites_small.empty());
  start();
  place({human(27, 46, UP)});
  game.bonus = tron::Bonus{10, 40, 1};
  draw();
  // The bonus kind picks the small sprite modulo the list's size, so kind 1 selects the second of
  // halloween's two sprites.
  const SeasonSprite& item = theme.sprites_small[1 % theme.sprites_small.size()];
  int lit = 0;
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t i = 0; i < item.frame_a[r].size(); ++i)
      if (item.frame_a[r][i] == '#') {
        EXPECT_EQ(at(44 + int(i), 190 + int(r)), item.colour);
        ++lit;
      }
  EXPECT_GT(lit, 0);
  // Newyear has no sprite set: the gem.
  theme = Theme::for_season(Season::newyear);
  draw();
  EXPECT_EQ(at(44 + 3, 190), 0xFFD140u);
}

TEST(TronSelftest, ReachesGameOverInBothSeasons) {
  Sound sound = Sound::silent();
  for (Season s : {Season::none, Season::halloween}) {
    // Each run reseeds to 5, so each theme's run is repeatable. It must reach game over within
    // SELFTEST_TICK_LIMIT ticks.
    rng::seed(5);
    const SelftestRun run = run_selftest_game(GameId::zuvotron, s, sound);
    ASSERT_TRUE(run.game_over) << season_key(s);
    EXPECT_LT(run.ticks, SELFTEST_TICK_LIMIT);
  }
}

}  // namespace
