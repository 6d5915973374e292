// DÉMINEUR: mine sweeping on a fixed 14 x 16 board, played as a chain of grids. The first reveal of
// a grid is always safe, flags and chords help, a cleared grid earns a bonus and leads to the next
// grid with more mines, and the first mine that goes off ends the run. The record, its rules and
// its drawing; the score line and the overlay panel are the shared arcade frame's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "games/arcade_frame.h"
#include "games/game.h"
#include "engine/gfx.h"

struct Theme;

// Up to nine cell indexes (a cell and its neighbours), kept without allocation.
struct CellList {
  std::array<std::size_t, 9> items{};
  std::size_t count = 0;

  void push(std::size_t cell) { items[count++] = cell; }
  const std::size_t* begin() const { return items.data(); }
  const std::size_t* end() const { return items.data() + count; }
  std::size_t size() const { return count; }
  std::size_t operator[](std::size_t i) const { return items[i]; }
};

struct Mines final : arcade::Game {
  // States.
  static constexpr std::uint8_t TITLE = 0, PLAYING = 1, EXPLODING = 2, CLEARED = 3, PAUSED = 4, OVER = 5;
  // Cell bytes.
  static constexpr std::uint8_t HIDDEN = 0, FLAGGED = 1, OPEN = 2;
  // Board geometry.
  static constexpr std::int32_t COLUMNS = 14, ROWS = 16;
  static constexpr std::size_t CELLS = 224;
  static constexpr std::int32_t START_X = 7, START_Y = 8;
  // Countdowns of the exploding and cleared states.
  static constexpr std::int32_t EXPLODE_TICKS = 100, CLEARED_TICKS = 150;

  std::optional<std::size_t> exploded;  // the cell whose mine went off
  std::array<std::uint8_t, CELLS> mines{};  // 1 where a mine lies
  std::array<std::uint8_t, CELLS> cells{};  // HIDDEN, FLAGGED or OPEN
  std::int32_t cursor_x = START_X;          // 0..13
  std::int32_t cursor_y = START_Y;          // 0..15
  std::uint32_t grid = 1;                   // current grid, from 1; the wave of the game-over event
  std::uint32_t time = 0;  // playing ticks on this grid since its mines were placed
  std::int32_t timer = 0;  // countdown of the exploding and cleared states
  std::uint32_t bonus = 0; // bonus of the last cleared grid
  bool placed = false;     // the mines of this grid are placed

  // The title screen, no mines placed.
  Mines() : arcade::Game(rules()) {}

  // The number of mines of grid g: 13 + min(5g, 57).
  static std::uint32_t mine_count(std::uint32_t g);
  // The cell's neighbours inside the board, in reading order.
  static CellList neighbours(std::size_t cell);
  // The cell itself and its neighbours (4, 6 or 9 cells).
  static CellList safe_zone(std::size_t cell);
  // The number of mines among the cell's neighbours, 0..8.
  std::uint32_t count_adjacent(std::size_t cell) const;
  // The neighbours that are hidden and not flagged, in reading order.
  CellList hidden_neighbours(std::size_t cell) const;
  // The number of flagged cells on the board.
  std::uint32_t flag_count() const;
  // The cell index under the cursor.
  std::size_t cursor_cell() const { return std::size_t(cursor_y * COLUMNS + cursor_x); }

  // Places the grid's mines anywhere but the safe zone of target.
  void place_mines(std::size_t target);
  // Opens from cell, spreading over cells without adjacent mines; returns the number opened.
  std::uint32_t flood_open(std::size_t cell);
  // Space at the cursor: a reveal, or a chord on an open cell.
  void reveal(Sound& sound);
  // Resets the run and starts grid 1.
  void new_game(Sound& sound) override;
  // Starts a fresh board (the current grid number kept).
  void fresh_board();

  // The frame's values for this game.
  static const arcade::Rules& rules();

  // Draws a covered cell (hidden or flagged) at (x, y).
  static void draw_cell(Canvas& canvas, std::int32_t x, std::int32_t y, bool season_active, Colour title_colour);
  // Draws a mine (the season's sprite item or the default glyph) in the cell at (x, y).
  static void draw_mine(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::size_t index, std::int32_t x,
                        std::int32_t y);

 private:
  std::uint8_t custom_resume() const override;
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void playing_tick(const Input& input, Sound& sound);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_board(Canvas& canvas, const Theme& theme) const;
};
