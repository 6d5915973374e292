// ZUVO-MAN's rules and drawing; see zuvoman.h.
#include "games/zuvoman.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "base/rng.h"
#include "engine/background.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"

using zuvoman::Cell;
using zuvoman::Dir;
using zuvoman::Ghost;
using zuvoman::GhostMode;
using zuvoman::Pos;

namespace {

// This game's values for the frame: ready and play pause on the pause key, every running state
// on back and on the pause operation, a pause remembers the state it interrupted.
constexpr arcade::Rules RULES{
    .paused = Zuvoman::PAUSED,
    .over = Zuvoman::OVER,
    .key_pauses = arcade::states({Zuvoman::READY, Zuvoman::PLAY}),
    .back_pauses = arcade::states({Zuvoman::READY, Zuvoman::PLAY, Zuvoman::DYING, Zuvoman::CLEARED}),
    .op_pauses = arcade::states({Zuvoman::READY, Zuvoman::PLAY, Zuvoman::DYING, Zuvoman::CLEARED}),
    .saved_state = true,
    .digits = 5,
    .panel = {110, 16, 207, 30, 185, arcade::states({Zuvoman::OVER})},
};

// The resume target before any pause: play.
constexpr std::uint8_t FIRST_SAVED_STATE = Zuvoman::PLAY;

// Positions count 16 units per pixel and 8 pixels per cell, so one cell spans 128 units and the
// centre of cell n lies at 128·n + 64: for column 13 that gives 13·128 + 64 = 1728.
constexpr Pos PLAYER_START{1728, 2624};  // the centre of (13, 20)
constexpr std::uint32_t PELLET_POINTS = 10, POWER_POINTS = 50;
constexpr std::uint32_t GHOST_POINTS = 200;
// Used as a shift in check_collisions: successive ghosts eaten in one fright give 200, 400, 800
// and 1600, and every ghost after the fourth gives 1600 again.
constexpr std::uint32_t MAX_GHOST_DOUBLINGS = 3;
constexpr std::int32_t FRUIT_TICKS = 570;
// Counts of pellets eaten on the current maze; fruit_step shows the fruit only on the tick the
// count reaches one of them exactly.
constexpr std::int32_t FIRST_FRUIT_AT = 70, SECOND_FRUIT_AT = 170;
constexpr std::int32_t FRUIT_POPUP_X = 108, FRUIT_POPUP_Y = 148;
constexpr std::int32_t FRUIT_POPUP_TICKS = 90, GHOST_POPUP_TICKS = 60;
// Contact: under three quarters of a cell on both axes.
constexpr std::int32_t CONTACT = 95;
// Where the ghosts start a life: ghost 0 above the door, the others in the house.
constexpr std::array<Pos, 4> GHOST_START = {{{1728, 1216}, {1728, 1600}, {1536, 1600}, {2048, 1600}}};
// The tunnel, where active ghosts slow down: row 12 left of column 6 or right of column 21.
constexpr std::int32_t TUNNEL_ROW = 12, TUNNEL_LEFT_END = 6, TUNNEL_RIGHT_END = 21;
// Ghost 3 turns away from the player when its squared distance in cells is below this.
constexpr std::int32_t SHY_DISTANCE_SQUARED = 65;
// Used by fright_ticks: 420 - 60·level, never below 60, so level 1 gives 360 ticks and levels 6
// and up all give 60.
constexpr std::int32_t FRIGHT_MIN = 60, FRIGHT_BASE = 420, FRIGHT_PER_LEVEL = 60;

// A uniform index 0..n-1 for a frightened ghost's choice: one draw of the generator, also when
// there is a single candidate (a uniform integer of 0..0 costs one draw like any other).
std::size_t draw_index(std::size_t n) {
  // A single candidate still consumes one draw, so that every ghost decision uses the generator
  // the same number of times whatever the maze around it.
  if (n <= 1) {
    rng::next_u64();
    return 0;
  }
  return std::size_t(rng::range(0, std::int64_t(n) - 1));
}

// v clamped to -limit..limit.
constexpr std::int32_t clamp_to(std::int32_t v, std::int32_t limit) { return std::clamp(v, -limit, limit); }

}  // namespace

// ---- Maze and movement ----

