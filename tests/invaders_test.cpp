#include "games/invaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/game_fixture.h"

using namespace invaders;

namespace {

using game_test::any_in;
using game_test::count;
using game_test::pressing;
using game_test::viewport;

constexpr std::uint32_t HELD_NONE = 0;

// A seeded game with a silent Sound that records its voices, and the plain theme.
class InvadersTest : public game_test::GameFixture<Invaders, 2024> {
 protected:
  // Starts a run from the title screen (the start tick also plays one tick).
  void start() { tick(bit(Button::confirm)); }

  // Kills every alien but the one at index keep (no bursts).
  void leave_only(std::size_t keep) {
    for (std::size_t i = 0; i < game.aliens.size(); ++i) game.aliens[i].alive = i == keep;
  }

  // Keeps bombs and saucer out of the way.
  void calm() {
    game.bomb_timer = 1 << 30;
    game.saucer_countdown = 1 << 30;
  }
};

}  // namespace

TEST_F(InvadersTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Invaders::TITLE);
  EXPECT_TRUE(game.aliens.empty());
  EXPECT_TRUE(game.shields.empty());
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.wave, 1u);
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.cannon_x, 16.0f);
  EXPECT_EQ(game.bomb_timer, 60);
  EXPECT_EQ(game.saucer_countdown, 1500);
  EXPECT_FALSE(game.wants_text_input());
}

TEST_F(InvadersTest, ConfirmAndBackOnTitleStartThenPause) {
  tick(bit(Button::confirm) | bit(Button::back));
  EXPECT_EQ(game.core.state, Invaders::PAUSED);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(game.aliens.size(), 55u);
}

TEST_F(InvadersTest, LeaveTickStillDresses) {
  game.dress_pending = true;
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_FALSE(game.dress_pending);
  EXPECT_EQ(game.core.frame, 0u);
}

struct WaveCase {
  std::uint32_t wave;
  float top;
  std::int32_t timer_lo, timer_hi;  // bounds of the bomb timer after a drop
  float speed;                      // bomb speed with the full formation
};

TEST_F(InvadersTest, FormationAndBombTimerByWave) {
  const WaveCase cases[] = {
      {0, 48, 40, 80, 1.0f},  {1, 48, 35, 75, 1.0f},   {2, 56, 30, 70, 1.25f}, {5, 80, 15, 55, 2.0f},
      {8, 104, 14, 40, 2.0f}, {9, 104, 14, 35, 2.0f}, {16, 104, 14, 14, 2.0f}, {17, 104, 14, 14, 2.0f},
      {100, 104, 14, 14, 2.0f}, {0xFFFFFFFFu, 104, 14, 14, 2.0f},
  };
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "wave " << c.wave);
    game.wave = c.wave;
    game.start_wave(sound);
    ASSERT_EQ(game.aliens.size(), 55u);
    // Bottom row first, left to right; the top row is type 0.
    EXPECT_EQ(game.aliens[0].type, 2u);
    EXPECT_EQ(game.aliens[0].y, c.top + 64);
    EXPECT_EQ(game.aliens[10].x, 24.0f + 160);
    EXPECT_EQ(game.aliens[22].type, 1u);
    EXPECT_EQ(game.aliens[54].type, 0u);
    EXPECT_EQ(game.aliens[54].y, c.top);
    EXPECT_EQ(game.bomb_timer, 90);
    EXPECT_GE(game.saucer_countdown, 1200);
    EXPECT_LE(game.saucer_countdown, 1800);
    EXPECT_EQ(game.shields.size(), 4u);
    for (int i = 0; i < 20; ++i) {
      game.bombs.clear();
      game.bomb_timer = 1;
      game.march_index = 0;
      game.core.state = Invaders::PLAY;
      game.cannon_x = 100;
      tick();
      ASSERT_EQ(game.bombs.size(), 1u);
      EXPECT_GE(game.bomb_timer, c.timer_lo);
      EXPECT_LE(game.bomb_timer, c.timer_hi);
      EXPECT_FLOAT_EQ(game.bombs[0].speed, c.speed);
    }
  }
}

TEST_F(InvadersTest, BombDropWaitsWhileThreeFall) {
  start();
  calm();
  game.bombs = {Bomb{0, 50, 120, 0.0f}, Bomb{0, 60, 120, 0.0f}, Bomb{0, 70, 120, 0.0f}};
  game.bomb_timer = 1;
  tick();
  tick();
  EXPECT_EQ(game.bombs.size(), 3u);
  EXPECT_LE(game.bomb_timer, 0);  // stays expired
  game.bombs.pop_back();
  tick();
  EXPECT_EQ(game.bombs.size(), 3u);
  EXPECT_GE(game.bomb_timer, 14);
}

