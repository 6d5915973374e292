/*
 * Drives the brick-breaking game through a seeded fixture: tick is called with pressed or held
 * buttons, then the game's public fields, its sound voices, the events tick returns and pixels of
 * a rendered canvas are checked. Most tests start a run, rebuild the grid with clear_bricks and
 * put, and replace the balls with only_ball, so each collision, capsule, laser or flyer rule is
 * reached in one or two ticks. Some call hit_brick, add_score, pause, set_best, layout and
 * layout_cells directly to reach cases that ticking alone would make rare. The play and drawing
 * checks share one grid geometry: 16-pixel columns from x 8 and 8-pixel rows from y 40.
 */
#include "games/zuvonoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

namespace {

using game_test::any_in;
using game_test::count;
using game_test::pressing;
using game_test::viewport;

using zuvonoid::Ball;
using zuvonoid::Brick;
using zuvonoid::Laser;

using namespace buttons;

// A free ball at (x, y) with velocity (vx, vy).
Ball free_ball(float x, float y, float vx, float vy) {
  Ball b;
  b.x = x;
  b.y = y;
  b.vx = vx;
  b.vy = vy;
  return b;
}

// A seeded game with a silent Sound that records its voices, and the plain theme.
class ZuvonoidTest : public game_test::GameFixture<Zuvonoid, 2024> {
 protected:
  // Starts a run from the title screen (the start tick plays nothing more).
  void start() { tick(C); }

  // Empties every cell of the grid.
  void clear_bricks() {
    // A value-initialised Brick is what the tests compare with EMPTY, so afterwards no cell holds
    // a breakable brick and the round would end at once unless a test puts one back, which is why
    // several tests add an extra 'w' brick.
    for (Brick& b : game.bricks) b = Brick{};
  }

  // Puts a brick of that character into the cell.
  void put(std::size_t row, std::size_t column, char kind, std::uint32_t hits = 1) {
    // Cells are stored row by row, 13 to a row: row 7, column 5 is index 7 * 13 + 5 = 96, the same
    // index passed to hit_brick. at throws if the grid is still empty, as it is before start. The
    // third field is the flash counter, set to 0.
    game.bricks.at(row * Zuvonoid::COLUMNS + column) = Brick{std::uint32_t(kind), hits, 0};
  }

  // Returns a reference, so a test can both read a cell and set its flash directly.
  Brick& cell(std::size_t row, std::size_t column) { return game.bricks.at(row * Zuvonoid::COLUMNS + column); }

  // One free ball only, far from everything but what the test sets up.
  void only_ball(Ball b) { game.balls.assign(1, b); }

  // Drops a capsule of that kind right onto the paddle; the next tick catches it.
  void drop_on_paddle(std::uint8_t kind) {
    // The capsule sits at the paddle's own x and at y 227, inside the catch zone; a capsule at y
    // 244 and well to the side is dropped with no reward instead.
    game.capsule = kind;
    game.capsule_x = game.paddle_x;
    game.capsule_y = 227;
  }
};

}  // namespace

// The flyer's countdown is a random draw, so only its range of 600 to 1199 ticks is checked.
TEST_F(ZuvonoidTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Zuvonoid::TITLE);
  EXPECT_TRUE(game.bricks.empty());
  EXPECT_TRUE(game.balls.empty());
  EXPECT_EQ(game.rows, 0u);
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.round, 1u);
  EXPECT_EQ(game.paddle_x, 96.0f);
  EXPECT_EQ(game.paddle_w, 32.0f);
  EXPECT_EQ(game.speed, 1.6f);
  EXPECT_EQ(game.capsule, Zuvonoid::NONE);
  EXPECT_EQ(game.power, Zuvonoid::NONE);
  EXPECT_EQ(game.flyer.y, 150.0f);
  EXPECT_GE(game.flyer.countdown, 600);
  EXPECT_LE(game.flyer.countdown, 1199);
  EXPECT_FALSE(game.wants_text_input());
}

TEST_F(ZuvonoidTest, LayoutsAreThirteenWideAndRepeatEveryEightRounds) {
  // Row counts of the eight layouts in order; rounds 9 and 17 get round 1's eight rows back.
  const std::size_t want_rows[] = {8, 13, 12, 9, 9, 11, 9, 10};
  for (std::size_t n = 1; n <= Zuvonoid::LAYOUT_COUNT; ++n) {
    const auto rows = Zuvonoid::layout(n);
    EXPECT_EQ(rows.size(), want_rows[n - 1]) << n;
    bool breakable = false;
    for (std::string_view r : rows) {
      EXPECT_EQ(r.size(), Zuvonoid::COLUMNS) << n;
      // Only '.' and 'G' cells can't be broken, so each layout needs another character, or its
      // round would be over as soon as it began.
      breakable |= r.find_first_not_of(".G") != std::string_view::npos;
    }
    EXPECT_TRUE(breakable) << n;
  }
  struct Case {
    std::uint32_t round;
    std::uint64_t rows;
    float speed;
  };
  // Speed starts at 1.5 and rises 0.12 a round up to 2.4: round 8 gives 1.5 + 7 * 0.12 = 2.34,
  // while round 9 would give 2.46 and is held at 2.4. The flyer sits at rows * 8 + 50, e.g. 8 * 8
  // + 50 = 114.
  for (const Case& c : {Case{1, 8, 1.5f}, Case{2, 13, 1.62f}, Case{8, 10, 2.34f}, Case{9, 8, 2.4f}, Case{17, 8, 2.4f}}) {
    game.round = c.round;
    game.build_round();
    EXPECT_EQ(game.rows, c.rows) << c.round;
    EXPECT_EQ(game.bricks.size(), c.rows * 13) << c.round;
    EXPECT_NEAR(game.speed, c.speed, 1e-5) << c.round;
    EXPECT_EQ(game.flyer.y, float(c.rows * 8 + 50)) << c.round;
    EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  }
}

