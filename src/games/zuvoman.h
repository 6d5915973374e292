// ZUVO-MAN: the maze chase. The player eats the pellets of one fixed maze of 26 rows by 28
// columns while four ghosts hunt them; a power pellet turns the ghosts blue for a while so that
// they can be eaten, their eyes running back to the house. Positions count 1/128 of a cell and
// wrap across the tunnel row; one stepper moves the player and the ghosts from cell centre to
// cell centre, asking a chooser at each centre where to go. The record, its rules and its
// drawing; title, pause, game-over and leave handling is the arcade frame's.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "engine/gfx.h"
#include "games/arcade_frame.h"
#include "games/game.h"

struct Input;
struct Theme;
class Sound;

namespace zuvoman {

inline constexpr std::int32_t COLUMNS = 28, ROWS = 26;
// Position units: a cell is 128 of them, its centre 64 from its top-left corner.
inline constexpr std::int32_t CELL_UNITS = 128;
inline constexpr std::int32_t HALF_CELL = 64;
// x wraps into 0..WRAP_X-1 (the tunnel joins the two ends of its row).
inline constexpr std::int32_t WRAP_X = COLUMNS * CELL_UNITS;

inline constexpr char WALL = '#', PELLET = '.', POWER = 'o', DOOR = '-', EMPTY = ' ';

// The maze's distinct rows and, for each of its 26 rows from the top, the distinct row it reads.
inline constexpr std::array<std::string_view, 18> MAZE_STRINGS = {
    "############################",  // rows 0 and 25
    "#............##............#",  // rows 1 and 18
    "#.####.#####.##.#####.####.#",  // rows 2 and 19
    "#o####.#####.##.#####.####o#",  // row 3
    "#..........................#",  // rows 4 and 24
    "#.####.##.########.##.####.#",  // row 5
    "#......##....##....##......#",  // rows 6 and 22
    "######.##### ## #####.######",  // row 7
    "     #.##### ## #####.#     ",  // row 8
    "     #.##          ##.#     ",  // rows 9 and 15
    "     #.## ###--### ##.#     ",  // row 10, the house door
    "######.## #      # ##.######",  // rows 11 and 13
    "      .   #      #   .      ",  // row 12, the tunnel
    "     #.## ######## ##.#     ",  // rows 14 and 16
    "######.## ######## ##.######",  // row 17
    "#o..##.......  .......##..o#",  // row 20, the player's start
    "###.##.##.########.##.##.###",  // row 21
    "#.##########.##.##########.#",  // row 23
};
inline constexpr std::array<std::uint8_t, ROWS> MAZE_ROWS = {0, 1, 2,  3, 4,  5,  6, 7, 8, 9,  10, 11, 12,
                                                             11, 13, 9, 13, 14, 1, 2, 15, 16, 6, 17, 4, 0};

// The maze as the game holds it: row 0 at the top; eaten pellets become EMPTY.
using Maze = std::array<std::array<char, COLUMNS>, ROWS>;

// A direction: each component -1, 0 or +1, at most one non-zero; (0, 0) is stopped; y grows down.
struct Dir {
  std::int32_t dx = 0, dy = 0;
  constexpr bool moving() const { return dx != 0 || dy != 0; }
  constexpr Dir reversed() const { return Dir{-dx, -dy}; }
  friend constexpr bool operator==(const Dir&, const Dir&) = default;
};

inline constexpr Dir UP{0, -1}, LEFT{-1, 0}, DOWN{0, 1}, RIGHT{1, 0}, STOPPED{0, 0};

// A position in 1/128 of a cell.
struct Pos {
  std::int32_t x = 0, y = 0;
  friend constexpr bool operator==(const Pos&, const Pos&) = default;
};

// A cell (column, row); targets may lie outside the maze.
struct Cell {
  std::int32_t col = 0, row = 0;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The centre of a cell.
constexpr Pos centre_of(Cell c) { return Pos{CELL_UNITS * c.col + HALF_CELL, CELL_UNITS * c.row + HALF_CELL}; }

// Whether the position stands on a cell centre on both axes.
constexpr bool at_centre(Pos p) {
  return nonneg_mod(p.x, CELL_UNITS) == HALF_CELL && nonneg_mod(p.y, CELL_UNITS) == HALF_CELL;
}

// The cell of a position: column floor(x / 128) wrapped into 0..27, row floor(y / 128).
constexpr Cell cell_of(Pos p) {
  const std::int32_t col = (p.x - nonneg_mod(p.x, CELL_UNITS)) / CELL_UNITS;
  const std::int32_t row = (p.y - nonneg_mod(p.y, CELL_UNITS)) / CELL_UNITS;
  return Cell{nonneg_mod(col, COLUMNS), row};
}

// A fresh copy of the maze with every pellet.
Maze fresh_maze();

// The character of a cell, its column wrapped into 0..27; a wall above or below the maze.
char cell_at(const Maze& maze, std::int32_t col, std::int32_t row);

// Whether the stepper may enter the cell: its row inside the maze and it is neither wall nor door.
bool open_cell(const Maze& maze, std::int32_t col, std::int32_t row);

// The ghosts' modes.
enum class GhostMode : std::uint8_t { house = 0, leaving = 1, active = 2, eyes = 3, entering = 4 };

// One ghost.
struct Ghost {
  Pos pos;
  Dir dir;
  std::int32_t house_timer = 0;  // ticks left in the house (mode house)
  GhostMode mode = GhostMode::house;
  bool frightened = false;
};

// A points pop-up centred at (x, y) in viewport pixels.
struct MazePopup {
  std::int32_t x = 0, y = 0;
  std::uint32_t points = 0;
  std::int32_t timer = 0;
};

// The bonus fruit on cell (13, 15).
struct Fruit {
  std::uint32_t on = 0;  // 0 or 1
  std::int32_t timer = 0;
};

// The player: where they are, where they move, the turn they wait to take and where they face.
struct Player {
  Pos pos;
  Dir dir;
  Dir wanted;
  Dir facing;
};

// What the ghosts' chooser knows besides the cell it is asked about.
struct GhostChoice {
  bool eyes;
  const Maze& maze;
  bool frightened;
  Cell target;
};

// The order in which ghosts try directions (also the order ties are broken in).
inline constexpr std::array<Dir, 4> GHOST_DIRS = {UP, LEFT, DOWN, RIGHT};
// Phase lengths in ticks; even phases scatter, odd phases chase; the last one never ends.
inline constexpr std::array<std::int32_t, 8> PHASE_TICKS = {420, 1200, 420, 1200, 300, 1200, 300, 2147483647};
inline constexpr std::uint64_t LAST_PHASE = 7;
// Where each ghost heads in scatter phases, beyond the maze's corners.
inline constexpr std::array<Cell, 4> SCATTER_TARGETS = {{{27, -3}, {0, -3}, {27, 28}, {0, 28}}};
// Where the eyes of each ghost stop inside the house (all at HOUSE_ENTRY_Y).
inline constexpr std::array<std::int32_t, 4> HOUSE_ENTRY_X = {1728, 1728, 1536, 2048};
inline constexpr std::int32_t HOUSE_ENTRY_Y = 1600;
// The cell above the door where ghosts come out and eyes go back in.
inline constexpr Cell HOUSE_EXIT{13, 9};
inline constexpr Pos HOUSE_EXIT_POS{1728, 1216};
// Points of the fruit by level (the last entry from level 8 on).
inline constexpr std::array<std::uint32_t, 8> FRUIT_POINTS = {100, 300, 500, 700, 1000, 2000, 3000, 5000};
inline constexpr Cell FRUIT_CELL{13, 15};

// Speeds in units per tick.
// The player's: 18 + min(level, 4).
constexpr std::int32_t player_speed(std::uint32_t level) { return 18 + std::int32_t(std::min<std::uint32_t>(level, 4)); }
// An active ghost's outside the tunnel: 16 + min(level, 5).
constexpr std::int32_t ghost_speed(std::uint32_t level) { return 16 + std::int32_t(std::min<std::uint32_t>(level, 5)); }
inline constexpr std::int32_t TUNNEL_SPEED = 9, FRIGHT_SPEED = 10, EYES_SPEED = 32;
inline constexpr std::int32_t LEAVE_SPEED = 8, ENTER_SPEED = 16;

// Ticks a power pellet frightens the ghosts at a level: max(420 - 60 level, 60).
std::int32_t fright_ticks(std::uint32_t level);
// The house timers of ghosts 0 to 3 at the start of a life or level of that level.
std::array<std::int32_t, 4> house_ticks(std::uint32_t level);

}  // namespace zuvoman

struct Zuvoman final : arcade::Game {
  using Maze = zuvoman::Maze;
  using Dir = zuvoman::Dir;
  using Pos = zuvoman::Pos;
  using Cell = zuvoman::Cell;
  using Ghost = zuvoman::Ghost;
  using GhostMode = zuvoman::GhostMode;