TEST_F(InvadersTest, FewAliensDropFasterBombs) {
  start();
  calm();
  leave_only(3);
  game.bomb_timer = 1;
  tick();
  ASSERT_EQ(game.bombs.size(), 1u);
  EXPECT_FLOAT_EQ(game.bombs[0].speed, 1.5f);
  // The only candidate fires from the centre of its box.
  const Alien& a = game.aliens[3];
  EXPECT_FLOAT_EQ(game.bombs[0].x, Invaders::box_left(a) + 6 - 1);
  EXPECT_FLOAT_EQ(game.bombs[0].y - game.bombs[0].speed, a.y + 8);
}

TEST_F(InvadersTest, HitShieldOnAFreshShield) {
  std::vector<Shield> shields(4, Invaders::fresh_shield());
  const std::vector<Shield> fresh = shields;

  // Misses: left of every shield, below the band, ending exactly on its top edge, in the arch.
  EXPECT_FALSE(Invaders::hit_shield(shields, {10, 195, 1, 4}, true));
  EXPECT_FALSE(Invaders::hit_shield(shields, {30, 208, 1, 4}, true));
  EXPECT_FALSE(Invaders::hit_shield(shields, {30, 185, 3, 7}, false));
  EXPECT_FALSE(Invaders::hit_shield(shields, {26 + 10, 204, 1, 4}, true));
  EXPECT_EQ(shields, fresh);

  // A shot from below meets the bottom row of the left leg first.
  EXPECT_TRUE(Invaders::hit_shield(shields, {26 + 2, 204, 1, 4}, true));
  const Shield& s = shields[0];
  EXPECT_EQ(s[15][2], 0);
  EXPECT_EQ(s[14][2], 0);
  EXPECT_EQ(s[15][1], 0);
  EXPECT_EQ(s[15][3], 0);
  EXPECT_EQ(s[11][2], 1);  // four rows up is out of reach
  EXPECT_EQ(s[13][5], 1) << "three columns aside is out of reach";
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(shields[i], fresh[i]);

  // A bomb from above meets the top row of shield 2.
  EXPECT_TRUE(Invaders::hit_shield(shields, {126 + 10, 190, 3, 7}, false));
  EXPECT_EQ(shields[2][0][10], 0);
  EXPECT_EQ(shields[2][1][10], 0);
  EXPECT_EQ(shields[2][0][9], 0);
  EXPECT_EQ(shields[2][0][11], 0);
  EXPECT_EQ(shields[2][4][10], 1);
  EXPECT_EQ(shields[2][0][14], 1);

  // Erosion never reaches beyond distance 3 and always takes distance 0 and 1.
  std::vector<Shield> one(1, Invaders::fresh_shield());
  ASSERT_TRUE(Invaders::hit_shield(one, {26 + 11, 199, 1, 1}, true));
  int cleared = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 22; ++c) {
      const int d = std::abs(r - 7) + std::abs(c - 11);
      const bool gone = one[0][r][c] == 0 && fresh[0][r][c] == 1;
      if (d <= 1) {
        EXPECT_TRUE(gone) << r << "," << c;
      }
      if (d > 3 || std::abs(c - 11) > 2) {
        EXPECT_FALSE(gone) << r << "," << c;
      }
      cleared += gone;
    }
  EXPECT_GE(cleared, 5);
  EXPECT_LE(cleared, 23);
}

TEST_F(InvadersTest, ShotMeetsTheSaucerOnlyAtItsHeight) {
  struct Case {
    float start_y;  // the shot's y before its move
    bool hits;
  };
  for (Case c : {Case{44, false}, Case{40, true}, Case{36, true}, Case{32, false}}) {
    SCOPED_TRACE(testing::Message() << "shot from y " << c.start_y);
    rng::seed(7);
    game = Invaders();
    sound = Sound::silent();
    start();
    calm();
    game.saucer = Saucer{true, 100, 1};
    sound.start_loop();
    game.shot = Shot{true, 108, c.start_y};
    tick();
    EXPECT_EQ(game.popup.on, c.hits);
    EXPECT_EQ(game.saucer.flying, !c.hits);
    EXPECT_EQ(sound.is_looping(Sfx::siren), !c.hits);
    if (c.hits) {
      EXPECT_FALSE(game.shot.active);
      EXPECT_EQ(game.popup.x, 100.0f);
      EXPECT_EQ(game.popup.timer, 90);
      const std::uint32_t p = game.popup.points;
      EXPECT_TRUE(p == 50 || p == 100 || p == 150 || p == 300) << p;
      EXPECT_EQ(game.core.score, p);
      EXPECT_TRUE(sound.is_playing(Sfx::bonus));
    }
  }
}

