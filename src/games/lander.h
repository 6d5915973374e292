// ALUNISSAGE: the lunar-lander game. A small ship falls under gravity above a random rocky
// terrain 224 pixels wide, turns, fires its engine at the cost of fuel and must touch down
// gently on one of three flat pads, each with a point multiplier. Every landing raises the level
// (rougher ground, narrower pads, stronger gravity, faster entry); a crash costs fuel, and the
// run ends when a crash leaves none. While a season is active, fuel pickups float above the
// ground. The record, its terrain, physics and drawing; title, pause and game-over handling is
// the arcade frame's. Positions are viewport pixels (y down), speeds pixels per tick, angles
// radians (0 upright, positive clockwise on screen).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"
#include "engine/gfx.h"

struct Input;
struct Theme;
class Sound;

namespace lander {

inline constexpr std::size_t POINTS = 29;  // terrain heights at x = 8 i
inline constexpr float SEGMENT = 8.0f;
inline constexpr float WIDTH = 224.0f;

// A flat landing pad over heights start..end (x = 8 start .. 8 end).
struct Pad {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::int32_t multiplier = 1;
};

// A fuel pickup (seasons only).
struct Pickup {
  float x = 0, y = 0;
  std::uint64_t sprite = 0;  // 0, 1, 2 in creation order
};

// A crash fragment in flight.
struct Debris {
  float x = 0, y = 0, vx = 0, vy = 0;
  std::int32_t life = 0;  // ticks left
  Colour colour = 0;
};

// Where the ship stands and what its engine does: all that drawing the ship needs.
struct ShipPose {
  float x = 0, y = 0, angle = 0;
  bool thrusting = false;
  std::uint32_t frame = 0;
};

// The ground's y at any x: the terrain wraps every 224 pixels and is straight between points.
float ground_height(const std::vector<float>& heights, float x);

// A ship point (lx, ly) in screen coordinates.
struct Point {
  float x = 0, y = 0;
};
Point ship_point(float x, float y, float angle, float lx, float ly);

// A segment between two ship points, pixel by pixel, rounded to the nearest pixel.
void draw_segment(Canvas& canvas, const ShipPose& pose, float ax, float ay, float bx, float by, Colour colour);
// The ship figure, its window and (while thrusting, on two frames of three) its flame.
void draw_ship(Canvas& canvas, const ShipPose& pose, Colour colour);

}  // namespace lander

struct Lander final : arcade::Game {
  using Pad = lander::Pad;
  using Pickup = lander::Pickup;
  using Debris = lander::Debris;

  // States.
  static constexpr std::uint8_t TITLE = 0, FLYING = 1, LANDED = 2, CRASHED = 3, PAUSED = 4, OVER = 5;
  static constexpr float START_FUEL = 1000.0f;
  static constexpr float CRASH_FUEL = 150.0f;
  static constexpr std::int32_t LANDED_TICKS = 150, CRASHED_TICKS = 120;

  std::vector<float> heights;
  std::vector<Pad> pads;
  std::vector<Pickup> pickups;
  std::vector<Debris> debris;
  std::uint32_t popup_on = 0;
  float popup_x = 0, popup_y = 0;
  std::int32_t popup_timer = 0;
  std::uint32_t last_points = 0;
  bool last_perfect = false;
  std::uint32_t level = 1;
  float fuel = START_FUEL;
  float x = 112, y = 40, vx = 0, vy = 0;
  float angle = 0;
  std::int32_t timer = 0;
  bool thrusting = false;

  // The title state at level 1 with empty lists (the factory then makes the terrain).
  Lander() : arcade::Game(rules()) {}

  // A new terrain, pads and pickups for the current level; reads only the level.
  void generate_terrain();
  // The ship enters from a random side at the top.
  void spawn();
  // Resets the run and starts the first flight.
  void new_game(Sound& sound) override;
  // One flying tick on the held keys.
  void fly_tick(const Input& input, Sound& sound, const Theme& theme);
  // One tick of the landed and crashed countdowns.
  void landed_tick();
  void crashed_tick(Sound& sound, std::vector<GameEvent>& events);
  // The ground's y under x.
  float ground(float at) const { return lander::ground_height(heights, at); }

  // This game's values for the frame.
  static const arcade::Rules& rules();
  // The overlay panel with this game's values (red title in states 3 and 5).
  void draw_panel(std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                  std::optional<std::string_view> hint) const;
  // The ship where it is.
  void draw_ship(Canvas& canvas, Colour colour) const;

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void land(const Pad& pad, Sound& sound);
  void crash(Sound& sound);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_flight(Canvas& canvas, const Theme& theme) const;
};
