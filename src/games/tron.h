// ZUVOTRON: light cycles. Bikes ride a 54 x 52 cell arena leaving a solid trail; a bike that
// rides into the edge, a trail or the cell another bike enters is out. One player meets one to
// three computer drivers, a harder round after every round survived; two players share the
// keyboard and the first to three won rounds wins. A 2 x 2 bonus square shows up now and then.
// The record, its rules, the computer driver and the drawing; title, pause, game-over and leave
// handling is the shared arcade frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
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

namespace tron {

// The arena: cell (x, y) at index x + COLUMNS * y; 0 free, i + 1 the trail or head of bike i.
inline constexpr std::int32_t COLUMNS = 54, ROWS = 52;
inline constexpr std::size_t CELLS = std::size_t(COLUMNS) * ROWS;
using Arena = std::array<std::uint8_t, CELLS>;

// The most bikes a round holds.
inline constexpr std::size_t MAX_BIKES = 4;

// A cell step.
struct Step {
  std::int32_t dx = 0, dy = 0;
};

// Direction code to cell step: 0 up, 1 right, 2 down, 3 left. A right turn adds 1 to the code,
// a left turn adds 3 (modulo 4).
inline constexpr std::array<Step, 4> BIKE_DIRS = {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};

// One light cycle.
struct Bike {
  std::uint32_t direction = 0;  // code 0..3
  std::int32_t x = 0, y = 0;
  bool alive = true;
  bool computer = false;
};

// The bonus square: (x, y) is the top-left of its 2 x 2 cells; kind picks the season sprite.
// Its cells are signed like the bikes', so distances between them never mix in unsigned values.
struct Bonus {
  std::int32_t x = 0, y = 0;
  std::uint32_t kind = 0;
};

// The points pop-up of a taken bonus, standing at the bonus cell.
struct Popup {
  bool on = false;
  std::int32_t x = 0, y = 0;
  std::uint32_t points = 0;
  std::int32_t timer = 0;
};

// Whether the cell lies inside the arena.
constexpr bool inside(std::int32_t x, std::int32_t y) { return x >= 0 && x < COLUMNS && y >= 0 && y < ROWS; }

// The arena index of an inside cell.
constexpr std::size_t cell_index(std::int32_t x, std::int32_t y) {
  return std::size_t(x) + std::size_t(COLUMNS) * std::size_t(y);
}

// The size of the free region holding (x, y), counted by a depth-first fill over free cells
// with 4-neighbours, stopped at `cap`: min(region, cap). 0 for a start cell outside the arena or
// not free, and for a cap below 1.
std::int32_t free_space(const Arena& arena, std::int32_t x, std::int32_t y, std::int32_t cap);

}  // namespace tron

struct Tron final : arcade::Game {
  using Bike = tron::Bike;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, ROUND_OVER = 2, PAUSED = 3, OVER = 4;
  static constexpr std::int32_t ROUND_OVER_TICKS = 120;
  static constexpr std::int32_t POPUP_TICKS = 60;
  static constexpr std::size_t MAX_QUEUED_TURNS = 2;
  static constexpr int BONUS_TRIES = 200;
  static constexpr std::int32_t BONUS_RETRY_TICKS = 60;
  static constexpr std::uint32_t WINS_TO_WIN = 3;
  // Where the arena is drawn: cell (x, y) is the 4 x 4 square at (ARENA_X + 4x, ARENA_Y + 4y).
  static constexpr std::int32_t CELL = 4, ARENA_X = 4, ARENA_Y = 30;

  // The bike colours of a theme: the title colour, then up to three colours of the base list
  // that differ from it; bike i takes colour i modulo the count.
  struct Colours {
    std::array<Colour, tron::MAX_BIKES> list{};
    std::size_t count = 0;
    Colour of(std::size_t i) const { return list[i % count]; }
  };

  std::optional<tron::Bonus> bonus;
  std::optional<std::size_t> winner;  // the bike that won the round that just ended
  tron::Arena arena{};
  std::vector<Bike> bikes;
  std::array<std::vector<std::int32_t>, 2> queues;  // queued turns of bikes 0 and 1: -1 left, +1 right
  std::array<std::uint32_t, 2> wins{};              // rounds won by player 1 and player 2
  tron::Popup popup;
  std::int32_t bonus_countdown = 0;
  std::uint32_t round = 1;
  std::int32_t step_counter = 0;
  std::int32_t round_over_timer = 0;
  bool two_players = false;

  // The title screen in one-player mode, with an empty arena.
  Tron();

  // This game's values for the frame.
  static const arcade::Rules& rules();

  // Resets the run (score, round 1, wins) and starts its first round.
  void new_game(Sound& sound) override;
  // Clears the arena, the queues and the bonus, and sets the bikes of this round up in play.
  void new_round();
  // One movement step of every bike: all turn, then all crash tests, then all moves.
  void step(Sound& sound, std::vector<GameEvent>& events);
  // The computer driver: the direction code bike `index` takes in the next step.
  std::uint32_t choose_turn(std::size_t index) const;

  // The bikes of a round: 2 in two-player mode, else 2, 3 or 4 by round.
  static std::size_t bike_count(std::uint32_t round, bool two_players);
  // Ticks between two steps: 2, or 1 from round 5 of a one-player run.
  static std::int32_t step_interval(std::uint32_t round, bool two_players);
  // The driver's flood cap: min(30 * round, 360) + 40.
  static std::int32_t space_cap(std::uint32_t round);
  // The driver's chance of a random move: max(0.06 - 0.01 * round, 0) in single precision.
  static float random_move_chance(std::uint32_t round);

  // The bike colours of the theme.
  static Colours bike_colours(const Theme& theme);
  // The season sprite `kind`, else the gem, with its top-left at (x, y).
  static void draw_bonus(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::int32_t x,
                         std::int32_t y, std::uint32_t kind);
  // The overlay panel with this game's values; the title is red only at a one-player game over.
  static void draw_panel(bool two_players, std::uint8_t state, Canvas& canvas, std::string_view title,
                         std::string_view line, std::optional<std::string_view> hint);

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  // The round-over panel and the two-player game over's; the frame's pause and game-over panels.
  void draw_state_panel(Canvas& canvas) const override;
  void play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void queue_turns(const Input& input);
  void place_bonus();
  void turn(std::size_t index);
  void take_bonus(std::size_t index, Sound& sound);
  void end_round(Sound& sound, std::vector<GameEvent>& events);
  void draw_title(Canvas& canvas, const Theme& theme, const Colours& colours) const;
  void draw_arena(Canvas& canvas, const Theme& theme, const Colours& colours) const;
  void draw_lines(Canvas& canvas, const Colours& colours) const;
};