namespace zuvoman {

// MAZE_ROWS picks, for each maze row, which string of MAZE_STRINGS to copy; a row string shorter
// than the maze is padded on the right with walls.
Maze fresh_maze() {
  Maze m{};
  for (std::size_t r = 0; r < m.size(); ++r) {
    const std::string_view row = MAZE_STRINGS[MAZE_ROWS[r]];
    for (std::size_t c = 0; c < m[r].size(); ++c) m[r][c] = c < row.size() ? row[c] : WALL;
  }
  return m;
}

// Columns wrap around (the tunnel), so column -1 reads column COLUMNS-1; rows outside the maze
// read as wall.
char cell_at(const Maze& maze, std::int32_t col, std::int32_t row) {
  if (row < 0 || row >= ROWS) return WALL;
  return maze[std::size_t(row)][std::size_t(nonneg_mod(col, COLUMNS))];
}

// The door counts as closed, so no actor that steers through this test ever crosses it; ghosts
// pass the door only in the leaving and entering modes, which move straight to a point without
// looking at the maze.
bool open_cell(const Maze& maze, std::int32_t col, std::int32_t row) {
  if (row < 0 || row >= ROWS) return false;
  const char c = cell_at(maze, col, row);
  return c != WALL && c != DOOR;
}

// Example: level 2 gives 420 - 120 = 300 ticks; level 7 gives 0, which the floor raises to 60.
std::int32_t fright_ticks(std::uint32_t level) {
  // Signed: at level 8 and above the formula goes below zero and the floor holds.
  const std::int64_t t = std::int64_t(FRIGHT_BASE) - std::int64_t(FRIGHT_PER_LEVEL) * std::int64_t(level);
  return std::int32_t(std::max<std::int64_t>(t, FRIGHT_MIN));
}

// k grows by 40 a level from level 2 and stops at level 5; each ghost's wait is capped from
// shrinking too far. Level 1 gives {0, 60, 240, 420}, level 3 gives {0, 10, 160, 340}, level 5 and
// later give {0, 10, 80, 260}. Level 0 acts like level 1.
std::array<std::int32_t, 4> house_ticks(std::uint32_t level) {
  const std::int32_t k = 40 * std::int32_t(std::clamp<std::int64_t>(std::int64_t(level) - 1, 0, 4));
  return {0, 60 - std::min(k, 50), 240 - std::min(k, 200), 420 - std::min(k, 360)};
}

}  // namespace zuvoman

// The turn rule for the player: the buffered wanted direction if its next cell is open, otherwise
// keep going straight if that is open, otherwise stop against the wall.
Dir Zuvoman::player_can_enter(const Maze& m, Dir wanted, Cell cell, Dir current) {
  if (wanted.moving() && zuvoman::open_cell(m, cell.col + wanted.dx, cell.row + wanted.dy)) return wanted;
  if (current.moving() && zuvoman::open_cell(m, cell.col + current.dx, cell.row + current.dy)) return current;
  return zuvoman::STOPPED;
}

// Eyes that reach the cell outside the door stop there, which lets move_ghosts see them on
// HOUSE_EXIT_POS and switch them to entering.
Dir Zuvoman::choose_ghost_dir(const zuvoman::GhostChoice& ctx, Cell cell, Dir current) {
  if (ctx.eyes && cell == zuvoman::HOUSE_EXIT) return zuvoman::STOPPED;
  std::array<Dir, 4> candidates{};
  std::size_t n = 0;
  for (const Dir d : zuvoman::GHOST_DIRS) {
    // A ghost never picks its own reverse here; it turns back only at a dead end (the fallback
    // below) or when phase_clock or start_fright reverse it.
    if (d == current.reversed()) continue;
    if (!zuvoman::open_cell(ctx.maze, cell.col + d.dx, cell.row + d.dy)) continue;
    candidates[n++] = d;
  }
  // Reached only in a dead end, where every other neighbour is closed.
  if (n == 0) return current.reversed();
  if (ctx.frightened) return candidates[draw_index(n)];
  // The distance uses the unwrapped column (-1 or 28 at the tunnel's ends).
  std::size_t best = 0;
  std::int64_t best_distance = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t ex = std::int64_t(cell.col) + candidates[i].dx - ctx.target.col;
    const std::int64_t ey = std::int64_t(cell.row) + candidates[i].dy - ctx.target.row;
    const std::int64_t distance = ex * ex + ey * ey;
    // Ties keep the earliest candidate, so GHOST_DIRS order breaks them. Example: at (10, 5) with
    // target (10, 0), the cell above scores 0 + 16 = 16 and the one to the left scores 1 + 25 =
    // 26, so the ghost goes up.
    if (i == 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return candidates[best];
}

// ---- Record ----

const arcade::Rules& Zuvoman::rules() { return RULES; }

// The saved state is set before the first pause, so resuming from a pause taken at any point
// before one was recorded lands in play.
Zuvoman::Zuvoman() : arcade::Game(RULES) {
  core.saved_state = FIRST_SAVED_STATE;
  load_maze();
  reset_actors();
}

// Counts both kinds of pellet, since eating either one lowers pellets_left and the level ends when
// it reaches zero. pellets_eaten restarts so the fruit thresholds apply again on every maze.
void Zuvoman::load_maze() {
  maze = zuvoman::fresh_maze();
  pellets_left = 0;
  for (const auto& row : maze)
    for (const char c : row) pellets_left += c == zuvoman::PELLET || c == zuvoman::POWER;
  pellets_eaten = 0;
  fruit = {};
}

// Puts the actors back without touching the maze, so after a death the pellets already eaten stay
// eaten. Ghost 0 starts outside moving left and the others wait in the house facing up, each with
// its release time from house_ticks; phase 0 is even, so the ghosts start out heading for their
// scatter targets.
void Zuvoman::reset_actors() {
  player = zuvoman::Player{PLAYER_START, zuvoman::LEFT, zuvoman::LEFT, zuvoman::LEFT};
  const std::array<std::int32_t, 4> timers = zuvoman::house_ticks(level);
  for (std::size_t i = 0; i < ghosts.size(); ++i) {
    const bool outside = i == 0;
    ghosts[i] = Ghost{GHOST_START[i], outside ? zuvoman::LEFT : zuvoman::UP, timers[i],
                      outside ? GhostMode::active : GhostMode::house, false};
  }
  fright_timer = 0;
  ghosts_eaten = 0;
  phase = 0;
  phase_timer = zuvoman::PHASE_TICKS[0];
  popups.clear();
}

// Score, lives, level and extra-life threshold go back to their starting values before the maze
// and actors are rebuilt, since reset_actors reads level for the house timers.
void Zuvoman::new_game(Sound& sound) {
  core.score = 0;
  lives = START_LIVES;
  level = 1;
  next_life = LIFE_STEP;
  load_maze();
  reset_actors();
  core.state = READY;
  state_timer = READY_TICKS;
  sound.play(Sfx::confirm);
}

void Zuvoman::add_points(std::uint32_t points, Sound& sound) {
  arcade::add_points(core, points, next_life, LIFE_STEP, lives, sound, true);
}

void Zuvoman::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  // The pop-ups age in every state.
  for (zuvoman::MazePopup& p : popups) tick_down(p.timer);
  // Pop-ups are dropped as soon as their timer is used up, so each shows for its tick count and
  // then disappears.
  std::erase_if(popups, [](const zuvoman::MazePopup& p) { return p.timer <= 0; });

  switch (core.state) {
    case READY:
      tick_down(state_timer);
      if (state_timer <= 0) core.state = PLAY;
      break;
    case PLAY:
      play_tick(input, sound);
      break;
    case DYING:
      tick_down(state_timer);
      if (state_timer > 0) break;
      // With no life left the run ends; otherwise the actors go back to their starts on the same
      // maze after a shorter ready pause.
      if (lives == 0) {
        arcade::end_run(RULES, core, level, events);
      } else {
        reset_actors();
        core.state = READY;
        state_timer = RESPAWN_TICKS;
      }
      break;
    case CLEARED:
      tick_down(state_timer);
      if (state_timer > 0) break;
      // Saturating, so a very long run cannot wrap the level back to zero; the new maze is loaded
      // before reset_actors reads the level.
      level = add_sat(level, 1);
      load_maze();
      reset_actors();
      core.state = READY;
      state_timer = READY_TICKS;
      break;
    default:
      break;  // title, paused and game over run nothing more
  }
}

