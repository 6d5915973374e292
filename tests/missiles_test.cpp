#include "games/missiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/game_fixture.h"

namespace {

using game_test::any_in;
using game_test::count;
using game_test::pressing;
using game_test::viewport;

// A seeded game with a silent Sound and the plain theme.
class MissilesTest : public game_test::GameFixture<Missiles, 1983> {
 protected:
  // Starts wave 1 from the title screen (that tick does nothing else).
  void start() { tick(bit(Button::confirm)); }

  // Keeps new enemies from arriving.
  void hold_launches() {
    game.to_launch = 1;
    game.launch_timer = 1 << 30;
  }

  // An enemy with its head at (x, y), falling straight down to city 0 (or the given target).
  static Enemy enemy_at(float x, float y, float vy = 0.0f) {
    Enemy e;
    e.start_x = e.x = x;
    e.start_y = e.y = y;
    e.vy = vy;
    e.target_y = Missiles::CITY_TARGET_Y;
    return e;
  }
};

}  // namespace

TEST_F(MissilesTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Missiles::TITLE);
  EXPECT_EQ(game.core.saved_state, Missiles::PLAY);
  EXPECT_EQ(game.wave, 0u);
  EXPECT_EQ(game.ammo, (std::array<std::uint32_t, 3>{10, 10, 10}));
  EXPECT_EQ(game.spare_cities, 0u);
  EXPECT_EQ(game.next_city(), 10000u);
  EXPECT_EQ(game.crosshair_x, 112.0f);
  EXPECT_EQ(game.crosshair_y, 120.0f);
  EXPECT_EQ(game.cities_standing(), 6u);
  EXPECT_EQ(game.flyer.y, 60.0f);
  EXPECT_GE(game.flyer.countdown, 600);
  EXPECT_LE(game.flyer.countdown, 1199);
  EXPECT_FALSE(game.wants_text_input());
}

TEST_F(MissilesTest, StartingEndsTheTickAndIgnoresBack) {
  tick(bit(Button::confirm) | bit(Button::back));
  EXPECT_EQ(game.core.state, Missiles::PLAY);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(game.wave, 1u);
  EXPECT_EQ(game.to_launch, 10u);
  EXPECT_EQ(game.launch_timer, 60);  // the play arm did not run
  EXPECT_EQ(game.core.frame, 0u);
  EXPECT_GE(game.flyer.countdown, 900);
  EXPECT_LE(game.flyer.countdown, 1499);
}

TEST_F(MissilesTest, FactorByWave) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},  {1, 1},  {2, 1},  {3, 2},
                                                           {4, 2},  {5, 3},  {10, 5}, {11, 6},
                                                           {40, 6}, {0xFFFFFFFFu, 6}};
  for (auto [wave, m] : cases) {
    game.wave = wave;
    EXPECT_EQ(game.factor(), m) << "wave " << wave;
  }
}

struct LaunchCase {
  float crosshair_x;
  std::array<std::uint32_t, 3> ammo;
  int base;  // -1: nothing fires
};

TEST_F(MissilesTest, NearestBaseWithMissilesFires) {
  const LaunchCase cases[] = {
      {16, {10, 10, 10}, 0},   {112, {10, 10, 10}, 1}, {220, {10, 10, 10}, 2},
      {64, {10, 10, 10}, 0},   // midway between the left and centre bases: the left one
      {160, {10, 10, 10}, 1},  // midway between the centre and right bases
      {16, {0, 0, 3}, 2},      // empty bases are skipped, even from the far side
      {112, {4, 0, 4}, 0},     {112, {0, 0, 0}, -1},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.crosshair_x << " base " << c.base);
    game = Missiles();
    start();
    hold_launches();
    hush();
    game.crosshair_x = c.crosshair_x;
    game.ammo = c.ammo;
    tick(bit(Button::action), bit(Button::action));
    if (c.base < 0) {
      EXPECT_TRUE(game.interceptors.empty());
      EXPECT_FALSE(sound.is_playing(Sfx::shoot));
      continue;
    }
    ASSERT_EQ(game.interceptors.size(), 1u);
    const Interceptor& i = game.interceptors[0];
    EXPECT_EQ(i.start_x, Missiles::BASE_X[std::size_t(c.base)]);
    EXPECT_EQ(i.start_y, 226.0f);
    EXPECT_EQ(i.speed, c.base == 1 ? 5.0f : 3.6f);
    EXPECT_EQ(game.ammo[std::size_t(c.base)], c.ammo[std::size_t(c.base)] - 1);
    EXPECT_TRUE(sound.is_playing(Sfx::shoot));
    // Holding action does not fire again.
    tick(0, bit(Button::action));
    EXPECT_EQ(game.interceptors.size(), 1u);
  }
}

