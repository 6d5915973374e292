#include "games/flappy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

using flappy::Pipe;

namespace {

using namespace buttons;

class FlappyTest : public game_test::GameFixture<Flappy, 99> {
 protected:
  // Runs one tick with these buttons pressed and held and returns its events.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // A run in flight with no pipe in the way (the first one far right), the bird at y at rest.
  void fly(float y = 110.0f) {
    game.core.state = Flappy::OVER;
    tick(A);
    tick(A);
    ASSERT_EQ(game.core.state, Flappy::PLAY);
    game.pipes.clear();
    game.pipes.push_back(far_pipe());
    game.y = y;
    game.vy = 0.0f;
    sound = Sound::silent();
  }
  static Pipe far_pipe() {
    Pipe p;
    p.x = 200.0f;
    p.gap_top = 42.0f;
    p.gap_height = 176.0f;
    p.number = 1;
    return p;
  }
  // A pipe at x whose gap holds the bird at its rest height.
  static Pipe open_pipe(float x, std::uint32_t number = 1) {
    Pipe p;
    p.x = x;
    p.gap_top = 90.0f;
    p.gap_height = 60.0f;
    p.number = number;
    return p;
  }
};

TEST_F(FlappyTest, FreshAndNewGame) {
  EXPECT_EQ(game.core.state, Flappy::TITLE);
  EXPECT_EQ(game.core.saved_state, Flappy::PLAY);
  EXPECT_EQ(game.y, 110.0f);
  game.set_best(300);
  game.scroll = 5.0f;
  tick(C);
  EXPECT_EQ(game.core.state, Flappy::READY);
  EXPECT_EQ(game.core.frame, 0u);
  EXPECT_EQ(game.core.best, 300u);
  EXPECT_EQ(game.scroll, 5.0f);
  EXPECT_TRUE(game.pipes.empty());
}

TEST_F(FlappyTest, ReadySwaysThenTheFirstFlapStartsTheFlight) {
  tick(A);
  tick();
  EXPECT_NEAR(game.y, 110.24971f, 1e-4);  // 3 px of sway, a twelfth of a radian in
  EXPECT_FLOAT_EQ(game.scroll, 1.2f);
  EXPECT_TRUE(game.pipes.empty());
  tick(U);
  EXPECT_EQ(game.core.state, Flappy::PLAY);
  ASSERT_EQ(game.pipes.size(), 1u);
  EXPECT_EQ(game.pipes[0].x, 244.0f);
  EXPECT_EQ(game.pipes[0].number, 1u);
  EXPECT_EQ(game.pipes[0].gap_height, 70.0f);
  EXPECT_EQ(game.vy, -3.1f);
  EXPECT_EQ(game.wing, 0u);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
}

TEST_F(FlappyTest, GapsShrinkAndStayInside) {
  for (std::uint32_t i = 0; i < 60; ++i) game.spawn_pipe(244.0f, false);
  // 70 px at the first pipe, 0.6 px less at each next one, never under 50.
  const struct {
    std::uint32_t number;
    float gap;
  } heights[] = {{1, 70.0f}, {2, 69.4f}, {10, 64.6f}, {20, 58.6f}, {34, 50.2f}, {35, 50.0f}, {60, 50.0f}};
  ASSERT_EQ(game.pipes.size(), 60u);
  for (const auto& h : heights) {
    const Pipe& p = game.pipes[h.number - 1];
    ASSERT_EQ(p.number, h.number);
    EXPECT_FLOAT_EQ(p.gap_height, h.gap) << h.number;
  }
  // Every step between two pipes: 0.6 px down to the 34th, the last 0.2 px to the 35th, then none.
  for (std::size_t i = 1; i < game.pipes.size(); ++i) {
    const float step = game.pipes[i - 1].gap_height - game.pipes[i].gap_height;
    EXPECT_NEAR(step, i < 34 ? 0.6f : i == 34 ? 0.2f : 0.0f, 1e-4) << game.pipes[i].number;
  }
  for (const Pipe& p : game.pipes) {
    EXPECT_GE(p.gap_top, 42.0f);
    EXPECT_LE(p.gap_top + p.gap_height, 218.0f);
    EXPECT_EQ(p.has_bonus, 0u);
  }
  EXPECT_GT(game.pipes[33].gap_height, 50.0f);  // the 34th
  EXPECT_EQ(game.pipes[34].gap_height, 50.0f);  // the 35th on
}

TEST_F(FlappyTest, InASeasonEveryThirdPipeCarriesABonus) {
  for (std::uint32_t i = 0; i < 12; ++i) game.spawn_pipe(244.0f, true);
  for (const Pipe& p : game.pipes) {
    EXPECT_EQ(p.has_bonus, p.number % 3 == 0 ? 1u : 0u) << p.number;
    EXPECT_LE(p.bonus_kind, 3u);
  }
}

TEST_F(FlappyTest, SpeedTable) {
  const std::pair<std::uint32_t, float> table[] = {{0, 1.2f},  {9, 1.2f},  {10, 1.3f},   {19, 1.3f},
                                                   {79, 1.9f}, {80, 2.0f}, {5000, 2.0f}, {0xFFFFFFFFu, 2.0f}};
  for (auto [passed, speed] : table) EXPECT_FLOAT_EQ(Flappy::speed_for(passed), speed) << passed;
}

TEST_F(FlappyTest, GravityCeilingAndGround) {
  fly(100.0f);
  tick();
  EXPECT_FLOAT_EQ(game.vy, 0.2f);
  EXPECT_FLOAT_EQ(game.y, 100.2f);
  game.vy = 4.4f;
  tick();
  EXPECT_EQ(game.vy, 4.5f);  // capped
  game.y = 25.0f;
  tick(A);
  EXPECT_EQ(game.y, 24.0f);
  EXPECT_EQ(game.vy, 0.0f);
  EXPECT_EQ(game.core.state, Flappy::PLAY);
  game.y = 225.0f;
  game.vy = 0.8f;  // 225 + 1.0 + 10 reaches the ground at 236
  tick();
  EXPECT_EQ(game.core.state, Flappy::DYING);
  EXPECT_EQ(game.dying_timer, 70);
  EXPECT_EQ(game.vy, -1.5f);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
}

TEST_F(FlappyTest, PipesScrollSpawnAndLeave) {
  fly();
  game.pipes = {open_pipe(-24.8f), open_pipe(128.5f, 2)};
  game.spawned = 2;
  tick();
  ASSERT_EQ(game.pipes.size(), 2u);  // the first one left (x + 24 <= -2); 127.3 < 128 brings a new one
  EXPECT_FLOAT_EQ(game.pipes[0].x, 127.3f);
  EXPECT_FLOAT_EQ(game.pipes[1].x, 127.3f + 96.0f);
  EXPECT_EQ(game.pipes[1].number, 3u);
  game.pipes.clear();
  tick();
  ASSERT_EQ(game.pipes.size(), 1u);
  EXPECT_EQ(game.pipes[0].x, 244.0f);
}

TEST_F(FlappyTest, PipeCollision) {
  struct Case {
    float pipe_x, gap_top, gap_height;
    bool hit;
  };
  // The bird's box after this tick's gravity: x 57..66, rows y+1..y+9 with y = 110.2.
  const Case cases[] = {
      {61.2f, 90.0f, 60.0f, false},   // inside the gap
      {61.2f, 112.0f, 60.0f, true},   // gap top below the bird's top
      {61.2f, 60.0f, 58.0f, true},    // gap bottom 118 above the bird's bottom 119.2
      {68.3f, 150.0f, 60.0f, false},  // x 67.1: right of the box
      {67.9f, 150.0f, 60.0f, true},   // x 66.7
      {34.3f, 150.0f, 60.0f, true},   // right edge 57.1
      {34.1f, 150.0f, 60.0f, false},  // right edge 56.9: passed
  };
  for (const Case& c : cases) {
    fly();
    Pipe p = open_pipe(c.pipe_x);
    p.gap_top = c.gap_top;
    p.gap_height = c.gap_height;
    game.pipes = {p, far_pipe()};
    tick();
    EXPECT_EQ(game.core.state == Flappy::DYING, c.hit) << c.pipe_x;
  }
}

TEST_F(FlappyTest, PassingScoresByTens) {
  struct Row {
    std::uint32_t passed_before;
    std::uint32_t points;
    Sfx sfx;
  };
  for (const Row& r : {Row{0, 10, Sfx::confirm}, Row{9, 10, Sfx::powerup}, Row{10, 20, Sfx::confirm},
                       Row{19, 20, Sfx::powerup}, Row{25, 30, Sfx::confirm}}) {
    fly();
    game.passed = r.passed_before;
    game.core.score = 0;
    const float speed = Flappy::speed_for(r.passed_before);
    game.pipes = {open_pipe(33.0f + speed - 0.1f), far_pipe()};  // right edge just below 57 after the move
    tick();
    EXPECT_EQ(game.passed, r.passed_before + 1);
    EXPECT_EQ(game.core.score, r.points) << r.passed_before;
    EXPECT_TRUE(sound.is_playing(r.sfx)) << r.passed_before;
    EXPECT_TRUE(game.pipes[0].passed);
    tick();
    EXPECT_EQ(game.passed, r.passed_before + 1);  // once only
  }
}

TEST_F(FlappyTest, PassAndCrashInOneTickKeepsThePoints) {
  fly(226.0f);
  game.pipes = {open_pipe(34.1f), far_pipe()};
  tick();
  EXPECT_EQ(game.core.state, Flappy::DYING);
  EXPECT_EQ(game.core.score, 10u);
  EXPECT_EQ(game.passed, 1u);
}

TEST_F(FlappyTest, CatchingTheBonusItem) {
  fly();
  game.passed = 12;
  Pipe p = open_pipe(50.0f);  // item box x 56.7..64.7, rows 116..124 against the bird's 111.2..119.2
  p.has_bonus = 1;
  game.pipes = {p, far_pipe()};
  tick();
  EXPECT_EQ(game.core.state, Flappy::PLAY);
  EXPECT_EQ(game.pipes[0].has_bonus, 0u);
  EXPECT_EQ(game.core.score, 100u);
  EXPECT_EQ(game.core.best, 100u);
  EXPECT_EQ(game.popup_on, 1u);
  EXPECT_FLOAT_EQ(game.popup_x, 50.0f - 1.3f + 8.0f + 4.0f);  // speed 1.3 from ten pipes
  EXPECT_FLOAT_EQ(game.popup_y, 116.0f);
  EXPECT_EQ(game.popup_timer, 60);
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  tick();
  EXPECT_FLOAT_EQ(game.popup_y, 115.6f);
  for (int i = 0; i < 58; ++i) tick();
  EXPECT_EQ(game.popup_on, 1u);
  tick();
  EXPECT_EQ(game.popup_on, 0u);
}

TEST_F(FlappyTest, DyingFallsThenEnds) {
  fly();
  game.passed = 23;
  game.core.score = 450;
  game.pipes = {open_pipe(61.2f), far_pipe()};
  game.pipes[0].gap_top = 130.0f;
  tick();
  ASSERT_EQ(game.core.state, Flappy::DYING);
  tick(P);  // the pause key does nothing while dying
  EXPECT_EQ(game.core.state, Flappy::DYING);
  const float before = game.y;
  tick(B);
  EXPECT_EQ(game.core.state, Flappy::PAUSED);
  EXPECT_EQ(game.y, before);  // the paused arm does nothing
  tick(A);
  EXPECT_EQ(game.core.state, Flappy::DYING);  // the fall goes on
  float last = game.y;
  for (int i = 0; i < 200 && game.core.state == Flappy::DYING; ++i) {
    sound = Sound::silent();
    const auto ev = tick();
    EXPECT_GE(game.y, last - 1.6f);
    EXPECT_LE(game.y, 226.0f);
    last = game.y;
    if (!ev.empty()) {
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0], GameEvent::game_over(450, 3));
      EXPECT_TRUE(sound.playing().empty());
    }
  }
  EXPECT_EQ(game.core.state, Flappy::OVER);
  EXPECT_EQ(game.y, 226.0f);
  tick(B);
  EXPECT_EQ(game.core.state, Flappy::TITLE);
}

