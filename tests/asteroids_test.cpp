/*
 * Exercises the Asteroids game through a fixture that ticks a seeded game with a silent, recording
 * Sound and the plain theme. Tests set public fields such as rocks, shots, saucer, timers and
 * lives directly, then tick with pressed or held buttons. They check the resulting state, score,
 * events, voices and rendered pixels. Helpers build still round rocks, start a run with the saucer
 * held off, and park a motionless, non-firing saucer.
 */
#include "games/asteroids.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include <cmath>
#include <numbers>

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

using asteroids::Particle;
using asteroids::Rock;
using asteroids::Shot;

using namespace buttons;
constexpr float PI = std::numbers::pi_v<float>;

// A still rock of that size at (x, y) with a round outline.
Rock still_rock(float x, float y, std::uint64_t size) {
  // With every shape multiplier at 1 the outline radius is the same all round, so the distance
  // checks in the ramming and respawn tests fall exactly where computed.
  Rock r;
  r.size = size;
  r.x = x;
  r.y = y;
  r.shape.fill(1.0f);
  return r;
}

// A seeded game with a silent Sound that records its voices, and the plain theme.
class AsteroidsTest : public game_test::GameFixture<Asteroids, 2024> {
 protected:
  // Starts a run; no saucer comes unless a test calls it.
  void start() {
    tick(C);
    // A countdown of 2^30 ticks keeps the saucer from appearing in any test that does not set it.
    game.saucer_countdown = 1 << 30;
  }

  // One still small rock far from the ship, so the wave goes on and nothing collides.
  void lone_rock() { game.rocks = {still_rock(200, 20, 1)}; }

  // A flying saucer with its top-left at (x, y), standing still.
  void saucer_at(float x, float y) {
    // Zero velocity and a 2^30 fire delay keep it in place and silent until a test changes them.
    game.saucer_on = 1;
    game.saucer_x = x;
    game.saucer_y = y;
    game.saucer_vx = 0;
    game.saucer_vy = 0;
    game.saucer_fire = 1 << 30;
  }
};

}  // namespace

TEST_F(AsteroidsTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Asteroids::TITLE);
  EXPECT_EQ(game.ship_x, 112.0f);
  EXPECT_EQ(game.ship_y, 128.0f);
  EXPECT_FLOAT_EQ(game.angle, -PI / 2);
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.next_life, 10000u);
  EXPECT_EQ(game.wave, 0u);
  EXPECT_TRUE(game.rocks.empty());
  EXPECT_FALSE(game.wants_text_input());
}

// The first title tick makes five drifting rocks of sizes 1 to 3. Starting replaces them with wave
// 1's four large rocks, each placed on an edge (x or y of 0). It puts the ship at (112, 138) with
// 120 protected ticks and arms the saucer for 900 to 1499 ticks.
TEST_F(AsteroidsTest, TitleRocksDriftThenTheFirstWaveReplacesThem) {
  tick();
  ASSERT_EQ(game.rocks.size(), 5u);
  const float x0 = game.rocks[0].x;
  tick();
  EXPECT_NE(game.rocks[0].x, x0);
  for (const Rock& r : game.rocks) {
    EXPECT_GE(r.size, 1u);
    EXPECT_LE(r.size, 3u);
  }
  tick(A);
  EXPECT_EQ(game.core.state, Asteroids::PLAY);
  EXPECT_EQ(game.wave, 1u);
  ASSERT_EQ(game.rocks.size(), 4u);
  for (const Rock& r : game.rocks) {
    EXPECT_EQ(r.size, 3u);
    EXPECT_TRUE(r.x == 0 || r.y == 0);
  }
  EXPECT_EQ(game.ship_x, 112.0f);
  EXPECT_EQ(game.ship_y, 138.0f);
  EXPECT_EQ(game.invulnerable, 120);
  EXPECT_GE(game.saucer_countdown, 900);
  EXPECT_LE(game.saucer_countdown, 1499);
}

// start_wave raises wave before counting: wave w gets 3 + w rocks up to 9, so 1 → 4, 5 → 8, and 6
// or more → 9.
TEST_F(AsteroidsTest, RockCountByWave) {
  const struct {
    std::uint32_t wave;
    std::size_t rocks;
  } cases[] = {{1, 4}, {2, 5}, {5, 8}, {6, 9}, {12, 9}};
  for (const auto& c : cases) {
    game.rocks.clear();
    game.wave = c.wave - 1;
    game.start_wave(sound);
    EXPECT_EQ(game.wave, c.wave);
    EXPECT_EQ(game.rocks.size(), c.rocks) << c.wave;
  }
}

