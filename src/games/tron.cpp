// ZUVOTRON's rules, computer driver and drawing; see tron.h.
#include "games/tron.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "base/numeric.h"
#include "base/rng.h"
#include "engine/background.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"

using tron::Bike;

namespace {

// Pausing by key, back or op applies only in PLAY, and back during ROUND_OVER goes to the title;
// the panel's state list names only OVER.
constexpr arcade::Rules RULES{
    .paused = Tron::PAUSED,
    .over = Tron::OVER,
    .key_pauses = arcade::states({Tron::PLAY}),
    .back_pauses = arcade::states({Tron::PLAY}),
    .op_pauses = arcade::states({Tron::PLAY}),
    .back_to_title = arcade::states({Tron::ROUND_OVER}),
    .digits = 5,
    .panel = {110, 16, 207, 30, 185, arcade::states({Tron::OVER})},
};

// Where each bike starts, heading where, and whether a computer drives it in a one-player run.
struct Start {
  std::int32_t x, y;
  std::uint32_t direction;
  bool computer;
};
// Bike 0 starts at the bottom heading up (code 0), bike 1 at the top heading down, bike 2 at the
// left heading right and bike 3 at the right heading left, all riding towards the centre;
// new_round overrides bike 1's computer flag by mode.
constexpr std::array<Start, tron::MAX_BIKES> STARTS = {{
    {27, 46, 0, false},
    {27, 5, 2, true},
    {5, 26, 1, true},
    {48, 26, 3, true},
}};

// Any of the four arrows on the title screen toggles the player count.
constexpr std::uint32_t ARROWS = bit(Button::left) | bit(Button::right) | bit(Button::up) | bit(Button::down);

// Round set-up and bonus timing.
constexpr std::int32_t FIRST_BONUS_TICKS = 120;
// The draws are inclusive, so the first bonus waits 120 to 299 ticks and each later one 240 to
// 479.
constexpr std::int32_t FIRST_BONUS_SPREAD = 179;
constexpr std::int32_t NEXT_BONUS_TICKS = 240;
constexpr std::int32_t NEXT_BONUS_SPREAD = 239;
// The top-left is kept at least 2 cells in from the edges: x up to 50 puts x + 1 at 51 of 0..53,
// and y up to 48 puts y + 1 at 49 of 0..51.
constexpr std::int32_t BONUS_MIN_X = 2, BONUS_MAX_X = 50, BONUS_MIN_Y = 2, BONUS_MAX_Y = 48;
constexpr std::uint32_t BONUS_KINDS = 4;
// From this round on, a one-player run steps every tick instead of every second tick.
constexpr std::uint32_t FAST_FROM_ROUND = 5;

// Scoring, each times the round.
constexpr std::uint64_t BONUS_POINTS = 250;
// Paid when the human is the last bike left, as 1000 * round, so round 3 pays 3000.
constexpr std::uint64_t ROUND_POINTS = 1000;

// The computer driver.
constexpr std::uint32_t CAP_PER_ROUND = 30;
// space_cap is 30 * min(round, 12) + 40: 70 in round 1, 400 from round 12 on.
constexpr std::uint32_t CAP_GROWTH_ROUNDS = 12;  // 30 * 12 = 360, the cap's growth limit
constexpr std::int32_t CAP_BASE = 40;
// The chance falls by 0.01 per round, from 0.05 in round 1 to 0.01 in round 5, and is held at no
// less than 0 after that.
constexpr float RANDOM_MOVE_BASE = 0.06f;
constexpr float RANDOM_MOVE_PER_ROUND = 0.01f;
constexpr std::int64_t STRAIGHT_BIAS_ODDS = 40;  // keeps going straight 39 times in 40
// Measured as the Manhattan distance from the bike to the bonus's top-left cell.
constexpr std::int32_t CHASE_RANGE = 11;

// k * round, held to u32.
std::uint32_t times_round(std::uint64_t k, std::uint32_t round) {
  // The product is taken in 64 bits, so only the clamp to the u32 maximum can change it; 250 * 3
  // gives 750.
  const std::uint64_t v = k * round;
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : std::uint32_t(v);
}

// An arena cell.
struct Cell {
  std::int32_t x = 0, y = 0;
};

// The cell a bike at (x, y) enters heading `direction`.
Cell next_cell(std::int32_t x, std::int32_t y, std::uint32_t direction) {
  // The direction is reduced modulo 4, so any code maps to one of the four steps.
  const tron::Step d = tron::BIKE_DIRS[direction % 4];
  return {x + d.dx, y + d.dy};
}

// Whether the cell lies inside the arena and is free.
bool free_cell(const tron::Arena& arena, std::int32_t x, std::int32_t y) {
  // The inside test runs first, so cell_index only ever sees a cell inside the arena.
  return tron::inside(x, y) && arena[tron::cell_index(x, y)] == 0;
}

}  // namespace

