// INVADERS: a cannon at the bottom of the viewport shoots at a formation of 5 x 11 aliens that
// marches sideways one alien at a time, steps down at the edges and drops bombs; four shields of
// single-pixel cells crumble under shots, bombs and marching aliens; a saucer with a looping siren
// crosses the top from time to time. The record, its update and its drawing; the title, pause,
// game-over and leave handling is the game frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"

// The pieces of the INVADERS record (in their own namespace: other games have bombs and bursts too).
namespace invaders {

struct Alien {
  std::size_t type = 0;    // 0 top row (30 points), 1 (20), 2 (10)
  std::size_t column = 0;  // 0..10
  std::uint8_t frame = 0;  // toggled at each of its march steps
  std::size_t costume = 0; // 0 none, k: the Theme's seasonal sprite k - 1 of its size
  float x = 0, y = 0;      // top-left corner of its 12-pixel cell
  bool alive = true;
};

struct Bomb {
  std::size_t kind = 0;  // 0..2, shifts the animation phase
  float x = 0, y = 0;    // top-left corner of the 3 x 7 box
  float speed = 1;       // pixels per tick
};

struct Burst {
  float x = 0, y = 0;
  std::int32_t timer = 0;  // ticks left
  std::uint8_t kind = 0;   // 0 an alien destroyed, 1 the shot's end, 2 a bomb on the ground
};

// One shield: 16 rows x 22 cells, 1 standing, 0 gone; row 0 at the top.
using Shield = std::array<std::array<std::uint8_t, 22>, 16>;

struct ScorePopup {
  bool on = false;
  float x = 0;
  std::uint32_t points = 0;
  std::int32_t timer = 0;
};

struct Shot {
  bool active = false;
  float x = 0, y = 0;  // top of the 1 x 4 shot
};

struct Saucer {
  bool flying = false;
  float x = 0;
  float vx = 1;  // +1 or -1
};

// A rectangle tested against the shields.
struct Box {
  float x, y, w, h;
};

}  // namespace invaders

struct Invaders final : arcade::Game {
  using Alien = invaders::Alien;
  using Bomb = invaders::Bomb;
  using Burst = invaders::Burst;
  using Shield = invaders::Shield;
  using ScorePopup = invaders::ScorePopup;
  using Shot = invaders::Shot;
  using Saucer = invaders::Saucer;
  using Box = invaders::Box;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, HIT = 2, CLEARED = 3, PAUSED = 4, OVER = 5;
  // Geometry of the playfield.
  static constexpr std::size_t ROWS = 5, COLUMNS = 11;
  static constexpr float SHIELD_TOP = 192, SHIELD_BOTTOM = 208;
  static constexpr std::size_t SHIELD_ROWS = 16, SHIELD_CELLS = 22, SHIELD_COUNT = 4;
  static constexpr float CANNON_Y = 216, CANNON_W = 13, CANNON_H = 8;
  static constexpr float SAUCER_Y = 32, SAUCER_W = 16, SAUCER_H = 7;
  static constexpr float GROUND_Y = 240;

  std::vector<Alien> aliens;
  std::vector<Bomb> bombs;    // at most 3
  std::vector<Burst> bursts;
  std::vector<Shield> shields;
  ScorePopup popup;
  std::size_t march_index = 0;
  std::size_t beat_index = 0;
  std::uint32_t last_beat_tick = 0;
  Shot shot;
  Saucer saucer;
  std::uint32_t lives = 3;
  std::uint32_t wave = 1;
  float cannon_x = 16;
  std::int32_t hit_timer = 0;
  float march_dx = 1;
  std::int32_t bomb_timer = 60;
  std::int32_t saucer_countdown = 1500;
  std::int32_t clear_timer = 0;
  bool drop_pending = false;
  bool dress_pending = false;

  // The fresh record: title screen, score 0, three lives, wave 1.
  Invaders();

  // The frame's update, then the aliens dressed for the theme (on every tick, leaving too).
  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;

  // Builds the wave: the formation, fresh shields, the cannon back at its start, state play.
  void start_wave(Sound& sound);
  // Adds points through the frame's scoring (record, the one extra life at 1,500).
  void add_score(std::uint32_t points, Sound& sound);
  // Tests a moving box against the shields; erodes the first standing cell met and reports a hit.
  static bool hit_shield(std::vector<Shield>& shields, Box box, bool from_below);

  // Whether the extra life of this run was given.
  bool extra_life_given() const { return core.lives_granted > 0; }
  // The number of aliens still alive.
  std::size_t alive_count() const;
  // The width of an alien type's box (8, 11, 12) and its left edge.
  static float alien_width(std::size_t type);
  static float box_left(const Alien& a);
  // The fresh shield bitmap.
  static Shield fresh_shield();

  static const arcade::Rules& rules();

 private:
  void new_game(Sound& sound) override;
  // A resume into play with the saucer flying restarts its siren.
  void resumed(Sound& sound, std::vector<GameEvent>& events) override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void play_tick(const Input& input, Sound& sound);
  void move_shot(Sound& sound);
  // One march step; false when the invasion ended the march for this tick.
  bool march_step(Sound& sound);
  void drop_bomb();
  void move_bombs(Sound& sound);
  void move_saucer(Sound& sound);
  void dress(const Theme& theme);
  void cannon_destroyed(Sound& sound);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_field(Canvas& canvas, const Theme& theme) const;
};