// Speeds are drawn in 0.35–0.85 and then scaled by a factor that grows as size shrinks and as the
// wave rises. Wave 8 and wave 30 share a factor, so the wave part stops growing. 400 draws must
// reach below 0.4 and above 0.8, so a narrowed range would fail.
TEST_F(AsteroidsTest, NewRockSpeedShapeAndSpin) {
  const struct {
    std::uint64_t size;
    std::uint32_t wave;
    float factor;
  } cases[] = {{3, 0, 1.0f}, {2, 1, 1.35f * 1.05f}, {1, 8, 1.7f * 1.4f}, {1, 30, 1.7f * 1.4f}};
  for (const auto& c : cases) {
    float lo = 1e9f, hi = 0;
    for (int i = 0; i < 400; ++i) {
      const Rock r = Asteroids::new_rock(10, 20, c.size, c.wave);
      EXPECT_EQ(r.x, 10.0f);
      EXPECT_EQ(r.size, c.size);
      const float speed = std::hypot(r.vx, r.vy) / c.factor;
      lo = std::min(lo, speed);
      hi = std::max(hi, speed);
      for (float k : r.shape) {
        EXPECT_GE(k, 0.72f);
        EXPECT_LT(k, 1.04f);
      }
      EXPECT_LT(std::fabs(r.spin), 0.0251f);
      EXPECT_LT(r.variant, 4u);
    }
    EXPECT_GE(lo, 0.35f - 1e-4f) << c.size;
    EXPECT_LT(hi, 0.85f + 1e-4f) << c.size;
    EXPECT_LT(lo, 0.4f);
    EXPECT_GT(hi, 0.8f);
  }
}

// A large rock gives two medium ones, 13 debris and 20 points. A medium one gives two small ones,
// 10 debris and 50 points. A small one leaves no piece, 7 debris and 100 points. Pieces start at
// the parent's position.
TEST_F(AsteroidsTest, RocksSplitDownToNothing) {
  const struct {
    std::uint64_t size;
    std::size_t pieces, debris;
    std::uint32_t points;
  } cases[] = {{3, 2, 13, 20}, {2, 2, 10, 50}, {1, 0, 7, 100}};
  for (const auto& c : cases) {
    game.rocks = {still_rock(50, 60, c.size)};
    game.rocks[0].vx = 1;
    game.particles.clear();
    game.core.score = 0;
    game.destroy_rock(0, sound);
    EXPECT_EQ(game.rocks.size(), c.pieces);
    EXPECT_EQ(game.particles.size(), c.debris);
    EXPECT_EQ(game.core.score, c.points);
    EXPECT_TRUE(sound.is_playing(Sfx::hit));
    for (const Rock& r : game.rocks) {
      EXPECT_EQ(r.size, c.size - 1);
      EXPECT_EQ(r.x, 50.0f);
    }
  }
  // A wave of n large rocks takes 7n hits.
  game.rocks.clear();
  game.wave = 0;
  game.start_wave(sound);
  int hits = 0;
  while (!game.rocks.empty() && hits < 1000) {
    game.destroy_rock(0, sound);
    ++hits;
  }
  // Each large rock takes 1 + 2 + 4 = 7 hits, and wave 1 has four, so 28.
  EXPECT_EQ(hits, 28);
}

// A held L turns by 0.075 radians per tick. Thrust adds 0.07 along the heading and then every
// velocity is multiplied by 0.992, so speed capped at 3.2 reads at most 3.2·0.992. Positions wrap
// at 224: 223 + 2·0.992 = 224.984 becomes 0.984.
TEST_F(AsteroidsTest, ShipTurnsThrustsUpToItsTopSpeedAndWraps) {
  start();
  lone_rock();
  game.invulnerable = 1 << 20;
  tick(0, L);
  EXPECT_FLOAT_EQ(game.angle, -PI / 2 - 0.075f);
  game.angle = 0;
  tick(0, U);
  EXPECT_TRUE(game.thrust);
  EXPECT_FLOAT_EQ(game.ship_vx, 0.07f * 0.992f);
  for (int i = 0; i < 300; ++i) tick(0, U);
  const float top = std::hypot(game.ship_vx, game.ship_vy);
  EXPECT_LE(top, 3.2f * 0.992f + 1e-5f);
  EXPECT_GT(top, 3.1f);
  tick();
  EXPECT_FALSE(game.thrust);
  game.ship_x = 223;
  game.ship_vx = 2;
  game.ship_vy = 0;
  game.ship_y = 100;
  tick();
  EXPECT_NEAR(game.ship_x, 223 + 2 * 0.992f - 224, 1e-4);
  game.ship_x = 1;
  game.ship_vx = -2;
  tick();
  EXPECT_NEAR(game.ship_x, 1 - 2 * 0.992f + 224, 1e-4);
}