  // States.
  static constexpr std::uint8_t TITLE = 0, READY = 1, PLAY = 2, DYING = 3, CLEARED = 4, PAUSED = 5, OVER = 6;
  static constexpr std::int32_t READY_TICKS = 120, RESPAWN_TICKS = 90, DYING_TICKS = 100, CLEARED_TICKS = 150;
  static constexpr std::uint32_t START_LIVES = 3, LIFE_STEP = 10000;

  Maze maze{};
  std::vector<zuvoman::MazePopup> popups;
  zuvoman::Fruit fruit;
  std::array<Ghost, 4> ghosts{};
  zuvoman::Player player;
  std::uint64_t phase = 0;
  std::int32_t pellets_left = 0;
  std::int32_t pellets_eaten = 0;  // in this level
  std::int32_t fright_timer = 0;
  std::uint32_t ghosts_eaten = 0;  // in the current fright
  std::int32_t phase_timer = 0;
  std::uint32_t lives = START_LIVES;
  std::uint32_t level = 1;
  std::uint32_t next_life = LIFE_STEP;
  std::int32_t state_timer = 0;
  std::uint32_t move_counter = 0;  // ticks in which the player moved; drives the mouth

  // The title screen over a full maze, the actors at their start.
  Zuvoman();

  // This game's values for the frame.
  static const arcade::Rules& rules();

