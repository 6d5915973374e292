#include "games/snake.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

using snake::Cell;
using snake::Dir;

namespace {

using namespace buttons;

class SnakeTest : public game_test::GameFixture<Snake, 77> {
 protected:
  // One tick with these buttons pressed and held; the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // Starts a run and parks the food far from the snake.
  void start() {
    tick(A);
    park_food();
  }
  void park_food() {
    game.food.x = 0;
    game.food.y = 0;
  }
  // Runs ticks until the next step is the one of this tick.
  void step(std::uint32_t pressed = 0) {
    game.step_counter = Snake::step_interval(game.eaten) - 1;
    tick(pressed);
  }
  Cell head() const { return game.body.front(); }
};

TEST_F(SnakeTest, FreshAndNewGame) {
  EXPECT_EQ(game.core.state, Snake::TITLE);
  EXPECT_TRUE(game.body.empty());
  EXPECT_EQ(game.direction, (Dir{1, 0}));
  game.set_best(500);
  tick(A);
  EXPECT_EQ(game.core.state, Snake::PLAY);
  EXPECT_EQ(game.core.frame, 0u);  // the start tick does not count
  EXPECT_EQ(game.body, (std::vector<Cell>{{13, 13}, {12, 13}, {11, 13}, {10, 13}}));
  EXPECT_GE(game.food.x, 0);
  EXPECT_LE(game.food.kind, 3u);
  EXPECT_EQ(game.core.best, 500u);
}

TEST_F(SnakeTest, StepIntervalBySpeedLevel) {
  const std::pair<std::uint32_t, std::int32_t> table[] = {{0, 8}, {4, 8}, {5, 7}, {10, 6}, {15, 5},
                                                           {20, 4}, {24, 4}, {25, 3}, {1000, 3}, {0xFFFFFFFFu, 3}};
  for (auto [eaten, n] : table) EXPECT_EQ(Snake::step_interval(eaten), n) << eaten;
}

TEST_F(SnakeTest, MovesEveryEighthTickAtFirst) {
  start();
  for (int i = 0; i < 7; ++i) tick();
  EXPECT_EQ(head(), (Cell{13, 13}));
  tick();
  EXPECT_EQ(head(), (Cell{14, 13}));
  EXPECT_EQ(game.body.size(), 4u);
  EXPECT_EQ(game.body.back(), (Cell{11, 13}));
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
}

TEST_F(SnakeTest, TurnQueueRules) {
  struct Case {
    Dir moving;
    std::uint32_t pressed;
    std::vector<Dir> queued;
  };
  const Case cases[] = {
      {{0, -1}, L | R, {{-1, 0}}},          // left first; right then refused against the queued left
      {{1, 0}, U | L, {{0, -1}, {-1, 0}}},  // two perpendicular presses queue two turns
      {{1, 0}, L, {}},                      // a reversal is refused
      {{1, 0}, R, {}},                      // so is the current axis
      {{1, 0}, U | D, {{0, -1}}},
  };
  for (const Case& c : cases) {
    start();
    game.direction = c.moving;
    game.turns.clear();
    game.step_counter = 0;
    tick(c.pressed);
    EXPECT_EQ(game.turns, c.queued);
  }
  // A full queue takes no more.
  game.turns = {{0, -1}, {-1, 0}};
  tick(D);
  EXPECT_EQ(game.turns.size(), 2u);
  step();
  EXPECT_EQ(game.direction, (Dir{0, -1}));
  EXPECT_EQ(game.turns, (std::vector<Dir>{{-1, 0}}));
}

TEST_F(SnakeTest, FollowingTheTailIsAllowedUnlessGrowing) {
  for (std::uint32_t growth : {0u, 1u}) {
    start();
    // A ring: head (5,5) going down into (5,6), which holds the tail.
    game.body = {{5, 5}, {6, 5}, {6, 6}, {5, 6}};
    game.direction = {0, 1};
    game.growth = growth;
    step();
    if (growth == 0) {
      EXPECT_EQ(game.core.state, Snake::PLAY);
      EXPECT_EQ(head(), (Cell{5, 6}));
    } else {
      EXPECT_EQ(game.core.state, Snake::DYING);
      EXPECT_EQ(head(), (Cell{5, 5}));  // it did not move
    }
  }
}

TEST_F(SnakeTest, WallDeathCountdownAndEvent) {
  start();
  game.body = {{25, 3}, {24, 3}, {23, 3}};
  game.eaten = 12;
  game.core.score = 340;
  step();
  EXPECT_EQ(game.core.state, Snake::DYING);
  EXPECT_EQ(game.death_timer, 90);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  for (int i = 0; i < 89; ++i) EXPECT_TRUE(tick().empty());
  const auto ev = tick();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::game_over(340, 3));
  EXPECT_EQ(game.core.state, Snake::OVER);
  tick(B);
  EXPECT_EQ(game.core.state, Snake::TITLE);
}

