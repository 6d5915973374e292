/*
 * Exercises the Lander minigame: terrain generation per level, ground interpolation, flight
 * physics, judging a touchdown, the crash and landing countdowns, seasonal pickups, pausing, and
 * drawing checked pixel by pixel. The LanderTest fixture seeds the game, generates terrain, leaves
 * the title with one action press and then lays flat ground with one known pad. Each test then
 * places the ship with fly(), advances it with tick() and reads the game's fields and returned
 * events. Draw tests render into a 224x256 Canvas and compare pixel colours, or text bands found
 * by probe, with expected values.
 */
#include "games/lander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/text_probe.h"
#include "support/game_fixture.h"

namespace {

// A seeded game in flight over flat ground at 200 with one 5x pad over x 80..112.
class LanderTest : public game_test::GameFixture<Lander, 1969> {
 protected:
  // flat() runs after the title tick, so whatever terrain the new game holds is replaced by the
  // known one before any test body runs.
  void SetUp() override {
    GameFixture::SetUp();
    game.generate_terrain();
    tick(0, bit(Button::action));  // title -> new game
    flat();
    hush();
  }

  // Ground sits at 200 everywhere, with points 8 pixels apart, so the pad from point 10 to point
  // 14 lies over x 80..112 with multiplier 5. Clearing the pickups means none can be collected by
  // accident.
  void flat() {
    game.heights.assign(lander::POINTS, 200.0f);
    game.pads = {Lander::Pad{10, 14, 5}};
    game.pickups.clear();
  }

  // Runs one tick with these buttons held (and those pressed) and returns its events.
  std::vector<GameEvent> tick(std::uint32_t held = 0, std::uint32_t pressed = 0) {
    // The order is swapped: pressing takes the pressed mask first, then the held one.
    return play(game_test::pressing(pressed, held));
  }

  // Puts the ship in flight at (x, y) with that velocity and angle.
  void fly(float x, float y, float vx, float vy, float angle = 0) {
    // Sets the state straight to FLYING without spawn, so the ship has only these values; fuel and
    // level stay as they were.
    game.core.state = Lander::FLYING;
    game.x = x;
    game.y = y;
    game.vx = vx;
    game.vy = vy;
    game.angle = angle;
  }
};

// The vy that becomes exactly `target` after one tick of level-1 gravity.
float before_gravity(float target) {
  // Adding 0.01f to target - 0.01f need not round back to target, so the loop walks v one float
  // step at a time toward a value that does, giving up after 64 steps. JudgedOnTouchdown asserts
  // the search succeeded.
  float v = target - 0.01f;
  for (int i = 0; i < 64 && v + 0.01f != target; ++i) v = std::nextafter(v, v + 0.01f < target ? 1.0f : -1.0f);
  return v;
}

}  // namespace

// With rng seeded, a fresh game sits on the title with level 1, 1000 fuel, the ship at (112, 40),
// a full terrain, three pickups and at least one pad already made.
TEST(LanderFactory, FreshGameHasALevelOneTerrain) {
  rng::seed(3);
  auto made = make_game(GameId::lander);
  ASSERT_NE(made, nullptr);
  auto& g = dynamic_cast<Lander&>(*made);
  EXPECT_EQ(g.core.state, Lander::TITLE);
  EXPECT_EQ(g.core.saved_state, 1);
  EXPECT_EQ(g.level, 1u);
  EXPECT_EQ(g.fuel, 1000.0f);
  EXPECT_EQ(g.x, 112.0f);
  EXPECT_EQ(g.y, 40.0f);
  EXPECT_EQ(g.heights.size(), lander::POINTS);
  EXPECT_EQ(g.pickups.size(), 3u);
  EXPECT_FALSE(g.pads.empty());
  EXPECT_TRUE(g.debris.empty());
}

// widths holds the expected end - start of a pad with multiplier 5, 3 and 2, in that order.
// roughness bounds the first point's distance from 200.
struct TerrainCase {
  std::uint32_t level;
  float roughness;
  std::array<std::uint64_t, 3> widths;
};

class LanderTerrainTest : public testing::TestWithParam<TerrainCase> {};

