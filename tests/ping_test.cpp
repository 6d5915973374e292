#include "games/ping.h"

#include <gtest/gtest.h>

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
class PingTest : public game_test::GameFixture<Ping, 1972> {
 protected:
  // Starts a game from the menu (that tick does nothing else).
  void start() { tick(bit(Button::action)); }

  // A rally with the ball at (x, y) moving by (vx, vy) at the given speed.
  void rally(float x, float y, float vx, float vy, float speed) {
    game.core.state = Ping::RALLY;
    game.ball_x = x;
    game.ball_y = y;
    game.ball_vx = vx;
    game.ball_vy = vy;
    game.speed = speed;
  }
};

}  // namespace

TEST_F(PingTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Ping::MENU);
  EXPECT_EQ(game.round, 1u);
  EXPECT_EQ(game.paddle_bottom, 98.0f);
  EXPECT_EQ(game.paddle_top, 98.0f);
  EXPECT_EQ(game.paddle_width, 28.0f);
  EXPECT_EQ(game.ball_x, 110.0f);
  EXPECT_EQ(game.ball_y, 128.0f);
  EXPECT_EQ(game.speed, 2.0f);
  EXPECT_EQ(game.timer, 0);
  EXPECT_FALSE(game.two_players);
  EXPECT_TRUE(game.serve_down);
  EXPECT_EQ(game.flyer.y, 127.0f);
  EXPECT_FALSE(game.wants_text_input());
}

TEST_F(PingTest, MenuTogglesPlayersAndStarts) {
  tick(bit(Button::down));
  EXPECT_TRUE(game.two_players);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
  tick(bit(Button::left));
  EXPECT_FALSE(game.two_players);
  tick(bit(Button::up));
  // Start with action and a direction in the same tick: no toggle, a new game.
  tick(bit(Button::action) | bit(Button::down));
  EXPECT_TRUE(game.two_players);
  EXPECT_EQ(game.core.state, Ping::SERVE);
  EXPECT_EQ(game.timer, 60);  // the start tick ends there
  EXPECT_EQ(game.ball_x, 110.0f);
  EXPECT_EQ(game.ball_y, 130.0f);
  EXPECT_EQ(game.ball_vx, 0.0f);
  EXPECT_EQ(game.points, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_GE(game.flyer.countdown, 900);
  // Directions do nothing outside the menu.
  tick(bit(Button::down));
  EXPECT_TRUE(game.two_players);
}

TEST_F(PingTest, ServeWaitsThenLaunches) {
  for (bool down : {true, false}) {
    game = Ping();
    start();
    game.serve_down = down;
    for (int k = 0; k < 59; ++k) tick();
    EXPECT_EQ(game.core.state, Ping::SERVE);
    EXPECT_EQ(game.ball_vy, 0.0f);
    tick();
    EXPECT_EQ(game.core.state, Ping::RALLY);
    EXPECT_NEAR(std::hypot(game.ball_vx, game.ball_vy), 2.0f, 1e-5);
    EXPECT_LE(std::fabs(std::atan2(game.ball_vx, std::fabs(game.ball_vy))), 0.55f + 1e-5f);
    EXPECT_EQ(game.ball_vy > 0, down);
    EXPECT_LE(std::fabs(game.aim), 10.0f);  // (22 - 2) / 2 in round 1
    EXPECT_EQ(game.ball_x, 110.0f);         // the ball moves from the next tick on
  }
}

struct BounceCase {
  float ball_x;  // ball's left edge, paddle at 98, width 28
  float angle;   // expected leaving angle, radians from the vertical
};

TEST_F(PingTest, BottomPaddleBounceAngles) {
  const BounceCase cases[] = {
      {110, 0.0f},              // the ball's centre (112) on the paddle's centre: straight up
      {124, 0.95f},             // centre on the paddle's right end: the widest angle
      {125.9f, 0.95f},          // beyond the end: clamped
      {96, -0.95f},             // centre on the left end
      {117, 0.95f * 0.5f},      // three quarters along
  };
  for (const BounceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.ball_x);
    game = Ping();
    start();
    game.paddle_bottom = 98;
    rally(c.ball_x, 220.5f, 0.0f, 2.0f, 2.0f);
    hush();
    tick();
    EXPECT_FLOAT_EQ(game.speed, 2.12f);
    EXPECT_EQ(game.ball_y, 222.0f);
    EXPECT_LT(game.ball_vy, 0.0f);
    EXPECT_NEAR(std::atan2(game.ball_vx, -game.ball_vy), c.angle, 1e-5);
    EXPECT_NEAR(std::hypot(game.ball_vx, game.ball_vy), 2.12f, 1e-5);
    EXPECT_TRUE(sound.is_playing(Sfx::blip));
  }
}