// A shot starts at the nose (y 133) and moves 4 pixels in its first tick, to 129, with 47 ticks
// left. Five presses give four shots. After 47 moves the first is at 133 − 188 + 256 = 201, having
// wrapped through the top, and the next tick removes it.
TEST_F(AsteroidsTest, FourShotsAtMostEachLiving48TicksAndWrapping) {
  start();
  lone_rock();
  tick(A);
  ASSERT_EQ(game.shots.size(), 1u);
  EXPECT_NEAR(game.shots[0].x, 112, 1e-4);
  EXPECT_NEAR(game.shots[0].y, 138 - 5 - 4, 1e-4);
  EXPECT_EQ(game.shots[0].life, 47);
  EXPECT_TRUE(sound.is_playing(Sfx::shoot));
  for (int i = 0; i < 4; ++i) tick(A);
  EXPECT_EQ(game.shots.size(), 4u);
  // The first shot: 48 ticks of 4 pixels up from y 133, through the top edge.
  for (int i = 0; i < 42; ++i) tick();
  ASSERT_EQ(game.shots.size(), 4u);
  EXPECT_NEAR(game.shots[0].y, 133 - 4 * 47 + 256, 1e-3);
  tick();
  EXPECT_EQ(game.shots.size(), 3u);
}

TEST_F(AsteroidsTest, HyperspaceJumpsAndStops) {
  start();
  lone_rock();
  game.ship_vx = 1;
  // A jump lands at a random place with x 12–211 and y 30–235, zeroes the velocity, sheds 8
  // particles and plays powerup.
  tick(D);
  EXPECT_GE(game.ship_x, 12.0f);
  EXPECT_LT(game.ship_x, 212.0f);
  EXPECT_GE(game.ship_y, 30.0f);
  EXPECT_LT(game.ship_y, 236.0f);
  EXPECT_EQ(game.ship_vx, 0.0f);
  EXPECT_EQ(game.particles.size(), 8u);
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
  const float x = game.ship_x;
  tick(D);  // no delay between jumps
  EXPECT_NE(game.ship_x, x);
}

// A rock at the ship's centre does no harm during the 120 protected ticks. At 17 pixels, within 14
// + 4, an unprotected ship dies. The large rock still scores 20 and splits (two pieces plus the
// small rock make 3), shots vanish, and 13 rock and 24 ship particles appear.
TEST_F(AsteroidsTest, RammingARockScoresItAndCostsALife) {
  start();
  game.rocks = {still_rock(112, 138, 3), still_rock(200, 20, 1)};
  game.shots = {Shot{10, 10, 0, 0, 30}};
  tick();
  EXPECT_EQ(game.lives, 3u) << "protected right after appearing";
  game.invulnerable = 0;
  game.rocks[0].x = 112 + 17;  // radius 14 + 4 reaches the ship
  game.rocks[0].y = 138;
  tick();
  EXPECT_EQ(game.lives, 2u);
  EXPECT_EQ(game.dead_timer, 120u);
  EXPECT_EQ(game.core.score, 20u);
  EXPECT_EQ(game.rocks.size(), 3u);
  EXPECT_TRUE(game.shots.empty());
  EXPECT_EQ(game.particles.size(), 13u + 24u);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
}