TEST_F(InvadersTest, SaucerPointsGrantTheExtraLifeOnce) {
  start();
  calm();
  game.core.score = 1450;
  game.saucer = Saucer{true, 100, 1};
  game.shot = Shot{true, 108, 40};
  tick();
  ASSERT_TRUE(game.popup.on);
  EXPECT_EQ(game.lives, 4u);
  EXPECT_TRUE(game.extra_life_given());
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  game.add_score(5000, sound);
  EXPECT_EQ(game.lives, 4u);
}

TEST_F(InvadersTest, MarchWithOneAlienLeft) {
  for (std::uint32_t wave : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << "wave " << wave);
    game.wave = wave;
    game.start_wave(sound);
    calm();
    leave_only(11);  // second row, left column
    const float x0 = game.aliens[11].x;
    for (int i = 0; i < 20; ++i) tick();
    // Wave 1: two pixels every second tick; from wave 4 two steps a tick.
    EXPECT_EQ(game.aliens[11].x - x0, wave >= 4 ? 40.0f : 20.0f);
    EXPECT_EQ(game.aliens[11].y, wave >= 4 ? 72.0f + 48 : 48.0f + 48);
  }
}

TEST_F(InvadersTest, LastAlienTurnsAtTheEdgeAndDrops) {
  game.start_wave(sound);
  calm();
  leave_only(10);  // bottom row, right end, box x 184..196
  const float y0 = game.aliens[10].y;
  int guard = 0;
  while (!game.drop_pending && guard++ < 100) tick();
  ASSERT_TRUE(game.drop_pending);
  EXPECT_GE(Invaders::box_left(game.aliens[10]) + 12, 214.0f);
  tick();
  tick();
  EXPECT_EQ(game.aliens[10].y, y0 + 8);
  tick();
  EXPECT_FALSE(game.drop_pending);
  EXPECT_EQ(game.march_dx, -1.0f);
}

TEST_F(InvadersTest, MarchingAlienClearsShieldCellsUnderItsBox) {
  game.start_wave(sound);
  calm();
  leave_only(0);
  Alien& a = game.aliens[0];
  a.x = 26;  // box 26..38 over shield 0's cells 0..11 (after a 2-pixel step: 2..13)
  a.y = 190;  // box rows 190..197: shield rows 0..5
  game.march_index = 0;
  tick();
  const Shield& s = game.shields[0];
  for (int r = 0; r <= 5; ++r)
    for (int c = 2; c <= 13; ++c) EXPECT_EQ(s[r][c], 0) << r << "," << c;
  EXPECT_EQ(s[6][5], 1);
  EXPECT_EQ(s[3][14], 1);
  EXPECT_EQ(game.shields[1], Invaders::fresh_shield());
}

TEST_F(InvadersTest, InvasionGivesExactlyOneGameOver) {
  start();
  calm();
  game.core.score = 370;
  leave_only(0);
  game.aliens[0].y = 208;  // its next step reaches 216
  game.march_index = 0;
  game.saucer = Saucer{true, 50, 1};
  sound.start_loop();
  tick();
  EXPECT_EQ(game.core.state, Invaders::HIT);
  EXPECT_EQ(game.lives, 0u);
  EXPECT_FALSE(sound.is_looping(Sfx::siren));
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  int over = 0;
  for (int i = 0; i < 400; ++i)
    for (const GameEvent& e : tick()) {
      EXPECT_EQ(e, GameEvent::game_over(370, 1));
      ++over;
    }
  EXPECT_EQ(over, 1);
  EXPECT_EQ(game.core.state, Invaders::OVER);
  EXPECT_FALSE(game.saucer.flying);
}

TEST_F(InvadersTest, LastCannonEndsTheRun) {
  start();
  calm();
  game.lives = 1;
  game.bombs = {Bomb{0, game.cannon_x + 5, 212, 1.0f}};
  tick();
  EXPECT_EQ(game.core.state, Invaders::HIT);
  EXPECT_EQ(game.lives, 0u);
  EXPECT_TRUE(game.bombs.empty());
  int over = 0;
  for (int i = 0; i < 99; ++i) over += int(tick().size());
  EXPECT_EQ(over, 0);
  EXPECT_EQ(tick(), std::vector<GameEvent>{GameEvent::game_over(0, 1)});
}