TEST_P(LanderTerrainTest, HeightsPadsAndPickupsKeepTheirBounds) {
  const TerrainCase c = GetParam();
  float widest_first_step = 0;
  for (std::uint64_t s = 0; s < 200; ++s) {
    rng::seed(s);
    Lander g;
    g.level = c.level;
    g.fuel = 7;
    g.generate_terrain();
    // Fuel is set to 7 first, to show that generate_terrain leaves it alone.
    EXPECT_EQ(g.fuel, 7.0f);  // reads only the level
    ASSERT_EQ(g.heights.size(), lander::POINTS);
    for (float h : g.heights) {
      EXPECT_GE(h, 150.0f);
      EXPECT_LE(h, 240.0f);
    }
    // The first point is never part of a pad: it is one roughness step from 200 at most.
    EXPECT_LE(std::fabs(g.heights[0] - 200.0f), c.roughness);
    widest_first_step = std::max(widest_first_step, std::fabs(g.heights[0] - 200.0f));
    for (std::size_t i = 0; i < g.pads.size(); ++i) {
      const Lander::Pad& p = g.pads[i];
      // Pads never start at point 0 nor end past point 27, and all heights across a pad are equal.
      EXPECT_GE(p.start, 1u);
      EXPECT_LE(p.end, 27u);
      for (std::size_t j = 0; j < 3; ++j)
        if (p.multiplier == std::array<std::int32_t, 3>{5, 3, 2}[j]) {
          EXPECT_EQ(p.end - p.start, c.widths[j]);
        }
      for (std::uint64_t k = p.start; k <= p.end; ++k) EXPECT_EQ(g.heights[k], g.heights[p.start]);
      for (std::size_t j = 0; j < i; ++j) {
        const Lander::Pad& q = g.pads[j];
        // Two pads need at least one point between them: this one ends two or more points before q
        // starts, or starts two or more points after q ends.
        EXPECT_TRUE(p.end + 1 < q.start || p.start >= q.end + 2);
      }
    }
    const float lowest = *std::min_element(g.heights.begin(), g.heights.end());
    // A pickup's y must stay under 54 + band, which is 30 above the highest ground (the smallest
    // height), and band is never under 10. Highest ground at 160 gives a band of 76, so y stays
    // under 130.
    const float band = std::max(lowest - 84.0f, 10.0f);
    ASSERT_EQ(g.pickups.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(g.pickups[i].sprite, i);
      EXPECT_GE(g.pickups[i].x, 20.0f);
      EXPECT_LT(g.pickups[i].x, 204.0f);
      EXPECT_GE(g.pickups[i].y, 54.0f);
      EXPECT_LT(g.pickups[i].y, 54.0f + band);
    }
  }
  // Across 200 seeds the widest first step must come within 10% of roughness, so the bound is
  // reached and not just kept.
  EXPECT_GT(widest_first_step, c.roughness * 0.9f);
}

// Level 4000000000 expects level 6's roughness and widths, so the values stop growing and a huge
// level stays within them. Each instance is named after its level.
INSTANTIATE_TEST_SUITE_P(Levels, LanderTerrainTest,
                         testing::Values(TerrainCase{1, 12, {2, 3, 4}}, TerrainCase{3, 16, {2, 3, 4}},
                                         TerrainCase{4, 18, {2, 2, 3}}, TerrainCase{6, 22, {2, 2, 3}},
                                         TerrainCase{4000000000u, 22, {2, 2, 3}}),
                         [](const auto& param_info) {
                           return "level" + std::to_string(param_info.param.level);
                         });