TEST_F(MissilesTest, CrosshairMovesAndStaysInItsBox) {
  start();
  hold_launches();
  tick(0, bit(Button::left) | bit(Button::up));
  EXPECT_EQ(game.crosshair_x, 109.5f);
  EXPECT_EQ(game.crosshair_y, 117.5f);
  tick(0, bit(Button::left) | bit(Button::right));  // opposite keys cancel
  EXPECT_EQ(game.crosshair_x, 109.5f);
  for (int k = 0; k < 100; ++k) tick(0, bit(Button::left) | bit(Button::down));
  EXPECT_EQ(game.crosshair_x, 4.0f);
  EXPECT_EQ(game.crosshair_y, 206.0f);
  for (int k = 0; k < 100; ++k) tick(0, bit(Button::right) | bit(Button::up));
  EXPECT_EQ(game.crosshair_x, 220.0f);
  EXPECT_EQ(game.crosshair_y, 30.0f);
}

TEST_F(MissilesTest, InterceptorFliesToItsTargetAndBursts) {
  start();
  hold_launches();
  game.crosshair_y = 206;  // 20 pixels straight above the centre base
  tick(bit(Button::action));
  ASSERT_EQ(game.interceptors.size(), 1u);
  EXPECT_EQ(game.interceptors[0].y, 221.0f);  // it moved in the tick it was launched
  // The crosshair moves away; the interceptor keeps its target.
  tick(0, bit(Button::left));
  EXPECT_EQ(game.interceptors[0].target_x, 112.0f);
  EXPECT_EQ(game.interceptors[0].x, 112.0f);
  EXPECT_EQ(game.interceptors[0].y, 216.0f);
  tick();
  ASSERT_EQ(game.interceptors.size(), 1u);
  EXPECT_EQ(game.interceptors[0].y, 211.0f);
  hush();
  tick();  // 5 left to go: speed >= length
  EXPECT_TRUE(game.interceptors.empty());
  ASSERT_EQ(game.explosions.size(), 1u);
  EXPECT_EQ(game.explosions[0].x, 112.0f);
  EXPECT_EQ(game.explosions[0].y, 206.0f);
  EXPECT_TRUE(game.explosions[0].player);
  EXPECT_EQ(game.explosions[0].age, 1);  // aged in the same tick
  EXPECT_TRUE(sound.is_playing(Sfx::bump));
}

TEST_F(MissilesTest, ExplosionGrowsShrinksAndLastsFortyTicks) {
  EXPECT_FLOAT_EQ(Missiles::blast_radius(0), 1.0f);
  EXPECT_FLOAT_EQ(Missiles::blast_radius(20), 14.0f);
  EXPECT_NEAR(Missiles::blast_radius(39), 1.65f, 1e-5);
  start();
  hold_launches();
  game.explosions = {Explosion{100, 100, 0, true}};
  for (int k = 0; k < 39; ++k) tick();
  ASSERT_EQ(game.explosions.size(), 1u);
  EXPECT_EQ(game.explosions[0].age, 39);
  tick();
  EXPECT_TRUE(game.explosions.empty());
}

TEST_F(MissilesTest, PlayerChainScoresEveryLink) {
  start();
  hold_launches();
  game.wave = 3;  // factor 2
  game.explosions = {Explosion{100, 100, 10, true}};  // radius 8.15 after this tick's ageing
  game.enemies = {enemy_at(105, 100), enemy_at(111, 100), enemy_at(160, 100)};
  hush();
  tick();
  // The first is within reach; the second (11 away) is not yet.
  ASSERT_EQ(game.enemies.size(), 2u);
  EXPECT_EQ(game.core.score, 50u);
  ASSERT_EQ(game.explosions.size(), 2u);
  EXPECT_EQ(game.explosions[1].x, 105.0f);
  EXPECT_EQ(game.explosions[1].age, 0);
  EXPECT_TRUE(game.explosions[1].player);
  EXPECT_TRUE(sound.is_playing(Sfx::hit));
  // The big one grows by 0.65 a tick and reaches the second enemy (11 away) at age 16.
  tick();
  EXPECT_EQ(game.enemies.size(), 2u);
  for (int k = 0; k < 4; ++k) tick();
  EXPECT_EQ(game.enemies.size(), 1u);
  ASSERT_EQ(game.enemies.size(), 1u);
  EXPECT_EQ(game.core.score, 100u);
  EXPECT_EQ(game.enemies[0].x, 160.0f);
}