TEST_F(ZuvonoidTest, SilverHitsGrowWithTheRound) {
  struct Case {
    std::uint32_t round, hits;
  };
  // Silver hit counts follow 2 + round / 8 in whole numbers: 7 / 8 = 0 gives 2, 8 / 8 = 1 gives 3
  // and 16 / 8 = 2 gives 4, while 'r' bricks keep one hit.
  for (const Case& c : {Case{1, 2}, Case{7, 2}, Case{8, 3}, Case{15, 3}, Case{16, 4}}) {
    const auto cells = Zuvonoid::layout_cells(Zuvonoid::layout(1), c.round);
    // Layout 1 has 8 rows of 13, so 104 cells; index 26 is row 2, column 0 and index 39 is row 3,
    // column 0.
    ASSERT_EQ(cells.size(), 104u);
    EXPECT_EQ(cells[0].kind, Zuvonoid::EMPTY);
    EXPECT_EQ(cells[26].kind, std::uint32_t('s'));
    EXPECT_EQ(cells[26].hits, c.hits) << c.round;
    EXPECT_EQ(cells[39].kind, std::uint32_t('r'));
    EXPECT_EQ(cells[39].hits, 1u);
  }
}

TEST_F(ZuvonoidTest, StartPutsTheBallOnThePaddleAndLaunchesFromThere) {
  start();
  ASSERT_EQ(game.core.state, Zuvonoid::PLAY);
  ASSERT_EQ(game.balls.size(), 1u);
  EXPECT_TRUE(game.balls[0].stuck);
  // Starting builds round 1, so the flyer sits at 8 * 8 + 50 = 114.
  EXPECT_EQ(game.flyer.y, 114.0f);
  // A launch in the very first tick of play leaves from above the paddle, not from the wall.
  tick(A);
  const Ball& b = game.balls[0];
  EXPECT_FALSE(b.stuck);
  // Stuck 18 px into the paddle: aimed 0.21875 rad right of straight up, one step at 1.5.
  EXPECT_NEAR(b.x, 114.32551f, 1e-4);
  EXPECT_NEAR(b.y, 223.53575f, 1e-4);
  EXPECT_LT(b.vy, 0);
  EXPECT_TRUE(sound.is_playing(Sfx::blip));
  // Launching resets the counter that drives the automatic launch.
  EXPECT_EQ(game.stick_ticks, 0);
}

TEST_F(ZuvonoidTest, BallLaunchesByItselfAfter181Ticks) {
  start();
  // stick_ticks counts the ticks spent stuck: at 180 the ball still waits, and the 181st tick
  // launches it.
  for (int i = 0; i < 180; ++i) tick();
  EXPECT_TRUE(game.balls[0].stuck);
  EXPECT_EQ(game.stick_ticks, 180);
  tick();
  EXPECT_FALSE(game.balls[0].stuck);
}

TEST_F(ZuvonoidTest, PaddleStopsAtTheWalls) {
  start();
  // 60 left-held ticks are enough to reach the left wall at x 8, and the stuck ball keeps its
  // 18-pixel offset, 8 + 18 = 26. On the right the paddle stops at 184, so its 32-pixel width ends
  // at 216.
  for (int i = 0; i < 60; ++i) tick(0, L);
  EXPECT_EQ(game.paddle_x, 8.0f);
  EXPECT_EQ(game.balls[0].x, 26.0f);  // the stuck ball follows
  for (int i = 0; i < 80; ++i) tick(0, R);
  EXPECT_EQ(game.paddle_x, 184.0f);
}

TEST_F(ZuvonoidTest, WallsBounce) {
  start();
  // Each ball starts one step from a wall it would pass: 9 - 1.2 = 7.8 is clamped to 8, 29 - 1.2 =
  // 27.8 to 28 and 212 + 1.2 = 213.2 to 213, with the velocity component toward that wall
  // reversed.
  only_ball(free_ball(9, 150, -1.2f, -0.9f));
  tick();
  EXPECT_EQ(game.balls[0].x, 8.0f);
  EXPECT_GT(game.balls[0].vx, 0);
  EXPECT_TRUE(sound.is_playing(Sfx::bump));
  only_ball(free_ball(150, 29, 0.9f, -1.2f));
  tick();
  EXPECT_EQ(game.balls[0].y, 28.0f);
  EXPECT_GT(game.balls[0].vy, 0);
  only_ball(free_ball(212, 150, 1.2f, -0.9f));
  tick();
  EXPECT_EQ(game.balls[0].x, 213.0f);
  EXPECT_LT(game.balls[0].vx, 0);
}