TEST(LanderGround, InterpolatesAndWraps) {
  std::vector<float> h(lander::POINTS, 200.0f);
  h[1] = 208;
  // Point 0 is at x 0 and point 1 at x 8, so x 4 is halfway: (200 + 208) / 2 = 204. The ±224
  // shifts give the same height because the ground repeats every 224 pixels.
  EXPECT_FLOAT_EQ(lander::ground_height(h, 4), 204);
  EXPECT_FLOAT_EQ(lander::ground_height(h, 4 + 224), 204);
  EXPECT_FLOAT_EQ(lander::ground_height(h, 4 - 224), 204);
  // Point 28, at x 224, closes the last segment from point 27. At 223.99 the height is 200 + 20 *
  // 7.99 / 8 = 219.975, and -0.001 wraps to 223.999, giving 219.9975.
  h[28] = 220;
  EXPECT_NEAR(lander::ground_height(h, 223.99f), 219.975f, 1e-3);   // the last segment, 28 is never m
  EXPECT_NEAR(lander::ground_height(h, -0.001f), 219.9975f, 1e-3);  // just left of 0 is the right end
  EXPECT_EQ(lander::ground_height({}, 10), std::numeric_limits<float>::infinity());  // no terrain yet
}

// Entry speed and gravity grow with the level and stop growing by level 10, since levels 10 and 30
// match. spawn picks the side from the sign of vx, x 24 when moving right and 200 when moving
// left, always at y 40. One tick after spawn vy equals the gravity, so spawn starts vy at 0.
TEST_F(LanderTest, SpawnSpeedAndGravityFollowTheLevel) {
  struct Case {
    std::uint32_t level;
    float entry, gravity;
  };
  for (const Case c : {Case{1, 0.46f, 0.01f}, Case{5, 0.7f, 0.0148f}, Case{10, 1.0f, 0.02f}, Case{30, 1.0f, 0.02f}}) {
    game.level = c.level;
    game.spawn();
    EXPECT_EQ(game.core.state, Lander::FLYING);
    EXPECT_FLOAT_EQ(std::fabs(game.vx), c.entry);
    EXPECT_EQ(game.x, game.vx > 0 ? 24.0f : 200.0f);
    EXPECT_EQ(game.y, 40.0f);
    tick();
    EXPECT_FLOAT_EQ(game.vy, c.gravity);
  }
}

TEST_F(LanderTest, ThrustTurnAndFuel) {
  fly(112, 100, 0, 0);
  game.core.frame = 7;  // counted to 8 in this tick
  tick(bit(Button::up));
  EXPECT_TRUE(game.thrusting);
  // Upward thrust of 0.032 and gravity of 0.01 apply in the same tick, and that thrusting tick
  // burns one unit of fuel.
  EXPECT_FLOAT_EQ(game.vy, -0.032f + 0.01f);
  EXPECT_EQ(game.fuel, 999.0f);
  EXPECT_TRUE(sound.is_playing(Sfx::bump));

  // Holding right alone does not thrust; after 40 ticks the angle is 1.5.
  for (int t = 0; t < 40; ++t) tick(bit(Button::right));
  EXPECT_EQ(game.angle, 1.5f);
  EXPECT_FALSE(game.thrusting);

  // With no fuel the engine does nothing and the ship falls.
  fly(112, 100, 0, 0);
  game.fuel = 0;
  tick(bit(Button::action));
  EXPECT_FALSE(game.thrusting);
  EXPECT_FLOAT_EQ(game.vy, 0.01f);
}

TEST_F(LanderTest, CeilingAndWrap) {
  // From y 35, a vy of -3 would pass the ceiling at 34, so y is held there and vy set to 0. x 223
  // + 2 = 225 wraps to 1 on the 224-wide field.
  fly(223, 35, 2, -3);
  tick();
  EXPECT_EQ(game.y, 34.0f);
  EXPECT_EQ(game.vy, 0.0f);
  EXPECT_FLOAT_EQ(game.x, 1.0f);
}

// One touchdown: the ship's x and vx, its vy after this tick's gravity, its angle, and the
// verdict, with points and fuel gained if it lands.
struct LandingCase {
  const char* name;
  float x, vx, vy_after, angle;
  bool lands;
  std::uint32_t points;
  float fuel_gain;
};

class LanderLandingTest : public LanderTest, public testing::WithParamInterface<LandingCase> {};

