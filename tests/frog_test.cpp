/*
 * Tests Frog, a lane-crossing game, through the GameFixture harness. The first tests check lane
 * geometry and dive timing through free functions in frog::. The next ones run ticks of play that
 * move the frog, score homes, grant lives and kill it, and the last ones check pixels of render.
 * FrogTest presses buttons through tick and sets positions directly through place and ride, which
 * write a lane's scroll so that a chosen object stands where the test wants. Play tests call start
 * first so the run leaves the title with a fresh sound recording, and drawing tests rely on
 * FrogDrawTest zeroing every scroll after that.
 */
#include "games/frog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "app/selftest.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

namespace {

using namespace buttons;

// Colours the renderer is expected to produce, compared exactly against pixels. The tests also
// expect TITLE for frog figures, life marks and the time bar.
constexpr Colour TITLE = 0xB5F23A;  // the no-season title colour as drawn
constexpr Colour LOG = 0x8B5A2B, LOG_TOP = 0xB07A40, LOG_DARK = 0x5A3A1A, LOG_LIGHT = 0xC08A50,
                 LOG_MARK = 0x6A4220;
constexpr Colour TURTLE = 0xFF5A3A, TURTLE_DIM = 0x7A3A2A, RIPPLE = 0x3A6ABF;
constexpr Colour WHITE = 0xF0F2F7, RED = 0xFF4554, FLY = 0xB0B8C8;

// The fixture supplies game, sound, theme, events and play(), and the tests read and write the
// game's fields directly.
class FrogTest : public game_test::GameFixture<Frog, 17> {
 protected:
  // One tick with these buttons pressed and held; the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // Starts a new run from the title, with a fresh recording of the sounds.
  void start() {
    game.core.state = Frog::TITLE;
    // Pressing A on the title starts the run. The sound is replaced afterwards, so sounds from the
    // start tick never satisfy a later is_playing check.
    tick(A);
    sound = Sound::silent();
  }
  // Puts object j of the lane with its left edge at `left` (-96 <= left < 224).
  void place(std::size_t lane, std::size_t j, float left) {
    // Inverts object_left: the scroll is chosen so that scroll plus the object's offset equals
    // left + 96. The allowed range of left therefore keeps that sum inside the 320-pixel loop.
    game.scroll[lane] = left + 96.0f - frog::LANES[lane].offsets[j];
  }
  // Puts the frog on the river row of the lane, its centre 20 pixels into object j (never the
  // diving first turtle) and the frame where nothing is under water.
  void ride(std::size_t lane, std::size_t j, float frog_x) {
    game.row = std::int32_t(frog::LANES[lane].row);
    game.best_row = game.row;
    game.x = frog_x;
    // The frog's centre is x + 8, so the object's left edge goes 20 pixels to the left of that
    // centre.
    place(lane, j, frog_x + 8 - 20);
    // At frame 0, lane 1's phase is 97 and lane 3's is 291, both outside the under-water phases
    // 230..279.
    game.core.frame = 0;
  }
  // Renders onto a fresh 224×256 canvas, whose untouched pixels read as 0 in the checks below.
  Canvas draw() const {
    Canvas c(224, 256);
    game.render(c, theme, false);
    return c;
  }
};

// ---- Lanes ----

TEST(FrogLanes, PositionsRoundTheLoop) {
  struct Case {
    std::size_t lane, j;
    float scroll;
    float left;
  };
  const Case cases[] = {
      {0, 0, 0, -96},     {0, 1, 0, 14},       {0, 2, 0, 124},   {0, 0, 650, -86},  // 650 mod 320 = 10
      {1, 0, -10, 214},   {1, 1, -10, 1},      {3, 3, -330, 134},                     // negative scrolls
      {7, 3, -240, -96},  {9, 2, -212.5f, -96.5f + 320},
  };
  // object_left folds scroll plus offset into the 320 loop and subtracts 96, so a scroll of 650
  // with offset 0 gives 10 - 96 = -86.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(frog::object_left(frog::LANES[c.lane], c.j, c.scroll), c.left) << c.lane << " " << c.scroll;
  }
}

TEST(FrogLanes, TinyNegativeRemainderStaysOnTheLoop) {
  // -1e-6 + 320 rounds to exactly 320 in f32: the object stands at the loop's end, not beyond.
  const float p = frog::loop_position(frog::LANES[0], 0, -1e-6f);
  EXPECT_EQ(p, 320.0f);
  EXPECT_EQ(frog::object_left(frog::LANES[0], 0, -1e-6f), 224.0f);
  // Sweeps negative scrolls in steps of 13.37 over every object of every lane. The loop position
  // must stay within the closed range 0..320.
  for (float s = -5000.0f; s < 0.0f; s += 13.37f)
    for (std::size_t lane = 0; lane < frog::LANE_COUNT; ++lane)
      for (std::size_t j = 0; j < frog::LANES[lane].count; ++j) {
        const float q = frog::loop_position(frog::LANES[lane], j, s);
        ASSERT_GE(q, 0.0f) << s;
        ASSERT_LE(q, 320.0f) << s;
      }
}

TEST(FrogLanes, SpeedFactorCapsAtLevelNine) {
  const std::pair<std::uint32_t, float> table[] = {{1, 1.0f},  {2, 1.15f}, {5, 1.6f},  {8, 2.05f},
                                                   {9, 2.2f},  {10, 2.2f}, {1000, 2.2f}, {0xFFFFFFFFu, 2.2f}};
  // The factor is 1 plus 0.15 per level above 1, held at level 9's 2.2. Level 5 gives 1 + 4 × 0.15
  // = 1.6, and 0xFFFFFFFF checks that the cap holds at the top of the range.
  for (auto [level, m] : table) EXPECT_NEAR(Frog::speed_factor(level), m, 1e-6f) << level;
  EXPECT_LE(Frog::speed_factor(9), 2.2f);
}

TEST(FrogLanes, DivePhaseAndItsWrap) {
  struct Case {
    std::size_t lane;
    std::uint32_t frame;
    std::uint32_t phase;
    bool under;
  };
  // Lane 1's phase is (97 + frame) mod 300 and lane 3's is (291 + frame) mod 300. Under water
  // covers phases 230..279, both ends included.
  const Case cases[] = {
      {1, 132, 229, false}, {1, 133, 230, true},  {1, 182, 279, true},  {1, 183, 280, false},
      {1, 202, 299, false}, {1, 203, 0, false},   {3, 238, 229, false}, {3, 239, 230, true},
      {3, 288, 279, true},  {3, 289, 280, false}, {1, 0xFFFFFFFFu, 96, false},  // the sum wraps in u32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frog::dive_phase(c.lane, c.frame), c.phase) << c.lane << " " << c.frame;
    EXPECT_EQ(frog::under_water(frog::dive_phase(c.lane, c.frame)), c.under) << c.lane << " " << c.frame;
  }
}