TEST_F(ZuvonoidTest, BrickBreaksBouncesAndSpeedsUp) {
  start();
  clear_bricks();
  // The ball at x 100 lies under column 5, which begins at x 88, and moving straight up it meets
  // the brick's bottom within one tick.
  put(7, 5, 'g');
  put(6, 0, 'w');  // keeps the round going
  only_ball(free_ball(100, 105, 0, -1.5f));
  tick();
  EXPECT_EQ(cell(7, 5).kind, Zuvonoid::EMPTY);
  EXPECT_GT(game.balls[0].vy, 0);
  EXPECT_EQ(game.core.score, 80u);
  EXPECT_TRUE(sound.is_playing(Sfx::pop));
  // Each broken brick multiplies speed by 1.01, so 1.5 becomes 1.515, and the ball's velocity is
  // rescaled to the new speed, not only reflected.
  EXPECT_NEAR(game.speed, 1.515f, 1e-6);
  EXPECT_NEAR(std::hypot(game.balls[0].vx, game.balls[0].vy), 1.515f, 1e-5);
  // The ball stays clear of the brick's cell after the bounce.
  EXPECT_GE(game.balls[0].y, 104.0f);
}

TEST_F(ZuvonoidTest, SideHitTurnsTheBallAround) {
  start();
  clear_bricks();
  put(7, 5, 'b');
  put(6, 0, 'w');
  // The right edge of the ball reaches the brick at x 88 while moving right.
  only_ball(free_ball(84.5f, 98, 1.2f, 0.9f));
  tick();
  EXPECT_EQ(cell(7, 5).kind, Zuvonoid::EMPTY);
  // A side contact reverses vx instead of vy; a 'b' brick pays 100 where a 'g' pays 80.
  EXPECT_LT(game.balls[0].vx, 0);
  EXPECT_EQ(game.core.score, 100u);
}

TEST_F(ZuvonoidTest, SilverNeedsTwoHitsFlashesAndNeverDropsACapsule) {
  start();
  clear_bricks();
  // With 2 hits left, the first hit only lowers the count, sets an 8-tick flash and plays bump
  // instead of pop, with no score.
  put(7, 5, 's', 2);
  put(6, 0, 'w');
  only_ball(free_ball(100, 105, 0, -1.5f));
  tick();
  EXPECT_EQ(cell(7, 5).hits, 1u);
  EXPECT_EQ(cell(7, 5).flash, 8);
  EXPECT_TRUE(sound.is_playing(Sfx::bump));
  EXPECT_EQ(game.core.score, 0u);
  tick();
  EXPECT_EQ(cell(7, 5).flash, 7);
  // flash counts down one per tick and stops at 0: 7 - 10 would be negative but reads 0.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(cell(7, 5).flash, 0);
  // The breaking hit pays 50 x round and never drops a capsule, whatever the draws.
  game.round = 3;
  for (int i = 0; i < 60; ++i) {
    put(7, 5, 's', 1);
    // hit_brick is called directly 60 times so that many random draws are tried; round 3 pays 50 *
    // 3 = 150 per break, 60 * 150 = 9000 in all.
    game.hit_brick(7 * 13 + 5, sound);
    EXPECT_EQ(game.capsule, Zuvonoid::NONE);
  }
  EXPECT_EQ(game.core.score, 60u * 150);
}

TEST_F(ZuvonoidTest, GoldNeverBreaksAndDoesNotHoldTheRound) {
  start();
  clear_bricks();
  put(7, 5, 'G');
  // Gold hits only flash. With no breakable brick left, the next tick ends the round as CLEARED
  // with a 120-tick timer even though the gold brick remains.
  for (int i = 0; i < 5; ++i) game.hit_brick(7 * 13 + 5, sound);
  EXPECT_EQ(cell(7, 5).kind, std::uint32_t('G'));
  EXPECT_EQ(cell(7, 5).flash, 8);
  EXPECT_EQ(game.core.score, 0u);
  only_ball(free_ball(100, 150, 0.9f, -1.2f));
  tick();
  EXPECT_EQ(game.core.state, Zuvonoid::CLEARED);
  EXPECT_EQ(game.timer, 120);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
}

TEST_F(ZuvonoidTest, LastBrickAndLastBallInOneTickIsALostBall) {
  start();
  clear_bricks();
  game.paddle_x = 8;
  // The ball at y 243 falling at 1.5 goes past the bottom while the paddle is parked at the left
  // wall, far from x 150. With no bricks the round is also clear, and the lost ball takes
  // precedence.
  only_ball(free_ball(150, 243, 0, 1.5f));
  tick();
  EXPECT_EQ(game.core.state, Zuvonoid::LOST);
  EXPECT_EQ(game.lives, 2u);
}

TEST_F(ZuvonoidTest, PaddleBounceAimsByWhereTheBallLands) {
  start();
  ASSERT_EQ(game.speed, 1.5f);
  // Aim depends only on where the ball meets the paddle at x 96: the cases at 110 and 111 mirror
  // each other around the middle, and x 94 gives the steepest angle, 1.5 * sin(-1.05) = -1.3011.
  // In every case the ball is put back at y 225 and keeps speed 1.5.
  const struct {
    float x;
    float vx;  // after the bounce, at speed 1.5
  } cases[] = {
      {94, -1.3011348f},     // centre left of the paddle: the steepest angle, -1.05 rad
      {110, -0.04920992f},   // just left of the middle
      {111, 0.04920992f},    // just right of it
      {126, 1.2759490f},     // near the right end
  };
  for (const auto& c : cases) {
    game.paddle_x = 96;
    only_ball(free_ball(c.x, 224, 0, 1.5f));
    tick();
    const Ball& b = game.balls[0];
    EXPECT_EQ(b.y, 225.0f) << c.x;
    EXPECT_LT(b.vy, 0) << c.x;
    EXPECT_NEAR(b.vx, c.vx, 1e-5) << c.x;
    EXPECT_NEAR(std::hypot(b.vx, b.vy), 1.5f, 1e-5) << c.x;
    EXPECT_TRUE(sound.is_playing(Sfx::blip));
  }
}