TEST_P(LanderLandingTest, JudgedOnTouchdown) {
  const LandingCase c = GetParam();
  ASSERT_EQ(before_gravity(c.vy_after) + 0.01f, c.vy_after);
  // Feet at y + 5 (y + 5.89 at angle 0.2) reach 200 in this tick.
  fly(c.x - c.vx, 195.0f - before_gravity(c.vy_after) + 0.001f, c.vx, before_gravity(c.vy_after), c.angle);
  game.fuel = 500;
  tick();
  if (c.lands) {
    ASSERT_EQ(game.core.state, Lander::LANDED) << c.name;
    EXPECT_EQ(game.last_points, c.points);
    EXPECT_EQ(game.core.score, c.points);
    EXPECT_EQ(game.fuel, 500.0f + c.fuel_gain);
    // Landing snaps the ship to rest on the ground, stops it and starts a 150-tick timer.
    EXPECT_EQ(game.y, 195.0f);
    EXPECT_EQ(game.vx, 0.0f);
    EXPECT_EQ(game.timer, 150);
    EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  } else {
    ASSERT_EQ(game.core.state, Lander::CRASHED) << c.name;
    EXPECT_EQ(game.debris.size(), 30u);
    // A crash costs 150 fuel, scatters 30 pieces of debris and starts a 120-tick timer.
    EXPECT_EQ(game.fuel, 350.0f);
    EXPECT_EQ(game.timer, 120);
    EXPECT_TRUE(sound.is_playing(Sfx::explode));
  }
}

// On the 5x pad, vy up to 0.6, |vx| up to 0.5 and angle up to 0.2 still land, while 0.62, 0.52 and
// 0.22 crash. vy 0.2 with no tilt scores 500 and 100 fuel; vy 0.4 or a 0.2 tilt scores 250 and 50.
// Names have their spaces swapped for underscores to make valid test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanderLandingTest,
    testing::Values(LandingCase{"perfect", 96, 0, 0.2f, 0, true, 500, 100},
                    LandingCase{"plain", 96, 0, 0.4f, 0, true, 250, 50},
                    LandingCase{"vy at the limit", 96, 0, 0.6f, 0, true, 250, 50},
                    LandingCase{"vx at the limit", 96, 0.5f, 0.2f, 0, true, 500, 100},
                    LandingCase{"angle at the limit", 96, 0, 0.2f, 0.2f, true, 250, 50},
                    LandingCase{"too fast down", 96, 0, 0.62f, 0, false, 0, 0},
                    LandingCase{"too fast sideways", 96, 0.52f, 0.2f, 0, false, 0, 0},
                    LandingCase{"too tilted", 96, 0, 0.2f, 0.22f, false, 0, 0},
                    LandingCase{"beside the pad", 150, 0, 0.2f, 0, false, 0, 0},
                    LandingCase{"one foot over", 110, 0, 0.2f, 0, false, 0, 0}),
    [](const auto& param_info) {
      std::string n = param_info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

// The spike makes the ground climb from 150 at x 96 to 240 at x 104, under the ship at (100, 150).
// With no pad anywhere, touching that slope with the body is a crash.
TEST_F(LanderTest, BodyOnASlopeIsContact) {
  game.heights.assign(lander::POINTS, 240.0f);
  game.heights[12] = 150;  // a spike at x 96, under the body's left edge
  game.pads.clear();
  fly(100, 150, 0, 0);
  tick();
  EXPECT_EQ(game.core.state, Lander::CRASHED);
}

TEST_F(LanderTest, CrashRespawnsWhileFuelLastsThenEndsTheRun) {
  const std::vector<float> terrain = game.heights;
  // At x 150 the ground is 200 and off the pad, and y 196 plus a vy of 1.01 puts the feet past it:
  // a crash. Fuel 151 leaves 1 after the 150 cost, enough to respawn.
  fly(150, 196, 0, 1);
  game.fuel = 151;
  tick();
  ASSERT_EQ(game.core.state, Lander::CRASHED);
  // The crash timer runs 120 ticks: still crashed after 119, flying on the 120th, with the same
  // terrain and level.
  for (int t = 0; t < 119; ++t) tick();
  EXPECT_EQ(game.core.state, Lander::CRASHED);
  tick();
  EXPECT_EQ(game.core.state, Lander::FLYING);
  EXPECT_EQ(game.heights, terrain);
  EXPECT_EQ(game.level, 1u);

  fly(150, 196, 0, 1);
  game.level = 3;
  tick();
  // 1 - 150 stops at 0 rather than going negative.
  EXPECT_EQ(game.fuel, 0.0f);
  hush();
  std::vector<GameEvent> all;
  // With no fuel left, the timer's end is the run's end: the 120 ticks give exactly one event,
  // game_over with the score and level 3.
  for (int t = 0; t < 120; ++t)
    for (const GameEvent& e : tick()) all.push_back(e);
  EXPECT_EQ(game.core.state, Lander::OVER);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], GameEvent::game_over(game.core.score, 3));
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
}