TEST_F(FrogTest, DivingTurtleCarriesNothingUnderWater) {
  struct Case {
    std::size_t lane, j;
    std::uint32_t frame;
    bool carries;
  };
  const Case cases[] = {
      {1, 0, 132, true}, {1, 0, 133, false}, {1, 0, 182, false}, {1, 0, 183, true},
      {3, 0, 238, true}, {3, 0, 239, false}, {3, 0, 288, false}, {3, 0, 289, true},
      {1, 1, 150, true}, {3, 2, 250, true},  // the other turtles always carry
      // A log lane's first log carries in the frames where its lane's phase is 230..279.
      {0, 0, 250, true}, {2, 0, 50, true}, {4, 0, 160, true},
  };
  for (const Case& c : cases) {
    ride(c.lane, c.j, 100);
    // Set after ride, because ride resets the frame to 0.
    game.core.frame = c.frame;
    EXPECT_EQ(game.carrier_at(c.lane), c.carries) << c.lane << " " << c.frame;
  }
  // Those frames are indeed in the under-water part of the log lanes' phases.
  for (auto [lane, frame] : {std::pair<std::size_t, std::uint32_t>{0, 250}, {2, 50}, {4, 160}})
    EXPECT_TRUE(frog::under_water(frog::dive_phase(lane, frame))) << lane;
}

TEST_F(FrogTest, CarrierEdgesAreHalfOpen) {
  game.row = 1;
  place(0, 0, 100);  // a log over 100 <= centre < 148
  // The log covers 100..147. A frog at 92 has its centre at 100, the first carried point, and a
  // frog at 140 has its centre at 148, the first point not carried.
  const std::pair<float, bool> table[] = {{91.9f, false}, {92, true}, {139.9f, true}, {140, false}};
  for (auto [frog_x, on] : table) {
    game.x = frog_x;
    EXPECT_EQ(game.carrier_at(0), on) << frog_x;
  }
  EXPECT_FALSE(game.carrier_at(5));  // not a river lane
}

TEST_F(FrogTest, VehicleHitBoxes) {
  struct Case {
    std::size_t lane;
    float frog_x;
    bool hit;
  };
  // A vehicle at 100: the frog's box x + 3 .. x + 13 against the vehicle's 101 .. 100 + width - 1.
  const Case cases[] = {
      {6, 88, false}, {6, 88.5f, true}, {6, 111.5f, true}, {6, 112, false},    // car, width 16
      {5, 88, false}, {5, 88.5f, true}, {5, 127.5f, true}, {5, 128, false},    // truck, width 32
  };
  // Touching edges do not count. At 88 the frog's box ends exactly at 101, where the car's begins,
  // while at 88.5 the two overlap by half a pixel. At 112 the frog's box starts at 115, the car's
  // last column.
  for (const Case& c : cases) {
    place(c.lane, 0, 100);
    game.x = c.frog_x;
    EXPECT_EQ(game.hit_by_car(c.lane), c.hit) << c.lane << " " << c.frog_x;
  }
  EXPECT_FALSE(game.hit_by_car(0));  // not a road lane
}

// ---- Play ----

TEST_F(FrogTest, FreshAndNewGame) {
  EXPECT_EQ(game.core.state, Frog::TITLE);
  EXPECT_EQ(game.core.saved_state, 1);
  EXPECT_EQ(game.fly_countdown, 400);
  EXPECT_GE(game.flyer.countdown, 600);
  EXPECT_LE(game.flyer.countdown, 1199);
  EXPECT_FLOAT_EQ(game.flyer.y, 76);
  game.set_best(700);
  game.scroll[3] = 55.5f;
  game.core.frame = 40;
  tick(A);
  EXPECT_EQ(game.core.state, Frog::PLAY);
  EXPECT_EQ(game.core.frame, 40u);                  // the start tick does not count
  EXPECT_FLOAT_EQ(game.scroll[3], 55.5f);            // the lanes run on
  EXPECT_EQ(game.core.best, 700u);
  // The new game draws the flyer countdown from a range 300 higher than the fresh game's
  // 600..1199.
  EXPECT_GE(game.flyer.countdown, 900);
  EXPECT_LE(game.flyer.countdown, 1499);
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.level, 1u);
  // 1800 ticks of time, which the home score counts as 30 whole seconds of 60 ticks each.
  EXPECT_EQ(game.time, 1800);
  EXPECT_FLOAT_EQ(game.x, 104);
  EXPECT_EQ(game.row, 12);
}

TEST_F(FrogTest, LanesScrollInEveryRunningStateOnly) {
  start();
  tick();
  // After one tick at level 1, each scroll has moved by its lane's signed speed: 0.6 rightward for
  // lane 0 and 0.7 leftward for lane 1.
  EXPECT_FLOAT_EQ(game.scroll[0], 0.6f);
  EXPECT_FLOAT_EQ(game.scroll[1], -0.7f);
  EXPECT_FLOAT_EQ(game.scroll[6], 1.2f);
  for (std::uint8_t s : {Frog::DYING, Frog::CLEARED}) {
    game.core.state = s;
    // A timer of 100 keeps DYING or CLEARED from ending within the tick, so only the scroll is
    // measured.
    game.state_timer = 100;
    const float before = game.scroll[2];
    tick();
    EXPECT_FLOAT_EQ(game.scroll[2], before + 0.9f) << int(s);
  }
  game.core.state = Frog::PLAY;
  tick(P);
  const float paused = game.scroll[2];
  const std::uint32_t frame = game.core.frame;
  tick();
  tick();
  EXPECT_EQ(game.scroll[2], paused);
  EXPECT_EQ(game.core.frame, frame + 2);  // the dive phase runs on while paused
  // At level 9 every lane moves 2.2 times its speed.
  game.core.state = Frog::PLAY;
  game.level = 9;
  const float s4 = game.scroll[4];
  tick();
  // Lane 4 moves 0.5 per tick at level 1, so level 9 gives 2.2 × 0.5 = 1.1.
  EXPECT_NEAR(game.scroll[4] - s4, 1.1f, 1e-4f);
}