TEST_F(ZuvonoidTest, StickyPaddleHoldsTheBallAtItsRightEnd) {
  start();
  // With STICKY, a catch at x 126 would be an offset of 126 - 96 = 30, held to 29. The stuck ball
  // then rides the paddle, which moves 3 pixels in one right-held tick: 99 + 29 = 128.
  game.power = Zuvonoid::STICKY;
  only_ball(free_ball(126, 224, 0, 1.5f));
  game.stick_ticks = 40;
  tick();
  ASSERT_TRUE(game.balls[0].stuck);
  EXPECT_EQ(game.balls[0].offset, 29.0f);
  EXPECT_EQ(game.stick_ticks, 0);
  tick(0, R);
  EXPECT_EQ(game.balls[0].x, 99.0f + 29.0f);
}

TEST_F(ZuvonoidTest, NearlyFlatBallIsSteepened) {
  start();
  // A ball moving nearly sideways gets its vertical part raised to 0.3 * speed, keeping the sign
  // of its horizontal part and its total speed.
  only_ball(free_ball(100, 150, 1.5f, 0.1f));
  tick();
  const Ball& b = game.balls[0];
  EXPECT_NEAR(b.vy, 0.3f * game.speed, 1e-6);
  EXPECT_NEAR(std::hypot(b.vx, b.vy), game.speed, 1e-5);
  EXPECT_GT(b.vx, 0);
  // A ball at rest counts as pointing down and right.
  only_ball(free_ball(100, 150, 0, 0));
  tick();
  EXPECT_GT(game.balls[0].vy, 0);
  EXPECT_GT(game.balls[0].vx, 0);
}

TEST_F(ZuvonoidTest, CapsuleEffects) {
  start();
  game.paddle_w = 48;  // each capsule but the wide one narrows it back
  drop_on_paddle(Zuvonoid::SLOW);
  tick();
  EXPECT_EQ(game.capsule, Zuvonoid::NONE);
  // Every catch pays 1000, so the five catches in this test add up to the 5000 checked at the end.
  EXPECT_EQ(game.core.score, 1000u);
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
  EXPECT_EQ(game.speed, 1.4f);
  EXPECT_EQ(game.power, Zuvonoid::SLOW);
  EXPECT_EQ(game.paddle_w, 32.0f);
  EXPECT_FALSE(game.balls[0].stuck);
  EXPECT_EQ(game.balls[0].vy, -1.5f);  // released before the ball slows down

  drop_on_paddle(Zuvonoid::LASER);
  tick();
  EXPECT_EQ(game.power, Zuvonoid::LASER);

  // Wide at the right wall pulls the paddle left.
  game.paddle_x = 184;
  // A 48-pixel paddle at 184 would end at 232, past the wall at 216, so it is pulled back to 216 -
  // 48 = 168.
  drop_on_paddle(Zuvonoid::WIDE);
  tick();
  EXPECT_EQ(game.power, Zuvonoid::WIDE);
  EXPECT_EQ(game.paddle_w, 48.0f);
  EXPECT_EQ(game.paddle_x, 168.0f);

  // An extra life narrows the paddle but leaves the power.
  drop_on_paddle(Zuvonoid::LIFE);
  tick();
  EXPECT_EQ(game.lives, 4u);
  EXPECT_EQ(game.paddle_w, 32.0f);
  EXPECT_EQ(game.power, Zuvonoid::WIDE);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));

  drop_on_paddle(Zuvonoid::STICKY);
  tick();
  EXPECT_EQ(game.power, Zuvonoid::STICKY);
  EXPECT_EQ(game.core.score, 5000u);
}

TEST_F(ZuvonoidTest, StickyCapsuleKeepsAStuckBallStuck) {
  start();
  drop_on_paddle(Zuvonoid::STICKY);
  tick();
  // A catch normally releases a stuck ball, as SLOW does above, but a STICKY catch leaves it on
  // the paddle.
  EXPECT_TRUE(game.balls[0].stuck);
}