TEST_F(LanderTest, LandingLeadsToTheNextLevel) {
  // vy 0.1 plus gravity takes the feet from 200.5 past 200 over the pad at x 96, slowly enough to
  // land. After the 150-tick timer the level rises and a ship spawns at y 40 over a full terrain.
  fly(96, 195.5f, 0, 0.1f);
  tick();
  ASSERT_EQ(game.core.state, Lander::LANDED);
  for (int t = 0; t < 149; ++t) tick();
  EXPECT_EQ(game.level, 1u);
  tick();
  EXPECT_EQ(game.level, 2u);
  EXPECT_EQ(game.core.state, Lander::FLYING);
  EXPECT_EQ(game.y, 40.0f);
  EXPECT_EQ(game.heights.size(), lander::POINTS);
}

TEST_F(LanderTest, PickupsOnlyInASeason) {
  // The same flight collects nothing without a seasonal theme. Under halloween, touching pickup 0
  // removes it and gives 100 points (best included), 40 fuel and a pop-up 12 above the ship for 60
  // ticks.
  game.pickups = {Lander::Pickup{112, 100, 0}, Lander::Pickup{30, 60, 1}};
  fly(112, 100, 0, 0);
  tick();
  EXPECT_EQ(game.pickups.size(), 2u);
  EXPECT_EQ(game.core.score, 0u);

  theme = Theme::for_season(Season::halloween);
  fly(112, 100, 0, 0);
  tick();
  ASSERT_EQ(game.pickups.size(), 1u);
  EXPECT_EQ(game.pickups[0].sprite, 1u);
  EXPECT_EQ(game.core.score, 100u);
  EXPECT_EQ(game.core.best, 100u);
  EXPECT_EQ(game.fuel, 1000.0f + 40.0f);
  EXPECT_EQ(game.popup_on, 1u);
  EXPECT_FLOAT_EQ(game.popup_y, game.y - 12);
  EXPECT_EQ(game.popup_timer, 60);
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
}

TEST_F(LanderTest, PausedCountdownsWaitWhileDebrisAndPopupRun) {
  // Back during a crash pauses the countdown but not the effects. Debris keeps moving and the
  // pop-up timer runs from 3 to 2 and then out, while the crash timer stays at 120 until pause
  // resumes play and the next tick takes it to 119.
  fly(150, 196, 0, 1);
  tick();
  ASSERT_EQ(game.core.state, Lander::CRASHED);
  game.popup_on = 1;
  game.popup_timer = 3;
  const float debris_y = game.debris[0].y;
  tick(0, bit(Button::back));  // back pauses, and the tick goes on for debris and pop-up
  EXPECT_EQ(game.core.state, Lander::PAUSED);
  EXPECT_NE(game.debris[0].y, debris_y);
  EXPECT_EQ(game.popup_timer, 2);
  EXPECT_EQ(game.timer, 120);  // the arm of the paused state does nothing
  for (int t = 0; t < 10; ++t) tick();
  EXPECT_EQ(game.timer, 120);
  EXPECT_EQ(game.popup_on, 0u);
  tick(0, bit(Button::pause));
  EXPECT_EQ(game.core.state, Lander::CRASHED);
  tick();
  EXPECT_EQ(game.timer, 119);

  // Minigame::pause in the landed state, resumed by Space.
  game.core.state = Lander::LANDED;
  game.timer = 50;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Lander::PAUSED);
  tick(0, bit(Button::action));
  EXPECT_EQ(game.core.state, Lander::LANDED);
  EXPECT_EQ(game.timer, 50);
}