TEST_F(MissilesTest, GroundChainScoresNothing) {
  start();
  hold_launches();
  game.explosions = {Explosion{100, 100, 10, false}};
  game.enemies = {enemy_at(104, 100)};
  hush();
  tick();
  EXPECT_TRUE(game.enemies.empty());
  EXPECT_EQ(game.core.score, 0u);
  ASSERT_EQ(game.explosions.size(), 2u);
  EXPECT_FALSE(game.explosions[1].player);
  EXPECT_TRUE(sound.is_playing(Sfx::hit));
}

TEST_F(MissilesTest, SplittingEnemyBecomesThreeOnce) {
  start();
  hold_launches();
  game.wave = 3;
  Enemy e = enemy_at(120, 109.5f, 1.0f);
  e.splits = true;
  game.enemies = {e};
  tick();
  ASSERT_EQ(game.enemies.size(), 3u);
  EXPECT_FALSE(game.enemies[0].splits);
  EXPECT_EQ(game.enemies[0].y, 110.5f);  // the parent flies on
  for (std::size_t k = 1; k < 3; ++k) {
    const Enemy& child = game.enemies[k];
    EXPECT_EQ(child.start_x, 120.0f);
    EXPECT_EQ(child.start_y, 110.5f);
    EXPECT_EQ(child.x, 120.0f);  // children move from the next tick on
    EXPECT_EQ(child.y, 110.5f);
    EXPECT_FALSE(child.splits);
    EXPECT_GT(child.vy, 0.0f);
  }
  for (int k = 0; k < 20; ++k) tick();
  EXPECT_EQ(game.enemies.size(), 3u);
}

TEST_F(MissilesTest, ImpactsDestroyCitiesAndEmptyBases) {
  start();
  hold_launches();
  Enemy on_city = enemy_at(62, 232.5f, 1.0f);
  on_city.target_index = 1;
  Enemy on_base = enemy_at(208, 227.5f, 1.0f);
  on_base.target_kind = 1;
  on_base.target_index = 2;
  on_base.target_y = Missiles::BASE_TARGET_Y;
  game.enemies = {on_city, on_base};
  hush();
  tick();
  EXPECT_TRUE(game.enemies.empty());
  EXPECT_FALSE(game.cities[1]);
  EXPECT_EQ(game.cities_standing(), 5u);
  EXPECT_EQ(game.ammo, (std::array<std::uint32_t, 3>{10, 10, 0}));
  ASSERT_EQ(game.explosions.size(), 2u);
  EXPECT_EQ(game.explosions[0].y, 233.0f);
  EXPECT_EQ(game.explosions[1].y, 228.0f);
  EXPECT_FALSE(game.explosions[0].player);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  EXPECT_EQ(game.core.score, 0u);
}

TEST_F(MissilesTest, EnemiesComeInGroupsAtTheWavesPace) {
  start();
  for (int k = 0; k < 59; ++k) tick();
  EXPECT_TRUE(game.enemies.empty());
  tick();
  const std::size_t first = game.enemies.size();
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, 3u);
  EXPECT_EQ(game.to_launch, 10u - first);
  EXPECT_EQ(game.launch_timer, 152);  // 160 - 8 x wave 1
  for (const Enemy& e : game.enemies) {
    EXPECT_EQ(e.start_y, 24.0f);
    EXPECT_GE(e.start_x, 8.0f);
    EXPECT_LT(e.start_x, 216.0f);
    EXPECT_NEAR(std::hypot(e.vx, e.vy), 0.3f, 1e-5);
    EXPECT_FALSE(e.splits);  // not before wave 3
  }
  game.wave = 20;
  game.launch_timer = 1;
  tick();
  EXPECT_EQ(game.launch_timer, 60);
  EXPECT_NEAR(std::hypot(game.enemies.back().vx, game.enemies.back().vy), 1.3f, 1e-5);
}

