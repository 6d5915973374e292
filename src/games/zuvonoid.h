// ZUVONOID: the brick breaker. A paddle at the bottom of the viewport keeps one or more balls in
// play; the balls break bricks laid out from eight built-in round layouts, some bricks drop
// capsules that change the paddle or the balls, and the seasonal bonus saucer crosses below the
// bricks. The record, its update and its drawing; the title, pause, game-over and leave handling
// is the game frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"

// The pieces of the ZUVONOID record (in their own namespace: other games have balls too).
namespace zuvonoid {

// One cell of the brick grid.
struct Brick {
  std::uint32_t kind = 0;  // the layout character; EMPTY for an empty cell
  std::uint32_t hits = 0;  // hits still needed (1 for ordinary bricks)
  std::int32_t flash = 0;  // ticks of white flash left after a hit that did not break it
};

// A 3 x 3 ball.
struct Ball {
  bool stuck = false;  // resting on the paddle
  float offset = 0;    // x relative to the paddle's left edge while stuck
  float x = 0, y = 0;  // top-left
  float vx = 0, vy = 0;
};

// A 1 x 4 laser shot.
struct Laser {
  float x = 0, y = 0;  // top end
};

}  // namespace zuvonoid

struct Zuvonoid final : arcade::Game {
  using Brick = zuvonoid::Brick;
  using Ball = zuvonoid::Ball;
  using Laser = zuvonoid::Laser;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, LOST = 2, CLEARED = 3, PAUSED = 4, OVER = 5;
  // The marker of an empty cell; layout characters are never 0.
  static constexpr std::uint32_t EMPTY = 0;
  // Capsule kinds; NONE also means "no capsule falls" and "no power in force".
  static constexpr std::uint8_t WIDE = 0, SLOW = 1, STICKY = 2, LASER = 3, TRIPLE = 4, LIFE = 5, NONE = 255;
  static constexpr std::size_t COLUMNS = 13;
  static constexpr std::size_t LAYOUT_COUNT = 8;

  std::vector<Brick> bricks;  // COLUMNS cells per row, row-major
  std::vector<Ball> balls;    // in order of creation
  std::vector<Laser> lasers;
  std::uint64_t rows = 0;
  BonusFlyer flyer{150.0f};
  float capsule_x = 0, capsule_y = 0;  // top-left of the falling capsule
  std::uint8_t capsule = NONE;
  std::uint32_t lives = 3;
  std::uint32_t round = 1;
  float paddle_x = 96;
  float paddle_w = 32;
  float speed = 1.6f;
  std::int32_t timer = 0;
  std::int32_t stick_ticks = 0;
  std::uint8_t power = NONE;

  // The fresh record: title screen, score 0, three lives, round 1.
  Zuvonoid();

  // Lays out the round's bricks, re-arms the flyer below them, puts a ball on the paddle, state play.
  void build_round();
  // A fresh paddle and one ball stuck on it; powers, capsule and lasers gone; the round's speed.
  void reset_ball();
  // A ball or laser hit the cell: flash, wear down or break it (points, speed, maybe a capsule).
  void hit_brick(std::size_t cell, Sound& sound);
  // Adds points: the record, and one extra life per call at 20,000 and 60,000.
  void add_score(std::uint32_t points, Sound& sound);
  // The cell under a point, if it holds a brick (gold included).
  std::optional<std::size_t> cell_at(float px, float py) const;
  // Whether any brick other than gold is left.
  bool breakable_left() const;

  // Extra lives already given for score (0, 1 or 2).
  std::uint32_t lives_awarded() const { return core.lives_granted; }
  // The rows of layout n (1..8).
  static std::span<const std::string_view> layout(std::size_t n);
  // One Brick per character of the layout's rows, row after row, for the given round.
  static std::vector<Brick> layout_cells(std::span<const std::string_view> rows, std::uint32_t round);
  // Points for breaking a brick of that character (silver: its own rule).
  static std::uint32_t brick_points(std::uint32_t kind);
  // The brick colour of a layout character under the theme.
  static Colour brick_colour(std::uint32_t kind, const Theme& theme);
  // Draws one capsule with its top-left at (x, y).
  static void draw_capsule(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t kind, std::uint32_t frame);

  static const arcade::Rules& rules();

 private:
  void new_game(Sound& sound) override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void play_tick(const Input& input, Sound& sound);
  void move_ball(Ball& ball, bool sticky, Sound& sound);
  void fall_capsule(Sound& sound);
  void catch_capsule(Sound& sound);
  void draw_field(Canvas& canvas, const Theme& theme) const;
  void draw_paddle(Canvas& canvas, const Theme& theme) const;
  void draw_title(Canvas& canvas, const Theme& theme) const;
};