// Order matters: the player moves and eats before the first contact test, and the ghosts move
// before the second, so a touch from either side's move ends the tick at once. A death returns
// before the empty-maze test, so a death on the last pellet wins over clearing the level.
void Zuvoman::play_tick(const Input& input, Sound& sound) {
  if (fruit.on != 0) {
    tick_down(fruit.timer);
    if (fruit.timer <= 0) fruit.on = 0;
  }
  phase_clock();
  steer_player(input);
  eat(sound);
  // True only when the player has been caught; eating a frightened ghost does not stop the tick.
  if (check_collisions(sound)) return;
  move_ghosts();
  if (check_collisions(sound)) return;
  if (pellets_left <= 0) {
    core.state = CLEARED;
    state_timer = CLEARED_TICKS;
    fruit.on = 0;
    sound.play(Sfx::fanfare);
  }
}

// While ghosts are frightened the scatter/chase clock is frozen and only the fright timer runs;
// when it reaches zero every ghost loses its fright at once.
void Zuvoman::phase_clock() {
  if (fright_timer > 0) {
    fright_timer -= 1;
    if (fright_timer == 0)
      for (Ghost& g : ghosts) g.frightened = false;
    return;
  }
  tick_down(phase_timer);
  // After LAST_PHASE the current phase lasts for the rest of the life. Each change flips every
  // active ghost's direction; ghosts in the house, leaving, as eyes or entering keep theirs.
  if (phase_timer > 0 || phase >= zuvoman::LAST_PHASE) return;
  phase += 1;
  phase_timer = zuvoman::PHASE_TICKS[std::size_t(phase)];
  for (Ghost& g : ghosts)
    if (g.mode == GhostMode::active) g.dir = g.dir.reversed();
}

void Zuvoman::steer_player(const Input& input) {
  // Held and newly pressed buttons both count, so a tap in the same tick as its press still turns
  // the player.
  const std::uint32_t b = input.held | input.pressed;
  // Later buttons override earlier ones: down over up, a horizontal key over a vertical one.
  if ((b & bit(Button::up)) != 0) player.wanted = zuvoman::UP;
  if ((b & bit(Button::down)) != 0) player.wanted = zuvoman::DOWN;
  if ((b & bit(Button::left)) != 0) player.wanted = zuvoman::LEFT;
  if ((b & bit(Button::right)) != 0) player.wanted = zuvoman::RIGHT;
  // A reversal takes effect at once, mid-cell, while any other turn waits for step_actor to reach
  // a point where player_can_enter is asked.
  if (player.dir.moving() && player.wanted == player.dir.reversed()) player.dir = player.wanted;
  const Pos before = player.pos;
  const Dir wanted = player.wanted;
  step_actor(maze, player.pos, player.dir, zuvoman::player_speed(level),
             [&](Cell cell, Dir current) { return player_can_enter(maze, wanted, cell, current); });
  if (player.dir.moving()) player.facing = player.dir;
  // Counts only ticks in which the player actually moved; draw_actors uses it to animate the
  // mouth, so the mouth freezes against a wall.
  if (player.pos != before) move_counter += 1;  // unsigned: wraps
}

