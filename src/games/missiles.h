// MISSILES: enemy missiles fall toward six cities and three missile bases; the player steers a
// crosshair and launches interceptors from the bases, each bursting into an explosion that grows
// and shrinks over 40 ticks and destroys what it touches, so that explosions chain. Waves grow
// longer and faster, some missiles split in two, a bonus is paid for what survives a wave and a
// spare city is earned every 10,000 points. The record, its update and its drawing; the title,
// pause, game-over and leave handling is the game frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"

struct Theme;

struct Enemy {
  std::uint8_t target_kind = 0;   // 0 city, 1 base
  std::size_t target_index = 0;   // 0..5 for a city, 0..2 for a base
  float start_x = 0, start_y = 0; // where its trail begins
  float x = 0, y = 0;             // its head
  float vx = 0, vy = 0;           // pixels per tick
  float target_y = 0;
  bool splits = false;            // it will split in two once
};

struct Interceptor {
  float start_x = 0, start_y = 0;
  float x = 0, y = 0;
  float target_x = 0, target_y = 0;
  float speed = 0;
};

struct Explosion {
  float x = 0, y = 0;       // centre
  std::int32_t age = 0;     // 0 when made; lives 40 ticks
  bool player = false;      // from an interceptor or a chain started by one
};

// What the last wave left, shown on the wave-over panel.
struct WaveReport {
  std::uint32_t missiles_left = 0;
  std::uint32_t cities_standing = 0;
  std::uint32_t bonus = 0;
};

struct Missiles final : arcade::Game {
  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, WAVE_OVER = 2, PAUSED = 3, OVER = 4;
  // Ground positions.
  static constexpr std::array<float, 3> BASE_X = {16, 112, 208};
  static constexpr std::array<float, 6> CITY_X = {40, 62, 84, 140, 162, 184};
  static constexpr float BASE_TARGET_Y = 228, CITY_TARGET_Y = 233, LAUNCH_Y = 226;
  static constexpr float FLYER_Y = 60;
  static constexpr std::uint32_t FULL_AMMO = 10;
  static constexpr std::int32_t EXPLOSION_TICKS = 40;
  static constexpr std::int32_t WAVE_OVER_TICKS = 180;

  std::vector<Enemy> enemies;
  std::vector<Interceptor> interceptors;
  std::vector<Explosion> explosions;
  BonusFlyer flyer{FLYER_Y};
  std::uint32_t wave = 0;
  std::array<std::uint32_t, 3> ammo = {FULL_AMMO, FULL_AMMO, FULL_AMMO};
  std::uint32_t spare_cities = 0;
  float crosshair_x = 112, crosshair_y = 120;
  std::uint32_t to_launch = 0;
  std::int32_t launch_timer = 0;
  std::int32_t wave_over_timer = 0;
  WaveReport report;
  std::array<bool, 6> cities = {true, true, true, true, true, true};

  // The fresh record: title screen, score 0, wave 0, full bases, six cities.
  Missiles();

  // Starts the next wave: full bases, an empty sky, spare cities rebuilt, state play.
  void next_wave();
  // Appends one enemy; a split child starts at (x, y), any other at a random point of the top.
  void launch_enemy(bool split, float x = 0, float y = 0);
  // Adds points (record raised) and earns a spare city at every 10,000 points, one fanfare each.
  void add_score(std::uint32_t points, Sound& sound);

  // The score at which the next spare city is earned.
  std::uint64_t next_city() const;
  // The wave's score factor, 1 to 6.
  std::uint32_t factor() const;
  // The number of standing cities.
  std::uint32_t cities_standing() const;
  // An explosion's radius for hits on enemies (with + 1) and its drawn size (without).
  static float blast_size(std::int32_t age);
  static float blast_radius(std::int32_t age) { return blast_size(age) + 1.0f; }

  // One enemy missile's trail and head; index picks the seasonal head, frame drives the blinking.
  static void draw_enemy(Canvas& canvas, const Enemy& enemy, std::size_t index, const Theme& theme,
                         std::uint32_t frame);

  static const arcade::Rules& rules();

 private:
  void new_game(Sound& sound) override;
  // The title shows a whole field: the six cities stand again and each base holds 10 missiles.
  void back_to_title() override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void play_tick(const Input& input, Sound& sound, const Theme& theme);
  void wave_over_tick(Sound& sound, std::vector<GameEvent>& events);
  void launch_interceptor(Sound& sound);
  void move_interceptors(Sound& sound);
  void move_enemies(Sound& sound);
  void resolve_kills(Sound& sound);
  void catch_flyer(Sound& sound);
  void draw_ground(Canvas& canvas, const Theme& theme) const;
  void draw_title(Canvas& canvas, const Theme& theme) const;
};