TEST_F(InvadersTest, CannonComesBackWithLivesLeft) {
  start();
  calm();
  game.cannon_x = 150;
  game.bombs = {Bomb{0, 155, 212, 1.0f}};
  tick();
  ASSERT_EQ(game.core.state, Invaders::HIT);
  EXPECT_EQ(game.lives, 2u);
  for (int i = 0; i < 100; ++i) tick();
  EXPECT_EQ(game.core.state, Invaders::PLAY);
  EXPECT_EQ(game.cannon_x, 16.0f);
}

TEST_F(InvadersTest, SirenAfterPauseResumeAndHit) {
  start();
  calm();
  game.saucer_countdown = 1;
  tick();
  ASSERT_TRUE(game.saucer.flying);
  EXPECT_TRUE(sound.is_looping(Sfx::siren));

  game.pause(sound);
  EXPECT_EQ(game.core.state, Invaders::PAUSED);
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
  tick(bit(Button::action));
  EXPECT_EQ(game.core.state, Invaders::PLAY);
  EXPECT_TRUE(sound.is_looping(Sfx::siren));

  tick(bit(Button::pause));
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
  tick(bit(Button::pause));
  EXPECT_TRUE(sound.is_looping(Sfx::siren));

  // A bomb on the cannon silences it; the saucer flies on without it after the hit.
  game.bombs = {Bomb{0, game.cannon_x + 5, 212, 1.0f}};
  tick();
  EXPECT_EQ(game.core.state, Invaders::HIT);
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
  EXPECT_TRUE(game.saucer.flying);
  const float x = game.saucer.x;
  for (int i = 0; i < 100; ++i) tick();
  EXPECT_EQ(game.core.state, Invaders::PLAY);
  EXPECT_EQ(game.saucer.x, x);  // it waited during the hit
  tick();
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
  EXPECT_GT(std::fabs(game.saucer.x - x), 0.0f);

  // Leaving from the paused screen stops it as well.
  tick(bit(Button::back));
  ASSERT_EQ(game.core.state, Invaders::PAUSED);
  sound.start_loop();
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
}

TEST_F(InvadersTest, PauseOperationIgnoredOutsidePlay) {
  game.pause(sound);
  EXPECT_EQ(game.core.state, Invaders::TITLE);
  start();
  game.core.state = Invaders::HIT;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Invaders::HIT);
}

TEST_F(InvadersTest, BackDuringTheHitResumesToTheHit) {
  start();
  calm();
  game.lives = 1;
  game.bombs = {Bomb{0, game.cannon_x + 5, 212, 1.0f}};
  tick();
  ASSERT_EQ(game.core.state, Invaders::HIT);
  for (int i = 0; i < 30; ++i) tick();
  tick(bit(Button::back));
  EXPECT_EQ(game.core.state, Invaders::PAUSED);
  tick(bit(Button::action));
  EXPECT_EQ(game.core.state, Invaders::HIT);  // no play on with no cannon left
  int over = 0;
  for (int i = 0; i < 100; ++i) over += int(tick().size());
  EXPECT_EQ(over, 1);
  EXPECT_EQ(game.core.state, Invaders::OVER);
}

TEST_F(InvadersTest, FireOneShotAtATime) {
  start();
  calm();
  tick(0, bit(Button::up) | bit(Button::action));
  ASSERT_TRUE(game.shot.active);
  EXPECT_EQ(game.shot.x, game.cannon_x + 6);
  EXPECT_EQ(game.shot.y, 208.0f);  // fired and moved in the same tick
  const float y = game.shot.y;
  tick(0, bit(Button::up));
  EXPECT_EQ(game.shot.y, y - 4);  // no second shot while one flies
  int guard = 0;
  while (game.shot.active && guard++ < 100) tick(0, bit(Button::up));
  EXPECT_FALSE(game.shot.active);
  tick(0, bit(Button::action));
  EXPECT_TRUE(game.shot.active);
}