TEST_F(MissilesTest, EnemyTargets) {
  start();
  // With no city standing an enemy still aims at a city position, chosen among all six.
  game.cities.fill(false);
  int on_bases = 0;
  std::array<int, 6> on_city{};
  for (int k = 0; k < 600; ++k) {
    game.enemies.clear();
    game.launch_enemy(false);
    const Enemy& e = game.enemies[0];
    const float tx = e.start_x + e.vx / e.vy * (e.target_y - e.start_y);
    if (e.target_kind == 1) {
      ++on_bases;
      EXPECT_EQ(e.target_y, 228.0f);
      EXPECT_NEAR(tx, Missiles::BASE_X[e.target_index], 0.01f);
    } else {
      ++on_city[e.target_index];
      EXPECT_EQ(e.target_y, 233.0f);
      EXPECT_NEAR(tx, Missiles::CITY_X[e.target_index], 0.01f);
    }
  }
  EXPECT_GT(on_bases, 120);
  EXPECT_LT(on_bases, 240);
  for (int n : on_city) EXPECT_GT(n, 30);
  // With some standing, only those are aimed at.
  game.cities = {false, false, true, false, false, true};
  for (int k = 0; k < 200; ++k) {
    game.enemies.clear();
    game.launch_enemy(false);
    const Enemy& e = game.enemies[0];
    if (e.target_kind == 0) {
      EXPECT_TRUE(e.target_index == 2 || e.target_index == 5);
    }
  }
  // A split child starts where it is told and never splits.
  game.wave = 5;
  for (int k = 0; k < 50; ++k) {
    game.enemies.clear();
    game.launch_enemy(true, 50, 120);
    EXPECT_EQ(game.enemies[0].start_x, 50.0f);
    EXPECT_EQ(game.enemies[0].y, 120.0f);
    EXPECT_FALSE(game.enemies[0].splits);
  }
}

TEST_F(MissilesTest, WaveEndPaysTheBonus) {
  start();
  game.wave = 3;
  game.to_launch = 0;
  game.cities[4] = false;
  game.ammo = {2, 0, 7};
  hush();
  tick();
  EXPECT_EQ(game.core.state, Missiles::WAVE_OVER);
  EXPECT_EQ(game.report.cities_standing, 5u);
  EXPECT_EQ(game.report.missiles_left, 9u);
  EXPECT_EQ(game.report.bonus, (500u + 45u) * 2);
  EXPECT_EQ(game.core.score, 1090u);
  EXPECT_EQ(game.wave_over_timer, 180);
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
  // A wave is never cut short while something is still in the air.
  game = Missiles();
  start();
  game.to_launch = 0;
  game.explosions = {Explosion{50, 50, 30, false}};
  tick();
  EXPECT_EQ(game.core.state, Missiles::PLAY);
}

TEST_F(MissilesTest, LargeBonusEarnsSeveralCities) {
  start();
  game.core.score = 9990;
  hush();
  game.add_score(25000, sound);
  EXPECT_EQ(game.core.score, 34990u);
  EXPECT_EQ(game.spare_cities, 3u);
  EXPECT_EQ(game.next_city(), 40000u);
  EXPECT_EQ(game.core.best, 34990u);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  game.add_score(10, sound);
  EXPECT_EQ(game.spare_cities, 3u);
  game.add_score(5000, sound);
  EXPECT_EQ(game.spare_cities, 4u);
  EXPECT_EQ(game.next_city(), 50000u);
  // A new game starts the count again.
  game.core.state = Missiles::OVER;
  tick(bit(Button::action));
  EXPECT_EQ(game.spare_cities, 0u);
  EXPECT_EQ(game.next_city(), 10000u);
  EXPECT_EQ(game.core.score, 0u);
}

TEST_F(MissilesTest, NextWaveRebuildsCitiesFromSpares) {
  start();
  game.cities = {false, true, false, false, true, true};
  game.spare_cities = 2;
  game.core.state = Missiles::WAVE_OVER;
  game.wave_over_timer = 2;
  tick();
  EXPECT_EQ(game.core.state, Missiles::WAVE_OVER);
  tick();
  EXPECT_EQ(game.core.state, Missiles::PLAY);
  EXPECT_EQ(game.wave, 2u);
  EXPECT_EQ(game.to_launch, 12u);
  EXPECT_EQ(game.cities, (std::array<bool, 6>{true, true, true, false, true, true}));
  EXPECT_EQ(game.spare_cities, 0u);
  EXPECT_EQ(game.ammo, (std::array<std::uint32_t, 3>{10, 10, 10}));
}

TEST_F(MissilesTest, SpareCityAloneCarriesOn) {
  start();
  game.cities.fill(false);
  game.spare_cities = 1;
  game.core.state = Missiles::WAVE_OVER;
  game.wave_over_timer = 1;
  tick();
  EXPECT_EQ(game.core.state, Missiles::PLAY);
  EXPECT_EQ(game.cities_standing(), 1u);
  EXPECT_TRUE(game.cities[0]);
}