namespace tron {

std::int32_t free_space(const Arena& arena, std::int32_t x, std::int32_t y, std::int32_t cap) {
  // No fill runs for a cap below 1 or a blocked start cell; both give 0.
  if (cap < 1 || !free_cell(arena, x, y)) return 0;
  // A cell is marked when it is pushed, not when it is popped, so no cell enters the stack twice.
  std::array<std::uint8_t, CELLS> seen{};
  // Left uninitialised because only slots below top are read; indices reach at most 2807, which
  // fits 16 bits.
  std::array<std::uint16_t, CELLS> stack;  // every cell is pushed at most once
  std::size_t top = 0;
  const std::size_t start = cell_index(x, y);
  stack[top++] = std::uint16_t(start);
  seen[start] = 1;
  std::int32_t counted = 0;
  while (top > 0) {
    const std::uint16_t c = stack[--top];
    // counted is the number of cells popped so far.
    counted += 1;
    const std::int32_t cx = c % COLUMNS, cy = c / COLUMNS;
    for (const Step d : BIKE_DIRS) {
      const std::int32_t nx = cx + d.dx, ny = cy + d.dy;
      if (!inside(nx, ny)) continue;
      const std::size_t n = cell_index(nx, ny);
      if (arena[n] != 0 || seen[n] != 0) continue;
      seen[n] = 1;
      stack[top++] = std::uint16_t(n);
    }
    // counted cells plus at least one waiting cell make at least cap cells, so the fill stops
    // early; with cap 70 it returns 70 after the 69th pop if the stack is not empty.
    if (counted >= cap - 1 && top > 0) return cap;  // cells still wait: the region reaches the cap
  }
  // The stack emptied before the cap was reached, so this is the exact region size.
  return counted;
}

}  // namespace tron

// ---- Record ----

const arcade::Rules& Tron::rules() { return RULES; }

// Reserving the largest sizes lets the round set-up and turn queues fill without reallocating.
Tron::Tron() : arcade::Game(RULES) {
  bikes.reserve(tron::MAX_BIKES);
  for (auto& q : queues) q.reserve(MAX_QUEUED_TURNS);
}

// Round 0 counts as round 1 so that r - 1 cannot wrap; rounds 1 and 2 give 2 bikes, 3 and 4 give
// 3, and round 5 on gives 4, since (5 - 1) / 2 = 2.
std::size_t Tron::bike_count(std::uint32_t r, bool two) {
  if (two) return 2;
  const std::uint32_t extra = (std::max<std::uint32_t>(r, 1) - 1) / 2;
  return 2 + std::min<std::size_t>(extra, 2);
}

std::int32_t Tron::step_interval(std::uint32_t r, bool two) { return r < FAST_FROM_ROUND || two ? 2 : 1; }

std::int32_t Tron::space_cap(std::uint32_t r) {
  return std::int32_t(CAP_PER_ROUND * std::min(r, CAP_GROWTH_ROUNDS)) + CAP_BASE;
}

float Tron::random_move_chance(std::uint32_t r) {
  return std::max(RANDOM_MOVE_BASE - RANDOM_MOVE_PER_ROUND * float(r), 0.0f);
}

// two_players is kept, so the mode picked on the title screen carries into the run.
void Tron::new_game(Sound&) {
  core.score = 0;
  round = 1;
  wins = {0, 0};
  new_round();
}