TEST_F(PingTest, MissingThePaddleScores) {
  start();
  game.paddle_bottom = 98;
  rally(60, 230, 0.0f, 2.0f, 2.0f);  // far left of the paddle
  for (int k = 0; k < 4; ++k) tick();
  EXPECT_EQ(game.ball_y, 238.0f);  // not beyond the line yet
  EXPECT_EQ(game.core.state, Ping::RALLY);
  tick();
  EXPECT_EQ(game.points[Ping::TOP], 1u);
  EXPECT_EQ(game.core.state, Ping::SERVE);
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
  EXPECT_TRUE(game.serve_down);  // toward the side that lost the point
}

TEST_F(PingTest, TopPaddleBouncesDownAndReaims) {
  start();
  game.paddle_top = 98;
  rally(110, 40, 0.0f, -2.0f, 2.0f);
  game.aim = 0;  // the computer's target is its own position: it stays
  tick();
  EXPECT_EQ(game.ball_y, 38.0f);
  EXPECT_GT(game.ball_vy, 0.0f);
  EXPECT_NEAR(game.ball_vx, 0.0f, 1e-6);
  EXPECT_NE(game.aim, 0.0f);
  EXPECT_LE(std::fabs(game.aim), 10.0f);
}

TEST_F(PingTest, FastBallTakesFiveSubSteps) {
  start();
  game.paddle_bottom = 98;
  // 4.6 px/tick in 5 sub-steps of 0.92: the second sub-step meets the paddle (y + 4 = 226.04).
  rally(110, 220.2f, 0.0f, 4.6f, 4.6f);
  tick();
  EXPECT_FLOAT_EQ(game.speed, 4.6f);  // capped
  // Three more sub-steps of -4.6 / 5 after the bounce, still divided by 5.
  EXPECT_NEAR(game.ball_y, 222.0f - 3 * 0.92f, 1e-4);
}

TEST_F(PingTest, SideWallsBounce) {
  start();
  rally(7, 100, -2.0f, 1.0f, 3.0f);
  hush();
  tick();
  // Three sub-steps of 2/3: 6.33, then 5.67 is set back to 6 and turned, then 6.67.
  EXPECT_NEAR(game.ball_x, 6.0f + 2.0f / 3, 1e-4);
  EXPECT_GT(game.ball_vx, 0.0f);
  EXPECT_TRUE(sound.is_playing(Sfx::bump));
  rally(213, 100, 2.0f, 1.0f, 2.0f);
  tick();
  EXPECT_LT(game.ball_vx, 0.0f);
  EXPECT_LE(game.ball_x + 4, 218.0f);
}

TEST_F(PingTest, ComputerPaddleFollowsTheRisingBall) {
  start();
  rally(150, 120, 0.0f, -0.01f, 1.0f);
  game.aim = 3;
  game.paddle_top = 98;
  tick();
  EXPECT_FLOAT_EQ(game.paddle_top, 99.4f);  // target 150 + 2 + 3 - 14, at most 1.4 a tick
  for (int k = 0; k < 60; ++k) tick();
  EXPECT_NEAR(game.paddle_top, 141.0f, 1e-3);
  // A falling ball sends it back to the centre.
  rally(150, 120, 0.0f, 0.01f, 1.0f);
  tick();
  EXPECT_NEAR(game.paddle_top, 139.6f, 1e-3);
  // Its top speed by round, and the clamp at the wall.
  const std::pair<std::uint32_t, float> speeds[] = {{1, 1.4f}, {2, 1.65f}, {9, 3.4f}, {10, 3.6f}, {30, 3.6f}};
  for (auto [round, m] : speeds) {
    game.round = round;
    EXPECT_FLOAT_EQ(game.computer_speed(), m) << round;
  }
  game.round = 20;
  rally(0, 120, 0.0f, -0.01f, 1.0f);
  game.ball_x = 6;
  game.aim = -10;
  for (int k = 0; k < 60; ++k) tick();
  EXPECT_EQ(game.paddle_top, 6.0f);
}