TEST_F(MissilesTest, GameOverExactlyOnce) {
  start();
  game.wave = 4;
  game.core.score = 777;
  game.cities.fill(false);
  game.core.state = Missiles::WAVE_OVER;
  game.wave_over_timer = 1;
  hush();
  EXPECT_EQ(tick(), std::vector<GameEvent>{GameEvent::game_over(777, 4)});
  EXPECT_EQ(game.core.state, Missiles::OVER);
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
  for (int k = 0; k < 300; ++k) EXPECT_TRUE(tick().empty());
  // Back shows the title with a whole field and the last score.
  game.ammo = {0, 3, 0};
  EXPECT_TRUE(tick(bit(Button::back)).empty());
  EXPECT_EQ(game.core.state, Missiles::TITLE);
  EXPECT_EQ(game.cities_standing(), 6u);
  EXPECT_EQ(game.ammo, (std::array<std::uint32_t, 3>{10, 10, 10}));
  EXPECT_EQ(game.core.score, 777u);
  // Back on the title leaves without counting the frame.
  const std::uint32_t frame = game.core.frame;
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_EQ(game.core.frame, frame);
}

TEST_F(MissilesTest, PauseDuringWaveOverReturnsToIt) {
  start();
  game.to_launch = 0;
  tick();
  ASSERT_EQ(game.core.state, Missiles::WAVE_OVER);
  tick();
  const std::int32_t left = game.wave_over_timer;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Missiles::PAUSED);
  EXPECT_EQ(game.core.saved_state, Missiles::WAVE_OVER);
  for (int k = 0; k < 10; ++k) tick();
  EXPECT_EQ(game.wave_over_timer, left);
  tick(bit(Button::action));  // resuming ends the tick
  EXPECT_EQ(game.core.state, Missiles::WAVE_OVER);
  EXPECT_EQ(game.wave_over_timer, left);
  tick();
  EXPECT_EQ(game.wave_over_timer, left - 1);
  // Back pauses and ends the tick; back again leaves.
  tick(bit(Button::back));
  EXPECT_EQ(game.core.state, Missiles::PAUSED);
  EXPECT_EQ(game.wave_over_timer, left - 1);
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
}

TEST_F(MissilesTest, PauseOperationOnlyWhileRunning) {
  game.pause(sound);
  EXPECT_EQ(game.core.state, Missiles::TITLE);
  start();
  game.pause(sound);
  EXPECT_EQ(game.core.state, Missiles::PAUSED);
  EXPECT_EQ(game.core.saved_state, Missiles::PLAY);
  game.set_best(500);
  game.set_best(100);
  EXPECT_EQ(game.core.best, 500u);
}

TEST_F(MissilesTest, FlyerCaughtByAnExplosion) {
  theme = Theme::for_season(Season::halloween);
  start();
  hold_launches();
  game.wave = 5;  // factor 3
  game.flyer.active = true;
  game.flyer.x = 100;
  game.flyer.vx = 1;
  // An explosion of age 19 (drawn size 13 after ageing) centred 19 pixels below the flyer's top:
  // its square reaches up to y 66, just into the box 60..67.
  game.explosions = {Explosion{110, 79, 19, false}};
  hush();
  tick();
  EXPECT_FALSE(game.flyer.active);
  EXPECT_EQ(game.flyer.popup_points, 450u);
  EXPECT_EQ(game.core.score, 450u);
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
}

TEST_F(MissilesTest, FlyerFliesOnBetweenWavesButDoesNotEnter) {
  theme = Theme::for_season(Season::halloween);
  start();
  game.core.state = Missiles::WAVE_OVER;
  game.wave_over_timer = 100;
  game.flyer.countdown = 1;
  tick();
  EXPECT_FALSE(game.flyer.active);
  EXPECT_EQ(game.flyer.countdown, 1);
  game.flyer.active = true;
  game.flyer.x = 50;
  tick();
  EXPECT_FLOAT_EQ(game.flyer.x, 50.8f);
}

TEST_F(MissilesTest, RandomPlayKeepsTheRecordSound) {
  Canvas c(224, 256);
  int overs = 0;
  for (int t = 0; t < 20000; ++t) {
    std::uint32_t pressed = rng::below(0, 8) == 0 ? bit(Button::action) : 0;
    if (rng::below(0, 200) == 0) pressed |= bit(Button(rng::below(5, 7)));
    if (rng::below(0, 4000) == 0) pressed |= bit(Button::back);
    const std::uint32_t held = std::uint32_t(rng::below(0, 1 << 4));
    for (const GameEvent& e : tick(pressed, held)) {
      if (e.kind == GameEvent::Kind::leave) {
        game = Missiles();
        continue;
      }
      ++overs;
      EXPECT_EQ(game.core.state, Missiles::OVER);
    }
    if (t % 5 == 0) game.render(c, theme, t % 2 == 0);
    ASSERT_LE(game.core.state, Missiles::OVER);
    ASSERT_GE(game.crosshair_x, 4.0f);
    ASSERT_LE(game.crosshair_x, 220.0f);
    for (std::uint32_t a : game.ammo) ASSERT_LE(a, 10u);
    for (const Explosion& x : game.explosions) ASSERT_LE(x.age, 39);
    ASSERT_LE(game.to_launch, 30u);
  }
  EXPECT_GE(overs, 1);
}