TEST_F(FrogTest, HopsClampAndFollowPriority) {
  struct Case {
    float x0;
    std::int32_t row0;
    std::uint32_t pressed;
    float x1;
    std::int32_t row1;
  };
  // L from 5 lands at 0 rather than -11, R from 200 stops at 208, and D on the bottom row stays
  // put. With two keys held, up beats left, down beats right and left beats right.
  const Case cases[] = {
      {5, 12, L, 0, 12},    {200, 12, R, 208, 12}, {104, 12, D, 104, 12},  // clamped
      {104, 12, U | L, 104, 11}, {104, 12, D | R, 104, 12}, {104, 12, L | R, 88, 12},
  };
  for (const Case& c : cases) {
    start();
    place(9, 0, 150);  // row 11: cars at 150, -64 and 42, clear of the frog
    game.x = c.x0;
    game.row = c.row0;
    tick(c.pressed);
    EXPECT_FLOAT_EQ(game.x, c.x1) << c.x0 << " " << c.pressed;
    EXPECT_EQ(game.row, c.row1) << c.x0 << " " << c.pressed;
    // Every hop, clamped or not, restarts the hop timer at 6 and plays the tick sound.
    EXPECT_EQ(game.hop_timer, 6);
    EXPECT_TRUE(sound.is_playing(Sfx::tick));
  }
  // The hop timer does not hold the next hop back.
  start();
  tick(L);
  tick(L);
  // Two left hops from 104: 104 - 2 × 16 = 72.
  EXPECT_FLOAT_EQ(game.x, 72);
  EXPECT_EQ(game.hop_timer, 6);
}

TEST_F(FrogTest, TenPointsOnlyAboveTheAttemptsBestRow) {
  start();
  // Rows 7 and 8 with the frog at 104 in the middle of a gap, a log under it in row 5.
  place(5, 1, 46);
  place(6, 0, 54);
  place(4, 0, 92);
  game.row = 7;
  game.best_row = 7;
  // D to 8 and U back to 7 score nothing, because 7 is already the best row. U to 6 scores 10.
  // After D, the return to 6 scores nothing, and U to 5 scores the second 10.
  const std::pair<std::uint32_t, std::uint32_t> steps[] = {{D, 0}, {U, 0}, {U, 10}, {D, 10}, {U, 10}, {U, 20}};
  for (auto [key, score] : steps) {
    tick(key);
    ASSERT_EQ(game.core.state, Frog::PLAY);
    EXPECT_EQ(game.core.score, score) << game.row;
  }
  EXPECT_EQ(game.best_row, 5);
  // best follows the score, since the run started with a best of 0.
  EXPECT_EQ(game.core.best, 20u);
  // A reset starts the best row again at 12.
  game.reset_frog();
  EXPECT_EQ(game.best_row, 12);
}

TEST_F(FrogTest, CarriedBeforeTheHop) {
  start();
  ride(2, 0, 100);
  tick(L);
  // Lane 2 first carries the frog 0.9 to the right, then the hop takes 16 away: 100.9 - 16 = 84.9.
  EXPECT_FLOAT_EQ(game.x, 100 + 0.9f - 16);
  EXPECT_EQ(game.core.state, Frog::PLAY);
  // Carried left of 0 and hopping left: clamped to 0 by the hop, then still afloat.
  ride(1, 1, 0.5f);
  tick(L);
  EXPECT_FLOAT_EQ(game.x, 0);
  // Carried past either end and hopping up or down: those hops clamp x to 0..208 as well.
  struct Case {
    std::size_t lane, j;
    float x0;
    std::uint32_t key;
    float x1;
  };
  // From 209.5, lane 2 carries the frog to 210.4 and the hop clamps it back to 208. From 0.5, lane
  // 1 carries it to -0.2 and the hop clamps it to 0.
  const Case cases[] = {{2, 0, 209.5f, U, 208}, {2, 0, 209.5f, D, 208}, {1, 1, 0.5f, U, 0}, {1, 1, 0.5f, D, 0}};
  for (const Case& c : cases) {
    start();
    ride(c.lane, c.j, c.x0);
    tick(c.key);
    EXPECT_FLOAT_EQ(game.x, c.x1) << c.lane << " " << c.key;
  }
}

TEST_F(FrogTest, CarriedBySpeedTimesTheLevelsFactor) {
  struct Case {
    std::uint32_t level;
    float m;  // the lanes' speed factor at that level
  };
  for (const Case& c : {Case{1, 1.0f}, Case{5, 1.6f}, Case{9, 2.2f}}) {
    for (std::size_t lane = 0; lane < frog::RIVER_LANES; ++lane) {
      start();
      game.level = c.level;
      ride(lane, 1, 100);
      tick();
      ASSERT_EQ(game.core.state, Frog::PLAY) << lane;
      // The carry per tick is speed × direction × factor, so lane 0 at level 5 moves 0.6 × 1.6 =
      // 0.96.
      EXPECT_NEAR(game.x - 100, c.m * frog::LANES[lane].direction * frog::LANES[lane].speed, 1e-4f)
          << "level " << c.level << " lane " << lane;
    }
  }
}

TEST_F(FrogTest, CarriedOutOfTheRiverDrowns) {
  struct Case {
    std::size_t lane;
    float frog_x;
    bool drowns;
  };
  const Case cases[] = {
      {0, 211.4f, false}, {0, 211.5f, true},  // log moving right by 0.6: 212.0 stays, beyond drowns
      {1, -3.3f, false}, {1, -3.4f, true},    // turtles moving left by 0.7
  };
  for (const Case& c : cases) {
    start();
    // The frog may stray up to 4 pixels past either end of 0..208. To the left, -3.3 - 0.7 = -4.0
    // survives, while -3.4 - 0.7 = -4.1 drowns.
    ride(c.lane, 1, c.frog_x);
    tick();
    EXPECT_EQ(game.core.state, c.drowns ? Frog::DYING : Frog::PLAY) << c.frog_x;
    EXPECT_EQ(sound.is_playing(Sfx::lose), c.drowns) << c.frog_x;
  }
  // Open water drowns at once.
  start();
  game.row = 1;
  place(0, 0, 0);
  game.x = 200;  // between the logs at 0, 110 (and the third off the right edge)
  ASSERT_FALSE(game.carrier_at(0));
  tick();
  EXPECT_EQ(game.core.state, Frog::DYING);
  EXPECT_EQ(game.lives, 2u);
  // A death takes a life at once and holds DYING for 60 ticks.
  EXPECT_EQ(game.state_timer, 60);
}

