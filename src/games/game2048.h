// 2048: the sliding-tile puzzle on a 4 x 4 grid. Each move slides every tile to one side, equal
// neighbours merge into their sum once per move, a new 2 or 4 appears, and the run ends when no
// move changes the grid. The first 2048 tile interrupts the run once; while the seasonal saucer
// flies, the points of every move count double. The record, its rules and its drawing (with the
// slide and growth animations); the score line and panels are the shared arcade frame's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"
#include "engine/gfx.h"

struct Theme;

// One tile of a move: where it stood, where it went and its value before the move.
struct TileMove {
  std::size_t from_row = 0, from_column = 0;
  std::size_t to_row = 0, to_column = 0;
  std::uint32_t value = 0;

  friend bool operator==(const TileMove&, const TileMove&) = default;
};

// Tile values indexed [row][column], row 0 at the top; 0 is an empty cell.
using Grid2048 = std::array<std::array<std::uint32_t, 4>, 4>;
// A cell as (row, column).
using Cell2048 = std::pair<std::size_t, std::size_t>;

// What a slide gives: every tile's move, the cells where two tiles merged, the new grid, the points.
struct SlideResult {
  std::vector<TileMove> moves;
  std::vector<Cell2048> merged;
  Grid2048 grid{};
  std::uint32_t points = 0;
};

// Directions of a slide.
enum class Slide : std::uint8_t { left = 0, right = 1, up = 2, down = 3 };

// Slides the grid one way (changes nothing itself).
SlideResult game2048_slide(const Grid2048& grid, Slide direction);

struct Game2048 final : arcade::Game {
  // States.
  static constexpr std::uint8_t TITLE = 0, PLAYING = 1, REACHED = 2, PAUSED = 3, OVER = 4;
  static constexpr float SAUCER_Y = 25.0f;
  static constexpr std::int32_t SLIDE_TICKS = 6, SPAWN_TICKS = 8, DOUBLE_TICKS = 60;
  static constexpr std::uint32_t GOAL = 2048;

  std::optional<Cell2048> spawned;  // the tile placed last (its growing animation)
  std::vector<TileMove> moves;      // every tile of the last move (the slide animation)
  std::vector<Cell2048> merged;     // cells where the last move merged two tiles
  Grid2048 grid{};
  BonusFlyer flyer{SAUCER_Y};
  std::uint32_t double_on = 0;      // 1 while the doubled-points pop-up shows
  std::uint32_t double_points = 0;  // points it shows (already doubled)
  std::int32_t double_timer = 0;
  std::int32_t slide_timer = 0;  // moves are refused while above 0
  std::int32_t spawn_timer = 0;
  bool reached = false;          // a 2048 tile was made in this run

  // The title screen with an empty board; the saucer's first countdown is drawn from the generator.
  Game2048() : arcade::Game(rules()) {}

  // A start key in the 2048 interlude continues the run; every other tick goes to the frame.
  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;

  // The empty cells in row-major order.
  static std::vector<Cell2048> empty_cells(const Grid2048& grid);
  // The largest tile of the grid (0 when empty).
  static std::uint32_t largest_tile(const Grid2048& grid);
  // Whether some direction changes the grid.
  static bool can_move(const Grid2048& grid);
  // Places one new tile (a 2, or a 4 one time in ten) on a random empty cell.
  void spawn_tile();
  // Resets the run: empty board, two tiles, state playing.
  void new_game(Sound& sound) override;

  // Draws a tile of side 44 + 2d whose nominal top-left corner is (x, y).
  static void draw_tile(Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y, std::uint32_t value,
                        std::int32_t d, std::uint32_t frame);
  // The overlay panel (texts already translated), title red in the game-over state.
  static void draw_panel(std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                         std::string_view hint);

  // The frame's values for this game.
  static const arcade::Rules& rules();

 private:
  void resumed(Sound& sound, std::vector<GameEvent>& events) override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void playing_tick(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_board(Canvas& canvas, const Theme& theme) const;
};