// ---- Drawing ----

namespace {

constexpr Colour BLACK = 0x000000;
constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour GROUND = 0xD9A520, GROUND_TOP = 0xE6C46E, BLUE = 0x2F6BFF, CYAN = 0x00C8E0;
constexpr Colour TITLE_GREEN = 0xB5F23A;

// How many pixels of the rectangle are not black.
int lit_in(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  int n = 0;
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t x = x0; x <= x1; ++x) n += c.get_pixel(x, y) != BLACK;
  return n;
}

}  // namespace

class MissilesDrawing : public MissilesTest {
 protected:
  Canvas draw(bool muted = false) {
    Canvas c = viewport();
    game.render(c, theme, muted);
    return c;
  }
  // A running wave with nothing in the sky.
  void quiet_field() {
    start();
    hold_launches();
    game.core.frame = 1;
  }
};

TEST_F(MissilesDrawing, PlainGroundBasesAndCities) {
  quiet_field();
  game.ammo = {10, 4, 0};
  game.cities[3] = false;
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(0, 236), GROUND_TOP);
  EXPECT_EQ(c.get_pixel(223, 237), GROUND);
  EXPECT_EQ(c.get_pixel(100, 255), GROUND);
  // Mounds: row 228 from L - 6 to L + 5, row 235 from L - 13 to L + 12.
  EXPECT_EQ(c.get_pixel(112 - 6, 228), GROUND);
  EXPECT_EQ(c.get_pixel(112 + 5, 228), GROUND);
  EXPECT_EQ(c.get_pixel(112 + 6, 228), BLACK);
  EXPECT_EQ(c.get_pixel(208 - 13, 235), GROUND);
  EXPECT_EQ(c.get_pixel(208 + 12, 235), GROUND);
  // A full base shows the whole pyramid, 4 missiles only the bottom row, an empty base none.
  EXPECT_EQ(c.get_pixel(16, 224), BLUE);
  EXPECT_EQ(c.get_pixel(16 + 2, 228), BLUE);
  EXPECT_EQ(c.get_pixel(16 - 6, 234), BLUE);
  EXPECT_EQ(c.get_pixel(112 + 6, 233), BLUE);
  EXPECT_EQ(c.get_pixel(112, 230), GROUND);
  EXPECT_FALSE(any_in(c, 208 - 13, 222, 208 + 12, 235, BLUE));
  // City 0 at x 40: the tallest building (k 3, height 9) covers x 39..40 from row 227.
  EXPECT_EQ(c.get_pixel(39, 227), CYAN);
  EXPECT_EQ(c.get_pixel(39, 226), BLACK);
  EXPECT_EQ(c.get_pixel(33, 231), CYAN);  // building 0, height 5
  EXPECT_EQ(c.get_pixel(33, 230), BLACK);
  EXPECT_EQ(c.get_pixel(38, 230), BLACK);  // a window
  EXPECT_EQ(c.get_pixel(42, 231), BLACK);
  // City 3 (x 140) is in ruins: two dark rows from 134 to 145.
  const Colour ruin = 0x00464F;  // 0x00C8E0 x 90 / 255
  EXPECT_EQ(c.get_pixel(134, 234), ruin);
  EXPECT_EQ(c.get_pixel(145, 235), ruin);
  EXPECT_EQ(c.get_pixel(146, 235), BLACK);
  EXPECT_EQ(c.get_pixel(140, 233), BLACK);
}

TEST_F(MissilesDrawing, CrosshairOnlyInPlay) {
  quiet_field();
  game.crosshair_x = 100.7f;
  game.crosshair_y = 80.2f;
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(95, 80), TITLE_GREEN);
  EXPECT_EQ(c.get_pixel(98, 80), TITLE_GREEN);
  EXPECT_EQ(c.get_pixel(99, 80), BLACK);
  EXPECT_EQ(c.get_pixel(100, 80), BLACK);  // open centre
  EXPECT_EQ(c.get_pixel(105, 80), TITLE_GREEN);
  EXPECT_EQ(c.get_pixel(100, 75), TITLE_GREEN);
  EXPECT_EQ(c.get_pixel(100, 85), TITLE_GREEN);
  EXPECT_EQ(c.get_pixel(100, 86), BLACK);
  game.pause(sound);
  c = draw();
  EXPECT_FALSE(any_in(c, 95, 75, 105, 85, TITLE_GREEN));
  EXPECT_TRUE(any_in(c, 16, 96, 207, 149, WHITE));  // the pause panel
}