TEST_F(AsteroidsTest, ShipComesBackOnlyWhenTheSpawnIsClear) {
  start();
  // Respawn needs the rock's centre more than about 44 pixels from the spawn point: at 43.5 the
  // timer holds at 1, and at 44.5 it runs out.
  game.rocks = {still_rock(112 + 14 + 29.5f, 138, 3)};
  game.dead_timer = 1;
  game.ship_x = 5;
  tick();
  EXPECT_EQ(game.dead_timer, 1u);
  game.rocks[0].x = 112 + 14 + 30.5f;
  // The return resets the ship to (112, 138) with 120 protected ticks and clears shots and
  // particles; the D and A pressed in that tick have no effect.
  tick(D | A);  // no input in the tick of coming back
  EXPECT_EQ(game.dead_timer, 0u);
  EXPECT_EQ(game.ship_x, 112.0f);
  EXPECT_EQ(game.ship_y, 138.0f);
  EXPECT_EQ(game.invulnerable, 120);
  EXPECT_TRUE(game.shots.empty());
  EXPECT_TRUE(game.particles.empty());
}

// A saucer shot kills the last ship and all saucer shots are cleared. 119 silent ticks follow,
// then exactly one game_over with the score and 1, and the state becomes OVER with the siren
// stopped. Back then goes to the title, and a second back leaves.
TEST_F(AsteroidsTest, LastLifeEndsTheGameOnceAfterTheShipIsAway) {
  start();
  lone_rock();
  game.core.score = 4321;
  game.lives = 1;
  game.invulnerable = 0;
  game.saucer_shots = {Shot{112, 140, 0, 0, 30}};
  sound.start_loop();
  tick();
  ASSERT_EQ(game.lives, 0u);
  EXPECT_TRUE(game.saucer_shots.empty());
  int overs = 0;
  for (int i = 0; i < 119; ++i) EXPECT_TRUE(tick().empty());
  for (int i = 0; i < 100; ++i)
    for (const GameEvent& e : tick()) {
      EXPECT_EQ(e, GameEvent::game_over(4321, 1));
      ++overs;
    }
  EXPECT_EQ(overs, 1);
  EXPECT_EQ(game.core.state, Asteroids::OVER);
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  EXPECT_TRUE(tick(B).empty());
  EXPECT_EQ(game.core.state, Asteroids::TITLE);
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
}

// The fire delay falls with the wave, 66, 50, 38, and stays at 35 from wave 9. Each shot leaves
// the saucer's box centre (100 + 8, 50 + 3.5) at speed 2.4 for 70 ticks, aimed within ±spread
// radians of the ship. The ship is straight below, so the angles sit near π/2 and their difference
// cannot wrap.
TEST_F(AsteroidsTest, SaucerAimSharpensWithTheWaves) {
  const struct {
    std::uint32_t wave;
    std::int32_t every;
    float spread;
  } cases[] = {{1, 66, 0.54f}, {5, 50, 0.3f}, {8, 38, 0.12f}, {9, 35, 0.12f}, {40, 35, 0.12f}};
  start();
  for (const auto& c : cases) {
    float lo = 10, hi = -10;
    for (int i = 0; i < 200; ++i) {
      lone_rock();
      game.saucer_shots.clear();
      game.wave = c.wave;
      saucer_at(100, 50);
      game.saucer_fire = 1;
      game.ship_y = 200;
      tick();
      ASSERT_EQ(game.saucer_shots.size(), 1u);
      const Shot& s = game.saucer_shots[0];
      EXPECT_EQ(game.saucer_fire, c.every);
      EXPECT_EQ(s.x, 108.0f);
      EXPECT_EQ(s.y, 53.5f);
      EXPECT_EQ(s.life, 70);
      EXPECT_NEAR(std::hypot(s.vx, s.vy), 2.4f, 1e-5);
      const float error = std::atan2(s.vy, s.vx) - std::atan2(200 - 53.5f, 112 - 108.0f);
      lo = std::min(lo, error);
      hi = std::max(hi, error);
    }
    EXPECT_GE(lo, -c.spread - 1e-4f) << c.wave;
    EXPECT_LE(hi, c.spread + 1e-4f) << c.wave;
    // Two hundred samples must reach 80% of the spread on both sides, so a narrower random range
    // would fail too.
    EXPECT_LT(lo, -c.spread * 0.8f) << c.wave;
    EXPECT_GT(hi, c.spread * 0.8f) << c.wave;
    EXPECT_TRUE(sound.is_playing(Sfx::blip));
  }
  // Never while the ship is away.
  lone_rock();
  game.saucer_shots.clear();
  saucer_at(100, 50);
  game.saucer_fire = 1;
  game.dead_timer = 50;
  tick();
  EXPECT_TRUE(game.saucer_shots.empty());
}

