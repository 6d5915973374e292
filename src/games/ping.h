// PING: a vertical paddle-and-ball duel. The player's paddle runs along the bottom, the
// opponent's along the top, and a square ball bounces between two side walls. Against the
// computer the game is a series of rounds of 5 points, each faster and with a sharper opponent,
// until the computer wins a round; two players at one keyboard play one match to 7 points. The
// record, its update and its drawing; the title, pause and leave handling is the shared frame's
// (games/arcade_frame.h), with the menu's choice of one or two players on top.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"

struct Theme;

struct Ping final : arcade::Game {
  // States.
  static constexpr std::uint8_t MENU = 0, SERVE = 1, RALLY = 2, ROUND_WON = 3, PAUSED = 4, OVER = 5;
  // Indices of `points`.
  static constexpr std::size_t BOTTOM = 0, TOP = 1;
  static constexpr float FLYER_Y = 127;
  static constexpr float BALL_SIZE = 4;

  BonusFlyer flyer{FLYER_Y};
  std::uint32_t round = 1;
  std::array<std::uint32_t, 2> points = {0, 0};  // bottom player, top side
  float paddle_bottom = 98, paddle_top = 98, paddle_width = 28;
  float ball_x = 110, ball_y = 128;
  float ball_vx = 0, ball_vy = 0;  // both 0 while the ball waits to be served
  float speed = 2.0f;
  std::int32_t timer = 0;  // serve wait or round-won pause
  float aim = 0;           // the computer's aiming offset
  bool two_players = false;
  bool serve_down = true;
  bool top_won = false;

  // The fresh record: the menu, round 1, one player.
  Ping() : arcade::Game(rules()) {}

  // The arrows in the menu switch between one and two players, then the frame's update.
  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;

  // A point ends: counts it, then serves again, ends the round or ends the match.
  void score_point(bool top_scored, Sound& sound, std::vector<GameEvent>& events);
  // The overlay panel (white title in every state).
  void draw_panel(Canvas& canvas, std::string_view title, std::string_view line,
                  std::optional<std::string_view> hint) const;

  // The ball speed at the start of a point of the current round.
  float round_speed() const;
  // The computer paddle's top speed in the current round.
  float computer_speed() const;
  // The points that win a round (computer) or the match (two players).
  std::uint32_t target_points() const { return two_players ? 7 : 5; }

  static const arcade::Rules& rules();

 private:
  void new_game(Sound& sound) override;
  std::uint8_t custom_resume() const override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  // The two-player match's end names the winner; the other panels are the frame's.
  void draw_state_panel(Canvas& canvas) const override;
  void ball_to_centre();
  void move_paddles(const Input& input);
  void serve_tick();
  void rally_tick(Sound& sound, std::vector<GameEvent>& events);
  void round_won_tick();
  void new_aim();
  // The paddle bounce: speed up, leave at an angle set by where the ball met the paddle.
  void bounce(float paddle_x, bool upward, Sound& sound);
  void draw_menu(Canvas& canvas, const Theme& theme) const;
  void draw_court(Canvas& canvas, const Theme& theme) const;
};