TEST_F(InvadersTest, ShotKillsTheFirstAlienItMeets) {
  start();
  calm();
  const Alien a = game.aliens[0];  // bottom row, type 2
  game.shot = Shot{true, Invaders::box_left(a) + 3, a.y + 8};
  tick();
  EXPECT_FALSE(game.aliens[0].alive);
  EXPECT_EQ(game.core.score, 10u);
  EXPECT_TRUE(sound.is_playing(Sfx::hit));
  ASSERT_FALSE(game.bursts.empty());
  EXPECT_EQ(game.bursts.back().kind, 0);
  EXPECT_EQ(game.bursts.back().timer, 16);
}

TEST_F(InvadersTest, WaveClearsAfterTheLastBurst) {
  start();
  calm();
  leave_only(5);
  const Alien a = game.aliens[5];
  game.shot = Shot{true, Invaders::box_left(a) + 3, a.y + 8};
  game.bursts.push_back(Burst{10, 10, 100, 1});  // other bursts do not delay the clear
  tick();
  ASSERT_FALSE(game.aliens[5].alive);
  for (int i = 0; i < 15; ++i) {
    tick();
    ASSERT_EQ(game.core.state, Invaders::PLAY) << i;
  }
  tick();
  EXPECT_EQ(game.core.state, Invaders::CLEARED);
  for (int i = 0; i < 90; ++i) tick();
  EXPECT_EQ(game.core.state, Invaders::PLAY);
  EXPECT_EQ(game.wave, 2u);
  EXPECT_EQ(game.aliens.size(), 55u);
  EXPECT_EQ(game.aliens[54].y, 56.0f);
}

TEST_F(InvadersTest, BurstsFadeWhilePaused) {
  start();
  game.bursts = {Burst{10, 10, 3, 0}};
  tick(bit(Button::pause));
  tick();
  tick();
  EXPECT_EQ(game.core.state, Invaders::PAUSED);
  EXPECT_TRUE(game.bursts.empty());
}

TEST_F(InvadersTest, SaucerWaitsForEightAliens) {
  start();
  game.bomb_timer = 1 << 30;
  leave_only(0);
  game.aliens[1].alive = true;
  game.saucer_countdown = 1;
  tick();
  EXPECT_FALSE(game.saucer.flying);
  EXPECT_GE(game.saucer_countdown, 1200);
  EXPECT_FALSE(sound.is_playing(Sfx::siren));
}

TEST_F(InvadersTest, BeatAtTheEndOfEachPass) {
  start();
  calm();
  leave_only(0);
  std::vector<std::uint64_t> notes;
  std::uint32_t last = game.last_beat_tick;
  for (int i = 0; i < 40; ++i) {
    tick();
    if (game.last_beat_tick != game.core.frame) continue;
    EXPECT_GE(game.core.frame - last, 5u);
    last = game.core.frame;
    for (const Voice& v : sound.voices())
      if (v.id == Sfx::beat) notes.push_back(v.variant);
  }
  // One pass every two ticks, but at least five ticks between beats; notes cycle through four.
  ASSERT_GE(notes.size(), 6u);
  for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i], (notes[0] + i) % 4);
}

TEST_F(InvadersTest, SetBestOnlyRaises) {
  game.set_best(500);
  game.set_best(20);
  EXPECT_EQ(game.core.best, 500u);
}

TEST_F(InvadersTest, CostumesByWave) {
  theme = Theme::for_season(Season::halloween);
  ASSERT_FALSE(theme.sprites_small.empty());
  for (std::uint32_t wave : {3u, 6u, 1u, 2u, 4u}) {
    game.wave = wave;
    game.start_wave(sound);
    tick();
    std::size_t dressed = 0;
    for (const Alien& a : game.aliens) {
      const std::size_t n = a.type == 0   ? theme.sprites_small.size()
                            : a.type == 1 ? theme.sprites_medium.size()
                                          : theme.sprites_large.size();
      EXPECT_LE(a.costume, n);
      dressed += a.costume > 0;
    }
    if (wave % 3 == 0) {
      EXPECT_EQ(dressed, 55u) << wave;
    } else {
      EXPECT_GT(dressed, 5u) << wave;
      EXPECT_LT(dressed, 35u) << wave;
    }
  }
  // The plain theme has no costumes and draws nothing from the generator for them.
  theme = Theme::for_season(Season::none);
  game.wave = 3;
  game.start_wave(sound);
  tick();
  for (const Alien& a : game.aliens) EXPECT_EQ(a.costume, 0u);
}

namespace {

constexpr Colour BLACK = 0;
constexpr Colour GREEN = 0x52F266;
constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour RED = 0xFF4554;

}  // namespace

class InvadersDrawing : public InvadersTest {
 protected:
  Canvas draw(bool muted = false) {
    Canvas c = viewport();
    game.render(c, theme, muted);
    return c;
  }
};