void Tron::new_round() {
  arena.fill(0);
  for (auto& q : queues) q.clear();
  bonus.reset();
  // The countdown is drawn again each round, so the bonus timing does not carry over between
  // rounds.
  bonus_countdown = FIRST_BONUS_TICKS + std::int32_t(rng::range(0, FIRST_BONUS_SPREAD));
  popup.on = false;
  winner.reset();
  step_counter = 0;
  bikes.clear();
  const std::size_t n = bike_count(round, two_players);
  for (std::size_t i = 0; i < n; ++i) {
    const Start& s = STARTS[i];
    // Bike 1 is the second human in two-player mode and a computer otherwise; bikes 2 and 3 only
    // appear in one-player rounds.
    const bool computer = i == 1 ? !two_players : s.computer;
    bikes.push_back(Bike{s.direction, s.x, s.y, true, computer});
    // Each start cell is marked with i + 1 at once, so a bike entering another's start cell
    // crashes.
    arena[tron::cell_index(s.x, s.y)] = std::uint8_t(i + 1);
  }
  core.state = PLAY;
}

void Tron::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  // The arrows on the title screen switch between one and two players. A start key there would
  // have started a game and back would have left, so with back pressed the title was only just
  // reached (from the round over or the game over), and the arrows do nothing on that tick.
  if (core.state == TITLE && !input.was_pressed(Button::back) && (input.pressed & ARROWS) != 0) {
    // Each press toggles, so two arrows pressed on the same tick flip the count only once.
    two_players = !two_players;
    sound.play(Sfx::tick);
  }
  // The pop-up counts down on every call, whatever the state.
  if (popup.on) {
    popup.timer -= 1;
    if (popup.timer <= 0) popup.on = false;
  }
  if (core.state == PLAY) {
    play_tick(input, sound, events);
  } else if (core.state == ROUND_OVER) {
    round_over_timer -= 1;
    if (round_over_timer > 0) return;
    // Only a one-player run moves to a harder round; a two-player match stays on round 1 and keeps
    // its 2-tick pace.
    if (!two_players) round = add_sat(round, 1);
    new_round();
  }
}

void Tron::queue_turns(const Input& input) {
  // A press adds its turn only while fewer than two wait, so extra presses are dropped rather than
  // stored.
  auto push = [&](std::size_t q, Button b, std::int32_t turn) {
    if (input.was_pressed(b) && queues[q].size() < MAX_QUEUED_TURNS) queues[q].push_back(turn);
  };
  if (two_players) {
    push(0, Button::p1_left, -1);
    push(0, Button::p1_right, +1);
    push(1, Button::p2_left, -1);
    push(1, Button::p2_right, +1);
  } else {
    // In one-player mode, with both arrows pressed on the same tick, the left turn is queued
    // first.
    push(0, Button::left, -1);
    push(0, Button::right, +1);
  }
}

void Tron::place_bonus() {
  for (int i = 0; i < BONUS_TRIES; ++i) {
    const auto x = std::int32_t(rng::range(BONUS_MIN_X, BONUS_MAX_X));
    const auto y = std::int32_t(rng::range(BONUS_MIN_Y, BONUS_MAX_Y));
    // A spot is taken only when all four cells of the square are free.
    if (free_cell(arena, x, y) && free_cell(arena, x + 1, y) && free_cell(arena, x, y + 1) &&
        free_cell(arena, x + 1, y + 1)) {
      bonus = tron::Bonus{x, y, std::uint32_t(rng::range(0, BONUS_KINDS - 1))};
      return;
    }
  }
  // After 200 failed draws the bonus is tried again after a short retry delay rather than left off
  // for the rest of the round.
  bonus_countdown = BONUS_RETRY_TICKS;
}

void Tron::play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  queue_turns(input);
  // The countdown runs only while no bonus is on the arena.
  if (!bonus) {
    tick_down(bonus_countdown);
    if (bonus_countdown <= 0) place_bonus();
  }
  step_counter += 1;
  // With an interval of 2 the counter reaches 1 and returns, then reaches 2 and steps, so the
  // bikes move on every second tick.
  if (step_counter < step_interval(round, two_players)) return;
  step_counter = 0;
  step(sound, events);
}