TEST_F(FlappyTest, PauseKeepsTheSavedState) {
  tick(A);
  game.pause(sound);
  EXPECT_EQ(game.core.state, Flappy::PAUSED);
  EXPECT_EQ(game.core.saved_state, Flappy::READY);
  tick(P);
  EXPECT_EQ(game.core.state, Flappy::READY);
  tick(A);
  tick(P);
  EXPECT_EQ(game.core.saved_state, Flappy::PLAY);
  const float scroll = game.scroll;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.scroll, scroll);
  game.core.state = Flappy::DYING;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Flappy::DYING);
}

// ---- Drawing ----

TEST_F(FlappyTest, PipeFigureAndColours) {
  fly();
  Pipe p = open_pipe(100.4f, 4);  // X = 100, gap 90..150
  game.pipes = {p};
  Canvas c(224, 256);
  game.render(c, theme, false);
  const Colour g = 0x52C23A;
  const Colour light = arcade::mix_channels(g, 155, 0xF0F2F7, 100);
  const Colour dark = arcade::scale_colour(g, 145);
  EXPECT_EQ(c.get_pixel(102, 50), g);
  EXPECT_EQ(c.get_pixel(104, 50), light);
  EXPECT_EQ(c.get_pixel(119, 50), dark);
  EXPECT_EQ(c.get_pixel(101, 50), 0u);
  EXPECT_EQ(c.get_pixel(100, 87), dark);   // cap outline, upper cap rows 84..89
  EXPECT_EQ(c.get_pixel(101, 87), light);  // cap highlight
  EXPECT_EQ(c.get_pixel(110, 86), g);
  EXPECT_EQ(c.get_pixel(110, 120), 0u);    // the gap
  EXPECT_EQ(c.get_pixel(100, 152), dark);  // lower cap 150..155
  EXPECT_EQ(c.get_pixel(110, 200), g);     // lower shaft
  EXPECT_EQ(c.get_pixel(110, 24), g);      // shafts start at row 24
  // In a season pipe n takes palette colour n mod 7.
  theme = Theme::for_season(Season::halloween);
  ASSERT_TRUE(theme.piece_colours);
  for (std::uint32_t n : {4u, 5u}) {
    game.pipes = {open_pipe(100.4f, n)};
    Canvas s(224, 256);
    game.render(s, theme, false);
    EXPECT_EQ(s.get_pixel(110, 200), (*theme.piece_colours)[n % 7]);
  }
}