  // A fresh maze: every pellet back, pellets left 216, pellets eaten 0, the fruit off.
  void load_maze();
  // The player and the ghosts at their start, the phase clock and the fright reset, no pop-ups.
  void reset_actors();
  // Resets the run and enters the ready state.
  void new_game(Sound& sound) override;
  // The play state's tick.
  void play_tick(const Input& input, Sound& sound);
  // The scatter/chase clock, or the fright countdown while a fright runs.
  void phase_clock();
  // The player's steering and move.
  void steer_player(const Input& input);
  // Frightens the active ghosts for the level's fright length.
  void start_fright();
  // Moves the four ghosts in order.
  void move_ghosts();
  // The cell ghost i heads for now (read from the state as it stands).
  Cell ghost_target(std::size_t i) const;
  // Tests the active ghosts against the player; true when the player was caught.
  bool check_collisions(Sound& sound);

  // Moves an actor by `speed` units (> 0): straight on between centres, asking the chooser
  // choose(cell, direction) -> direction at each centre, stopping where the chosen cell is closed.
  template <typename Choose>
  static void step_actor(const Maze& m, Pos& pos, Dir& dir, std::int32_t speed, Choose&& choose);
  // The player's chooser: the wanted direction when open, else the current one, else stopped.
  static Dir player_can_enter(const Maze& m, Dir wanted, Cell cell, Dir current);
  // The ghosts' chooser.
  static Dir choose_ghost_dir(const zuvoman::GhostChoice& ctx, Cell cell, Dir current);

  // The player as a disc centred at (cx, cy) with its mouth of half-angle `mouth` towards (dx, dy).
  static void draw_player(Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t dx, std::int32_t dy,
                          float mouth);
  // A ghost centred near (cx, cy): body and eyes, frightened face, or eyes alone by its mode.
  static void draw_ghost(Canvas& canvas, std::int32_t cx, std::int32_t cy, Colour colour, const Ghost& ghost,
                         bool flash, std::uint32_t frame_index);
  // The seasonal sprite `index`, else the cherries, with the top-left at (x, y).
  static void draw_fruit(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                         std::int32_t x, std::int32_t y);

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void eat(Sound& sound);
  void fruit_step(bool ate, Sound& sound);
  void add_points(std::uint32_t points, Sound& sound);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_maze(Canvas& canvas, const Theme& theme) const;
  void draw_actors(Canvas& canvas, const Theme& theme) const;
};

template <typename Choose>
void Zuvoman::step_actor(const Maze& m, Pos& pos, Dir& dir, std::int32_t speed, Choose&& choose) {
  while (speed > 0) {
    if (zuvoman::at_centre(pos)) {
      const Cell c = zuvoman::cell_of(pos);
      dir = choose(c, dir);
      if (!dir.moving() || !zuvoman::open_cell(m, c.col + dir.dx, c.row + dir.dy)) {
        dir = zuvoman::STOPPED;
        return;
      }
    }
    if (!dir.moving()) return;
    // How far the next centre lies along the moving axis: q is the way gone past the last one.
    const std::int32_t q = nonneg_mod(dir.dx != 0 ? pos.x : pos.y, zuvoman::CELL_UNITS) ^ zuvoman::HALF_CELL;
    const bool forward = dir.dx + dir.dy > 0;
    const std::int32_t distance = q == 0 ? zuvoman::CELL_UNITS : forward ? zuvoman::CELL_UNITS - q : q;
    const std::int32_t d = std::min(distance, speed);
    pos.x = nonneg_mod(pos.x + dir.dx * d, zuvoman::WRAP_X);
    pos.y += dir.dy * d;
    speed -= d;
  }
}
