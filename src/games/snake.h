// SERPENT: the snake moves one cell at a time on a 26 x 26 grid, eats food to grow and score,
// speeds up every five foods and can catch a two-cell bonus that shows after every seventh food.
// A wall or its own body ends the run. The record, its play tick and its drawing; title, pause,
// game-over and leave handling is the shared arcade frame's (games/arcade_frame.h).
#pragma once
#include <cstdint>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"

namespace snake {

// A grid cell; 0..25 on both axes inside the field.
struct Cell {
  std::int32_t x = 0, y = 0;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// A unit step: right (1, 0), left (-1, 0), up (0, -1), down (0, 1).
struct Dir {
  std::int32_t dx = 1, dy = 0;
  friend constexpr bool operator==(const Dir&, const Dir&) = default;
};

// The two-cell bonus: it covers (x, y) and (x + 1, y).
struct Bonus {
  bool on = false;
  std::int32_t x = 0, y = 0;
  std::int32_t timer = 0;
};

// The food; (-1, -1) when no free cell was found. The kind only picks the seasonal sprite.
struct Food {
  std::int32_t x = 0, y = 0;
  std::uint32_t kind = 0;
};

// The points pop-up of a caught bonus, standing at a cell.
struct Popup {
  bool on = false;
  std::int32_t x = 0, y = 0;
  std::uint32_t points = 0;
  std::int32_t timer = 0;
};

}  // namespace snake

struct Snake final : arcade::Game {
  using Cell = snake::Cell;
  using Dir = snake::Dir;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, DYING = 2, PAUSED = 3, OVER = 4;
  // The grid and where it is drawn.
  static constexpr std::int32_t GRID = 26;
  static constexpr std::int32_t CELL = 8;
  static constexpr std::int32_t FIELD_X = 8;
  static constexpr std::int32_t FIELD_Y = 30;
  static constexpr std::size_t MAX_QUEUED_TURNS = 2;
  static constexpr std::int32_t DEATH_TICKS = 90;
  static constexpr std::int32_t BONUS_TICKS = 420;
  static constexpr std::int32_t POPUP_TICKS = 90;
  static constexpr int FOOD_TRIES = 400;
  static constexpr int BONUS_TRIES = 200;

  static const arcade::Rules& rules();

  std::vector<Cell> body;  // head first
  std::vector<Dir> turns;  // queued turns, at most 2
  snake::Bonus bonus;
  Dir direction;
  snake::Food food;
  snake::Popup popup;
  std::uint32_t growth = 0;  // cells still to add
  std::uint32_t eaten = 0;   // foods eaten in this run
  std::int32_t step_counter = 0;
  std::int32_t death_timer = 0;

  Snake();

  // Resets the run and enters play.
  void new_game(Sound& sound) override;
  // Puts the food on a random free cell (up to 400 tries; (-1, -1) when none), then picks its kind.
  void place_food();
  // Ticks between two steps for the foods eaten: 8 - eaten / 5, or 3 once that is below 4.
  static std::int32_t step_interval(std::uint32_t eaten);
  // The level shown and reported: eaten / 5 + 1.
  std::uint32_t level() const { return eaten / 5 + 1; }
  // The seasonal sprite `index`, else the apple, with its top-left at (x, y).
  static void draw_sprite(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::int32_t x,
                          std::int32_t y, std::size_t index);

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void play_tick(const Input& input, Sound& sound);
  void queue_turns(const Input& input);
  void eat_food(Sound& sound);
  void place_bonus(Sound& sound);
  bool on_body(Cell c, bool skip_tail) const;
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_field(Canvas& canvas, const Theme& theme) const;
};
