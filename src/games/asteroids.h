// ASTÉROÏDES: a ship that turns, thrusts and drifts across a wrapping 224 x 256 field shoots
// large rocks that split into medium and small ones, while a flying saucer with a siren comes by
// from time to time and shoots at the ship; a heartbeat quickens as the field empties. The
// record, its update and its vector-style drawing; the title, pause, game-over and leave
// handling is the game frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"

// The pieces of the ASTÉROÏDES record (in their own namespace: other games have shots too).
namespace asteroids {

struct Rock {
  std::uint64_t size = 3;         // 3 large, 2 medium, 1 small
  std::array<float, 10> shape{};  // the outline's radius factors, 0.72 to 1.04
  std::uint64_t variant = 0;      // picks a seasonal sprite for small rocks
  float x = 0, y = 0;             // centre
  float vx = 0, vy = 0;
  float angle = 0, spin = 0;      // radians, radians per tick
};

struct Shot {
  float x = 0, y = 0;
  float vx = 0, vy = 0;
  std::int32_t life = 0;  // ticks left
};

struct Particle {
  float x = 0, y = 0;
  float vx = 0, vy = 0;
  std::int32_t life = 0;  // ticks left
  Colour colour = 0;
};

}  // namespace asteroids

struct Asteroids final : arcade::Game {
  using Rock = asteroids::Rock;
  using Shot = asteroids::Shot;
  using Particle = asteroids::Particle;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, PAUSED = 2, OVER = 3;
  // Where the ship starts and comes back.
  static constexpr float SPAWN_X = 112, SPAWN_Y = 138;

  std::vector<Rock> rocks;  // in order of creation; a split rock's pieces are appended
  std::vector<Shot> shots;  // the ship's
  std::vector<Shot> saucer_shots;
  std::vector<Particle> particles;
  std::uint32_t saucer_on = 0;
  float saucer_x = 0, saucer_y = 0;  // top-left
  float saucer_vx = 0, saucer_vy = 0;
  std::int32_t saucer_fire = 0;
  std::uint32_t popup_on = 0;
  float popup_x = 0, popup_y = 0;  // where the "500" is centred
  std::int32_t popup_timer = 0;
  std::uint64_t beat_index = 0;
  float ship_x = 112, ship_y = 128;  // centre
  float ship_vx = 0, ship_vy = 0;
  float angle = 0;                 // heading, radians (0 right, growing clockwise on screen)
  std::uint32_t dead_timer = 0;    // ticks until the ship may come back; 0 while it is in play
  std::int32_t invulnerable = 0;   // ticks of protection left
  std::uint32_t lives = 3;
  std::uint32_t next_life = 10000;
  std::uint32_t wave = 0;
  std::int32_t saucer_countdown = 0;
  std::int32_t clear_timer = 0;
  std::int32_t beat_timer = 0;
  bool thrust = false;

  // The fresh record: title screen, the ship pointing up, three lives.
  Asteroids();

  // The title screen's drifting rocks are laid out before its first tick; then the frame's update.
  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;

  // A rock of that size at (x, y) with a random heading, speed (by size and wave), outline and spin.
  static Rock new_rock(float x, float y, std::uint64_t size, std::uint32_t wave);
  // The next wave: shots and saucer gone, min(wave + 3, 9) large rocks on the top or left edge.
  void start_wave(Sound& sound);
  // Destroys rocks[index]: its points, debris, the hit sound, and two smaller pieces unless it was small.
  void destroy_rock(std::size_t index, Sound& sound);
  // Adds points: the record, and one extra life per call at every 10,000.
  void add_score(std::uint32_t points, Sound& sound);

  // Radius and points of a rock size.
  static float rock_radius(std::uint64_t size);
  static std::uint32_t rock_points(std::uint64_t size);
  // Whether the ship is on the field.
  bool ship_in_play() const { return dead_timer == 0; }

  static const arcade::Rules& rules();

 private:
  void new_game(Sound& sound) override;
  // A resume into play with the saucer flying restarts its siren.
  void resumed(Sound& sound, std::vector<GameEvent>& events) override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  // Debris: n particles at (x, y) in that colour.
  void burst(float x, float y, std::uint32_t n, Colour colour);
  // One tick of play; false when the game ended in it.
  bool play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void move_ship(const Input& input, Sound& sound);
  void hit_targets(Sound& sound);
  void move_saucer(Sound& sound);
  void collide_ship(Sound& sound);
  void stop_saucer(Sound& sound);
  void draw_rocks(Canvas& canvas, const Theme& theme) const;
  void draw_field(Canvas& canvas, const Theme& theme) const;
  void draw_title(Canvas& canvas, const Theme& theme) const;
};