TEST_F(InvadersDrawing, PlainThemeColours) {
  start();
  calm();
  game.saucer = Saucer{true, 100.5f, 1};
  Canvas c = draw();
  // Top-row alien of column 0 (x 24, box from 26): its head at column 3 of the box.
  EXPECT_EQ(c.get_pixel(29, 48), WHITE);
  EXPECT_EQ(c.get_pixel(26, 48), BLACK);
  // Cannon tip, shield top row, ground line.
  EXPECT_EQ(c.get_pixel(22, 216), GREEN);
  EXPECT_EQ(c.get_pixel(21, 216), BLACK);
  EXPECT_EQ(c.get_pixel(30, 192), GREEN);
  EXPECT_EQ(c.get_pixel(26, 192), BLACK);
  EXPECT_EQ(c.get_pixel(0, 240), GREEN);
  EXPECT_EQ(c.get_pixel(223, 240), GREEN);
  // Saucer at round(100.5) = 101: its top row starts at column 5.
  EXPECT_EQ(c.get_pixel(106, 32), RED);
  EXPECT_EQ(c.get_pixel(105, 32), BLACK);
  // The viewport's clip keeps the side panels clean.
  c.reset_viewport();
  EXPECT_EQ(c.get_pixel(127, 7 + 240), BLACK);
  EXPECT_EQ(c.get_pixel(352, 7 + 240), BLACK);
  EXPECT_EQ(c.get_pixel(128, 7 + 240), GREEN);
}

TEST_F(InvadersDrawing, BombPhaseFollowsItsHeightAndKind) {
  start();
  calm();
  struct Case {
    float y;
    std::size_t kind;
    std::int32_t lit_column;  // the lit column of the top row (phase 0 "#..", 1 and 2 ".#.")
    std::int32_t top;
  };
  for (Case k : {Case{60.5f, 0, 1, 61}, Case{63, 0, 0, 63}, Case{63, 1, 1, 63}, Case{63, 2, 1, 63}}) {
    game.bombs = {Bomb{k.kind, 50, k.y, 1}};
    Canvas c = draw();
    SCOPED_TRACE(testing::Message() << "y " << k.y << " kind " << k.kind);
    for (std::int32_t col = 0; col < 3; ++col)
      EXPECT_EQ(c.get_pixel(50 + col, k.top), col == k.lit_column ? WHITE : BLACK) << col;
  }
  // Phase 1 has a full row where the others have one pixel.
  game.bombs = {Bomb{1, 50, 63, 1}};
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(50, 67), WHITE);
  EXPECT_EQ(c.get_pixel(52, 67), WHITE);
}

TEST_F(InvadersDrawing, SeasonalBombsAndAliens) {
  theme = Theme::for_season(Season::easter);
  start();
  calm();
  game.bombs = {Bomb{0, 50, 63, 1}};
  for (Alien& a : game.aliens) a.costume = 0;
  game.aliens[54].costume = 1;  // top row, right end: x 184, box from 186
  Canvas c = draw();
  const Colour falling = theme.falling();
  EXPECT_EQ(c.get_pixel(50, 63), BLACK);  // easter's head ".#." "###" ...
  EXPECT_EQ(c.get_pixel(51, 63), falling);
  EXPECT_EQ(c.get_pixel(50, 64), falling);
  // Undressed aliens are white in a season that dresses them; a dressed one wears its item's colour.
  EXPECT_EQ(c.get_pixel(29, 48), WHITE);
  EXPECT_TRUE(any_in(c, 186, 48, 193, 55, theme.sprites_small[0].colour));
  EXPECT_FALSE(any_in(c, 186, 48, 193, 55, WHITE));
}

TEST_F(InvadersDrawing, CannonWreckAndReserve) {
  start();
  calm();
  game.lives = 7;
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(24 + 16 * 4 + 6, 245), GREEN);  // five cannons in reserve at most
  EXPECT_EQ(c.get_pixel(24 + 16 * 5 + 6, 245), BLACK);
  EXPECT_TRUE(any_in(c, 8, 244, 13, 250, WHITE));  // "7"

  game.core.state = Invaders::HIT;
  game.hit_timer = 100;  // frame 0 of the wreck: ".....#......."
  c = draw();
  EXPECT_EQ(c.get_pixel(16 + 5, 216), GREEN);
  EXPECT_EQ(c.get_pixel(16, 216), BLACK);
  game.hit_timer = 94;  // frame 1: "#.......#...#"
  c = draw();
  EXPECT_EQ(c.get_pixel(16, 216), GREEN);
  EXPECT_EQ(c.get_pixel(16 + 5, 216), BLACK);

  game.core.state = Invaders::OVER;
  game.lives = 0;
  c = draw();
  EXPECT_FALSE(any_in(c, 16, 216, 28, 223, GREEN));
  EXPECT_TRUE(any_in(c, 16, 106, 207, 120, RED));  // the GAME OVER title
}