// Pausing stops the siren and freezes the saucer; resuming with a saucer restarts it. A saucer
// moving right from x 226.5 leaves the field, stops the siren and rearms the countdown at 900 or
// more.
TEST_F(AsteroidsTest, SaucerSirenStartsStopsAndResumes) {
  start();
  lone_rock();
  game.saucer_countdown = 1;
  tick();
  ASSERT_EQ(game.saucer_on, 1u);
  EXPECT_TRUE(sound.is_looping(Sfx::siren));
  EXPECT_TRUE(game.saucer_x == -15.0f || game.saucer_x == 223.0f);  // it moves in the tick it starts
  EXPECT_GE(game.saucer_y, 34.0f);
  EXPECT_LT(game.saucer_y, 210.0f);
  tick(P);
  EXPECT_EQ(game.core.state, Asteroids::PAUSED);
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  const float sx = game.saucer_x;
  tick();
  EXPECT_EQ(game.saucer_x, sx) << "the saucer stands still while paused";
  tick(A);
  EXPECT_EQ(game.core.state, Asteroids::PLAY);
  EXPECT_TRUE(sound.is_looping(Sfx::siren));
  // Leaving the field.
  saucer_at(226.5f, 50);
  game.saucer_vx = 1;
  tick();
  EXPECT_EQ(game.saucer_on, 0u);
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  EXPECT_GE(game.saucer_countdown, 900);
  // No saucer: resuming starts no siren.
  tick(P);
  tick(C);
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  // A cleared wave stops the saucer and its shots.
  saucer_at(100, 50);
  sound.start_loop();
  game.saucer_shots = {Shot{5, 5, 0, 0, 50}};
  // Emptying the rocks clears the wave in the next tick, which removes the saucer, its shots and
  // its siren.
  game.rocks.clear();
  tick();
  EXPECT_EQ(game.saucer_on, 0u);
  EXPECT_TRUE(game.saucer_shots.empty());
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
}

TEST_F(AsteroidsTest, ShootingTheSaucer) {
  start();
  lone_rock();
  saucer_at(40, 60);
  // With vy 2 the shot moves to (47, 62), within 9 across and 5 down of the box centre (48, 63.5).
  // It scores 500, opens a popup at the box centre x and the saucer's y, sheds 16 particles and
  // plays bonus.
  game.shots = {Shot{47, 60, 0, 2, 30}};
  tick();
  EXPECT_EQ(game.saucer_on, 0u);
  EXPECT_EQ(game.core.score, 500u);
  EXPECT_EQ(game.popup_on, 1u);
  EXPECT_EQ(game.popup_x, 48.0f);
  EXPECT_EQ(game.popup_y, 60.0f);
  EXPECT_EQ(game.particles.size(), 16u);
  EXPECT_EQ(game.particles[0].colour, 0xF0F2F7u);
  EXPECT_TRUE(game.shots.empty());
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  // The popup shows for 90 ticks after the hit: still on after 89 more, off after the 90th.
  for (int i = 0; i < 89; ++i) tick();
  EXPECT_EQ(game.popup_on, 1u);
  tick();
  EXPECT_EQ(game.popup_on, 0u);
}

TEST_F(AsteroidsTest, HeartbeatQuickensAsRocksGo) {
  start();
  const struct {
    std::size_t rocks;
    std::int32_t gap;
  } cases[] = {{1, 17}, {4, 26}, {12, 50}, {30, 50}};
  // The gap is 14 + 3 per rock, capped at 50: 1 rock → 17, 4 → 26, 12 → 50, and 30 stays at 50.
  // The beat index steps through sound.beats and wraps to 0.
  for (const auto& c : cases) {
    game.rocks.assign(c.rocks, still_rock(200, 20, 1));
    game.beat_timer = 1;
    const std::uint64_t index = game.beat_index;
    tick();
    EXPECT_EQ(game.beat_timer, c.gap) << c.rocks;
    EXPECT_TRUE(sound.is_playing(Sfx::beat));
    EXPECT_EQ(game.beat_index, (index + 1) % sound.beats.size());
  }
}