// ---- The step ----

void Tron::turn(std::size_t index) {
  Bike& b = bikes[index];
  if (b.computer) {
    b.direction = choose_turn(index);
    return;
  }
  // Bikes past the two queues have no keys; in practice they are computer bikes handled above.
  if (index >= queues.size() || queues[index].empty()) return;
  auto& q = queues[index];
  const std::int32_t t = q.front();
  // Only one queued turn is used per step, so a quick double press turns on two steps in a row.
  q.erase(q.begin());
  // A left turn adds 3 and a right turn adds 1; heading up (0) and turning left gives 3, heading
  // left.
  b.direction = (b.direction + (t < 0 ? 3u : 1u)) % 4;
}

void Tron::take_bonus(std::size_t index, Sound& sound) {
  const std::uint32_t points = times_round(BONUS_POINTS, round);
  // Only the human in a one-player run scores the bonus; a computer taking it shows a pop-up with
  // 0 points, which draw_arena skips, and plays a blip instead.
  if (index == 0 && !two_players) {
    arcade::add_score(core, points);
    popup = tron::Popup{true, bonus->x, bonus->y, points, POPUP_TICKS};
    sound.play(Sfx::powerup);
  } else {
    // In two-player mode the points are shown but added to no score.
    popup = tron::Popup{true, bonus->x, bonus->y, two_players ? points : 0, POPUP_TICKS};
    sound.play(two_players ? Sfx::powerup : Sfx::blip);
  }
  bonus.reset();
  bonus_countdown = NEXT_BONUS_TICKS + std::int32_t(rng::range(0, NEXT_BONUS_SPREAD));
}

void Tron::step(Sound& sound, std::vector<GameEvent>& events) {
  if (bikes.empty()) return;  // never in play: a round always sets bikes up
  const std::size_t n = std::min(bikes.size(), tron::MAX_BIKES);
  // All turns are chosen before any bike moves, so the order of the bikes does not favour anyone.
  for (std::size_t i = 0; i < n; ++i)
    if (bikes[i].alive) turn(i);  // every decision sees the arena as it was before the step

  std::array<Cell, tron::MAX_BIKES> next{};
  for (std::size_t i = 0; i < n; ++i) next[i] = next_cell(bikes[i].x, bikes[i].y, bikes[i].direction);
  std::array<bool, tron::MAX_BIKES> crashed{};
  bool any_crash = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!bikes[i].alive) continue;
    // A bike swapping cells with another hits that bike's head cell, which is already marked in
    // the arena.
    bool out = !free_cell(arena, next[i].x, next[i].y);
    for (std::size_t j = 0; j < n && !out; ++j)
      out = j != i && bikes[j].alive && next[j].x == next[i].x && next[j].y == next[i].y;
    crashed[i] = out;
    any_crash = any_crash || out;
  }
  // Crashes are applied only after every test, so one bike's crash cannot change another's result
  // in the same step.
  for (std::size_t i = 0; i < n; ++i)
    if (crashed[i]) bikes[i].alive = false;  // it stays where it was; its trail stays

  for (std::size_t i = 0; i < n; ++i) {
    Bike& b = bikes[i];
    if (!b.alive) continue;
    b.x = next[i].x;
    b.y = next[i].y;
    arena[tron::cell_index(b.x, b.y)] = std::uint8_t(i + 1);
    // The bonus is reset inside take_bonus, so only the first bike in index order to enter it in a
    // step takes it.
    if (bonus && b.x >= bonus->x && b.x < bonus->x + 2 && b.y >= bonus->y && b.y < bonus->y + 2)
      take_bonus(i, sound);
  }
  if (any_crash) sound.play(Sfx::hit);
  // The human earns round points for every step it survives.
  if (!two_players && bikes[0].alive) arcade::add_score(core, round);
  end_round(sound, events);
}