TEST_F(FrogTest, CarKillsWithTheExplosion) {
  start();
  game.row = 8;
  game.x = 100;
  place(6, 0, 100);
  tick();
  EXPECT_EQ(game.core.state, Frog::DYING);
  // A road death plays explode, while the drownings above play lose.
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
}

TEST_F(FrogTest, HomeTolerance) {
  struct Case {
    float frog_x;
    int home;  // -1: death
  };
  // A landing counts when the frog's centre x + 8 lies within 8 of a home centre (20, 66, 112,
  // 158, 204), both ends included. x 4 gives 12, the lowest for home 0, while x 3.5 misses by half
  // a pixel and x 204.5 gives 212.5, beyond home 4.
  const Case cases[] = {{3.5f, -1}, {4, 0}, {20, 0}, {20.5f, -1}, {50, 1}, {66, 1},
                        {96, 2},    {188, 4}, {196, 4}, {196.5f, 4}, {204.5f, -1}, {187.5f, -1}};
  for (const Case& c : cases) {
    start();
    game.row = 0;
    game.x = c.frog_x;
    tick();
    if (c.home < 0) {
      EXPECT_EQ(game.core.state, Frog::DYING) << c.frog_x;
      EXPECT_TRUE(sound.is_playing(Sfx::explode)) << c.frog_x;
      // A missed landing leaves every home empty.
      EXPECT_EQ(game.homes, (std::array<bool, 5>{})) << c.frog_x;
    } else {
      EXPECT_TRUE(game.homes[std::size_t(c.home)]) << c.frog_x;
      EXPECT_TRUE(sound.is_playing(Sfx::confirm)) << c.frog_x;
      // Row 12 is where start places the frog.
      EXPECT_EQ(game.row, 12);  // reset for the next frog
    }
  }
  // A taken home kills.
  start();
  game.homes[2] = true;
  game.row = 0;
  game.x = 104;
  tick();
  EXPECT_EQ(game.core.state, Frog::DYING);
}

TEST_F(FrogTest, HomeScoresTheWholeSecondsLeft) {
  struct Case {
    std::int32_t time_before;  // one tick is spent before the landing
    bool fly;
    std::uint32_t points;
    Sfx sfx;
  };
  // The score is 50 + 10 × whole seconds left after the tick, plus 200 when the fly sits in the
  // home reached. 601 leaves 600 ticks, or 10 seconds, for 150. 60 leaves 59, or 0 seconds, for
  // 50, or 250 with the fly.
  const Case cases[] = {{60, false, 50, Sfx::confirm},    {61, false, 60, Sfx::confirm},
                        {601, false, 150, Sfx::confirm},  {1800, false, 340, Sfx::confirm},
                        {601, true, 350, Sfx::powerup},   {60, true, 250, Sfx::powerup}};
  for (const Case& c : cases) {
    start();
    game.row = 0;
    // Centre 66, home 1's centre.
    game.x = 58;  // home 1
    game.time = c.time_before;
    game.fly = frog::Fly{c.fly, 1, 100};
    tick();
    EXPECT_EQ(game.core.score, c.points) << c.time_before;
    EXPECT_TRUE(sound.is_playing(c.sfx)) << c.time_before;
    EXPECT_FALSE(game.fly.on);
  }
  // The fly in another home stays.
  start();
  game.row = 0;
  game.x = 58;
  game.fly = frog::Fly{true, 3, 100};
  tick();
  EXPECT_TRUE(game.fly.on);
  // 50 + 10 × 29 seconds, with no fly bonus.
  EXPECT_EQ(game.core.score, 340u);
}

TEST_F(FrogTest, FifthHomeClearsTheLevel) {
  start();
  game.homes = {true, true, true, true, false};
  game.fly = frog::Fly{true, 4, 50};
  game.row = 0;
  game.x = 196;
  game.time = 61;  // 60 left: 60 points
  tick();
  // The 1000 is added only for filling the last home, on top of the landing's 60 and the fly's
  // 200.
  EXPECT_EQ(game.core.score, 60u + 200u + 1000u);
  EXPECT_EQ(game.level, 2u);
  EXPECT_EQ(game.core.state, Frog::CLEARED);
  EXPECT_EQ(game.state_timer, 150);
  EXPECT_FALSE(game.fly.on);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  // CLEARED lasts 150 ticks. After 149 the homes are still filled, and the 150th tick starts the
  // next level with empty homes, the frog back on row 12 and a full 1800 timer.
  for (int i = 0; i < 149; ++i) tick();
  EXPECT_EQ(game.core.state, Frog::CLEARED);
  EXPECT_TRUE(game.homes[0]);
  tick();
  EXPECT_EQ(game.core.state, Frog::PLAY);
  EXPECT_EQ(game.homes, (std::array<bool, 5>{}));
  EXPECT_EQ(game.row, 12);
  EXPECT_EQ(game.time, 1800);
}

TEST_F(FrogTest, TimeRunsOutAndThreeAttemptsEndTheRun) {
  start();
  game.core.score = 1234;
  game.level = 2;
  for (std::uint32_t attempt = 1; attempt <= 3; ++attempt) {
    // A time of 2 leaves 1 after the first tick, and play goes on. The second tick reaches 0 and
    // kills.
    game.time = 2;
    tick();
    ASSERT_EQ(game.core.state, Frog::PLAY);
    sound = Sound::silent();
    tick();
    ASSERT_EQ(game.core.state, Frog::DYING);
    EXPECT_TRUE(sound.is_playing(Sfx::lose));
    EXPECT_EQ(game.lives, 3 - attempt);
    // DYING lasts 60 ticks and emits no events. The 60th tick either restarts the frog with fresh
    // time or, once no lives are left, emits game_over with the run's score and level.
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(tick().empty());
    const auto ev = tick();
    if (attempt < 3) {
      EXPECT_TRUE(ev.empty());
      EXPECT_EQ(game.core.state, Frog::PLAY);
      EXPECT_EQ(game.time, 1800);
    } else {
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0], GameEvent::game_over(1234, 2));
      EXPECT_EQ(game.core.state, Frog::OVER);
    }
  }
  EXPECT_EQ(game.lives, 0u);
  // B on the game-over screen returns to the title.
  tick(B);
  EXPECT_EQ(game.core.state, Frog::TITLE);
}