TEST_F(MissilesDrawing, ExplosionDiscs) {
  quiet_field();
  game.explosions = {Explosion{50.9f, 60.9f, 0, true}, Explosion{150, 120, 20, true}};
  Canvas c = draw();
  // Age 0: one pixel, palette colour 0.
  EXPECT_EQ(c.get_pixel(50, 60), WHITE);
  EXPECT_EQ(lit_in(c, 45, 55, 55, 65), 1);
  // Age 20: radius 13, palette colour (1 + 6) mod 7 = 0.
  EXPECT_EQ(c.get_pixel(150 + 13, 120), WHITE);
  EXPECT_EQ(c.get_pixel(150 + 14, 120), BLACK);
  EXPECT_EQ(c.get_pixel(150, 120 - 13), WHITE);
  EXPECT_EQ(c.get_pixel(150 + 10, 120 + 10), BLACK);  // 200 > 169
  EXPECT_EQ(c.get_pixel(150 + 9, 120 + 9), WHITE);
  game.explosions[1].age = 23;  // (1 + 7) mod 7 = 1: yellow
  c = draw();
  EXPECT_EQ(c.get_pixel(150, 120), 0xFFE14Au);
}

TEST_F(MissilesDrawing, EnemyTrailAndBlinkingHead) {
  quiet_field();
  Enemy e = enemy_at(60, 40);
  e.x = 60;
  e.y = 50;
  game.enemies = {e};
  game.core.frame = 4;
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(60, 40), 0x962222u);
  EXPECT_EQ(c.get_pixel(60, 48), 0x962222u);
  EXPECT_EQ(c.get_pixel(59, 49), 0xFF3B3Bu);
  EXPECT_EQ(c.get_pixel(60, 50), 0xFF3B3Bu);
  EXPECT_EQ(c.get_pixel(61, 50), BLACK);
  game.core.frame = 8;
  c = draw();
  EXPECT_EQ(c.get_pixel(59, 49), WHITE);
}

TEST_F(MissilesDrawing, InterceptorTrailAndTargetMark) {
  quiet_field();
  Interceptor i;
  i.start_x = 112;
  i.start_y = 226;
  i.x = 112;
  i.y = 200;
  i.target_x = 112.5f;
  i.target_y = 150.5f;
  i.speed = 5;
  game.interceptors = {i};
  game.core.frame = 8;
  Canvas c = draw();
  const Colour trail = 0x1F47AA;  // 0x2F6BFF x 170 / 255
  EXPECT_EQ(c.get_pixel(112, 210), trail);
  EXPECT_EQ(c.get_pixel(112, 200), WHITE);
  EXPECT_EQ(c.get_pixel(111, 149), WHITE);
  EXPECT_EQ(c.get_pixel(114, 152), WHITE);
  EXPECT_EQ(c.get_pixel(112, 150), BLACK);
  game.core.frame = 4;  // the mark blinks
  c = draw();
  EXPECT_EQ(c.get_pixel(111, 149), BLACK);
}

TEST_F(MissilesDrawing, TitleScreen) {
  game.core.frame = 0;
  Canvas c = draw();
  EXPECT_TRUE(any_in(c, 50, 48, 174, 68, TITLE_GREEN));   // MISSILES at scale 3
  EXPECT_TRUE(any_in(c, 40, 196, 184, 202, TITLE_GREEN)); // ESPACE POUR JOUER
  EXPECT_EQ(c.get_pixel(96, 94), 0x962222u);              // the demonstration missile
  EXPECT_TRUE(any_in(c, 128, 100, 160, 106, WHITE));      // 25 PTS
  EXPECT_FALSE(any_in(c, 0, 76, 223, 82, 0xFF4554));      // no caption, no saucer legend
  EXPECT_TRUE(any_in(c, 20, 140, 204, 170, 0x8A9099));
  EXPECT_EQ(c.get_pixel(39, 227), CYAN);                  // the field under it
  game.core.frame = 30;
  c = draw();
  EXPECT_FALSE(any_in(c, 40, 196, 184, 202, TITLE_GREEN));
  // The crosshair is not drawn on the title.
  EXPECT_FALSE(any_in(c, 100, 110, 124, 130, TITLE_GREEN));
}