void Tron::end_round(Sound& sound, std::vector<GameEvent>& events) {
  const std::size_t n = std::min(bikes.size(), tron::MAX_BIKES);
  std::size_t alive = 0, last = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (bikes[i].alive) {
      alive += 1;
      last = i;
    }
  if (two_players) {
    // The round goes on while two riders remain; if both crash in the same step winner stays empty
    // and no win is counted.
    if (alive >= 2) return;
    winner.reset();
    if (alive == 1) {
      winner = last;
      if (last < wins.size()) wins[last] = add_sat(wins[last], 1);
    }
    sound.play(Sfx::explode);
    // The first player to reach WINS_TO_WIN won rounds ends the match.
    if (wins[0] >= WINS_TO_WIN || wins[1] >= WINS_TO_WIN) {
      core.state = OVER;  // a match at one keyboard files no result
    } else {
      core.state = ROUND_OVER;
      round_over_timer = ROUND_OVER_TICKS;
    }
    return;
  }
  // The human's crash ends the run even if computer bikes remain.
  if (!bikes[0].alive) {
    winner.reset();
    sound.play(Sfx::explode);
    arcade::end_run(RULES, core, round, events);
  } else if (alive == 1) {
    winner = 0;
    arcade::add_score(core, times_round(ROUND_POINTS, round));
    core.state = ROUND_OVER;
    round_over_timer = ROUND_OVER_TICKS;
    sound.play(Sfx::fanfare);
  }
}

// ---- The computer driver ----

std::uint32_t Tron::choose_turn(std::size_t index) const {
  const Bike& b = bikes[index];
  const std::uint32_t d = b.direction % 4;
  // Left is code + 3 and right is code + 1, both modulo 4.
  const std::array<std::uint32_t, 3> options = {d, (d + 3) % 4, (d + 1) % 4};  // straight, left, right
  const std::int32_t cap = space_cap(round);
  std::array<Cell, 3> cells{};
  std::array<std::int32_t, 3> space{};
  for (std::size_t k = 0; k < 3; ++k) {
    cells[k] = next_cell(b.x, b.y, options[k]);
    space[k] = tron::free_space(arena, cells[k].x, cells[k].y, cap);  // 0 outside or taken
  }

  // A random move and the straight bias decide at once; the bonus chase below only refines the
  // choice by space. The draws come in a fixed order: r on every call, the option only after a
  // random move is due, the straight-bias draw only when straight reaches the cap.
  const float r = rng::unit_f32();
  // r is drawn on every call; when the random move is due, any of the three options may be picked,
  // even one into a wall.
  if (random_move_chance(round) > r) return options[std::size_t(rng::range(0, 2))];
  // When going straight reaches the cap, the bike keeps straight 39 times in 40.
  if (space[0] >= cap && rng::range(0, STRAIGHT_BIAS_ODDS - 1) != 0) return d;

  // Ties favour straight, then right over left: spaces {10, 30, 30} pick index 2, right.
  std::size_t best = space[0] >= space[1] && space[0] >= space[2] ? 0 : space[1] > space[2] ? 1 : 2;
  // Among options with at least half the cap of room (35 in round 1), the cell nearest the bonus
  // wins, the first one on ties; if none qualifies, the choice by space stands.
  if (bonus && std::abs(bonus->x - b.x) + std::abs(bonus->y - b.y) <= CHASE_RANGE) {
    const std::int32_t half = cap / 2;
    std::int32_t nearest = std::numeric_limits<std::int32_t>::max();
    for (std::size_t k = 0; k < 3; ++k) {
      if (space[k] < half) continue;
      const std::int32_t dist = std::abs(bonus->x - cells[k].x) + std::abs(bonus->y - cells[k].y);
      if (dist < nearest) {
        nearest = dist;
        best = k;
      }
    }
  }
  return options[best];
}

// ---- Drawing ----