void Zuvoman::eat(Sound& sound) {
  const Cell c = zuvoman::cell_of(player.pos);
  bool ate = false;
  // Outside the maze's rows there is nothing to eat.
  if (c.row >= 0 && c.row < zuvoman::ROWS) {
    char& here = maze[std::size_t(c.row)][std::size_t(c.col)];
    if (here == zuvoman::PELLET || here == zuvoman::POWER) {
      const bool power = here == zuvoman::POWER;
      here = zuvoman::EMPTY;
      pellets_left -= 1;
      pellets_eaten += 1;
      ate = true;
      if (power) {
        add_points(POWER_POINTS, sound);
        start_fright();
        sound.play(Sfx::powerup);
      } else {
        add_points(PELLET_POINTS, sound);
        // Only every second small pellet ticks the sound.
        if (pellets_eaten % 2 == 0) sound.play(Sfx::tick);
      }
    }
  }
  fruit_step(ate, sound);
}

void Zuvoman::fruit_step(bool ate, Sound& sound) {
  // The ate test makes each threshold fire once: pellets_eaten only changes on the tick a pellet
  // is eaten. A fruit already shown blocks a new one.
  if (ate && fruit.on == 0 && (pellets_eaten == FIRST_FRUIT_AT || pellets_eaten == SECOND_FRUIT_AT))
    fruit = zuvoman::Fruit{1, FRUIT_TICKS};
  // The fruit is collected by being in its cell while it is shown, checked on every play tick, not
  // only when a pellet is eaten.
  if (fruit.on == 0 || zuvoman::cell_of(player.pos) != zuvoman::FRUIT_CELL) return;
  fruit.on = 0;
  const std::int64_t last = std::int64_t(zuvoman::FRUIT_POINTS.size()) - 1;
  // Level 1 takes the first entry and levels past the table's end keep its last entry; level 0 is
  // clamped to the first.
  const std::uint32_t points = zuvoman::FRUIT_POINTS[std::size_t(std::clamp<std::int64_t>(std::int64_t(level) - 1, 0, last))];
  add_points(points, sound);
  popups.push_back({FRUIT_POPUP_X, FRUIT_POPUP_Y, points, FRUIT_POPUP_TICKS});
  sound.play(Sfx::bonus);
}

// Only active ghosts are frightened and turned back; ghosts in the house, leaving or entering are
// unaffected, as are eyes. A second power pellet restarts both the timer and the ghost-points
// chain at 200.
void Zuvoman::start_fright() {
  fright_timer = zuvoman::fright_ticks(level);
  ghosts_eaten = 0;
  for (Ghost& g : ghosts)
    if (g.mode == GhostMode::active) {
      g.frightened = true;
      g.dir = g.dir.reversed();
    }
}

// Eyes always head for the house exit, even phases send each ghost to its scatter corner, and odd
// phases use the chase rules below.
Cell Zuvoman::ghost_target(std::size_t i) const {
  const Ghost& g = ghosts[i % ghosts.size()];
  if (g.mode == GhostMode::eyes) return zuvoman::HOUSE_EXIT;
  if (phase % 2 == 0) return zuvoman::SCATTER_TARGETS[i % ghosts.size()];
  const Cell p = zuvoman::cell_of(player.pos);
  const Dir f = player.facing;
  // Chase targets that run past the side of the maze come back on the other side: columns are
  // reduced into 0..27. Rows are left alone; a target above or below the maze only enters the
  // distance sums.
  switch (i) {
    // Four cells ahead of the player. Example: player at (13, 20) facing left gives (9, 20).
    case 1:
      return Cell{nonneg_mod(p.col + 4 * f.dx, zuvoman::COLUMNS), p.row + 4 * f.dy};
    // Takes the point two cells ahead of the player and doubles the vector from ghost 0 to it.
    // Example: player at (13, 20) facing left gives (11, 20); with ghost 0 at (13, 14) the target
    // is (2·11 - 13, 2·20 - 14) = (9, 26).
    case 2: {
      const Cell g0 = zuvoman::cell_of(ghosts[0].pos);
      return Cell{nonneg_mod(2 * (p.col + 2 * f.dx) - g0.col, zuvoman::COLUMNS), 2 * (p.row + 2 * f.dy) - g0.row};
    }
    // Chases the player's cell directly unless within a squared distance under 65 (about 8 cells),
    // in which case it heads for its scatter corner.
    case 3: {
      const Cell own = zuvoman::cell_of(g.pos);
      const std::int32_t ex = own.col - p.col, ey = own.row - p.row;
      return ex * ex + ey * ey < SHY_DISTANCE_SQUARED ? zuvoman::SCATTER_TARGETS[3] : p;
    }
    default:
      return p;
  }
}