TEST_F(PingTest, PlayerInputs) {
  start();
  tick(0, bit(Button::left));
  EXPECT_EQ(game.paddle_bottom, 95.0f);
  tick(0, bit(Button::p2_right));  // the second player's keys do nothing against the computer
  EXPECT_EQ(game.paddle_bottom, 95.0f);
  for (int k = 0; k < 60; ++k) tick(0, bit(Button::right));
  EXPECT_EQ(game.paddle_bottom, 190.0f);  // 218 - 28

  game = Ping();
  game.two_players = true;
  start();
  tick(0, bit(Button::left) | bit(Button::p2_left));  // the A key: left and p2_left
  EXPECT_EQ(game.paddle_bottom, 98.0f);
  EXPECT_EQ(game.paddle_top, 95.0f);
  tick(0, bit(Button::p1_right) | bit(Button::p2_right));
  EXPECT_EQ(game.paddle_bottom, 101.0f);
  EXPECT_EQ(game.paddle_top, 98.0f);
  for (int k = 0; k < 60; ++k) tick(0, bit(Button::p1_left));
  EXPECT_EQ(game.paddle_bottom, 6.0f);
}

TEST_F(PingTest, RoundsAgainstTheComputer) {
  start();
  game.round = 2;
  game.points = {4, 3};
  hush();
  game.score_point(false, sound, events);
  EXPECT_EQ(game.core.score, 200u + 2000u);
  EXPECT_EQ(game.core.best, 2200u);
  EXPECT_EQ(game.core.state, Ping::ROUND_WON);
  EXPECT_EQ(game.timer, 120);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  EXPECT_TRUE(events.empty());
  // Nothing moves during the pause, and action does nothing.
  game.flyer.active = true;
  game.flyer.x = 50;
  const float ball_y = game.ball_y, paddle = game.paddle_bottom;
  for (int k = 0; k < 119; ++k) tick(bit(Button::action), bit(Button::left));
  EXPECT_EQ(game.core.state, Ping::ROUND_WON);
  EXPECT_EQ(game.ball_y, ball_y);
  EXPECT_EQ(game.paddle_bottom, paddle);
  EXPECT_EQ(game.flyer.x, 50.0f);
  tick();
  EXPECT_EQ(game.round, 3u);
  EXPECT_EQ(game.core.state, Ping::SERVE);
  EXPECT_EQ(game.points, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_FLOAT_EQ(game.speed, 2.2f);
  EXPECT_EQ(game.paddle_top, 98.0f);
  EXPECT_TRUE(game.serve_down);
}

TEST_F(PingTest, ComputerWinningARoundEndsTheRunOnce) {
  start();
  game.round = 4;
  game.core.score = 1234;
  game.points = {2, 4};
  hush();
  game.score_point(true, sound, events);
  EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::game_over(1234, 4)});
  EXPECT_EQ(game.core.state, Ping::OVER);
  EXPECT_TRUE(game.top_won);
  EXPECT_TRUE(sound.is_playing(Sfx::lose));
  for (int k = 0; k < 100; ++k) EXPECT_TRUE(tick().empty());
  // Back goes to the menu; back there leaves.
  EXPECT_TRUE(tick(bit(Button::back)).empty());
  EXPECT_EQ(game.core.state, Ping::MENU);
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
}

TEST_F(PingTest, PointsAndSpeedWithinARound) {
  start();
  game.round = 14;
  game.score_point(false, sound, events);
  EXPECT_EQ(game.core.score, 1400u);
  EXPECT_FALSE(game.serve_down);
  EXPECT_FLOAT_EQ(game.speed, 3.0f);  // capped from round 11
  EXPECT_EQ(game.core.state, Ping::SERVE);
  EXPECT_EQ(game.timer, 60);
}

TEST_F(PingTest, TwoPlayerMatchToSevenSendsNoResult) {
  game.two_players = true;
  start();
  for (int k = 0; k < 6; ++k) game.score_point(true, sound, events);
  EXPECT_EQ(game.core.state, Ping::SERVE);
  game.points[Ping::BOTTOM] = 6;
  hush();
  game.score_point(false, sound, events);
  EXPECT_EQ(game.core.state, Ping::OVER);
  EXPECT_FALSE(game.top_won);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_TRUE(sound.is_playing(Sfx::confirm));
  // A new game keeps the two-player choice.
  tick(bit(Button::confirm));
  EXPECT_TRUE(game.two_players);
  EXPECT_EQ(game.core.state, Ping::SERVE);
}