TEST_F(InvadersDrawing, PopupIsNotClamped) {
  start();
  calm();
  game.popup = ScorePopup{true, -10, 150, 50};
  Canvas c = draw();
  // Centred on -2: most of "150" falls off the left edge, what remains is at the very left.
  EXPECT_TRUE(any_in(c, 0, 32, 6, 38, RED));
  EXPECT_FALSE(any_in(c, 7, 32, 30, 38, RED));
}

TEST_F(InvadersDrawing, TitleScreenBlinks) {
  game.core.frame = 30;
  Canvas shown = draw();
  game.core.frame = 60;
  Canvas hidden = draw();
  EXPECT_TRUE(any_in(shown, 40, 204, 184, 210, GREEN));
  EXPECT_FALSE(any_in(hidden, 40, 204, 184, 210, GREEN));
  EXPECT_TRUE(any_in(hidden, 60, 52, 164, 65, GREEN));   // INVADERS, scale 2
  EXPECT_TRUE(any_in(hidden, 64, 122, 79, 128, RED));    // the saucer of the points table
  EXPECT_FALSE(any_in(hidden, 0, 78, 223, 84, RED));     // no caption in the plain theme
  EXPECT_EQ(hidden.get_pixel(0, 240), GREEN);
}

TEST_F(InvadersTest, RandomPlayKeepsTheRecordSound) {
  Canvas c = viewport();
  int overs = 0;
  for (int t = 0; t < 12000; ++t) {
    std::uint32_t pressed = rng::below(0, 60) == 0 ? bit(Button(rng::below(4, 7))) : 0;
    if (rng::below(0, 3000) == 0) pressed |= bit(Button::back);
    const std::uint32_t held = std::uint32_t(rng::below(0, 1 << 5));
    for (const GameEvent& e : tick(pressed, held)) {
      if (e.kind == GameEvent::Kind::leave) {
        game = Invaders();  // the App would drop the game; start a fresh one
        continue;
      }
      ++overs;
      EXPECT_EQ(game.core.state, Invaders::OVER);
    }
    if (t % 8 == 0) game.render(c, theme, false);
    ASSERT_LE(game.bombs.size(), 3u);
    ASSERT_TRUE(game.aliens.empty() || game.aliens.size() == 55u);
    ASSERT_LE(game.march_index, game.aliens.size());
    ASSERT_GE(game.cannon_x, 8.0f);
    ASSERT_LE(game.cannon_x, 203.0f);
    ASSERT_LE(game.core.state, Invaders::OVER);
    if (game.core.state == Invaders::PLAY) {
      ASSERT_GE(game.bomb_timer, -100000);
    }
  }
  EXPECT_GE(overs, 1);
}

// Where a bomb of this alien starts: the middle of its box, one pixel left.
static float bomb_x_of(const Alien& a) { return Invaders::box_left(a) + Invaders::alien_width(a.type) / 2 - 1; }

TEST_F(InvadersTest, HalfTheBombsComeFromTheAlienNearestTheCannon) {
  struct Case {
    float cannon_x;
    std::size_t nearest, other;  // alien indices: bottom row, columns 0 and 10
  };
  for (const Case c : {Case{16, 0, 10}, Case{203, 10, 0}}) {
    game = Invaders{};
    start();
    calm();
    leave_only(c.nearest);
    game.aliens[c.other].alive = true;
    game.cannon_x = c.cannon_x;
    const std::vector<Alien> formation = game.aliens;
    int from_nearest = 0, from_other = 0;
    for (int i = 0; i < 400; ++i) {
      game.aliens = formation;  // the march moves them one step at most
      game.march_index = 0;
      game.bombs.clear();
      game.bomb_timer = 1;
      tick();
      ASSERT_EQ(game.bombs.size(), 1u) << i << " state " << int(game.core.state);
      const float x = game.bombs[0].x;
      if (x == bomb_x_of(game.aliens[c.nearest]))
        ++from_nearest;
      else if (x == bomb_x_of(game.aliens[c.other]))
        ++from_other;
      else
        ADD_FAILURE() << "a bomb at x " << x << " from neither alien";
      game.cannon_x = c.cannon_x;
    }
    // Aimed half the time, else either of the two: three bombs in four from the nearest.
    EXPECT_GT(from_nearest, 260) << c.cannon_x;
    EXPECT_LT(from_nearest, 340) << c.cannon_x;
    EXPECT_EQ(from_nearest + from_other, 400);
  }
}

