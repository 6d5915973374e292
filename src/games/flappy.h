// FLAPPY ZUVO: a bird at a fixed x flaps up against gravity through the gaps of pipe pairs that
// scroll in from the right, faster every ten pipes; in a season every third gap holds a bonus
// item. A pipe or the ground ends the run after a short fall. The record, its update and its
// drawing; title, pause, game-over and leave handling is the shared arcade frame's.
#pragma once
#include <cstdint>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"

namespace flappy {

// One pipe pair: a 24-pixel-wide column with a gap.
struct Pipe {
  std::uint64_t has_bonus = 0;   // 1 while the gap holds a bonus item
  std::uint64_t bonus_kind = 0;  // 0..3, picks the seasonal sprite
  float x = 0.0f;                // left edge
  float gap_top = 0.0f;
  float gap_height = 0.0f;
  std::uint32_t number = 0;      // 1 for the first pipe of a run
  bool passed = false;
};

}  // namespace flappy

struct Flappy final : arcade::Game {
  using Pipe = flappy::Pipe;

  // States.
  static constexpr std::uint8_t TITLE = 0, READY = 1, PLAY = 2, DYING = 3, PAUSED = 4, OVER = 5;
  // Geometry.
  static constexpr float REST_Y = 110.0f;
  static constexpr float CEILING = 24.0f;
  static constexpr float GROUND = 236.0f;
  static constexpr float BIRD_X = 56.0f;
  static constexpr float BOX_LEFT = 57.0f;   // collision box x 57..66
  static constexpr float BOX_RIGHT = 67.0f;
  static constexpr float PIPE_W = 24.0f;
  static constexpr float SPAWN_X = 244.0f;
  static constexpr float ITEM_SIZE = 8.0f;

  static const arcade::Rules& rules();

  std::vector<Pipe> pipes;  // oldest first
  std::uint32_t popup_on = 0;
  float popup_x = 0.0f, popup_y = 0.0f;
  std::int32_t popup_timer = 0;
  float y = REST_Y;  // top of the bird
  float vy = 0.0f;
  std::uint32_t spawned = 0;  // pipes created in this run
  std::uint32_t passed = 0;   // pipes passed in this run
  float scroll = 0.0f;        // distance scrolled (the ground's dashes)
  std::int32_t dying_timer = 0;
  std::uint32_t wing = 0;     // ticks since the last flap

  Flappy();

  // Resets the run into the ready state.
  void new_game(Sound& sound) override;
  // Appends the next pipe of the run with its left edge at x.
  void spawn_pipe(float x, bool season_active);
  // The level shown and reported: passed / 10 + 1.
  std::uint32_t level() const { return passed / 10 + 1; }
  // Horizontal speed for the pipes passed so far: 1.2 + 0.1 per ten pipes, at most 2.0.
  static float speed_for(std::uint32_t passed);

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void flap(Sound& sound);
  void play_tick(const Input& input, Sound& sound, const Theme& theme);
  void draw_pipe(Canvas& canvas, const Theme& theme, const Pipe& pipe) const;
  void draw_ground(Canvas& canvas, const Theme& theme) const;
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_flight(Canvas& canvas, const Theme& theme) const;
};