// Back at game over goes to the title without an event; back on the title is what emits leave.
TEST_F(LanderTest, BackAtGameOverGoesToTheTitle) {
  game.core.state = Lander::OVER;
  EXPECT_TRUE(tick(0, bit(Button::back)).empty());
  EXPECT_EQ(game.core.state, Lander::TITLE);
  const auto ev = tick(0, bit(Button::back));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::leave());
}

// Confirm at game over restarts at level 1 with score 0 and 1000 fuel, while best and last_points
// carry over.
TEST_F(LanderTest, NewGameKeepsBestAndLastLanding) {
  game.core.best = 900;
  game.last_points = 250;
  game.level = 4;
  game.core.score = 40;
  game.fuel = 3;
  game.core.state = Lander::OVER;
  tick(0, bit(Button::confirm));
  EXPECT_EQ(game.core.state, Lander::FLYING);
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.core.best, 900u);
  EXPECT_EQ(game.last_points, 250u);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.fuel, 1000.0f);
}

// ---- Drawing ----

namespace {

// Colours shared by the draw tests, compared exactly with what get_pixel returns.
constexpr Colour WHITE = 0xF0F2F7, RED = 0xFF4554, GREEN = 0x52F266;

// Whether any pixel of the rectangle has the colour.
bool any_of_colour(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour col) {
  // The rectangle is half-open: x0 <= x < x1 and y0 <= y < y1.
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x)
      if (c.get_pixel(x, y) == col) return true;
  return false;
}

// Whether every pixel of the rectangle is black.
bool blank(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // Same half-open rectangle; black is colour 0.
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x)
      if (c.get_pixel(x, y) != 0) return false;
  return true;
}

class LanderDrawTest : public LanderTest {
 protected:
  // 224 wide, the same width the ship wraps at. draw() clears the canvas first so no earlier frame
  // shows through.
  Canvas canvas{224, 256};
  void draw() {
    canvas.clear();
    game.render(canvas, theme, false);
  }
};

}  // namespace

TEST_F(LanderDrawTest, GroundPadAndLabel) {
  fly(40, 100, 0, 0);
  draw();
  // Flat ground at 200 draws its line on row 200 with fill below. The pad covers x 80..111, its
  // end at x 112 excluded.
  EXPECT_EQ(canvas.get_pixel(30, 200), 0xC7CDD6u);  // ground line
  EXPECT_EQ(canvas.get_pixel(30, 230), 0x2A2C2Eu);  // ground fill
  EXPECT_EQ(canvas.get_pixel(80, 200), 0xFFD140u);  // pad rows 200 and 201 over x 80..111
  EXPECT_EQ(canvas.get_pixel(111, 201), 0xFFD140u);
  EXPECT_NE(canvas.get_pixel(112, 201), 0xFFD140u);
  EXPECT_TRUE(any_of_colour(canvas, 88, 205, 104, 212, 0xFFD140));  // "X5" centred at 96
  EXPECT_EQ(canvas.get_pixel(40, 100), 0u);                          // the ship is hollow
  EXPECT_EQ(canvas.get_pixel(40, 96), WHITE);                        // body top, no season: white
  EXPECT_EQ(canvas.get_pixel(40, 98), 0x00E5FFu);                    // window
}

TEST_F(LanderDrawTest, TitleShowsTheTerrainOfANewGame) {
  rng::seed(2);
  auto made = make_game(GameId::lander);
  auto& g = dynamic_cast<Lander&>(*made);
  canvas.clear();
  g.render(canvas, theme, false);
  ASSERT_FALSE(g.pads.empty());
  const Lander::Pad& p = g.pads[0];
  // The title screen draws the new game's terrain: the first pad's colour sits at its start point,
  // 8 pixels per point.
  EXPECT_EQ(canvas.get_pixel(std::int32_t(8 * p.start), std::int32_t(g.heights[p.start])), 0xFFD140u);
  EXPECT_TRUE(any_of_colour(canvas, 60, 40, 164, 54, 0xB5F23A));  // ALUNISSAGE
  EXPECT_EQ(canvas.get_pixel(112, 76), WHITE);                    // the sample ship's body top
}