TEST_F(InvadersTest, ShotMeetingABombEndsBothSilently) {
  start();
  calm();
  leave_only(54);  // top row, right end: far from the shot
  game.bombs = {Bomb{0, 100, 150, 1}};
  game.shot = Shot{true, 101, 156};  // moves to 152: its box 152..156 meets the bomb's 150..157
  game.bursts.clear();
  sound.mixer->with([](Mixer& m) { m.voices.clear(); });
  tick();
  EXPECT_FALSE(game.shot.active);
  EXPECT_TRUE(game.bombs.empty());
  ASSERT_EQ(game.bursts.size(), 1u);
  EXPECT_EQ(game.bursts[0].kind, 1u);
  EXPECT_EQ(game.bursts[0].x, 98.0f);
  EXPECT_EQ(game.bursts[0].y, 152.0f);
  EXPECT_EQ(game.bursts[0].timer, 12);
  EXPECT_FALSE(sound.is_playing(Sfx::hit));
  EXPECT_FALSE(sound.is_playing(Sfx::explode));
  EXPECT_FALSE(sound.is_playing(Sfx::bonus));
}

TEST_F(InvadersTest, BombsBurstOnTheGroundLine) {
  struct Case {
    float y;  // before its move of one pixel
    bool on_ground;
  };
  for (const Case c : {Case{231.5f, false}, Case{232.0f, true}, Case{236.0f, true}}) {
    game = Invaders{};
    start();
    calm();
    leave_only(54);
    game.bursts.clear();
    game.bombs = {Bomb{0, 150, c.y, 1}};
    tick();
    EXPECT_EQ(game.bombs.empty(), c.on_ground) << c.y;
    if (!c.on_ground) continue;
    ASSERT_EQ(game.bursts.size(), 1u);
    EXPECT_EQ(game.bursts[0].kind, 2u);
    EXPECT_EQ(game.bursts[0].x, 148.0f);
    EXPECT_EQ(game.bursts[0].y, 232.0f);
    EXPECT_EQ(game.bursts[0].timer, 12);
  }
}

TEST_F(InvadersTest, SaucerNeedsEightAliensAndFliesAtThreeQuartersOfAPixel) {
  for (const std::size_t alive : {7u, 8u, 55u}) {
    game = Invaders{};
    start();
    game.bomb_timer = 1 << 30;
    for (std::size_t i = 0; i < game.aliens.size(); ++i) game.aliens[i].alive = i < alive;
    game.saucer_countdown = 1;
    tick();
    EXPECT_EQ(game.saucer.flying, alive >= 8) << alive;
    EXPECT_GE(game.saucer_countdown, 1200);
    EXPECT_LE(game.saucer_countdown, 1800);
    if (!game.saucer.flying) continue;
    EXPECT_TRUE(sound.is_playing(Sfx::siren));
    const float x0 = game.saucer.x, vx = game.saucer.vx;
    EXPECT_EQ(x0, vx > 0 ? -16.0f : 224.0f);
    tick();
    tick();
    EXPECT_EQ(game.saucer.x, x0 + 1.5f * vx);
  }
}

TEST_F(InvadersTest, AlienTurnsAtTheLeftEdgeToo) {
  // Bottom-left (box = cell) and top-left (box 2 pixels in): the drop comes once the box's left
  // edge is at 10.
  for (const std::size_t index : {0u, 44u}) {
    game = Invaders{};
    game.start_wave(sound);
    calm();
    leave_only(index);
    game.march_dx = -1;
    const float y0 = game.aliens[index].y;
    int guard = 0;
    while (!game.drop_pending && guard++ < 100) tick();
    ASSERT_TRUE(game.drop_pending) << index;
    EXPECT_EQ(Invaders::box_left(game.aliens[index]), 10.0f) << index;
    tick();
    tick();
    EXPECT_EQ(game.aliens[index].y, y0 + 8) << index;
    tick();
    EXPECT_FALSE(game.drop_pending);
    EXPECT_EQ(game.march_dx, 1.0f);
  }
}
