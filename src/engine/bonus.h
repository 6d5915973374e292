// The bonus saucer: the seasonal visitor that crosses the playfield of several games while a
// season is active. Each game embeds one BonusFlyer, steps it in its playing states, tests its
// own projectiles against it with `touches`, calls `catch_flyer` on a hit and adds the points
// itself; `draw` paints the flyer and its points pop-up into the game viewport.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/gfx.h"
#include "engine/season.h"
#include "engine/sound.h"

// The look of the flyer when the theme has none: 7 rows of 16 columns.
inline constexpr PatternRows7 DEFAULT_SAUCER_ROWS = {
    ".....######.....", "...##########...", "..############..", ".##.##.##.##.##.",
    "################", "..###..##..###..", "...#........#..."};

struct BonusFlyer {
  // Hit box, whatever rows the theme draws.
  static constexpr float WIDTH = 16.0f;
  static constexpr float HEIGHT = 7.0f;
  // Pixels per tick, times vx.
  static constexpr float SPEED = 0.8f;
  // The flyer has left once x is beyond these.
  static constexpr float LEFT_EXIT = -18.0f;
  static constexpr float RIGHT_EXIT = 226.0f;
  // Where an entering flyer starts.
  static constexpr float LEFT_ENTRY = -16.0f;
  static constexpr float RIGHT_ENTRY = 224.0f;
  static constexpr std::int32_t POPUP_TICKS = 90;

  std::uint32_t popup_on = 0;      // 1 while the points pop-up shows
  float popup_x = 0.0f;            // x at the moment of the catch
  std::uint32_t popup_points = 0;  // points the pop-up shows
  std::int32_t popup_timer = 0;    // ticks left for the pop-up
  float x = 0.0f;                  // left edge, viewport pixels
  float y = 0.0f;                  // top edge, fixed per game
  float vx = 1.0f;                 // +1 left to right, -1 right to left
  std::int32_t countdown = 0;      // ticks until the next appearance
  bool active = false;             // on screen and moving

  // A flyer at height y, first appearing 600 to 1199 counted ticks from now.
  explicit BonusFlyer(float y);

  // Hides the flyer and its pop-up and waits 900 to 1499 counted ticks (a new game starts).
  void rearm();
  // One tick of play: the pop-up timer, the flight, and (only while a season is active) the
  // countdown to the next appearance.
  void step(bool season_active);
  // Whether an object of w x h at (ox, oy) overlaps the active flyer (touching edges miss).
  bool touches(float ox, float oy, float w, float h) const;
  // The flyer was hit: shows the points where it was, hides it, re-arms, plays the bonus sound.
  // The caller adds the points to its score.
  void catch_flyer(std::uint32_t points, Sound& sound);
  // Draws the flyer (theme rows or the default saucer, accent colour) and its pop-up.
  void draw(Canvas& canvas, const Theme& theme) const;
};