namespace {

constexpr std::int32_t VIEW_W = 224, VIEW_H = 256, CENTRE_X = 112;
constexpr std::array<Colour, 7> BIKE_PALETTE = {0xFF4554, 0x00E5FF, 0xFF8C00, 0xB45CFF, 0xFFE14A, 0x2F6BFF, 0xFF5EC8};
constexpr Colour GRID = 0x101418;
constexpr Colour DARK_GREY = 0x4A4F57;
constexpr Colour GEM_LIGHT = 0xF7E096, GEM_DARK = 0xFFD140;
// With 4-pixel cells, 24 pixels puts a grid line every 6 cells.
constexpr std::int32_t GRID_SPACING = 24;  // a line every 6 cells
// Lines run at offsets 0 to 192, inside the 216 x 208 pixel arena.
constexpr std::int32_t GRID_LINES = 9;
constexpr std::int32_t ARENA_W = Tron::CELL * tron::COLUMNS, ARENA_H = Tron::CELL * tron::ROWS;
// Bit 3 of the frame counter flips every 8 frames.
constexpr std::uint32_t BLINK_MASK = 8;
constexpr std::uint32_t THIRD_KEPT = 85;  // c * 85 / 255 is c / 3: the arena's background divided by 3
// The gem: the first and last lit column of each of its 8 rows.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> GEM = {
    {{3, 4}, {2, 5}, {1, 6}, {0, 7}, {0, 7}, {1, 6}, {2, 5}, {3, 4}}};

// Each 8-bit channel c becomes c * num / den.
constexpr Colour channels_times(Colour c, std::uint32_t num, std::uint32_t den) {
  // The clamp only matters when num exceeds den; 0xFF * 2 / 3 gives 170.
  const std::uint32_t r = ((c >> 16) & 0xFF) * num / den;
  const std::uint32_t g = ((c >> 8) & 0xFF) * num / den;
  const std::uint32_t b = (c & 0xFF) * num / den;
  return (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

// Per channel (9 * c + 8 * w) / 17: the colour brightened towards w.
constexpr Colour brighten(Colour c, Colour w) {
  auto channel = [&](int shift) {
    // A black channel brightened towards white gives 8 * 255 / 17 = 120.
    const std::uint32_t v = (9 * ((c >> shift) & 0xFF) + 8 * ((w >> shift) & 0xFF)) / 17;
    return std::min(v, 255u) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

}  // namespace

Tron::Colours Tron::bike_colours(const Theme& theme) {
  Colours out;
  const Colour t = arcade::title_colour(theme);
  out.list[out.count++] = t;
  // The theme's piece colours are used when it has them, otherwise the built-in palette.
  const std::array<Colour, 7>& base = theme.piece_colours ? *theme.piece_colours : BIKE_PALETTE;
  for (const Colour c : base) {
    // The list holds at most MAX_BIKES colours, so the loop ends once it is full.
    if (out.count == out.list.size()) break;
    if (c != t) out.list[out.count++] = c;
  }
  return out;
}

void Tron::draw_bonus(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y,
                      std::uint32_t kind) {
  arcade::draw_season_sprite(kind, frame, canvas, theme, x, y, [frame](Canvas& c, std::int32_t gx, std::int32_t gy) {
    // The gem alternates between its two colours every 10 frames.
    const Colour colour = (frame / 10) % 2 == 1 ? GEM_LIGHT : GEM_DARK;
    for (std::size_t r = 0; r < GEM.size(); ++r)
      c.fill_rect(gx + GEM[r].first, gy + std::int32_t(r), GEM[r].second - GEM[r].first + 1, 1, colour);
  });
}

void Tron::draw_panel(bool two, std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                      std::optional<std::string_view> hint) {
  // The panel's red flag is set only at a one-player game over.
  arcade::draw_overlay_panel(canvas, RULES.panel, state == OVER && !two, title, line, hint);
}

void Tron::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  const Colours colours = bike_colours(theme);
  // The HUD is drawn only in one-player mode; two-player mode draws its own lines.
  if (!two_players) {
    draw_hud(canvas, muted);
  } else if (muted) {
    // Around the arena the right end of the top line holds player 1's name, so the muted mark
    // takes the middle, which the two-player line leaves free.
    if (core.state == TITLE)
      canvas.draw_text(tr("MUET"), 216, 4, 1, arcade::RED, Align::right);
    else
      canvas.draw_text(tr("MUET"), CENTRE_X, 4, 1, arcade::RED, Align::centre);
  }
  // The title screen returns before drawing the arena.
  if (core.state == TITLE) {
    draw_title(canvas, theme, colours);
    return;
  }
  draw_arena(canvas, theme, colours);
  draw_lines(canvas, colours);
}

void Tron::draw_title(Canvas& canvas, const Theme& theme, const Colours& colours) const {
  const Colour colour = colours.of(0);
  const std::uint32_t frame = core.frame;
  canvas.draw_text("ZUVOTRON", CENTRE_X, 50, 3, colour, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), CENTRE_X, 80, 1, arcade::accent(theme), Align::centre);

  // Two bikes race towards each other for 90 ticks, stand still for 30, and start again.
  const auto t = std::int32_t(frame % 120);
  // The bars grow one pixel per tick up to 90 and then hold for the last 30 ticks.
  const std::int32_t n = std::min(t, 90);
  // At t = 0 a bar would have zero width, so none is drawn.
  if (t != 0) {
    canvas.fill_rect(20, 96, n, 2, colour);
    canvas.fill_rect(204 - n, 102, n, 2, colours.of(1));
  }
  // The white heads sit at the bars' leading ends.
  canvas.fill_rect(20 + n, 95, CELL, CELL, arcade::WHITE);
  canvas.fill_rect(200 - n, 101, CELL, CELL, arcade::WHITE);

  // The marker stands on the row of the mode that is picked.
  const std::int32_t chosen_y = two_players ? 136 : 118;
  canvas.draw_text(tr("1 JOUEUR CONTRE LA MACHINE"), 36, 118, 1, two_players ? arcade::GREY : colour, Align::left);
  canvas.draw_text(tr("2 JOUEURS"), 36, 136, 1, two_players ? colour : arcade::GREY, Align::left);
  canvas.draw_text("▶", 24, chosen_y, 1, colour, Align::left);

  canvas.draw_text(tr("NE TOUCHEZ AUCUN MUR"), CENTRE_X, 160, 1, DARK_GREY, Align::centre);
  canvas.draw_text(tr("LE DERNIER EN PISTE GAGNE"), CENTRE_X, 170, 1, DARK_GREY, Align::centre);
  draw_bonus(frame, canvas, theme, 82, 183, 0);
  canvas.draw_text(tr("= BONUS"), 94, 184, 1, arcade::WHITE, Align::left);
  if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), CENTRE_X, 206, 1, colour, Align::centre);
  canvas.draw_text(tr("↑↓ CHOISIR"), CENTRE_X, 222, 1, DARK_GREY, Align::centre);
}