TEST_F(AsteroidsTest, ExtraLifeEveryTenThousand) {
  start();
  game.core.score = 9990;
  game.rocks = {still_rock(200, 20, 1), still_rock(10, 20, 1)};
  // A small rock's 100 points take 9990 to 10090, past 10000: one life, next at 20000, fanfare,
  // and best follows. 9900 more reaches 19990 and grants nothing; 10 more reach exactly 20000 and
  // grant the next.
  game.destroy_rock(0, sound);
  EXPECT_EQ(game.lives, 4u);
  EXPECT_EQ(game.next_life, 20000u);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  EXPECT_EQ(game.core.best, 10090u);
  game.add_score(9900, sound);
  EXPECT_EQ(game.lives, 4u);
  game.add_score(10, sound);
  EXPECT_EQ(game.lives, 5u);
  EXPECT_EQ(game.next_life, 30000u);
}

// A still shot on the rock's own position destroys it in one tick and sets the clear timer to 119.
// The next wave starts on the 119th tick after that: wave 2 with 5 rocks.
TEST_F(AsteroidsTest, NextWaveStarts119TicksAfterTheLastRock) {
  start();
  game.rocks = {still_rock(60, 60, 1)};
  game.shots = {Shot{60, 60, 0, 0, 30}};
  tick();
  ASSERT_TRUE(game.rocks.empty());
  EXPECT_EQ(game.clear_timer, 119);
  Canvas c(224, 256);
  game.render(c, theme, false);
  int white = 0;
  for (int x = 80; x < 144; ++x)
    for (int y = 120; y < 127; ++y) white += c.get_pixel(x, y) == 0xF0F2F7u;
  EXPECT_GT(white, 20) << "the coming wave's number";
  for (int i = 0; i < 118; ++i) tick();
  EXPECT_EQ(game.wave, 1u);
  tick();
  EXPECT_EQ(game.wave, 2u);
  EXPECT_EQ(game.rocks.size(), 5u);
}

TEST_F(AsteroidsTest, PauseFreezesTheShipButNotTheRocks) {
  start();
  lone_rock();
  game.rocks[0].vx = 1;
  game.ship_vx = 1;
  // While paused the ship does not move but the rock still drifts by its vx of 1. Back from the
  // paused state leaves, and set_best(10) does not lower a best of 300.
  game.pause(sound);
  EXPECT_EQ(game.core.state, Asteroids::PAUSED);
  const float sx = game.ship_x, rx = game.rocks[0].x;
  tick();
  EXPECT_EQ(game.ship_x, sx);
  EXPECT_EQ(game.rocks[0].x, rx + 1);
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  game.set_best(300);
  game.set_best(10);
  EXPECT_EQ(game.core.best, 300u);
}

// ---- Drawing ----

namespace {

}  // namespace

// The ship's nose is 7 pixels above its centre (131) and the base 3 below (141), with the flame
// tip at 146. Rock vertex 0 sits at x + radius, with 50 + 14 = 64 for the large one. Spare ships
// are drawn 10 pixels apart from x 10, one fewer than lives while the ship is in play.
TEST_F(AsteroidsTest, DrawsShipRocksAndSpareLives) {
  start();
  game.rocks = {still_rock(50, 60, 3), still_rock(150, 60, 1)};
  game.invulnerable = 0;
  game.thrust = true;
  game.core.frame = 0;
  Canvas c(224, 256);
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(112, 131), 0xF0F2F7u);  // the nose, pointing up
  EXPECT_EQ(c.get_pixel(112, 141), 0xF0F2F7u);  // the base
  EXPECT_EQ(c.get_pixel(112, 146), 0xFF8C00u);  // the flame's tip
  EXPECT_EQ(c.get_pixel(64, 60), 0xC7CDD6u);    // vertex 0 of the large rock
  EXPECT_EQ(c.get_pixel(155, 60), 0xC7CDD6u);   // the small one, 4.5 rounded away from zero
  EXPECT_EQ(c.get_pixel(10, 242), 0xF0F2F7u);
  EXPECT_EQ(c.get_pixel(20, 242), 0xF0F2F7u);
  EXPECT_EQ(c.get_pixel(30, 242), 0u);
  // The flame flickers off for three ticks; the protected ship blinks.
  game.core.frame = 3;
  Canvas off(224, 256);
  game.render(off, theme, false);
  EXPECT_EQ(off.get_pixel(112, 146), 0u);
  game.invulnerable = 6;
  Canvas blink(224, 256);
  game.render(blink, theme, false);
  EXPECT_EQ(blink.get_pixel(112, 131), 0u);
  // Away, the row already shows the lowered count; eight lives show six ships.
  game.dead_timer = 10;
  game.lives = 2;
  Canvas away(224, 256);
  game.render(away, theme, false);
  EXPECT_EQ(away.get_pixel(20, 242), 0xF0F2F7u);
  EXPECT_EQ(away.get_pixel(112, 131), 0u);
  game.dead_timer = 0;
  game.lives = 8;
  Canvas many(224, 256);
  game.render(many, theme, false);
  EXPECT_EQ(many.get_pixel(60, 242), 0xF0F2F7u);
  EXPECT_EQ(many.get_pixel(70, 242), 0u);
}