TEST_F(SnakeTest, FoodScoresGrowsAndSpeedsUp) {
  start();
  struct Row {
    std::uint32_t eaten_before;
    std::uint32_t points;
    Sfx sound;
  };
  for (const Row& r : {Row{0, 10, Sfx::hit}, Row{4, 10, Sfx::powerup}, Row{5, 20, Sfx::hit}, Row{9, 20, Sfx::powerup},
                       Row{10, 30, Sfx::hit}}) {
    sound = Sound::silent();
    game.body = {{10, 10}, {9, 10}, {8, 10}};
    game.direction = {1, 0};
    game.growth = 0;
    game.eaten = r.eaten_before;
    game.bonus.on = true;  // keeps the 7th-food bonus out of the way
    game.bonus.x = 0;
    game.bonus.y = 25;
    game.bonus.timer = 1000;
    game.core.score = 0;
    game.food = {11, 10, 0};
    step();
    EXPECT_EQ(game.core.score, r.points) << r.eaten_before;
    EXPECT_EQ(game.eaten, r.eaten_before + 1);
    EXPECT_EQ(game.growth, 2u);
    EXPECT_TRUE(sound.is_playing(r.sound)) << r.eaten_before;
    EXPECT_NE((Cell{game.food.x, game.food.y}), (Cell{11, 10}));
  }
  // Growth keeps the tail for two steps.
  park_food();
  step();
  step();
  EXPECT_EQ(game.body.size(), 5u);
  step();
  EXPECT_EQ(game.body.size(), 5u);
}

TEST_F(SnakeTest, SeventhFoodBringsTheBonus) {
  start();
  game.body = {{10, 10}, {9, 10}, {8, 10}};
  game.eaten = 6;
  game.food = {11, 10, 0};
  step();
  ASSERT_TRUE(game.bonus.on);
  EXPECT_EQ(game.bonus.timer, 420);
  EXPECT_TRUE(sound.is_playing(Sfx::siren));
  EXPECT_LE(game.bonus.x, 24);
  for (const Cell c : game.body) {
    EXPECT_FALSE(c.y == game.bonus.y && (c.x == game.bonus.x || c.x == game.bonus.x + 1));
  }
  EXPECT_FALSE(game.food.y == game.bonus.y && (game.food.x == game.bonus.x || game.food.x == game.bonus.x + 1));
  // It runs out after 420 play ticks.
  park_food();
  game.body = {{3, 20}, {2, 20}};
  for (int i = 0; i < 419; ++i) {
    game.step_counter = -1000;
    tick();
  }
  EXPECT_TRUE(game.bonus.on);
  game.step_counter = -1000;
  tick();
  EXPECT_FALSE(game.bonus.on);
}