void Tron::draw_arena(Canvas& canvas, const Theme& theme, const Colours& colours) const {
  // The outline sits 2 pixels outside the arena, in the title colour scaled to 10/17.
  canvas.draw_rect_outline(ARENA_X - 2, ARENA_Y - 2, ARENA_W + 3, ARENA_H + 3, channels_times(colours.of(0), 10, 17));
  arcade::dim_rect(canvas, ARENA_X, ARENA_Y, ARENA_W, ARENA_H, THIRD_KEPT);
  for (std::int32_t k = 0; k < GRID_LINES; ++k) {
    canvas.fill_rect(ARENA_X + GRID_SPACING * k, ARENA_Y, 1, ARENA_H, GRID);
    canvas.fill_rect(ARENA_X, ARENA_Y + GRID_SPACING * k, ARENA_W, 1, GRID);
  }

  // Trails; a crashed bike's trail blinks every 8 ticks.
  const bool dim_phase = (core.frame & BLINK_MASK) == 0;
  std::array<Colour, tron::MAX_BIKES> live{}, dead{};
  std::array<bool, tron::MAX_BIKES> crashed{};
  for (std::size_t i = 0; i < tron::MAX_BIKES; ++i) {
    // Trails use two thirds of the bike colour; in the dim phase a crashed bike's trail drops to
    // 8/17 of that, so it blinks.
    live[i] = channels_times(colours.of(i), 2, 3);
    dead[i] = dim_phase ? channels_times(live[i], 8, 17) : live[i];
    // Colour slots without a bike in this round never count as crashed.
    crashed[i] = i < bikes.size() && !bikes[i].alive;
  }
  for (std::int32_t y = 0; y < tron::ROWS; ++y)
    for (std::int32_t x = 0; x < tron::COLUMNS; ++x) {
      const std::uint8_t v = arena[tron::cell_index(x, y)];
      if (v == 0) continue;
      // Cell value v belongs to bike v - 1; the modulo keeps the index inside the colour arrays.
      const std::size_t i = std::size_t(v - 1) % tron::MAX_BIKES;
      canvas.fill_rect(ARENA_X + CELL * x, ARENA_Y + CELL * y, CELL, CELL, crashed[i] ? dead[i] : live[i]);
    }

  if (bonus) draw_bonus(core.frame, canvas, theme, ARENA_X + CELL * bonus->x, ARENA_Y + CELL * bonus->y, bonus->kind);
  for (std::size_t i = 0; i < bikes.size(); ++i) {
    const Bike& b = bikes[i];
    // Live heads are brightened towards white, and crashed heads are red.
    const Colour c = b.alive ? brighten(colours.of(i), arcade::WHITE) : arcade::RED;
    canvas.fill_rect(ARENA_X + CELL * b.x, ARENA_Y + CELL * b.y, CELL, CELL, c);
  }
  // With ARENA_X 4 and CELL 4, x = CELL * px + 8 is the centre of the 2 x 2 square, and y = CELL *
  // py + 22 is 8 pixels above its top row.
  if (popup.on && popup.points != 0)
    canvas.draw_text(std::to_string(popup.points), CELL * popup.x + 8, CELL * popup.y + 22, 1, arcade::accent(theme),
                     Align::centre);
}