// In the Halloween theme the ship takes the theme's title colour and large and medium rocks take
// object(0) and object(1), a medium vertex at 150 + 8. The small rock is drawn as the first small
// sprite instead, so object(2) does not appear around it.
TEST_F(AsteroidsTest, SeasonColoursAndSprites) {
  const Theme halloween = Theme::for_season(Season::halloween);
  ASSERT_FALSE(halloween.sprites_small.empty());
  theme = halloween;
  start();
  game.rocks = {still_rock(50, 60, 3), still_rock(150, 60, 2), still_rock(100, 200, 1)};
  game.invulnerable = 0;
  Canvas c(224, 256);
  game.render(c, halloween, false);
  EXPECT_EQ(c.get_pixel(112, 131), halloween.title());
  EXPECT_EQ(c.get_pixel(64, 60), halloween.object(0));
  EXPECT_EQ(c.get_pixel(158, 60), halloween.object(1));
  const auto& sprite = halloween.sprites_small[0];
  EXPECT_GT(count(c, 96, 196, 12, 8, sprite.colour), 5);
  EXPECT_EQ(count(c, 96, 196, 12, 8, halloween.object(2)), 0);
}

TEST_F(AsteroidsTest, DebrisFadesOut) {
  start();
  lone_rock();
  // The short-lived particle at (30.7, 40.2) lands on pixel (30, 40) and is blended toward black.
  // The one with 100 ticks left is drawn at full colour.
  game.particles = {Particle{30.7f, 40.2f, 0, 0, 10, 0xF0F2F7}, Particle{60, 40, 0, 0, 100, 0xFF8C00}};
  Canvas c(224, 256);
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(30, 40), mix_colour(0x000000, 0xF0F2F7, 255 - 60));
  EXPECT_EQ(c.get_pixel(60, 40), 0xFF8C00u);
}

TEST_F(AsteroidsTest, TitleAndPanels) {
  Canvas title(224, 256);
  game.render(title, theme, false);
  // Pixel counts rather than exact positions: each band must hold enough of its colour to show the
  // title, the saucer and its points, and the two text rows were drawn.
  EXPECT_GT(count(title, 0, 56, 224, 14, 0xB5F23A), 50);
  EXPECT_GT(count(title, 100, 136, 16, 7, 0xFF4554), 30);  // the saucer
  EXPECT_GT(count(title, 128, 136, 60, 7, 0xFF4554), 10);  // 500 PTS
  EXPECT_GT(count(title, 60, 100, 60, 7, 0xF0F2F7), 10);
  EXPECT_GT(count(title, 128, 100, 90, 7, 0x8A9099), 10);
  EXPECT_GT(count(title, 0, 200, 224, 7, 0xB5F23A), 10);
  start();
  // In OVER the panel draws a scale-2 title from row 118 in the accent colour, the line at 140 and
  // the hint at 152, and the ship is not drawn.
  game.core.state = Asteroids::OVER;
  Canvas over(224, 256);
  game.render(over, theme, false);
  EXPECT_GT(count(over, 16, 118, 192, 14, 0xFF4554), 50);
  EXPECT_GT(count(over, 16, 140, 192, 7, 0x52F266), 10);
  EXPECT_GT(count(over, 16, 152, 192, 7, 0x8A9099), 10);
  EXPECT_EQ(over.get_pixel(112, 131), 0u) << "no ship after the game";
}