struct FlyerCase {
  bool two_players;
  float vy;
  std::uint32_t points;
};

TEST_F(PingTest, FlyerCaughtByTheBall) {
  theme = Theme::for_season(Season::halloween);
  const FlyerCase cases[] = {{false, -1.0f, 1500}, {false, 1.0f, 0}, {true, -1.0f, 0}};
  for (const FlyerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "two " << c.two_players << " vy " << c.vy);
    game = Ping();
    game.two_players = c.two_players;
    start();
    game.round = 3;
    game.flyer.active = true;
    game.flyer.x = 100;
    rally(110, 128, 0.0f, c.vy, 1.0f);
    hush();
    tick();
    EXPECT_FALSE(game.flyer.active);
    EXPECT_EQ(game.flyer.popup_points, c.points);
    EXPECT_EQ(game.core.score, c.points);
    EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  }
}

TEST_F(PingTest, PauseAndResume) {
  start();
  game.pause(sound);
  EXPECT_EQ(game.core.state, Ping::PAUSED);
  tick(bit(Button::action));
  EXPECT_EQ(game.core.state, Ping::SERVE);  // the ball is at rest
  rally(100, 100, 1.0f, 1.0f, 2.0f);
  tick(bit(Button::pause));
  EXPECT_EQ(game.core.state, Ping::PAUSED);
  tick(bit(Button::pause));
  EXPECT_EQ(game.core.state, Ping::RALLY);
  EXPECT_EQ(game.ball_x, 100.0f);  // the resume tick ends there
  // Back in the round-won pause pauses; resuming returns to it and counts the round once.
  game.points = {4, 0};
  game.score_point(false, sound, events);
  ASSERT_EQ(game.core.state, Ping::ROUND_WON);
  const std::uint32_t score = game.core.score;
  tick();
  tick(bit(Button::back));
  EXPECT_EQ(game.core.state, Ping::PAUSED);
  game.pause(sound);  // the operation does not pause from round won, nor again
  EXPECT_EQ(game.core.state, Ping::PAUSED);
  tick(bit(Button::confirm));
  EXPECT_EQ(game.core.state, Ping::ROUND_WON);
  for (int k = 0; k < 200 && game.core.state == Ping::ROUND_WON; ++k) tick();
  EXPECT_EQ(game.core.state, Ping::SERVE);
  EXPECT_EQ(game.round, 2u);
  EXPECT_EQ(game.core.score, score);
  // Back on the paused screen leaves.
  tick(bit(Button::back));
  EXPECT_EQ(tick(bit(Button::back)), std::vector<GameEvent>{GameEvent::leave()});
}

TEST_F(PingTest, RandomPlayKeepsTheRecordSound) {
  Canvas c(224, 256);
  int overs = 0;
  for (int t = 0; t < 30000; ++t) {
    std::uint32_t pressed = rng::below(0, 300) == 0 ? bit(Button(rng::below(0, 7))) : 0;
    if (rng::below(0, 5000) == 0) pressed |= bit(Button::back);
    const std::uint32_t held = std::uint32_t(rng::below(0, 1 << 2)) | (std::uint32_t(rng::below(0, 16)) << 13);
    for (const GameEvent& e : tick(pressed, held)) {
      if (e.kind == GameEvent::Kind::leave) {
        game = Ping();
        continue;
      }
      ++overs;
      EXPECT_EQ(game.core.state, Ping::OVER);
      EXPECT_FALSE(game.two_players);
    }
    if (t % 5 == 0) game.render(c, theme, t % 2 == 0);
    ASSERT_LE(game.core.state, Ping::OVER);
    ASSERT_GE(game.paddle_bottom, 6.0f);
    ASSERT_LE(game.paddle_bottom, 190.0f);
    ASSERT_GE(game.paddle_top, 6.0f);
    ASSERT_LE(game.paddle_top, 190.0f);
    ASSERT_LE(game.speed, 4.6f);
    ASSERT_LE(game.points[0], 7u);
    ASSERT_LE(game.points[1], 7u);
  }
  EXPECT_GE(overs, 1);
}

// ---- Drawing ----

namespace {

constexpr Colour BLACK = 0x000000, WHITE = 0xF0F2F7, COURT = 0x4A4F57, GREY = 0x8A9099;
constexpr Colour GREEN = 0xB5F23A, RED = 0xFF6B4A;

}  // namespace

class PingDrawing : public PingTest {
 protected:
  Canvas draw(bool muted = false) {
    Canvas c = viewport();
    game.render(c, theme, muted);
    return c;
  }
};