TEST_F(FrogTest, ExtraLifeEveryTenThousand) {
  start();
  struct Case {
    std::uint32_t score, next, add;
    std::uint32_t lives, next_after;
  };
  // Reaching next_life gives exactly one life and raises the threshold by 10000, even when one
  // gain crosses several thresholds (9000 + 25000 = 34000). Falling short leaves both unchanged.
  const Case cases[] = {{9990, 10000, 10, 4, 20000}, {9980, 10000, 10, 3, 10000}, {9000, 10000, 25000, 4, 20000},
                        {19999, 20000, 1, 4, 30000}};
  for (const Case& c : cases) {
    sound = Sound::silent();
    game.core.score = c.score;
    game.core.best = 0;
    game.next_life = c.next;
    game.lives = 3;
    game.add_score(c.add, sound);
    EXPECT_EQ(game.lives, c.lives) << c.score;
    EXPECT_EQ(game.next_life, c.next_after) << c.score;
    EXPECT_EQ(sound.is_playing(Sfx::fanfare), c.lives == 4) << c.score;
    // best follows the new score because it was set to 0.
    EXPECT_EQ(game.core.best, c.score + c.add) << c.score;
  }
}

TEST_F(FrogTest, FlyLandsInAFreeHomeAndLeaves) {
  start();
  game.homes = {true, false, true, false, true};
  // From a countdown of 2, the first tick leaves no fly and the second lands one in a free home (1
  // or 3 here) for 300 ticks. The countdown is then redrawn within 420..719.
  game.fly_countdown = 2;
  tick();
  EXPECT_FALSE(game.fly.on);
  tick();
  ASSERT_TRUE(game.fly.on);
  EXPECT_TRUE(game.fly.home == 1 || game.fly.home == 3);
  EXPECT_EQ(game.fly.timer, 300);
  EXPECT_GE(game.fly_countdown, 420);
  EXPECT_LE(game.fly_countdown, 719);
  // A frog reset keeps the fly and its countdown.
  const frog::Fly fly = game.fly;
  const std::int32_t countdown = game.fly_countdown;
  game.reset_frog();
  EXPECT_EQ(game.fly.home, fly.home);
  EXPECT_EQ(game.fly.timer, fly.timer);
  EXPECT_EQ(game.fly_countdown, countdown);
  // A fly timer of 1 runs out on the next tick, and the countdown restarts from the same range.
  game.fly.timer = 1;
  tick();
  EXPECT_FALSE(game.fly.on);
  EXPECT_GE(game.fly_countdown, 420);
  EXPECT_LE(game.fly_countdown, 719);
  // No free home: the countdown restarts without a fly.
  game.homes = {true, true, true, true, true};
  game.fly_countdown = 1;
  tick();
  EXPECT_FALSE(game.fly.on);
  EXPECT_GE(game.fly_countdown, 420);
}

TEST_F(FrogTest, SaucerCaughtOnlyFromRowThree) {
  // The seasonal theme is set for the flyer checks below.
  theme = Theme::for_season(Season::halloween);
  for (std::size_t lane : {1u, 2u, 3u}) {
    start();
    game.level = 2;
    ride(lane, 1, 100);
    game.flyer.active = true;
    game.flyer.x = 100;
    game.flyer.vx = 1;
    tick();
    // The flyer at 100, moving right by 1, passes over the frog riding at 100. Only the frog on
    // lane 2's row catches it, scoring 400 with a popup and the bonus sound.
    const bool caught = lane == 2;  // row 3
    EXPECT_EQ(game.flyer.active, !caught) << lane;
    EXPECT_EQ(game.core.score, caught ? 400u : 0u) << lane;
    EXPECT_EQ(sound.is_playing(Sfx::bonus), caught) << lane;
    if (caught) {
      EXPECT_EQ(game.flyer.popup_on, 1u);
      EXPECT_EQ(game.flyer.popup_points, 400u);
    }
  }
}

TEST_F(FrogTest, PauseBackAndResume) {
  struct Case {
    std::uint8_t from;
    std::uint32_t key;
    std::uint8_t to;
  };
  // P pauses only PLAY. B pauses PLAY, DYING and CLEARED and sends OVER to the title. None of
  // these emits an event.
  const Case cases[] = {
      {Frog::PLAY, P, Frog::PAUSED},    {Frog::DYING, P, Frog::DYING},  {Frog::CLEARED, P, Frog::CLEARED},
      {Frog::PLAY, B, Frog::PAUSED},    {Frog::DYING, B, Frog::PAUSED}, {Frog::CLEARED, B, Frog::PAUSED},
      {Frog::OVER, B, Frog::TITLE},
  };
  for (const Case& c : cases) {
    start();
    game.core.state = c.from;
    // A timer of 50 keeps DYING or CLEARED from ending within the tick, so the state reached comes
    // from the key alone.
    game.state_timer = 50;
    EXPECT_TRUE(tick(c.key).empty());
    EXPECT_EQ(game.core.state, c.to) << int(c.from) << " " << c.key;
    if (c.to == Frog::PAUSED) {
      tick(A);
      EXPECT_EQ(game.core.state, c.from);  // resumed into the interrupted state
    }
  }
  for (std::uint8_t s : {Frog::PLAY, Frog::DYING, Frog::CLEARED}) {
    game.core.state = s;
    // A direct pause stores the interrupted state in saved_state, which A later resumes into.
    game.pause(sound);
    EXPECT_EQ(game.core.state, Frog::PAUSED);
    EXPECT_EQ(game.core.saved_state, s);
  }
  game.core.state = Frog::OVER;
  game.pause(sound);
  // OVER is not one of the pausable states, so it is left as it is.
  EXPECT_EQ(game.core.state, Frog::OVER);
  game.core.state = Frog::TITLE;
  // B on the title is the only key here that emits an event: leave.
  ASSERT_EQ(tick(B).size(), 1u);
  EXPECT_EQ(events[0], GameEvent::leave());
}

// ---- Drawing ----

class FrogDrawTest : public FrogTest {
 protected:
  void SetUp() override {
    FrogTest::SetUp();
    // start runs first, so every drawing test sees a running game rather than the title.
    start();
    // Every lane at scroll 0 unless a test places an object.
    for (std::size_t lane = 0; lane < frog::LANE_COUNT; ++lane) game.scroll[lane] = 0;
  }
};