TEST_F(ZuvonoidTest, ThreeBallsSplitAroundTheReleasedBall) {
  start();  // the one ball is stuck, vx 0.6
  drop_on_paddle(Zuvonoid::TRIPLE);
  tick();
  ASSERT_EQ(game.balls.size(), 3u);
  EXPECT_EQ(game.power, Zuvonoid::TRIPLE);
  const Ball& first = game.balls[0];
  EXPECT_FALSE(first.stuck);
  // The released ball keeps its launch velocity (0.6, -1.5), atan(0.6 / 1.5) = 0.3805 rad from up.
  // The new balls fly 0.3805 - 0.5 and 0.3805 + 0.5 rad at the game speed of 1.5, e.g. 1.5 *
  // sin(0.8805) = 1.1566, not at the released ball's own 1.6155.
  EXPECT_EQ(first.vx, 0.6f);
  EXPECT_EQ(first.vy, -1.5f);
  // The released ball flies 0.3805 rad right of up; the others 0.5 rad either side of it.
  EXPECT_NEAR(game.balls[1].vx, -0.17881418f, 1e-6);
  EXPECT_NEAR(game.balls[2].vx, 1.1565921f, 1e-6);
  EXPECT_NEAR(game.balls[1].vy, -1.4893037f, 1e-6);
  for (const Ball& b : game.balls) {
    EXPECT_EQ(b.x, first.x);
    EXPECT_EQ(b.y, first.y);
  }
  // While several balls fly no capsule drops.
  put(0, 0, 'w');
  for (int i = 0; i < 40; ++i) {
    // The brick is put back before each call, so every one of the 40 calls breaks a brick and gets
    // its chance to drop a capsule.
    put(0, 0, 'w');
    game.hit_brick(0, sound);
  }
  EXPECT_EQ(game.capsule, Zuvonoid::NONE);
}

TEST_F(ZuvonoidTest, CapsuleMissedFallsAway) {
  start();
  game.capsule = Zuvonoid::WIDE;
  game.capsule_x = 20;
  game.capsule_y = 244;
  tick();
  EXPECT_EQ(game.capsule, Zuvonoid::NONE);
  EXPECT_EQ(game.core.score, 0u);
}

TEST_F(ZuvonoidTest, CapsuleDropsAndKinds) {
  start();
  clear_bricks();
  std::set<std::uint8_t> seen_low, seen_high;
  int dropped = 0;
  for (int i = 0; i < 600; ++i) {
    game.capsule = Zuvonoid::NONE;
    // Lives alternate between 4 and 5: at 4 all six kinds turn up, at 5 the LIFE kind never does.
    // Between 60 and 150 of the 600 breaks, 10 to 25 percent, must drop a capsule.
    game.lives = i % 2 == 0 ? 4 : 5;
    put(2, 3, 'r');
    game.hit_brick(2 * 13 + 3, sound);
    if (game.capsule == Zuvonoid::NONE) continue;
    ++dropped;
    // A capsule starts at its brick's corner: x 8 + 3 * 16 = 56 and y 40 + 2 * 8 = 56.
    EXPECT_EQ(game.capsule_x, 56.0f);
    EXPECT_EQ(game.capsule_y, 56.0f);
    (i % 2 == 0 ? seen_low : seen_high).insert(game.capsule);
  }
  EXPECT_GT(dropped, 60);
  EXPECT_LT(dropped, 150);
  EXPECT_EQ(seen_low.size(), 6u);
  EXPECT_EQ(seen_high.size(), 5u);
  EXPECT_EQ(seen_high.count(Zuvonoid::LIFE), 0u);
}

TEST_F(ZuvonoidTest, LasersFireInPairsAndBreakBricks) {
  start();
  only_ball(free_ball(150, 150, 0.9f, -1.2f));
  game.power = Zuvonoid::LASER;
  tick(A);
  ASSERT_EQ(game.lasers.size(), 2u);
  // A pair leaves from 3 and 28 pixels into the paddle at 96, at y 219.
  EXPECT_EQ(game.lasers[0].x, 99.0f);
  EXPECT_EQ(game.lasers[1].x, 124.0f);
  EXPECT_EQ(game.lasers[0].y, 219.0f);
  EXPECT_TRUE(sound.is_playing(Sfx::shoot));
  tick(A);
  EXPECT_EQ(game.lasers.size(), 4u);
  tick(A);
  EXPECT_EQ(game.lasers.size(), 4u);  // more than three in flight: no new pair

  clear_bricks();
  put(7, 5, 'r');
  put(0, 0, 'w');
  // The laser inside row 7, column 5 breaks that 'r' brick for 90. The one at y 30 leaves the
  // field, and the one at (200, 150) hits nothing and stays.
  game.lasers = {Laser{99, 104}, Laser{150, 30}, Laser{200, 150}};
  tick();
  EXPECT_EQ(cell(7, 5).kind, Zuvonoid::EMPTY);
  ASSERT_EQ(game.lasers.size(), 1u);
  EXPECT_EQ(game.lasers[0].x, 200.0f);
  EXPECT_EQ(game.core.score, 90u);
}

TEST_F(ZuvonoidTest, FlyerPaysByRound) {
  start();
  const struct {
    std::uint32_t round, points;
    bool laser;
  } cases[] = {{1, 500, false}, {3, 1500, true}, {6, 3000, false}, {11, 3000, true}};
  for (const auto& c : cases) {
    game.round = c.round;
    game.core.score = 0;
    game.flyer.active = true;
    game.flyer.x = 90;
    game.flyer.y = 150;
    game.lasers.clear();
    if (c.laser) {
      only_ball(free_ball(30, 200, 0.9f, -1.2f));
      game.lasers.push_back(Laser{95, 160});
    } else {
      // Moving up from (95, 152), the ball overlaps the flyer at (90, 150) within one tick.
      only_ball(free_ball(95, 152, 0, -1.5f));
    }
    tick();
    EXPECT_FALSE(game.flyer.active) << c.round;
    EXPECT_EQ(game.flyer.popup_points, c.points) << c.round;
    EXPECT_EQ(game.core.score, c.points) << c.round;
    EXPECT_TRUE(sound.is_playing(Sfx::bonus));
    if (c.laser) {
      EXPECT_EQ(game.lasers.size(), 1u) << "the laser flies on";
    }
  }
}