TEST_F(FlappyTest, GroundDashesFollowTheScroll) {
  for (auto [scroll, first] : {std::pair{0.0f, 0}, {5.9f, -5}, {13.0f, -1}}) {
    game.scroll = scroll;
    Canvas c(224, 256);
    game.render(c, theme, false);
    EXPECT_EQ(c.get_pixel(100, 237), 0x9BE33Au);
    EXPECT_EQ(c.get_pixel(100, 250), 0x3A2A1Au);
    for (int x = 0; x < 24; ++x) {
      const int k = ((x - first) % 12 + 12) % 12;
      EXPECT_EQ(c.get_pixel(x, 239) == 0x5E9A2Au, k < 6) << scroll << " " << x;
    }
  }
  // The title shows no pipes.
  game.pipes = {open_pipe(100.0f)};
  Canvas c(224, 256);
  game.render(c, theme, false);
  EXPECT_NE(c.get_pixel(110, 200), 0x52C23Au);
}

TEST_F(FlappyTest, BirdFrames) {
  fly();
  game.y = 100.5f;  // origin row 101 (nearest)
  // Frame A row 4 has a pixel at column 1; frame B has none there.
  auto wing_down = [&] {
    Canvas c(224, 256);
    game.render(c, theme, false);
    EXPECT_EQ(c.get_pixel(56 + 6, 101), 0xB5F23Au);  // head row 0
    EXPECT_EQ(c.get_pixel(56 + 6, 102), 0u);         // the eye
    EXPECT_EQ(c.get_pixel(56 + 10, 103), 0xF2C53Au); // the beak
    return c.get_pixel(56 + 1, 105) != 0xB5F23Au;
  };
  game.wing = 8;
  game.core.frame = 0;
  EXPECT_FALSE(wing_down());
  game.wing = 7;
  EXPECT_TRUE(wing_down());
  game.wing = 8;
  game.core.frame = 10;
  EXPECT_TRUE(wing_down());
  game.core.frame = 0;
  game.core.state = Flappy::DYING;
  EXPECT_TRUE(wing_down());
}

TEST_F(FlappyTest, PopupFollowsTheLevelAndTitleShowsTheSeasonItem) {
  fly();
  game.popup_on = 1;
  game.popup_x = 100.0f;
  game.popup_y = 60.0f;
  game.passed = 9;
  Canvas a(224, 256);
  game.render(a, theme, false);
  game.passed = 10;
  Canvas b(224, 256);
  game.render(b, theme, false);
  auto width = [](const Canvas& c) {
    int lo = 999, hi = -1;
    for (int x = 0; x < 224; ++x)
      for (int y = 60; y < 67; ++y)
        if (c.get_pixel(x, y) == 0xFF4554u) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo;
  };
  EXPECT_GT(width(a), 0);
  EXPECT_GT(width(b), width(a));  // "50" then "100"

  Flappy title;
  theme = Theme::for_season(Season::halloween);
  Canvas t(224, 256);
  title.render(t, theme, false);
  const SeasonSprite& item = theme.sprites_small[0];
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t i = 0; i < item.frame_a[r].size(); ++i)
      if (item.frame_a[r][i] == '#') {
        EXPECT_EQ(t.get_pixel(78 + int(i), 163 + int(r)), item.colour);
      }
}

}  // namespace