void Tron::draw_lines(Canvas& canvas, const Colours& colours) const {
  if (two_players) {
    // Player 2 is shown on the left and player 1 on the right.
    canvas.draw_text(tr("JOUEUR 2"), 8, 4, 1, colours.of(1), Align::left);
    canvas.draw_text(std::to_string(wins[1]), 8, 13, 1, colours.of(1), Align::left);
    canvas.draw_text(tr("JOUEUR 1"), 216, 4, 1, colours.of(0), Align::right);
    canvas.draw_text(std::to_string(wins[0]), 216, 13, 1, colours.of(0), Align::right);
    canvas.draw_text(tr_fmt("PREMIER À {} MANCHES", WINS_TO_WIN), CENTRE_X, 244, 1, arcade::GREY, Align::centre);
    return;
  }
  std::size_t opponents = 0;
  // Only living computer bikes count as opponents.
  for (const Bike& b : bikes) opponents += b.computer && b.alive;
  canvas.draw_text(tr_fmt("MANCHE {}", round), 216, 244, 1, arcade::WHITE, Align::right);
  canvas.draw_text(tr_fmt("ADVERSAIRES {}", opponents), 8, 244, 1, arcade::GREY, Align::left);
}

void Tron::draw_state_panel(Canvas& canvas) const {
  const std::uint8_t s = core.state;
  if (s == ROUND_OVER) {
    std::string title;
    // No winner after a two-player round means both crashed in the same step, shown as a tie.
    if (!two_players) title = tr_fmt("MANCHE {} GAGNÉE", round);
    else if (winner == std::optional<std::size_t>(0)) title = tr("JOUEUR 1 GAGNE");
    else if (winner == std::optional<std::size_t>(1)) title = tr("JOUEUR 2 GAGNE");
    else title = tr("ÉGALITÉ");
    draw_panel(two_players, s, canvas, title, tr("PRÉPAREZ-VOUS…"), std::nullopt);
  } else if (s == OVER && two_players) {
    // At a two-player game over exactly one player has reached WINS_TO_WIN, since each round adds
    // at most one win.
    const std::string title = wins[0] >= WINS_TO_WIN ? tr("JOUEUR 1 GAGNE") : tr("JOUEUR 2 GAGNE");
    draw_panel(two_players, s, canvas, title, tr("ESPACE POUR REJOUER"), tr("ÉCHAP : MENU"));
  } else {
    arcade::Game::draw_state_panel(canvas);
  }
}