TEST_F(LanderDrawTest, NoShipWhenCrashedAndDebrisFades) {
  fly(150, 196, 0, 1);
  tick();
  ASSERT_EQ(game.core.state, Lander::CRASHED);
  // One debris piece replaces the crash's 30, so its faded pixel can be checked alone.
  game.debris = {Lander::Debris{20, 120, 0, 0, 10, 0xFF8C00}};
  draw();
  // No white ship pixel remains around its last position once crashed.
  EXPECT_FALSE(any_of_colour(canvas, 140, 186, 160, 202, WHITE));
  EXPECT_EQ(canvas.get_pixel(20, 120), 0x321B00u);  // 0xFF8C00 * 50 / 255
}

TEST_F(LanderDrawTest, ReadoutsTurnRedAboveTheLimits) {
  struct Case {
    float vx, vy;
    Colour vx_colour, vy_colour;
  };
  for (const Case c : {Case{0.5f, 0.6f, GREEN, GREEN}, Case{-0.55f, 0.65f, RED, RED}, Case{0, -1.2f, GREEN, GREEN}}) {
    fly(40, 100, c.vx, c.vy);
    draw();
    EXPECT_TRUE(any_of_colour(canvas, 120, 23, 173, 30, c.vx_colour));
    EXPECT_FALSE(any_of_colour(canvas, 120, 23, 173, 30, c.vx_colour == RED ? GREEN : RED));
    EXPECT_TRUE(any_of_colour(canvas, 178, 23, 217, 30, c.vy_colour));
  }
}

// Below 150 the fuel readout is red on frame 0 and not on frame 15; at exactly 150 it is never
// red.
TEST_F(LanderDrawTest, LowFuelBlinks) {
  fly(40, 100, 0, 0);
  game.fuel = 149.9f;
  game.core.frame = 0;
  draw();
  EXPECT_TRUE(any_of_colour(canvas, 8, 23, 100, 30, RED));
  game.core.frame = 15;
  draw();
  EXPECT_FALSE(any_of_colour(canvas, 8, 23, 100, 30, RED));
  game.fuel = 150;
  game.core.frame = 0;
  draw();
  EXPECT_FALSE(any_of_colour(canvas, 8, 23, 100, 30, RED));
}

TEST_F(LanderDrawTest, PickupsAndLegendOnlyInASeason) {
  game.pickups = {Lander::Pickup{60, 80, 0}};
  fly(150, 100, 0, 0);
  draw();
  EXPECT_TRUE(blank(canvas, 50, 70, 70, 90));
  theme = Theme::for_season(Season::halloween);
  const auto items = arcade::sprite_set(theme);
  ASSERT_FALSE(items.empty());
  draw();
  EXPECT_TRUE(any_of_colour(canvas, 56, 76, 68, 84, items[0].colour));
}

TEST(LanderShip, FlameOnTwoFramesOfThreeAndItsTipMoves) {
  // The flame shows when frame % 3 != 0, and its tip sits h = frame % 4 + 7 below the ship's y.
  // Frame 5 gives a flame ending at 10 + 8 = 18, with no flame colour at 19.
  for (std::uint32_t frame = 0; frame < 12; ++frame) {
    Canvas c(40, 40);
    lander::draw_ship(c, lander::ShipPose{20, 10, 0, true, frame}, WHITE);
    const std::int32_t h = std::int32_t(frame % 4) + 7;
    const bool flame = frame % 3 != 0;
    EXPECT_EQ(c.get_pixel(20, 10 + h) == 0xFF8C00u, flame) << frame;
    EXPECT_NE(c.get_pixel(20, 10 + h + 1), 0xFF8C00u);
  }
}

TEST(LanderShip, TheWindowPixelIsTruncatedNotRounded) {
  // Every x from 100 to 100.99 puts the window in column 100, and y 20.7 - 2 = 18.7 lands in row
  // 18, so both are truncated.
  for (const float x : {100.0f, 100.4f, 100.6f, 100.99f}) {
    Canvas c(224, 40);
    lander::draw_ship(c, lander::ShipPose{x, 20.7f, 0, false, 0}, WHITE);
    EXPECT_EQ(c.get_pixel(100, 18), 0x00E5FFu) << x;  // ship point (0, -2) at (x, 18.7)
    EXPECT_NE(c.get_pixel(101, 18), 0x00E5FFu) << x;
    EXPECT_NE(c.get_pixel(100, 19), 0x00E5FFu) << x;
  }
}