TEST_F(AsteroidsTest, ShotHitBoxAgainstTheSaucer) {
  // The saucer's box centre is (48, 63.5): a shot hits within 9 across and 5 up or down.
  struct Case {
    float x, y;
    bool hit;
  };
  // Each pair sits on both sides of an edge: 8.9 across hits and 9 misses, and 4.9 up or down hits
  // and 5.0 misses, so the bounds are strict.
  const Case cases[] = {
      {39.1f, 63.5f, true}, {39, 63.5f, false}, {56.9f, 63.5f, true}, {57, 63.5f, false},
      {48, 58.6f, true},    {48, 58.5f, false}, {48, 68.4f, true},    {48, 68.5f, false},
  };
  for (const Case c : cases) {
    // The game is rebuilt for each case so a hit in one case cannot carry its score or saucer into
    // the next.
    game = Asteroids{};
    start();
    lone_rock();
    saucer_at(40, 60);
    game.shots = {Shot{c.x, c.y, 0, 0, 30}};
    tick();
    EXPECT_EQ(game.saucer_on == 0, c.hit) << c.x << "," << c.y;
    EXPECT_EQ(game.shots.empty(), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(game.core.score, c.hit ? 500u : 0u);
  }
}

TEST_F(AsteroidsTest, RammingTheSaucerCostsALifeAndTheSaucerStays) {
  // The saucer's body reaches 10 pixels across and 7 up or down from its box centre (x + 8, y + 3.5).
  struct Case {
    float dx, dy;  // the saucer's box centre minus the ship's centre
    bool hit;
  };
  // As with the shots, 9.75 across or 6.75 up or down hits and 10 or 7 misses, so the reach is
  // strict in both directions.
  const Case cases[] = {
      {-9.75f, 0, true}, {-10, 0, false}, {9.75f, 0, true}, {10, 0, false},
      {0, -6.75f, true}, {0, -7, false},  {0, 6.75f, true}, {0, 7, false},
  };
  for (const Case c : cases) {
    game = Asteroids{};
    start();
    lone_rock();
    game.invulnerable = 0;
    saucer_at(game.ship_x + c.dx - 8, game.ship_y + c.dy - 3.5f);
    tick();
    EXPECT_EQ(game.lives, c.hit ? 2u : 3u) << c.dx << "," << c.dy;
    EXPECT_EQ(game.dead_timer, c.hit ? 120u : 0u) << c.dx << "," << c.dy;
    EXPECT_EQ(game.saucer_on, 1u);  // the saucer flies on either way
    EXPECT_EQ(sound.is_playing(Sfx::explode), c.hit);
    if (c.hit) {
      EXPECT_EQ(game.particles.size(), 24u);
    }
    // The Sound belongs to the fixture and outlives the game reset, so its voices are cleared to
    // keep one case's explode from counting in the next.
    sound.mixer->with([](Mixer& m) { m.voices.clear(); });
  }
}

TEST_F(AsteroidsTest, SaucerDriftsUpAndDownWithinItsBand) {
  start();
  lone_rock();
  game.ship_x = 200;  // out of the saucer's way
  game.ship_y = 240;
  // The band's edges: a drift past them stops on them.
  for (const auto& [y, vy, want] : {std::tuple{24.3f, -0.6f, 24.0f}, std::tuple{235.8f, 0.6f, 236.0f}}) {
    saucer_at(100, y);
    game.saucer_vy = vy;
    game.core.frame = 1;  // the drift does not change in this tick
    tick();
    EXPECT_EQ(game.saucer_y, want);
    EXPECT_EQ(game.saucer_vy, vy);
  }
  // The drift changes only on frames that are multiples of 60, to -0.6, 0 or 0.6.
  saucer_at(100, 130);
  std::set<float> seen;
  // 1200 ticks pass 20 multiples of 60, enough for all three drift values to be seen; between them
  // the velocity must not change and y must stay within 24–236.
  for (int i = 0; i < 1200; ++i) {
    const float before = game.saucer_vy;
    tick();
    ASSERT_EQ(game.saucer_on, 1u);
    if (game.core.frame % 60 != 0) {
      EXPECT_EQ(game.saucer_vy, before) << game.core.frame;
    }
    seen.insert(game.saucer_vy);
    EXPECT_GE(game.saucer_y, 24.0f);
    EXPECT_LE(game.saucer_y, 236.0f);
  }
  EXPECT_EQ(seen, (std::set<float>{-0.6f, 0.0f, 0.6f}));
}