TEST_F(ZuvonoidTest, LosingTheLastBallEndsTheGameOnce) {
  start();
  game.lives = 2;
  game.paddle_x = 8;
  only_ball(free_ball(150, 243, 0, 1.5f));
  tick();
  EXPECT_EQ(game.core.state, Zuvonoid::LOST);
  EXPECT_EQ(game.lives, 1u);
  // Losing the last ball costs a life and starts a 90-tick wait that emits no events. After the
  // wait a new stuck ball sits on a paddle moved back to 96.
  EXPECT_EQ(game.timer, 90);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  for (int i = 0; i < 90; ++i) EXPECT_TRUE(tick().empty());
  EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  ASSERT_EQ(game.balls.size(), 1u);
  EXPECT_TRUE(game.balls[0].stuck);
  EXPECT_EQ(game.paddle_x, 96.0f);

  game.core.score = 777;
  game.round = 4;
  game.paddle_x = 8;
  only_ball(free_ball(150, 243, 0, 1.5f));
  tick();
  EXPECT_EQ(game.lives, 0u);
  // After the last life is gone, the 300 ticks together emit exactly one game_over event carrying
  // the score and the round, however long the game stays in OVER.
  int overs = 0;
  for (int i = 0; i < 300; ++i)
    for (const GameEvent& e : tick()) {
      EXPECT_EQ(e, GameEvent::game_over(777, 4));
      ++overs;
    }
  EXPECT_EQ(overs, 1);
  EXPECT_EQ(game.core.state, Zuvonoid::OVER);
  // Back at game over leaves; start plays again from scratch.
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  // A on the game-over screen resets lives, score and round as at the first start.
  tick(A);
  EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.round, 1u);
}

TEST_F(ZuvonoidTest, RoundClearLeadsToTheNextLayout) {
  start();
  clear_bricks();
  put(7, 5, 'w');
  game.capsule = Zuvonoid::LASER;
  game.capsule_x = 20;
  game.capsule_y = 100;
  only_ball(free_ball(100, 105, 0, -1.5f));
  tick();
  ASSERT_EQ(game.core.state, Zuvonoid::CLEARED);
  EXPECT_EQ(game.capsule, Zuvonoid::NONE);
  // Clearing removes a falling capsule at once. The CLEARED timer runs 120 ticks, so the state is
  // still CLEARED after 119 more, and the 120th builds round 2's 13-row layout with a new stuck
  // ball.
  for (int i = 0; i < 119; ++i) tick();
  EXPECT_EQ(game.core.state, Zuvonoid::CLEARED);
  tick();
  EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  EXPECT_EQ(game.round, 2u);
  EXPECT_EQ(game.rows, 13u);
  EXPECT_TRUE(game.balls[0].stuck);
}

TEST_F(ZuvonoidTest, ExtraLivesAtTwentyAndSixtyThousandOnce) {
  start();
  // Extra lives come at totals of 20000 and 60000: 19999 + 1 reaches the first, a further 40000
  // reaches 60000, and another 200000 gives nothing. lives_awarded stays 2, and best follows the
  // score to 260000.
  game.add_score(19999, sound);
  EXPECT_EQ(game.lives, 3u);
  game.add_score(1, sound);
  EXPECT_EQ(game.lives, 4u);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  game.add_score(40000, sound);
  EXPECT_EQ(game.lives, 5u);
  game.add_score(200000, sound);
  EXPECT_EQ(game.lives, 5u);
  EXPECT_EQ(game.lives_awarded(), 2u);
  EXPECT_EQ(game.core.best, 260000u);
  // One call never grants two lives.
  Zuvonoid other;
  // A fresh game given 70000 at once crosses both thresholds but gains one life; the second comes
  // with the next call, however small.
  other.add_score(70000, sound);
  EXPECT_EQ(other.lives, 4u);
  other.add_score(10, sound);
  EXPECT_EQ(other.lives, 5u);
}

TEST_F(ZuvonoidTest, BackPausesThenLeavesAndResumeKeepsTheLostBall) {
  start();
  // B while playing pauses and emits nothing; B again while paused emits leave.
  EXPECT_TRUE(tick(B).empty());
  EXPECT_EQ(game.core.state, Zuvonoid::PAUSED);
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});

  tick(A);
  EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  game.paddle_x = 8;
  only_ball(free_ball(150, 243, 0, 1.5f));
  tick();
  ASSERT_EQ(game.core.state, Zuvonoid::LOST);
  // After 30 of the 90 lost ticks, pausing and resuming returns to LOST with the remaining 60
  // ticks, and the life already taken is not taken again.
  for (int i = 0; i < 30; ++i) tick();
  tick(B);
  EXPECT_EQ(game.core.state, Zuvonoid::PAUSED);
  game.pause(sound);  // not running: no change
  EXPECT_EQ(game.core.state, Zuvonoid::PAUSED);
  tick(A);
  EXPECT_EQ(game.core.state, Zuvonoid::LOST);
  EXPECT_EQ(game.lives, 2u);
  EXPECT_EQ(game.timer, 60);
  for (int i = 0; i < 60; ++i) tick();
  EXPECT_EQ(game.core.state, Zuvonoid::PLAY);
  EXPECT_EQ(game.lives, 2u);
}