TEST_F(MissilesDrawing, SeasonalLook) {
  theme = Theme::for_season(Season::halloween);
  quiet_field();
  game.cities[1] = false;
  Canvas c = draw();
  const Colour ground = theme.ground();
  EXPECT_EQ(c.get_pixel(0, 240), ground);
  const Colour r = (ground >> 16) & 0xFF, g = (ground >> 8) & 0xFF, b = ground & 0xFF;
  const Colour top = ((r * 165 / 255 + 90) << 16) | ((g * 165 / 255 + 90) << 8) | (b * 165 / 255 + 90);
  EXPECT_EQ(c.get_pixel(0, 236), top);
  // Standing cities: a base strip and a seasonal sprite; city 0 in colours[0].
  EXPECT_EQ(c.get_pixel(40 - 7, 234), theme.object(0));
  EXPECT_EQ(c.get_pixel(40 + 6, 235), theme.object(0));
  EXPECT_TRUE(any_in(c, 36, 226, 43, 233, theme.sprites_small[0].colour));
  // Missile marks in colours[3] x 195 / 255.
  const Colour t = theme.title();
  const Colour marks = ((((t >> 16) & 0xFF) * 195 / 255) << 16) | ((((t >> 8) & 0xFF) * 195 / 255) << 8) |
                       ((t & 0xFF) * 195 / 255);
  EXPECT_EQ(c.get_pixel(16, 224), marks);

  // A season without small sprites keeps the skyline, in colours[i mod 3].
  theme = Theme::for_season(Season::newyear);
  ASSERT_TRUE(theme.sprites_small.empty());
  c = draw();
  EXPECT_EQ(c.get_pixel(39, 227), theme.object(0));
  EXPECT_EQ(c.get_pixel(84 - 1, 227), theme.object(2));
  EXPECT_EQ(c.get_pixel(140 - 1, 227), theme.object(0));
}

TEST_F(MissilesTest, EnemiesSplitOnlyFromWaveThreeAndChildrenNever) {
  struct Case {
    std::uint32_t wave;
    bool split_child;
    int lo, hi;  // how many of 500 launches will split
  };
  for (const Case c : {Case{1, false, 0, 0}, Case{2, false, 0, 0}, Case{3, false, 70, 130}, Case{12, false, 70, 130},
                       Case{12, true, 0, 0}}) {
    game.wave = c.wave;
    game.enemies.clear();
    for (int i = 0; i < 500; ++i) game.launch_enemy(c.split_child, 50, 120);
    const auto n = std::count_if(game.enemies.begin(), game.enemies.end(), [](const Enemy& e) { return e.splits; });
    EXPECT_GE(n, c.lo) << c.wave << " " << c.split_child;
    EXPECT_LE(n, c.hi) << c.wave << " " << c.split_child;
    if (c.split_child) {
      EXPECT_EQ(game.enemies[0].x, 50.0f);
      EXPECT_EQ(game.enemies[0].y, 120.0f);
    }
  }
}

TEST_F(MissilesTest, AWaveLaunchesAtMostThirtyEnemies) {
  struct Case {
    std::uint32_t wave_before, to_launch;
  };
  for (const Case c : {Case{0, 10}, Case{1, 12}, Case{9, 28}, Case{10, 30}, Case{11, 30}, Case{99, 30}}) {
    game.wave = c.wave_before;
    game.next_wave();
    EXPECT_EQ(game.to_launch, c.to_launch) << "wave " << game.wave;
  }
}

TEST_F(MissilesTest, TheFlyerIsCaughtByAnExplosionsSquareNotItsDisc) {
  theme = Theme::for_season(Season::halloween);
  // The flyer's box after its step: x 100.8..116.8, y 60..67. The explosion ages to 20 in the
  // tick: its square is 13 pixels each way from its centre.
  struct Case {
    float x, y;
    bool caught;
  };
  const Case cases[] = {
      {110, 79, true},   {110, 80, false},    // below: the square's top at 66, then at 67
      {110, 47.5f, true}, {110, 47, false},   // above: its bottom at 60.5, then at 60
      {129.5f, 64, true}, {130, 64, false},   // right of the box
      {88, 64, true},    {87.5f, 64, false},  // left of it
      {88, 47.5f, true},                      // a corner no disc of radius 14 would reach
  };
  for (const Case c : cases) {
    game = Missiles{};
    start();
    hold_launches();
    game.flyer.active = true;
    game.flyer.x = 100;
    game.flyer.vx = 1;
    game.explosions = {Explosion{c.x, c.y, 19, false}};
    tick();
    EXPECT_EQ(!game.flyer.active, c.caught) << c.x << "," << c.y;
  }
}