// Each ghost is updated on a copy and written back at the end. Ghosts move in index order, so
// ghost 2's target reads ghost 0's position after ghost 0 has already moved this tick.
void Zuvoman::move_ghosts() {
  for (std::size_t i = 0; i < ghosts.size(); ++i) {
    Ghost g = ghosts[i];
    switch (g.mode) {
      case GhostMode::house:
        tick_down(g.house_timer);
        if (g.house_timer <= 0) g.mode = GhostMode::leaving;
        break;
      case GhostMode::leaving: {
        // The horizontal gap closes first, up to LEAVE_SPEED; the vertical move gets only what is
        // left of that budget, so a ghost that still has far to go sideways does not rise, and
        // each tick moves at most LEAVE_SPEED units in total.
        const std::int32_t h = clamp_to(zuvoman::HOUSE_EXIT_POS.x - g.pos.x, zuvoman::LEAVE_SPEED);
        g.pos.x += h;
        g.pos.y += clamp_to(zuvoman::HOUSE_EXIT_POS.y - g.pos.y, zuvoman::LEAVE_SPEED - std::abs(h));
        // Exact equality: the clamps never overshoot, so the exit point is always reached exactly.
        if (g.pos == zuvoman::HOUSE_EXIT_POS) {
          g.mode = GhostMode::active;
          g.dir = zuvoman::LEFT;
        }
        break;
      }
      case GhostMode::active:
      case GhostMode::eyes: {
        const bool eyes = g.mode == GhostMode::eyes;
        // Eyes ignore fright, so a ghost that has just been eaten keeps eye speed and its target.
        const bool scared = !eyes && g.frightened;
        const zuvoman::GhostChoice choice{eyes, maze, scared, ghost_target(i)};
        const Cell c = zuvoman::cell_of(g.pos);
        // The tunnel test uses the cell at the start of the move, and tunnel speed applies only to
        // ghosts that are neither eyes nor frightened.
        const bool tunnel = c.row == TUNNEL_ROW && (c.col < TUNNEL_LEFT_END || c.col > TUNNEL_RIGHT_END);
        const std::int32_t speed = eyes     ? zuvoman::EYES_SPEED
                                   : scared ? zuvoman::FRIGHT_SPEED
                                   : tunnel ? zuvoman::TUNNEL_SPEED
                                            : zuvoman::ghost_speed(level);
        step_actor(maze, g.pos, g.dir, speed,
                   [&choice](Cell cell, Dir current) { return choose_ghost_dir(choice, cell, current); });
        // Eyes become entering only on the exact exit point, where choose_ghost_dir has stopped
        // them.
        if (eyes && g.pos == zuvoman::HOUSE_EXIT_POS) g.mode = GhostMode::entering;
        break;
      }
      case GhostMode::entering: {
        // The reverse of leaving: vertical first, then sideways with the remaining budget, towards
        // ghost i's own slot in the house.
        const std::int32_t v = clamp_to(zuvoman::HOUSE_ENTRY_Y - g.pos.y, zuvoman::ENTER_SPEED);
        g.pos.y += v;
        g.pos.x += clamp_to(zuvoman::HOUSE_ENTRY_X[i] - g.pos.x, zuvoman::ENTER_SPEED - std::abs(v));
        if (g.pos == Pos{zuvoman::HOUSE_ENTRY_X[i], zuvoman::HOUSE_ENTRY_Y}) {
          // Back home the ghost is no longer eyes and leaves again at once, not frightened,
          // through the leaving path.
          g.mode = GhostMode::leaving;
          g.frightened = false;
        }
        break;
      }
    }
    ghosts[i] = g;
  }
}

bool Zuvoman::check_collisions(Sound& sound) {
  for (Ghost& g : ghosts) {
    // Ghosts in the house, leaving, as eyes or entering pass through the player.
    if (g.mode != GhostMode::active) continue;
    // The horizontal distance the short way round, across the tunnel's wrap.
    const std::int32_t d = nonneg_mod(g.pos.x - player.pos.x + zuvoman::WRAP_X / 2, zuvoman::WRAP_X) - zuvoman::WRAP_X / 2;
    const std::int32_t e = g.pos.y - player.pos.y;
    if (std::abs(d) > CONTACT || std::abs(e) > CONTACT) continue;
    if (g.frightened) {
      // The count before this ghost sets the shift, so the first ghost of a fright is worth 200.
      const std::uint32_t n = ghosts_eaten;
      ghosts_eaten = add_sat(ghosts_eaten, 1);
      const std::uint32_t points = GHOST_POINTS << std::min(n, MAX_GHOST_DOUBLINGS);
      g.mode = GhostMode::eyes;
      g.frightened = false;
      add_points(points, sound);
      // Pop-up coordinates are in pixels, the same conversion as pixel_x and pixel_y, 24 pixels
      // lower to sit below the maze's top offset.
      popups.push_back({g.pos.x / 16, g.pos.y / 16 + 24, points, GHOST_POPUP_TICKS});
      sound.play(Sfx::hit);
      // Several frightened ghosts can be eaten in the same tick.
      continue;
    }
    // Takes a life unless none is left, so lives cannot wrap below zero.
    lives -= std::min(lives, 1u);
    core.state = DYING;
    state_timer = DYING_TICKS;
    sound.play(Sfx::explode);
    return true;
  }
  return false;
}

// ---- Drawing ----