TEST_F(FrogDrawTest, BandsOverABackground) {
  Canvas c(224, 256);
  c.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(0, 24), 0x2E7A2Eu);
  EXPECT_EQ(c.get_pixel(0, 26), 0x1E5A1Eu);
  EXPECT_EQ(c.get_pixel(10, 26), 0x0A1F55u);   // home 0 spans 10..29
  EXPECT_EQ(c.get_pixel(29, 39), 0x0A1F55u);
  EXPECT_EQ(c.get_pixel(30, 30), 0x1E5A1Eu);
  EXPECT_EQ(c.get_pixel(200, 40), 0x304B81u);  // (40 * 255 + 215 * water) / 255 per channel
  EXPECT_EQ(c.get_pixel(0, 119), 0x304B81u);
  EXPECT_EQ(c.get_pixel(0, 120), 0x6A4E8Eu);
  EXPECT_EQ(c.get_pixel(0, 135), 0x4A2E6Eu);
  EXPECT_EQ(c.get_pixel(0, 137), 0x373737u);   // white darkened to 55 / 255
  EXPECT_EQ(c.get_pixel(4, 152), 0x4A4F57u);   // dashes at 4, 20, ..., 212, 8 long
  EXPECT_EQ(c.get_pixel(11, 152), 0x4A4F57u);
  EXPECT_EQ(c.get_pixel(12, 152), 0x373737u);
  EXPECT_EQ(c.get_pixel(219, 200), 0x4A4F57u);
  EXPECT_EQ(c.get_pixel(0, 216), 0x6A4E8Eu);
  EXPECT_EQ(c.get_pixel(223, 231), 0x4A2E6Eu);
  // On a black canvas the same water pixel is 0x082359 rather than 0x304B81, so the water is
  // blended over what lies below it.
  Canvas black = draw();
  EXPECT_EQ(black.get_pixel(200, 40), 0x082359u);
}

TEST_F(FrogDrawTest, LogShapeAndMarks) {
  place(0, 0, 50);  // row 1: rows 43..52
  const Canvas c = draw();
  EXPECT_EQ(c.get_pixel(60, 43), LOG_TOP);
  EXPECT_EQ(c.get_pixel(60, 48), LOG);
  EXPECT_EQ(c.get_pixel(60, 52), LOG_DARK);
  // Columns 50..52 at the log's left end are dark, and columns 95..97 at its right end are light,
  // across all ten rows.
  EXPECT_EQ(c.get_pixel(50, 43), LOG_DARK);
  EXPECT_EQ(c.get_pixel(52, 52), LOG_DARK);
  EXPECT_EQ(c.get_pixel(53, 48), LOG);
  EXPECT_EQ(c.get_pixel(95, 43), LOG_LIGHT);
  EXPECT_EQ(c.get_pixel(97, 52), LOG_LIGHT);
  EXPECT_EQ(c.get_pixel(94, 48), LOG);
  // A mark is 4 pixels wide on row 46, here at columns 62..65.
  EXPECT_EQ(c.get_pixel(62, 46), LOG_MARK);
  EXPECT_EQ(c.get_pixel(65, 46), LOG_MARK);
  EXPECT_EQ(c.get_pixel(66, 46), LOG);
  EXPECT_NE(c.get_pixel(60, 42), LOG_TOP);
  // Two marks on a 48-pixel log, three on 64, four on 80.
  for (auto [lane, marks] : {std::pair<std::size_t, int>{0, 2}, {2, 4}, {4, 3}}) {
    for (std::size_t l = 0; l < frog::LANE_COUNT; ++l) game.scroll[l] = 0;
    place(lane, 0, 20);
    const Canvas k = draw();
    const std::int32_t ry = frog::row_top(std::int32_t(frog::LANES[lane].row));
    // Counts row 6 of the lane across the log's width. Each mark has 4 pixels there, so lane 0's
    // 48-pixel log shows 8.
    EXPECT_EQ(game_test::count(k, 20, ry + 6, trunc_i(frog::LANES[lane].width), 1, LOG_MARK), 4 * marks) << lane;
  }
}

TEST_F(FrogDrawTest, ObjectsRoundHalfAwayFromZeroAndClipAtTheEdge) {
  Canvas v = game_test::viewport();
  place(0, 0, -0.5f);  // drawn from -1: columns -1..1 dark
  game.render(v, theme, false);
  EXPECT_EQ(v.get_pixel(1, 48), LOG_DARK);
  EXPECT_EQ(v.get_pixel(2, 48), LOG);
  v.reset_viewport();
  // Column 127 lies one left of the viewport's origin, so the log drawn from -1 must have been
  // clipped.
  EXPECT_EQ(v.get_pixel(127, 7 + 48), 0u);  // nothing left of the viewport
  place(0, 0, 0.5f);                         // drawn from 1
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(3, 48), LOG_DARK);
  EXPECT_EQ(c.get_pixel(4, 48), LOG);
}

TEST_F(FrogDrawTest, VehiclesInTheirColours) {
  for (Season s : {Season::none, Season::halloween}) {
    theme = Theme::for_season(s);
    // The theme's piece colours are used when present, and these seven defaults otherwise.
    const std::array<Colour, 7> pal =
        theme.piece_colours ? *theme.piece_colours
                            : std::array<Colour, 7>{0xFF3B3B, 0xFFE14A, 0x2F6BFF, 0xFF5EC8, 0x00E5FF, 0xF0F0F0, 0xFF8C00};
    place(5, 0, 100);  // truck, row 7 top 136
    place(6, 0, 100);  // car, row 8 top 152
    place(9, 0, 40);   // car, row 11 top 200
    const Canvas c = draw();
    // Car: body 14x9 at (101, 156), window 6x7 at (105, 157), wheels 4x2.
    EXPECT_EQ(c.get_pixel(101, 156), pal[1]);
    EXPECT_EQ(c.get_pixel(114, 164), pal[1]);
    EXPECT_EQ(c.get_pixel(105, 157), 0x1A2030u);
    EXPECT_EQ(c.get_pixel(110, 163), 0x1A2030u);
    EXPECT_EQ(c.get_pixel(102, 154), 0x8A9099u);
    EXPECT_EQ(c.get_pixel(113, 155), 0x8A9099u);
    EXPECT_EQ(c.get_pixel(105, 166), 0x8A9099u);
    // The car of lane 9 takes palette entry 4, while lane 6's takes entry 1.
    EXPECT_EQ(c.get_pixel(41, 204), pal[4]);
    // Truck: cab in palette[0] with its window, trailer, wheels at +3, +16, +26.
    EXPECT_EQ(c.get_pixel(101, 140), pal[0]);
    EXPECT_EQ(c.get_pixel(108, 148), pal[0]);
    EXPECT_EQ(c.get_pixel(102, 141), 0x1A2030u);
    EXPECT_EQ(c.get_pixel(103, 147), 0x1A2030u);
    EXPECT_EQ(c.get_pixel(110, 139), 0xE0E0E0u);
    EXPECT_EQ(c.get_pixel(130, 149), 0xE0E0E0u);
    for (std::int32_t wx : {103, 105, 116, 118, 126, 128}) {
      EXPECT_EQ(c.get_pixel(wx, 138), 0x8A9099u) << wx;
      EXPECT_EQ(c.get_pixel(wx, 150), 0x8A9099u) << wx;
    }
  }
}

