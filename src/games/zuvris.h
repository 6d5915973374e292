// ZUVRIS: the falling-blocks game. Pieces of four cells fall into a well of 20 rows by 10
// columns; the player moves, rotates, soft-drops and hard-drops them; full rows flash and are
// removed, scoring by their number and the level; every ten rows raise the level and the fall
// speed. While the seasonal saucer flies across the top, removed rows score double. The run ends
// when a piece locks above the well or the next piece has no room. The record, its rules and
// its drawing; title, pause, game-over and leave handling is the arcade frame's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"
#include "engine/gfx.h"

struct Input;
struct Theme;
class Sound;

namespace zuvris {

inline constexpr std::int32_t ROWS = 20, COLUMNS = 10;
inline constexpr std::size_t KINDS = 7;

// One cell of the well.
struct Cell {
  bool filled = false;
  std::uint8_t kind = 0;  // 0..6, meaningful when filled
};

// Row 0 at the top.
using Well = std::array<std::array<Cell, COLUMNS>, ROWS>;

// A cell offset inside a piece's box.
struct Offset {
  std::int32_t x = 0, y = 0;
};

// The unrotated cells of every kind (I, O, T, S, Z, J, L) and the last index of its box.
struct Shape {
  std::array<Offset, 4> cells;
  std::int32_t n;
};
inline constexpr std::array<Shape, KINDS> SHAPES = {{
    {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}, 3},  // I
    {{{{1, 0}, {2, 0}, {1, 1}, {2, 1}}}, 2},  // O
    {{{{1, 0}, {0, 1}, {1, 1}, {2, 1}}}, 2},  // T
    {{{{1, 0}, {2, 0}, {0, 1}, {1, 1}}}, 2},  // S
    {{{{0, 0}, {1, 0}, {1, 1}, {2, 1}}}, 2},  // Z
    {{{{0, 0}, {0, 1}, {1, 1}, {2, 1}}}, 2},  // J
    {{{{2, 0}, {0, 1}, {1, 1}, {2, 1}}}, 2},  // L
}};
inline constexpr std::uint8_t KIND_O = 1;

// The piece in play: its kind, its rotation count (used modulo 4) and its box's top-left corner.
struct Piece {
  std::uint8_t kind = 0;
  std::uint32_t rotation = 0;
  std::int32_t x = 3, y = 0;

  // The well positions of its four cells, in the table's order.
  std::array<Offset, 4> cells() const;
};

// The double-score pop-up shown when rows are removed under the flying saucer.
struct DoublePopup {
  bool on = false;
  std::uint32_t points = 0;  // the points before doubling
  std::int32_t timer = 0;
};

// Ticks per row of gravity by level (the last entry holds for every later level).
inline constexpr std::array<std::int32_t, 20> GRAVITY = {48, 43, 38, 33, 28, 23, 18, 13, 8, 6,
                                                         5,  5,  5,  4,  4,  4,  3,  3,  3, 2};
// Points per removal of 0 to 4 rows, times (level + 1).
inline constexpr std::array<std::uint32_t, 5> ROW_POINTS = {0, 40, 100, 300, 1200};

// Whether every cell of the piece lies within the walls and above the floor, on an empty cell
// or above the well.
bool fits(const Well& well, const Piece& piece);

}  // namespace zuvris

struct Zuvris final : arcade::Game {
  using Cell = zuvris::Cell;
  using Well = zuvris::Well;
  using Piece = zuvris::Piece;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, CLEARING = 2, PAUSED = 3, OVER = 4;
  static constexpr float FLYER_Y = 23;
  static constexpr std::int32_t CLEAR_TICKS = 20;
  static constexpr std::int32_t LOCK_TICKS = 29;       // the piece locks once the timer exceeds this
  static constexpr std::int32_t SOFT_LOCK_TICKS = 8;   // ... or reaches this while down is held
  static constexpr std::int32_t MAX_LOCK_RESETS = 15;  // lock-delay resets per piece
  static constexpr std::int32_t POPUP_TICKS = 90;

  Well well{};
  std::vector<std::uint8_t> bag;       // kinds still to come; the last one is drawn next
  std::vector<std::int32_t> clearing;  // full rows being removed, top first
  Piece piece;
  std::uint8_t next = 0;
  std::int32_t left_repeat = 0, right_repeat = 0;
  BonusFlyer flyer{FLYER_Y};
  zuvris::DoublePopup popup;
  std::uint32_t lines = 0, level = 0;
  std::int32_t gravity_counter = 0, lock_timer = 0, lock_resets = 0, clear_timer = 0;

  // The title screen with an empty well.
  Zuvris() : arcade::Game(rules()) {}

  // Whether the piece fits this game's well.
  bool fits(const Piece& p) const { return zuvris::fits(well, p); }
  // Draws the next kind from the bag, refilling it with the seven kinds shuffled when empty.
  std::uint8_t next_piece();
  // Writes the piece into the well, then lists the full rows (rows removing) or spawns the next.
  void lock_piece(Sound& sound, std::vector<GameEvent>& events);
  // Resets the run and enters play.
  void new_game(Sound& sound) override;
  // The next piece enters at the top; no room ends the run.
  void spawn(Sound& sound, std::vector<GameEvent>& events);
  // One tick of play (state 1).
  void play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  // One tick of the row removal (state 2).
  void clearing_tick(Sound& sound, std::vector<GameEvent>& events);
  // The piece moved down as far as it fits.
  Piece dropped() const;

  // This game's values for the frame.
  static const arcade::Rules& rules();

  // One bevelled 9x9 block.
  static void draw_cell(Canvas& canvas, std::int32_t x, std::int32_t y, Colour c);

 private:
  // A resume returns to the row removal while rows are being removed, else to play.
  std::uint8_t custom_resume() const override { return clearing.empty() ? PLAY : CLEARING; }
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void end_run(Sound& sound, std::vector<GameEvent>& events);
  bool try_move(std::int32_t dx, std::int32_t dy);
  void after_move();
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_playfield(Canvas& canvas, const Theme& theme) const;
};