namespace {

constexpr std::int32_t VIEW_W = 224, VIEW_H = 256, CENTRE_X = 112;
constexpr std::int32_t CELL_PX = 8, MAZE_Y = 24;
// Position units per pixel.
constexpr std::int32_t UNITS_PER_PX = 16;
constexpr std::array<Colour, 4> DEFAULT_GHOST_COLOURS = {0xFF3B3B, 0xFFB8FF, 0x00E5FF, 0xFFB852};
constexpr Colour WALL_BLUE = 0x3A5AFF, WALL_FLASH = 0xF0F2F7;
constexpr std::uint32_t WALL_FILL_SHADE = 28;
constexpr std::int32_t WALL_FLASH_TICKS = 15;
constexpr Colour PELLET_COLOUR = 0xFFB8AE, DOOR_COLOUR = 0xFFB8FF, PLAYER_COLOUR = 0xFFE14A;
constexpr Colour POPUP_COLOUR = 0x00E5FF, READY_COLOUR = 0xFFE14A, EYE_BLACK = 0x000000;
constexpr Colour FRIGHT_BODY = 0x2121FF, FRIGHT_FACE = 0xFFB8AE, FLASH_BODY = 0xF0F2F7, FLASH_FACE = 0xFF3B3B;
constexpr Colour EYE_WHITE = 0xF0F2F7, PUPIL = 0x2121FF;
constexpr Colour CHERRY_RED = 0xFF3B3B, CHERRY_SHINE = 0xFFB0B0, CHERRY_STEM = 0x2EE84A;
constexpr std::uint32_t POWER_BLINK_TICKS = 12;
constexpr std::int32_t FLASH_FROM = 120, FLASH_TICKS = 10;
constexpr std::uint32_t GHOST_FRAME_TICKS = 8;
constexpr std::int32_t GHOSTS_SHOWN_ABOVE = 80, PLAYER_SHOWN_FROM = 21;
constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
constexpr float STOPPED_MOUTH = 0.5f;
constexpr float EYE_HIDDEN_FROM = 3.0f;
constexpr std::array<float, 4> MOUTH = {0.1f, 0.5f, 0.9f, 0.5f};
constexpr std::int32_t DISC_REACH = 6, DISC_RADIUS_SQUARED = 40;
constexpr std::uint32_t MAX_SPARE_LIVES = 6;

using GhostRows = std::array<std::string_view, 12>;
constexpr std::array<GhostRows, 2> GHOST_ROWS = {{
    {"....####....", "..########..", ".##########.", "############", "############", "############",
     "############", "############", "############", "############", "###.####.###", "##...##...##"},
    {"....####....", "..########..", ".##########.", "############", "############", "############",
     "############", "############", "############", "############", "#.###..###.#", ".##..##..##."},
}};
// The frightened face's zigzag mouth, relative to the ghost's centre.
constexpr std::array<std::array<std::int32_t, 2>, 8> ZIGZAG = {
    {{-4, 2}, {-2, 2}, {0, 2}, {2, 2}, {-3, 3}, {-1, 3}, {1, 3}, {3, 3}}};
constexpr std::array<std::array<std::int32_t, 2>, 8> CHERRY_STEMS = {
    {{1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}};
constexpr std::array<std::string_view, 4> ROLES = {"FONCE SUR VOUS", "VOUS COUPE LA ROUTE", "VOUS PREND EN TENAILLE",
                                                   "N'EN FAIT QU'À SA TÊTE"};

// The colour of ghost i: the season's palette when it has one, else the default four.
Colour ghost_colour(const Theme& theme, std::size_t i) {
  // The season palette is used only while the season is active and has one; the index wraps every
  // four ghosts.
  if (theme.season_active() && theme.piece_colours) return (*theme.piece_colours)[i % 4];
  return DEFAULT_GHOST_COLOURS[i % 4];
}

// The pixel of a position (units to pixels, truncating toward zero, the maze 24 rows down).
constexpr std::int32_t pixel_x(Pos p) { return p.x / UNITS_PER_PX; }
constexpr std::int32_t pixel_y(Pos p) { return p.y / UNITS_PER_PX + MAZE_Y; }

// The power pellet: a 6x6 blob with cut corners, its top-left at (x, y).
void draw_power_pellet(Canvas& canvas, std::int32_t x, std::int32_t y) {
  canvas.fill_rect(x + 1, y, 4, 1, PELLET_COLOUR);
  canvas.fill_rect(x, y + 1, 6, 4, PELLET_COLOUR);
  canvas.fill_rect(x + 1, y + 5, 4, 1, PELLET_COLOUR);
}

// The mouth table's entry for a counter (taken modulo 4).
float mouth_at(std::uint32_t counter) { return MOUTH[counter % MOUTH.size()]; }

}  // namespace

// Paints the pixels of a disc of radius squared 40 within a 13x13 box, leaving out those whose
// angle from the centre is within mouth radians of the facing direction (from dx, dy). The
// absolute angle difference is folded into 0..pi before comparing. The centre pixel is always
// painted because its angle is undefined.
void Zuvoman::draw_player(Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t dx, std::int32_t dy,
                          float mouth) {
  const float a = std::atan2(float(dy), float(dx));
  for (std::int32_t oy = -DISC_REACH; oy <= DISC_REACH; ++oy)
    for (std::int32_t ox = -DISC_REACH; ox <= DISC_REACH; ++ox) {
      if (ox * ox + oy * oy > DISC_RADIUS_SQUARED) continue;
      bool paint = ox == 0 && oy == 0;
      if (!paint) {
        const float m = std::fmod(std::fabs(std::atan2(float(oy), float(ox)) - a), TWO_PI);
        const float delta = m > PI ? TWO_PI - m : m;
        paint = delta > mouth;
      }
      if (paint) canvas.put_pixel(cx + ox, cy + oy, PLAYER_COLOUR);
    }
  // At a mouth of 3 radians or more the eye would sit inside the open mouth, so it is not drawn.
  if (mouth < EYE_HIDDEN_FROM) {
    if (dx != 0)
      canvas.put_pixel(cx + dx, cy - 3, EYE_BLACK);
    else
      canvas.put_pixel(cx - 3, cy + dy, EYE_BLACK);
  }
}

// Frightened ghosts show the frightened face and no eyes. Eyes and entering ghosts have no body,
// so only their eyes are drawn.
void Zuvoman::draw_ghost(Canvas& canvas, std::int32_t cx, std::int32_t cy, Colour colour, const Ghost& ghost,
                         bool flash, std::uint32_t frame_index) {
  const bool body = ghost.mode == GhostMode::house || ghost.mode == GhostMode::leaving ||
                    ghost.mode == GhostMode::active;
  if (body) {
    const bool scared = ghost.frightened;
    canvas.draw_pattern(GHOST_ROWS[frame_index % 2], cx - 6, cy - 6, 1,
                        scared ? (flash ? FLASH_BODY : FRIGHT_BODY) : colour);
    if (scared) {
      const Colour face = flash ? FLASH_FACE : FRIGHT_FACE;
      canvas.fill_rect(cx - 3, cy - 2, 2, 2, face);
      canvas.fill_rect(cx + 1, cy - 2, 2, 2, face);
      for (const auto& [ox, oy] : ZIGZAG) canvas.put_pixel(cx + ox, cy + oy, face);
      return;
    }
  }
  // The eyes look where the ghost goes.
  for (const std::int32_t left : {cx - 4, cx + 1}) {
    canvas.fill_rect(left, cy - 3, 3, 4, EYE_WHITE);
    // The pupil shifts one pixel along the ghost's direction within the eye white.
    canvas.fill_rect(left + ghost.dir.dx + 1, cy + ghost.dir.dy - 2, 2, 2, PUPIL);
  }
}

void Zuvoman::draw_fruit(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme, std::int32_t x,
                         std::int32_t y) {
  // The cherry is drawn only when draw_season_sprite calls this fallback; x, y is its top-left.
  arcade::draw_season_sprite(index, frame, canvas, theme, x, y, [](Canvas& c, std::int32_t ax, std::int32_t ay) {
    c.fill_rect(ax, ay + 4, 3, 3, CHERRY_RED);
    c.fill_rect(ax + 4, ay + 5, 3, 3, CHERRY_RED);
    c.put_pixel(ax, ay + 4, CHERRY_SHINE);
    for (const auto& [sx, sy] : CHERRY_STEMS) c.put_pixel(ax + sx, ay + sy, CHERRY_STEM);
  });
}

// Drawing order sets the layering: maze, then fruit, then player and ghosts, then score pop-ups,
// then the bottom row of spare lives and level.
void Zuvoman::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  draw_maze(canvas, theme);
  if (fruit.on != 0)
    draw_fruit(level, core.frame, canvas, theme, CELL_PX * zuvoman::FRUIT_CELL.col,
               MAZE_Y + CELL_PX * zuvoman::FRUIT_CELL.row);
  draw_actors(canvas, theme);
  for (const zuvoman::MazePopup& p : popups)
    canvas.draw_text(std::to_string(p.points), p.x, p.y - 3, 1, POPUP_COLOUR, Align::centre);
  // Signed, so that no life left shows none.
  const std::int64_t spare = std::clamp<std::int64_t>(std::int64_t(lives) - 1, 0, MAX_SPARE_LIVES);
  for (std::int32_t i = 0; i < std::int32_t(spare); ++i)
    draw_player(canvas, 14 + 15 * i, 245, 1, 0, STOPPED_MOUTH);
  canvas.draw_text(tr_fmt("NIVEAU {}", level), 216, 242, 1, arcade::WHITE, Align::right);
  if (core.state == READY) canvas.draw_text(tr("PRÊT !"), CENTRE_X, 144, 1, READY_COLOUR, Align::centre);
}