TEST_F(FrogDrawTest, DivingTurtlesBlinkAndRipple) {
  enum Look { lit, dim, ripple };
  struct Case {
    std::uint32_t frame;  // lane 1: phase = (97 + frame) mod 300
    Look look;
  };
  const Case cases[] = {
      {92, lit},     // 189: normal
      {93, lit},     // 190: blinking, (93 / 6) odd
      {97, dim},     // 194: blinking, (97 / 6) even
      {132, dim},    // 229
      {133, ripple}, // 230
      {182, ripple}, // 279
      {183, dim},    // 280: blinking again, (183 / 6) even
      {202, lit},    // 299: (202 / 6) odd
      {204, lit},    // 1: normal, though (204 / 6) is even
  };
  for (const Case& c : cases) {
    for (std::size_t l = 0; l < frog::LANE_COUNT; ++l) game.scroll[l] = 0;
    place(1, 0, 50);  // row 2 top 56; turtles at 52, 68, 84
    game.core.frame = c.frame;
    const Canvas k = draw();
    // Each of the three turtles shows 51 pixels of its body colour in the 48×7 box. A ripple
    // instead shows 18 pixels on row 64.
    const int turtle = game_test::count(k, 50, 61, 48, 7, TURTLE);
    const int faded = game_test::count(k, 50, 61, 48, 7, TURTLE_DIM);
    const int rip = game_test::count(k, 50, 64, 48, 1, RIPPLE);
    EXPECT_EQ(turtle, c.look == lit ? 3 * 51 : 0) << c.frame;
    EXPECT_EQ(faded, c.look == dim ? 3 * 51 : 0) << c.frame;
    EXPECT_EQ(rip, c.look == ripple ? 18 : 0) << c.frame;
    if (c.look == ripple) {
      EXPECT_EQ(k.get_pixel(54, 64), RIPPLE);
      EXPECT_EQ(k.get_pixel(59, 64), RIPPLE);
      EXPECT_EQ(k.get_pixel(70, 64), RIPPLE);
    }
  }
  // The other turtles never dive nor blink.
  place(1, 1, 50);
  game.core.frame = 133;
  EXPECT_EQ(game_test::count(draw(), 50, 61, 48, 7, TURTLE), 3 * 51);
}

TEST_F(FrogDrawTest, FrogLiftsWhileHopping) {
  game.x = 100.5f;  // drawn at 101 + 2
  // While hop_timer is above 3, the figure is drawn 2 pixels higher: its top is row 216 instead of
  // 218.
  for (auto [hop, top] : {std::pair{6, 216}, {4, 216}, {3, 218}, {0, 218}}) {
    game.hop_timer = hop;
    const Canvas c = draw();
    EXPECT_EQ(c.get_pixel(105, top), TITLE) << hop;      // the first row's "..###" at column 2
    EXPECT_EQ(c.get_pixel(103, top + 3), TITLE) << hop;  // "#.####..." at column 0
    EXPECT_NE(c.get_pixel(104, top + 3), TITLE) << hop;
  }
  // Covers the log under it.
  ride(2, 1, 100);
  const Canvas c = draw();
  EXPECT_EQ(c.get_pixel(102, 78), TITLE);  // row 4 of the figure, over the log's rows 75..84
}

TEST_F(FrogDrawTest, DyingBurstAndBlink) {
  game.x = 100;
  game.row = 12;  // fy 218
  game.core.state = Frog::DYING;
  struct Case {
    std::int32_t timer;
    bool frog_shown;
    std::vector<std::pair<std::int32_t, std::int32_t>> particles;  // top-left corners
  };
  // The particles are 2×2 white squares on a circle around (107, 223) whose radius grows as the
  // timer falls: 1 at 54, 6 at 30 and 7 at 24.
  const Case cases[] = {
      {54, false, {{108, 223}, {107, 224}, {107, 223}}},  // r = 1: 0.707 truncates to 0
      {30, false, {{113, 223}, {111, 227}, {107, 229}, {103, 227}, {101, 223}, {103, 219}, {107, 217}, {111, 219}}},
      {24, true, {{114, 223}}},  // r = 7
  };
  for (const Case& c : cases) {
    game.state_timer = c.timer;
    const Canvas k = draw();
    for (auto [px, py] : c.particles) {
      EXPECT_EQ(k.get_pixel(px, py), WHITE) << c.timer << " " << px << "," << py;
      EXPECT_EQ(k.get_pixel(px + 1, py + 1), WHITE) << c.timer << " " << px << "," << py;
    }
    // No pixel in the frog colour is drawn while dying, and the red pixel at (104, 218) shows only
    // at some timer values.
    EXPECT_EQ(game_test::count(k, 90, 200, 40, 40, TITLE), 0) << c.timer;
    EXPECT_EQ(k.get_pixel(104, 218) == RED, c.frog_shown) << c.timer;
  }
  // Level cleared: no frog at all.
  game.core.state = Frog::CLEARED;
  EXPECT_EQ(game_test::count(draw(), 90, 210, 40, 20, TITLE), 0);
}

TEST_F(FrogDrawTest, LifeMarks) {
  // One mark for each life beyond the one in play, capped at 8. Each mark adds 28 frog-colour
  // pixels to the bottom band.
  const std::pair<std::uint32_t, std::int32_t> table[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 8}, {10, 8}, {0xFFFFFFFFu, 8}};
  for (auto [lives, marks] : table) {
    EXPECT_EQ(Frog::life_marks(lives), marks) << lives;
    game.lives = lives;
    const Canvas c = draw();
    EXPECT_EQ(game_test::count(c, 0, 236, 100, 5, TITLE), 28 * marks) << lives;
    if (marks > 0) {
      // The corners of a mark's first row stay empty.
      EXPECT_EQ(c.get_pixel(8, 236), 0u);
      EXPECT_EQ(c.get_pixel(13, 236), 0u);
      EXPECT_EQ(c.get_pixel(9, 236), TITLE);
      EXPECT_EQ(c.get_pixel(8, 237), TITLE);
    }
  }
}