TEST_F(SnakeTest, BonusCaughtWith419TicksLeft) {
  start();
  game.body = {{10, 10}, {9, 10}, {8, 10}};
  game.eaten = 7;
  game.bonus = {true, 12, 10, 420};  // its left cell lies in front of the head
  game.direction = {1, 0};
  game.body = {{11, 10}, {10, 10}, {9, 10}};
  step();
  EXPECT_FALSE(game.bonus.on);
  const std::uint32_t points = 50 + 50 * 1 + 5 * 139;
  EXPECT_EQ(game.core.score, points);
  EXPECT_EQ(game.growth, 1u);
  EXPECT_TRUE(game.popup.on);
  EXPECT_EQ(game.popup.points, points);
  EXPECT_EQ(game.popup.timer, 90);
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  // The right cell counts too.
  sound = Sound::silent();
  game.bonus = {true, 19, 5, 300};
  game.body = {{20, 4}, {19, 4}};
  game.direction = {0, 1};
  step();
  EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  EXPECT_FALSE(game.bonus.on);
  EXPECT_EQ(game.popup.x, 19);
  // A step that eats nothing is silent while a bonus is on.
  game.bonus = {true, 0, 0, 300};
  game.body = {{5, 5}, {4, 5}};
  game.direction = {1, 0};
  sound = Sound::silent();
  step();
  EXPECT_FALSE(sound.is_playing(Sfx::tick));
}

TEST_F(SnakeTest, PopupRunsInEveryState) {
  start();
  game.popup = {true, 3, 4, 50, 2};
  tick(P);
  EXPECT_EQ(game.core.state, Snake::PAUSED);
  EXPECT_EQ(game.popup.timer, 1);
  tick();
  EXPECT_FALSE(game.popup.on);
}

TEST_F(SnakeTest, BackWhileDyingPausesAndResumesToPlay) {
  start();
  game.body = {{25, 3}, {24, 3}, {23, 3}};
  step();
  ASSERT_EQ(game.core.state, Snake::DYING);
  tick(P);  // the pause key does nothing while dying
  EXPECT_EQ(game.core.state, Snake::DYING);
  tick(B);
  EXPECT_EQ(game.core.state, Snake::PAUSED);
  tick(A);
  EXPECT_EQ(game.core.state, Snake::PLAY);
  // The snake, still at the wall, crashes again at its next step unless it turns.
  step(D);
  EXPECT_EQ(game.core.state, Snake::PLAY);
  EXPECT_EQ(head(), (Cell{25, 4}));
}

TEST_F(SnakeTest, PauseOperationOnlyInPlay) {
  game.pause(sound);
  EXPECT_EQ(game.core.state, Snake::TITLE);
  start();
  game.pause(sound);
  EXPECT_EQ(game.core.state, Snake::PAUSED);
  game.core.state = Snake::DYING;
  game.pause(sound);
  EXPECT_EQ(game.core.state, Snake::DYING);
}

TEST_F(SnakeTest, NoFreeCellLeavesTheFoodOut) {
  start();
  game.body.clear();
  for (std::int32_t y = 0; y < 26; ++y)
    for (std::int32_t x = 0; x < 26; ++x) game.body.push_back({x, y});
  game.place_food();
  EXPECT_EQ(game.food.x, -1);
  EXPECT_EQ(game.food.y, -1);
  Canvas c(224, 256);
  game.render(c, theme, false);  // nothing drawn for it, nothing out of range
}

// ---- Drawing ----

TEST_F(SnakeTest, FieldPixels) {
  start();
  game.food = {0, 0, 0};
  game.body = {{10, 10}, {9, 10}, {8, 10}};
  game.direction = {1, 0};
  Canvas c(224, 256);
  c.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  game.render(c, theme, false);
  const Colour colour = 0xB5F23A;
  EXPECT_EQ(c.get_pixel(6, 100), arcade::scale_colour(colour, 150));  // outline
  EXPECT_EQ(c.get_pixel(200, 200), 0x696969u);                         // white field dimmed to 105
  EXPECT_EQ(c.get_pixel(8 + 80, 30 + 80), arcade::mix_channels(colour, 165, 0xF0F2F7, 90));  // head
  EXPECT_EQ(c.get_pixel(8 + 72, 30 + 80), arcade::scale_colour(colour, 190));               // odd
  EXPECT_EQ(c.get_pixel(8 + 64, 30 + 80), colour);                                          // even
  EXPECT_EQ(c.get_pixel(8 + 87, 30 + 80), 0x696969u);  // the 8th column of a cell is the gap
  // Eyes moving right: (X+5, Y+2) and (X+5, Y+4).
  EXPECT_EQ(c.get_pixel(88 + 5, 110 + 2), 0u);
  EXPECT_EQ(c.get_pixel(88 + 5, 110 + 4), 0u);
  EXPECT_EQ(c.get_pixel(88 + 5, 110 + 3), arcade::mix_channels(colour, 165, 0xF0F2F7, 90));
  // The apple at cell (0, 0): its stem at (3, 0), highlight at (2, 3).
  EXPECT_EQ(c.get_pixel(8 + 3, 30), 0x2EE84Au);
  EXPECT_EQ(c.get_pixel(8 + 2, 33), 0xFFB0B0u);
  EXPECT_EQ(c.get_pixel(8 + 0, 33), 0xFF3B3Bu);
}