// Each end state draws a centred panel: a title on row 68 at scale 2 or 1, a green line on row 90
// and a grey hint on row 102, with no hint for landed or crashed. probe finds the text over
// columns 16..207 and compares it with the same text drawn alone.
TEST_F(LanderDrawTest, EndPanelsTitleLineAndHint) {
  constexpr Colour RED = 0xFF4554, GREEN = 0x52F266, GREY = 0x8A9099;
  struct Case {
    std::uint8_t state;
    bool perfect;
    std::string title;
    Colour title_colour;
    std::string line, hint;
  };
  const Case cases[] = {
      {Lander::LANDED, true, tr("PARFAIT !"), WHITE, tr_fmt("+{} PTS", 250), ""},
      {Lander::LANDED, false, tr("ALUNISSAGE RÉUSSI"), WHITE, tr_fmt("+{} PTS", 250), ""},
      {Lander::CRASHED, false, tr("CRASH !"), RED, tr_fmt("CARBURANT -{}", 150), ""},
      {Lander::PAUSED, false, tr("PAUSE"), WHITE, tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU")},
      {Lander::OVER, false, tr("GAME OVER"), RED, tr("ESPACE POUR REJOUER"), tr("ÉCHAP : MENU")},
  };
  for (const Case& c : cases) {
    fly(150, 190, 0, 0);  // the ship stays clear of the panel
    game.core.state = c.state;
    game.last_perfect = c.perfect;
    // The landed line shows last_points; the crash line shows the fixed 150 fuel cost.
    game.last_points = 250;
    draw();
    const auto band = [&](std::int32_t y, Colour colour, std::int32_t scale) {
      return probe::text_band(canvas, y, colour, 16, 207, scale);
    };
    const auto lone = [&](std::string_view text, std::int32_t y, Colour colour, std::int32_t scale) {
      return probe::lone_text(text, 112, y, colour, Align::centre, 224, 256, 16, 207, scale);
    };
    // The title's scale follows its width in the language of the run (tested with the frame).
    EXPECT_TRUE(band(68, c.title_colour, 2) == lone(c.title, 68, c.title_colour, 2) ||
                band(68, c.title_colour, 1) == lone(c.title, 68, c.title_colour, 1))
        << c.title;
    EXPECT_EQ(band(90, GREEN, 1), lone(c.line, 90, GREEN, 1)) << c.title;
    if (c.hint.empty())
      EXPECT_TRUE(band(102, GREY, 1).empty()) << c.title;
    else
      EXPECT_EQ(band(102, GREY, 1), lone(c.hint, 102, GREY, 1)) << c.title;
  }
}

// The readout prints fuel truncated, so 149.99 shows 149 and 0.5 shows 0. Below 150 it is red on
// frames 0 and 14, white on 15 and red again on 30; at 150 or more it stays white.
TEST_F(LanderDrawTest, FuelReadOutBlinksBelowExactly150) {
  constexpr Colour RED = 0xFF4554;
  struct Case {
    float fuel;
    std::uint32_t frame;
    const char* shown;
    Colour colour;
  };
  const Case cases[] = {
      {150.0f, 0, "150", WHITE},     {150.0f, 15, "150", WHITE},  {1000.0f, 0, "1000", WHITE},
      {149.99f, 0, "149", RED},      {149.99f, 14, "149", RED},   {149.99f, 15, "149", WHITE},
      {149.99f, 30, "149", RED},     {0.5f, 0, "0", RED},
  };
  for (const Case& c : cases) {
    fly(150, 190, 0, 0);
    game.fuel = c.fuel;
    game.core.frame = c.frame;
    draw();
    const std::string text = tr_fmt("CARBURANT {}", c.shown);
    EXPECT_EQ(probe::text_band(canvas, 23, c.colour, 0, 110),
              probe::lone_text(text, 8, 23, c.colour, Align::left, 224, 256, 0, 110))
        << c.fuel << " frame " << c.frame;
  }
}