TEST_F(FrogDrawTest, TimeBar) {
  struct Case {
    std::int32_t time;
    std::uint32_t frame;
    std::int32_t width;
    Colour colour;
  };
  // The width is time / 12, never below 0, so 1800 gives 150 and 359 gives 29. From 360 up the bar
  // is drawn in the frog colour. Below 360 it alternates every 8 frames and is red when frame / 8
  // is even.
  const Case cases[] = {
      {1800, 0, 150, TITLE}, {360, 0, 30, TITLE}, {359, 0, 29, RED}, {359, 8, 29, TITLE},
      {359, 16, 29, RED},    {12, 7, 1, RED},     {11, 0, 0, RED},   {-5, 0, 0, RED},
  };
  for (const Case& c : cases) {
    game.time = c.time;
    game.core.frame = c.frame;
    const Canvas k = draw();
    EXPECT_EQ(Frog::time_bar_width(c.time), c.width) << c.time;
    EXPECT_EQ(game_test::count(k, 60, 248, 164, 4, c.colour), 4 * c.width) << c.time;
    EXPECT_EQ(game_test::count(k, 60, 247, 164, 1, c.colour), 0);
    if (c.width > 0) {
      // The bar ends at column 215 and grows leftward from there.
      EXPECT_EQ(k.get_pixel(216 - c.width, 251), c.colour) << c.time;
    }
  }
}

TEST_F(FrogDrawTest, HomesShowFrogsAndTheFly) {
  game.homes = {false, true, false, false, false};
  game.fly = frog::Fly{true, 3, 100};
  const Canvas c = draw();
  // Home 1 (centre 66): the frog figure at (60, 28); home 3 (centre 158): the fly at (154, 30).
  EXPECT_EQ(c.get_pixel(62, 28), TITLE);
  EXPECT_EQ(c.get_pixel(60, 31), TITLE);
  EXPECT_EQ(c.get_pixel(154, 30), FLY);
  EXPECT_EQ(c.get_pixel(155, 30), 0x0A1F55u);
  EXPECT_EQ(c.get_pixel(161, 36), FLY);
  // A fly over a taken home is not drawn.
  game.fly = frog::Fly{true, 1, 100};
  EXPECT_EQ(game_test::count(draw(), 56, 26, 20, 14, FLY), 0);
}

TEST_F(FrogDrawTest, PanelsShowTheNewLevel) {
  game.core.state = Frog::CLEARED;
  game.level = 2;
  const Canvas c = draw();
  Canvas expected(224, 256);
  const std::string title = tr_fmt("NIVEAU {} !", 2);
  // The title is expected at scale 2 only when that width is under 185. Every white pixel of this
  // reference must also be white in the render.
  expected.draw_text(title, 112, 118, 2 * text_width(title) < 185 ? 2 : 1, WHITE, Align::centre);
  int lit = 0, matched = 0;
  for (std::int32_t y = 110; y < 140; ++y)
    for (std::int32_t x = 0; x < 224; ++x)
      if (expected.get_pixel(x, y) == WHITE) {
        ++lit;
        matched += c.get_pixel(x, y) == WHITE;
      }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(matched, lit);
  // Rows 110..153 of columns 16..207 are dimmed without a hint; row 154 is not.
  Canvas w(224, 256);
  w.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  game.render(w, theme, false);
  EXPECT_EQ(w.get_pixel(16, 140), 0x060606u);  // the road's 55 dimmed again to 55 * 30 / 255
  EXPECT_EQ(w.get_pixel(15, 140), 0x373737u);
  EXPECT_EQ(w.get_pixel(207, 140), 0x060606u);
  EXPECT_EQ(w.get_pixel(208, 140), 0x373737u);
  EXPECT_EQ(w.get_pixel(30, 153), 0x060606u);
  // Without a hint, the dimmed band stops after row 153.
  EXPECT_EQ(w.get_pixel(30, 154), 0x373737u);
}

TEST_F(FrogDrawTest, TitleScreen) {
  game.core.state = Frog::TITLE;
  for (Season s : {Season::none, Season::halloween}) {
    theme = Theme::for_season(s);
    const Colour title = arcade::title_colour(theme);
    const Colour accent = arcade::accent(theme);
    game.core.frame = 0;
    const Canvas c = draw();
    // The big frog bobs: its first row's "###" at column 2 is scaled 3 from (94, 90), or 88.
    EXPECT_EQ(c.get_pixel(100, 90), title);
    EXPECT_NE(c.get_pixel(100, 88), title);
    // At frame 20 the bobbing frog stands at its raised position, from row 88.
    game.core.frame = 20;
    const Canvas up = draw();
    EXPECT_EQ(up.get_pixel(100, 88), title);
    EXPECT_GT(game_test::count(c, 0, 212, 224, 7, title), 0);
    game.core.frame = 30;
    EXPECT_EQ(game_test::count(draw(), 0, 212, 224, 7, title), 0);  // ESPACE POUR JOUER blinks
    // Without an active season, the fly legend is shown and the saucer legend is absent. With one,
    // a seasonal item replaces the fly, and the saucer legend and caption appear.
    if (!theme.season_active()) {
      EXPECT_EQ(c.get_pixel(82, 177), FLY);                         // the fly legend
      EXPECT_EQ(game_test::count(c, 0, 190, 224, 7, accent), 0);    // no saucer legend
    } else {
      EXPECT_EQ(game_test::count(c, 82, 177, 8, 8, FLY), 0);        // a seasonal item instead
      EXPECT_GT(game_test::count(c, 74, 190, 16, 7, accent), 0);    // the saucer legend
      EXPECT_GT(game_test::count(c, 0, 76, 224, 7, accent), 0);     // the caption
    }
  }
}

TEST(FrogSelftest, ReachesGameOverInBothSeasons) {
  Sound sound = Sound::silent();
  for (Season s : {Season::none, Season::halloween}) {
    // A fixed seed makes each automated run repeat the same way. Each season must reach game over
    // within the tick limit.
    rng::seed(5);
    const SelftestRun run = run_selftest_game(GameId::frog, s, sound);
    ASSERT_TRUE(run.game_over) << season_key(s);
    EXPECT_LT(run.ticks, SELFTEST_TICK_LIMIT);
  }
}

}  // namespace