TEST_F(ZuvonoidTest, PauseOperationAndBest) {
  // pause is ignored on the title screen, and set_best keeps the larger of the stored and the
  // given value.
  game.pause(sound);
  EXPECT_EQ(game.core.state, Zuvonoid::TITLE);
  start();
  game.pause(sound);
  EXPECT_EQ(game.core.state, Zuvonoid::PAUSED);
  game.set_best(500);
  game.set_best(100);
  EXPECT_EQ(game.core.best, 500u);
}

// ---- Drawing ----

namespace {

// A 224 x 256 canvas with the game drawn into it.
Canvas draw(const Zuvonoid& game, const Theme& theme, bool muted = false) {
  // 224 by 256 is the canvas size all drawing checks read from; muted makes the game-over render
  // draw its muted label.
  Canvas canvas(224, 256);
  game.render(canvas, theme, muted);
  return canvas;
}

}  // namespace

TEST_F(ZuvonoidTest, DrawsWallsBricksAndPaddle) {
  start();
  // The silver brick of row 2, column 0 covers x 8 to 22 and y 56 to 62, with a lighter top row, a
  // darker bottom row and right column, and an empty column at x 23 before the next brick.
  const Canvas c = draw(game, theme);
  EXPECT_EQ(c.get_pixel(3, 100), 0x7A8494u);
  EXPECT_EQ(c.get_pixel(100, 22), 0xB7C0CCu);
  EXPECT_EQ(c.get_pixel(7, 100), 0x4A5160u);
  EXPECT_EQ(c.get_pixel(216, 100), 0x4A5160u);
  EXPECT_EQ(c.get_pixel(3, 36), 0x5A6372u);
  EXPECT_EQ(c.get_pixel(220, 253), 0x5A6372u);
  // A silver brick of row 2, column 0.
  EXPECT_EQ(c.get_pixel(13, 59), 0xBFC6D0u);
  EXPECT_EQ(c.get_pixel(13, 56), mix_colour(0xFFFFFF, 0xBFC6D0, 110));
  EXPECT_EQ(c.get_pixel(13, 62), mix_colour(0x000000, 0xBFC6D0, 90));
  EXPECT_EQ(c.get_pixel(22, 59), mix_colour(0x000000, 0xBFC6D0, 90));
  EXPECT_EQ(c.get_pixel(23, 59), 0u);  // the gap between bricks
  // The paddle: grey body under the default title colour, red caps, light cap tops.
  EXPECT_EQ(c.get_pixel(110, 230), 0xC7CDD6u);
  EXPECT_EQ(c.get_pixel(97, 230), 0xE0303Au);
  EXPECT_EQ(c.get_pixel(97, 228), 0xEA797Fu);
  EXPECT_EQ(c.get_pixel(97, 233), 0u);
  EXPECT_EQ(c.get_pixel(126, 230), 0xE0303Au);
  // The stuck ball at (114, 225) and the round banner while it waits.
  EXPECT_EQ(c.get_pixel(115, 226), 0xF0F2F7u);
  EXPECT_GT(count(c, 60, 190, 104, 7, 0xF0F2F7), 10);
  // Two spare paddles.
  EXPECT_EQ(c.get_pixel(16, 249), 0xC7CDD6u);
  EXPECT_EQ(c.get_pixel(30, 249), 0xC7CDD6u);
  EXPECT_EQ(c.get_pixel(44, 249), 0u);
}

TEST_F(ZuvonoidTest, FlashingBrickDrawsWhite) {
  start();
  // Any nonzero flash replaces the brick's body colour, while the darker bottom edge is still
  // applied.
  cell(2, 0).flash = 3;
  const Canvas c = draw(game, theme);
  EXPECT_EQ(c.get_pixel(13, 59), 0xF0F2F7u);
  EXPECT_EQ(c.get_pixel(13, 62), mix_colour(0x000000, 0xF0F2F7, 90));
}

TEST_F(ZuvonoidTest, SeasonColoursForBricksAndPaddle) {
  // Brick letters map to the season palette: 'y' and 'w' share entry 0, 'o' uses 1 and 'p' uses 6.
  // Gold and silver keep fixed colours, and an unknown letter gets a fixed colour on the plain
  // theme.
  const Theme halloween = Theme::for_season(Season::halloween);
  ASSERT_TRUE(halloween.piece_colours);
  const auto& pc = *halloween.piece_colours;
  EXPECT_EQ(Zuvonoid::brick_colour('y', halloween), pc[0]);
  EXPECT_EQ(Zuvonoid::brick_colour('w', halloween), pc[0]);
  EXPECT_EQ(Zuvonoid::brick_colour('o', halloween), pc[1]);
  EXPECT_EQ(Zuvonoid::brick_colour('p', halloween), pc[6]);
  EXPECT_EQ(Zuvonoid::brick_colour('G', halloween), 0xD9A520u);
  EXPECT_EQ(Zuvonoid::brick_colour('s', halloween), 0xBFC6D0u);
  EXPECT_EQ(Zuvonoid::brick_colour('y', theme), 0xFFE14Au);
  EXPECT_EQ(Zuvonoid::brick_colour('x', theme), 0xF0F2F7u);
  start();
  // With LASER the paddle also draws at (99, 226) and (124, 227), the columns the lasers leave
  // from.
  game.power = Zuvonoid::LASER;
  const Canvas c = draw(game, halloween);
  EXPECT_EQ(c.get_pixel(110, 230), halloween.title());
  EXPECT_EQ(c.get_pixel(97, 230), 0xFF3B3Bu);
  EXPECT_EQ(c.get_pixel(97, 228), 0xFF8080u);
  EXPECT_EQ(c.get_pixel(99, 226), 0xFF3B3Bu);
  EXPECT_EQ(c.get_pixel(124, 227), 0xFF3B3Bu);
}