void Zuvoman::draw_maze(Canvas& canvas, const Theme& theme) const {
  // The walls alternate between flash and normal colour every 15 ticks of the clearing pause.
  const bool flash = core.state == CLEARED && (state_timer / WALL_FLASH_TICKS) % 2 == 0;
  // In a season the walls take the season's title colour as it is (no default-green swap).
  const Colour wall = flash ? WALL_FLASH : theme.season_active() ? theme.title() : WALL_BLUE;
  const Colour fill = arcade::scale_colour(wall, WALL_FILL_SHADE);
  // Power pellets blink every 12 frames only during play; in every other state they stay visible.
  const bool power_hidden = core.state == PLAY && (core.frame / POWER_BLINK_TICKS) % 2 == 1;
  for (std::int32_t r = 0; r < zuvoman::ROWS; ++r)
    for (std::int32_t c = 0; c < zuvoman::COLUMNS; ++c) {
      const std::int32_t x = CELL_PX * c, y = MAZE_Y + CELL_PX * r;
      switch (maze[std::size_t(r)][std::size_t(c)]) {
        case zuvoman::WALL: {
          canvas.fill_rect(x, y, CELL_PX, CELL_PX, fill);
          const auto is_wall = [this](std::int32_t cc, std::int32_t rr) {
            return maze[std::size_t(rr)][std::size_t(cc)] == zuvoman::WALL;
          };
          // Each wall cell gets an outline on every side that faces a non-wall cell. Sides on the
          // maze's border are skipped, which also keeps the neighbour lookups inside the maze.
          if (r > 0 && !is_wall(c, r - 1)) canvas.fill_rect(x, y, CELL_PX, 1, wall);
          if (r < zuvoman::ROWS - 1 && !is_wall(c, r + 1)) canvas.fill_rect(x, y + CELL_PX - 1, CELL_PX, 1, wall);
          if (c > 0 && !is_wall(c - 1, r)) canvas.fill_rect(x, y, 1, CELL_PX, wall);
          if (c < zuvoman::COLUMNS - 1 && !is_wall(c + 1, r)) canvas.fill_rect(x + CELL_PX - 1, y, 1, CELL_PX, wall);
          break;
        }
        case zuvoman::DOOR:
          canvas.fill_rect(x, y + 3, CELL_PX, 2, DOOR_COLOUR);
          break;
        case zuvoman::PELLET:
          canvas.fill_rect(x + 3, y + 3, 2, 2, PELLET_COLOUR);
          break;
        case zuvoman::POWER:
          if (!power_hidden) draw_power_pellet(canvas, x + 1, y + 1);
          break;
        default:
          break;
      }
    }
}