TEST_F(PingDrawing, Court) {
  start();
  game.paddle_top = 50.5f;  // rounds to 51
  game.paddle_bottom = 120;
  game.timer = 7;  // the ball shows while timer & 8 is 0
  game.points = {3, 1};
  Canvas c = draw();
  EXPECT_EQ(c.get_pixel(4, 26), COURT);
  EXPECT_EQ(c.get_pixel(5, 237), COURT);
  EXPECT_EQ(c.get_pixel(4, 238), BLACK);
  EXPECT_EQ(c.get_pixel(219, 100), COURT);
  EXPECT_EQ(c.get_pixel(6, 130), COURT);
  EXPECT_EQ(c.get_pixel(9, 131), COURT);
  EXPECT_EQ(c.get_pixel(10, 130), BLACK);
  EXPECT_EQ(c.get_pixel(217, 130), COURT);
  EXPECT_EQ(c.get_pixel(51, 34), RED);
  EXPECT_EQ(c.get_pixel(50, 34), BLACK);
  EXPECT_EQ(c.get_pixel(78, 37), RED);
  EXPECT_EQ(c.get_pixel(79, 37), BLACK);
  EXPECT_EQ(c.get_pixel(120, 226), GREEN);
  EXPECT_EQ(c.get_pixel(147, 229), GREEN);
  EXPECT_EQ(c.get_pixel(110, 130), WHITE);  // the ball over the centre line
  EXPECT_EQ(c.get_pixel(113, 133), WHITE);
  EXPECT_TRUE(any_in(c, 180, 108, 200, 121, RED));    // top points
  EXPECT_TRUE(any_in(c, 180, 138, 200, 151, GREEN));  // bottom points
  EXPECT_TRUE(any_in(c, 150, 244, 216, 250, WHITE));  // MANCHE 1
  EXPECT_TRUE(any_in(c, 8, 4, 40, 10, WHITE));        // the HUD
  game.timer = 8;
  c = draw();
  EXPECT_EQ(c.get_pixel(110, 132), BLACK);
}

TEST_F(PingDrawing, TwoPlayerLabelsReplaceTheHud) {
  game.two_players = true;
  start();
  Canvas c = draw(true);
  EXPECT_TRUE(any_in(c, 8, 4, 60, 10, RED));      // JOUEUR 2
  EXPECT_TRUE(any_in(c, 8, 244, 60, 250, GREEN)); // JOUEUR 1
  EXPECT_FALSE(any_in(c, 80, 4, 150, 20, WHITE)); // no HI-SCORE
  EXPECT_TRUE(any_in(c, 190, 4, 216, 10, 0xFF4554));  // the mute mark stays
  EXPECT_FALSE(any_in(c, 150, 244, 216, 250, WHITE));
}

TEST_F(PingDrawing, MenuHighlightsTheChoice) {
  Canvas c = draw();
  EXPECT_TRUE(any_in(c, 60, 56, 164, 76, GREEN));     // PING at scale 3
  EXPECT_TRUE(any_in(c, 36, 116, 190, 122, GREEN));    // one player chosen
  EXPECT_TRUE(any_in(c, 24, 116, 30, 122, GREEN));     // its marker
  EXPECT_TRUE(any_in(c, 36, 134, 100, 140, GREY));
  EXPECT_FALSE(any_in(c, 24, 134, 30, 140, GREEN));
  EXPECT_TRUE(any_in(c, 20, 160, 204, 176, COURT));
  EXPECT_TRUE(any_in(c, 40, 200, 184, 206, GREEN));
  EXPECT_FALSE(any_in(c, 0, 26, 6, 237, COURT));       // no court
  tick(bit(Button::down));
  game.core.frame = 30;
  c = draw();
  EXPECT_TRUE(any_in(c, 24, 134, 30, 140, GREEN));
  EXPECT_TRUE(any_in(c, 36, 116, 190, 122, GREY));
  EXPECT_FALSE(any_in(c, 40, 200, 184, 206, GREEN));  // the prompt blinks
}

TEST_F(PingDrawing, PanelsHaveWhiteTitles) {
  start();
  game.core.state = Ping::OVER;
  Canvas c = draw();
  EXPECT_TRUE(any_in(c, 16, 108, 207, 122, WHITE));
  EXPECT_FALSE(any_in(c, 16, 108, 207, 122, 0xFF4554));
}