TEST_F(ZuvonoidTest, AtMostSixSpareLivesShow) {
  start();
  game.lives = 8;
  const Canvas c = draw(game, theme);
  // Spares are spaced 14 pixels apart from x 12: with 8 lives the sixth spare, at 12 + 14 * 5,
  // shows and the seventh, at 12 + 14 * 6, does not.
  EXPECT_EQ(c.get_pixel(12 + 14 * 5 + 4, 249), 0xC7CDD6u);
  EXPECT_EQ(c.get_pixel(12 + 14 * 5, 250), 0xE0303Au);
  EXPECT_EQ(c.get_pixel(12 + 14 * 6 + 4, 249), 0u);
}

TEST_F(ZuvonoidTest, CapsuleLetterBobsAndChangesColour) {
  Canvas a(224, 256), b(224, 256);
  // The last argument is an animation frame: frames 0 and 6 differ in the letter's colour, and at
  // frame 6 the letter sits one row lower.
  Zuvonoid::draw_capsule(a, 40, 100, Zuvonoid::LASER, 0);
  Zuvonoid::draw_capsule(b, 40, 100, Zuvonoid::LASER, 6);
  EXPECT_EQ(a.get_pixel(40, 100), 0u);  // corners left out
  EXPECT_EQ(a.get_pixel(40, 101), 0xFF3B3Bu);
  EXPECT_EQ(a.get_pixel(55, 103), 0xFF3B3Bu);
  EXPECT_GT(count(a, 40, 100, 16, 7, 0xF0F2F7), 5);
  EXPECT_EQ(count(a, 40, 100, 16, 8, 0xFFF6C0), 0);
  EXPECT_GT(count(b, 40, 100, 16, 8, 0xFFF6C0), 5);
  EXPECT_EQ(count(b, 40, 100, 16, 8, 0xF0F2F7), 0);
  // The letter "L" has its column at x + 6 from its top row down: one row lower at frame 6.
  EXPECT_EQ(a.get_pixel(46, 100), 0xF0F2F7u);
  EXPECT_EQ(b.get_pixel(46, 101), 0xFFF6C0u);
}

TEST_F(ZuvonoidTest, TitleAndPanels) {
  // On the title screen a blinking line near y 210 shows at frame 0 and is gone at frame 30.
  Canvas title = draw(game, theme);
  EXPECT_GT(count(title, 40, 48, 150, 14, 0xB5F23A), 50);
  EXPECT_EQ(title.get_pixel(41, 104 + 16 * 4 + 3), 0x00C8E0u);  // the legend's fourth capsule
  EXPECT_GT(count(title, 0, 210, 224, 7, 0xB5F23A), 10);
  game.core.frame = 30;
  title = draw(game, theme);
  EXPECT_EQ(count(title, 0, 210, 224, 7, 0xB5F23A), 0);

  start();
  game.core.state = Zuvonoid::OVER;
  game.balls.push_back(free_ball(20, 185, 0, 1));
  // The OVER panel dims what lies in its band, such as the ball at (20, 185), but not the paddle
  // below it; muted adds the label in the top-right corner.
  Canvas over = draw(game, theme, true);
  EXPECT_GT(count(over, 16, 158, 192, 14, 0xFF4554), 50);  // GAME OVER, red, scale 2
  EXPECT_GT(count(over, 16, 180, 192, 7, 0x52F266), 10);
  EXPECT_GT(count(over, 16, 192, 192, 7, 0x8A9099), 10);
  EXPECT_EQ(over.get_pixel(21, 186), mix_colour(0x000000, 0xF0F2F7, 225));  // the band is dimmed
  EXPECT_EQ(over.get_pixel(110, 230), 0xC7CDD6u);                            // below it nothing is
  EXPECT_GT(count(over, 180, 4, 44, 7, 0xFF4554), 5);  // MUET

  game.core.state = Zuvonoid::CLEARED;
  Canvas cleared = draw(game, theme);
  EXPECT_GT(count(cleared, 16, 158, 192, 14, 0xF0F2F7), 50);
  EXPECT_EQ(cleared.get_pixel(20, 200), 0u);  // no third line: the band ends at 193

  game.core.state = Zuvonoid::LOST;
  // A lost ball with 30 ticks left shows a message over the paddle's place, and no paddle body is
  // drawn there.
  game.timer = 30;
  Canvas lost = draw(game, theme);
  EXPECT_GT(count(lost, 80, 220, 70, 20, 0xFF8C00), 20);
  EXPECT_EQ(count(lost, 80, 226, 70, 8, 0xC7CDD6), 0);
}