TEST_F(SnakeTest, DyingBlinksRedAndBonusBlinks) {
  start();
  game.body = {{10, 10}, {9, 10}};
  game.core.state = Snake::DYING;
  game.core.frame = 6;  // (6 / 6) odd: normal colours
  Canvas c(224, 256);
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(8 + 72, 110), arcade::scale_colour(0xB5F23A, 190));
  game.core.frame = 12;
  game.render(c, theme, false);
  EXPECT_EQ(c.get_pixel(8 + 72, 110), 0xFF4554u);

  game.core.state = Snake::PLAY;
  // Saucer row 4 is full: (x, y+4) lit while shown.
  for (auto [timer, shown] : {std::pair{121, true}, {120, true}, {119, false}, {114, false}, {113, true}, {6, false}, {5, true}}) {
    game.bonus = {true, 3, 3, timer};
    Canvas b(224, 256);
    game.render(b, theme, false);
    EXPECT_EQ(b.get_pixel(8 + 24, 30 + 24 + 4) == 0xFF4554u, shown) << timer;
  }
}

TEST_F(SnakeTest, TitleScreen) {
  Canvas c(224, 256);
  game.render(c, theme, false);
  // Squares of the waving snake at frame 0: square 0 at y 104 + trunc(4 sin 0) = 104.
  EXPECT_EQ(c.get_pixel(50, 104), 0xB5F23Au);
  const std::int32_t y13 = 104 + std::int32_t(4.0f * std::sin(-0.6f * 13.0f));
  EXPECT_EQ(c.get_pixel(50 + 8 * 13 + 3, y13 + 3), 0xF0F2F7u);
  EXPECT_EQ(c.get_pixel(50 + 8 + 3, 104 + std::int32_t(4.0f * std::sin(-0.6f)) + 3), arcade::scale_colour(0xB5F23A, 190));
  // The apple at (170, 104) and the saucer legend row 4 at (88, 152).
  EXPECT_EQ(c.get_pixel(173, 104), 0x2EE84Au);
  EXPECT_EQ(c.get_pixel(88, 152), 0xFF4554u);
  // "ESPACE POUR JOUER" blinks.
  auto lit = [](const Canvas& k) {
    int n = 0;
    for (int x = 0; x < 224; ++x)
      for (int y = 210; y < 217; ++y) n += k.get_pixel(x, y) == 0xB5F23Au;
    return n;
  };
  EXPECT_GT(lit(c), 0);
  game.core.frame = 30;
  Canvas off(224, 256);
  game.render(off, theme, false);
  EXPECT_EQ(lit(off), 0);
}

TEST_F(SnakeTest, SeasonSpritesReplaceTheApple) {
  theme = Theme::for_season(Season::halloween);
  ASSERT_FALSE(theme.sprites_small.empty());
  start();
  game.food = {0, 0, 1};
  game.body = {{10, 10}};
  Canvas c(224, 256);
  game.render(c, theme, false);
  const SeasonSprite& item = theme.sprites_small[1 % theme.sprites_small.size()];
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t i = 0; i < item.frame_a[r].size(); ++i)
      if (item.frame_a[r][i] == '#') {
        EXPECT_EQ(c.get_pixel(8 + int(i), 30 + int(r)), item.colour);
      }
}

}  // namespace