void Zuvoman::draw_actors(Canvas& canvas, const Theme& theme) const {
  bool show_player = true, show_ghosts = true;
  Dir facing = player.facing;
  // The mouth changes every 3 moves of the player; a stopped player shows a half-open mouth.
  float mouth = player.dir.moving() ? mouth_at(move_counter / 3) : STOPPED_MOUTH;
  if (core.state == DYING) {
    // state_timer counts down during dying: ghosts vanish once it is 80 or less and the player at
    // 20 or less. Example: at t = 65 the mouth is pi/2; from about t = 33 it passes 3 radians and
    // the eye is dropped.
    const std::int32_t t = state_timer;
    show_player = t >= PLAYER_SHOWN_FROM;
    show_ghosts = t > GHOSTS_SHOWN_ABOVE;
    facing = zuvoman::UP;
    // The mouth opens from 0 to pi over 70 ticks.
    mouth = std::min((100.0f - float(t)) / 70.0f * PI, PI);
  } else if (core.state == CLEARED) {
    show_player = show_ghosts = false;
  }
  if (show_player) draw_player(canvas, pixel_x(player.pos), pixel_y(player.pos), facing.dx, facing.dy, mouth);
  if (!show_ghosts) return;
  // Frightened ghosts flash in the last 120 ticks of a fright, alternating every 10 ticks; the
  // flag has no effect on ghosts that are not frightened.
  const bool flash = fright_timer < FLASH_FROM && (fright_timer / FLASH_TICKS) % 2 == 0;
  const std::uint32_t half = (core.frame / GHOST_FRAME_TICKS) % 2;
  for (std::size_t i = 0; i < ghosts.size(); ++i) {
    const Ghost& g = ghosts[i];
    std::int32_t bob = 0;
    if (g.mode == GhostMode::house) {
      // Ghosts waiting in the house bob one pixel, even and odd indices in opposite directions.
      const bool up = (half == 0) == (i % 2 == 0);
      bob = up ? -1 : 1;
    }
    draw_ghost(canvas, pixel_x(g.pos), pixel_y(g.pos) + bob, ghost_colour(theme, i), g, flash, half);
  }
}

void Zuvoman::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const std::uint32_t frame = core.frame;
  const std::uint32_t half = (frame / GHOST_FRAME_TICKS) % 2;
  canvas.draw_text("ZUVO-MAN", CENTRE_X, 44, 3, title, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), CENTRE_X, 72, 1, accent, Align::centre);
  // A body-drawn ghost looking right, used for the role list and the chase along the bottom.
  const Ghost posing{{}, zuvoman::RIGHT, 0, GhostMode::active, false};
  for (std::size_t i = 0; i < ROLES.size(); ++i) {
    const std::int32_t row = 16 * std::int32_t(i);
    const Colour c = ghost_colour(theme, i);
    draw_ghost(canvas, 36, 95 + row, c, posing, false, half);
    canvas.draw_text(tr(ROLES[i]), 50, 92 + row, 1, c, Align::left);
  }
  canvas.fill_rect(77, 163, 2, 2, PELLET_COLOUR);
  canvas.draw_text(tr_fmt("{} PTS", PELLET_POINTS), 86, 160, 1, arcade::WHITE, Align::left);
  draw_power_pellet(canvas, 130, 160);
  canvas.draw_text(tr_fmt("{} PTS", POWER_POINTS), 140, 160, 1, arcade::WHITE, Align::left);
  draw_fruit(level, frame, canvas, theme, 82, 174);
  canvas.draw_text(tr("= BONUS"), 94, 175, 1, accent, Align::left);
  // A ghost chasing the player across the screen, both coming back in on the left.
  const std::int32_t u = std::int32_t((frame / 2) % 304);
  draw_player(canvas, u - 40, 196, 1, 0, mouth_at(frame / 4));
  draw_ghost(canvas, u - 60, 196, ghost_colour(theme, 0), posing, false, half);
  // The prompt blinks, shown for 30 frames out of every 60.
  if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), CENTRE_X, 216, 1, title, Align::centre);
}
