// GRENOUILLE's rules and drawing; see frog.h.
#include "games/frog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/numeric.h"
#include "base/rng.h"
#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"

using frog::Kind;
using frog::LANES;

namespace {

// ---- Rules constants ----
constexpr float SPEED_STEP = 0.15f;  // per level above 1
constexpr float SPEED_CAP = 2.2f;
constexpr std::uint32_t DIVE_STEP = 97;  // phase shift between the turtle lanes
constexpr std::uint32_t DIVE_CYCLE = 300;
constexpr std::uint32_t DIVE_FROM = 230, DIVE_UNTIL = 280;  // under water in [230, 280)
constexpr float FROG_WIDTH = 16;
constexpr float MIN_X = 0, MAX_X = 208;
constexpr float HOP = 16;
constexpr std::int32_t TOP_ROW = 0, LAST_RIVER_ROW = 5, MIDDLE_ROW = 6, LAST_ROAD_ROW = 11;
constexpr float DROWN_LEFT = -4, DROWN_RIGHT = 212;  // carried beyond these, the frog drowns
constexpr float HOME_TOLERANCE = 8;
// Against vehicles the frog is x + 3 .. x + 13 and a vehicle is 1 pixel in from each of its ends.
constexpr float CAR_BOX_LEFT = 3, CAR_BOX_RIGHT = 13, VEHICLE_INSET = 1;
constexpr std::int64_t FLY_COUNTDOWN_BASE = 420, FLY_COUNTDOWN_SPREAD = 300;
constexpr std::uint32_t HOP_POINTS = 10;
constexpr std::uint32_t HOME_POINTS = 50, POINTS_PER_SECOND = 10;
constexpr std::int32_t TICKS_PER_SECOND = 60;
constexpr std::uint32_t FLY_POINTS = 200;
constexpr std::uint32_t LEVEL_POINTS = 1000;
constexpr std::uint32_t SAUCER_POINTS = 200;  // times the level
// The frog's box for the saucer catch: 12 x 12, 2 pixels in from its cell's corner.
constexpr float CATCH_INSET = 2, CATCH_SIZE = 12;

// The value of `v` clamped to [lo, hi].
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

namespace frog {

// Returns the object's place on the 320-pixel loop. std::fmod keeps the sign of its dividend, so a
// leftward lane's negative scroll gives a negative remainder, and adding LOOP moves it back up:
// offset 0 with scroll -50 gives -50, then 270. An index at or past `count` reads offset 0.
float loop_position(const Lane& lane, std::size_t j, float scroll) {
  const float offset = j < lane.count ? lane.offsets[j] : 0.0f;
  float p = std::fmod(offset + scroll, LOOP);
  if (p < 0) p += LOOP;
  return p;
}

// Shifts the loop position so that loop 0 is 96 pixels left of the viewport: loop 320 lands at
// 224, the right edge of the 224-wide view.
float object_left(const Lane& lane, std::size_t j, float scroll) { return loop_position(lane, j, scroll) + LOOP_START; }

// Each lane starts the cycle at a different point. At frame 0, lane 1 is at phase 97 and lane 3 is
// at 291, so the two turtle lanes never dive together.
std::uint32_t dive_phase(std::size_t lane, std::uint32_t frame) {
  return (DIVE_STEP * std::uint32_t(lane) + frame) % DIVE_CYCLE;  // unsigned: the sum wraps
}

// Under water for 50 of every 300 ticks, phases 230 to 279.
bool under_water(std::uint32_t phase) { return phase >= DIVE_FROM && phase < DIVE_UNTIL; }

// Gives 20, 66, 112, 158 and 204 for homes 0 to 4. draw_playfield repeats the same formula in
// integers.
float home_centre(std::size_t i) { return 20.0f + 46.0f * float(i); }

}  // namespace frog

// ---- Record ----

namespace {

// Only PLAY pauses on the pause key. The back and op pauses also cover the dying and cleared
// pauses, so a run can be stopped mid-animation.
constexpr arcade::Rules RULES{
    .paused = Frog::PAUSED,
    .over = Frog::OVER,
    .key_pauses = arcade::states({Frog::PLAY}),
    .back_pauses = arcade::states({Frog::PLAY, Frog::DYING, Frog::CLEARED}),
    .op_pauses = arcade::states({Frog::PLAY, Frog::DYING, Frog::CLEARED}),
    .saved_state = true,
    .back_over_leaves = false,
    .digits = 5,
    .panel = {110, 16, 207, 30, 185, arcade::states({Frog::OVER})},
};

}  // namespace

// The same constant record is handed to arcade::Game by the constructor and read by play and draw.
const arcade::Rules& Frog::rules() { return RULES; }

// A level of 0 is treated as 1. Level 3 gives 1 + 0.15 × 2 = 1.3. From level 9 on, 1 + 0.15 × 8
// reaches the 2.2 cap and the lanes speed up no more.
float Frog::speed_factor(std::uint32_t at_level) {
  const float lvl = float(std::max<std::uint32_t>(at_level, 1) - 1);
  return std::min(1.0f + SPEED_STEP * lvl, SPEED_CAP);
}

// Only the frog's centre counts, tested against the half-open span [left, left + width). A 48-wide
// log whose left edge is at 40 carries a frog with x from 32 up to, but not including, 80. Road
// lanes always return false.
bool Frog::carrier_at(std::size_t lane) const {
  if (lane >= frog::RIVER_LANES) return false;
  const Lane& l = LANES[lane];
  const float centre = x + FROG_WIDTH / 2;
  // Only object 0 of a turtle lane dives. The other objects of that lane always carry.
  const bool first_dived = l.kind == Kind::turtles && frog::under_water(frog::dive_phase(lane, core.frame));
  for (std::size_t j = 0; j < l.count; ++j) {
    if (j == 0 && first_dived) continue;
    const float left = frog::object_left(l, j, scroll[lane]);
    if (left <= centre && centre < left + l.width) return true;
  }
  return false;
}

// The test is a strict overlap of the open intervals (x + 3, x + 13) and (left + 1, left + width -
// 1). For a car at left 100, x = 84 gives 97 > 101, which is false, so there is no hit. x = 89
// gives 102 > 101 and 115 > 92, so there is a hit. River lanes and indices past 9 return false.
bool Frog::hit_by_car(std::size_t lane) const {
  if (lane < frog::RIVER_LANES || lane >= frog::LANE_COUNT) return false;
  const Lane& l = LANES[lane];
  for (std::size_t j = 0; j < l.count; ++j) {
    const float left = frog::object_left(l, j, scroll[lane]);
    if (x + CAR_BOX_RIGHT > left + VEHICLE_INSET && left + l.width - VEHICLE_INSET > x + CAR_BOX_LEFT) return true;
  }
  return false;
}

std::vector<std::uint32_t> Frog::free_homes(const std::array<bool, frog::HOME_COUNT>& taken) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < frog::HOME_COUNT; ++i)
    if (!taken[i]) out.push_back(i);
  return out;
}

// Forwards to arcade::add_points, with next_life as the running threshold for the next extra life
// and LIFE_STEP as its increment.
void Frog::add_score(std::uint32_t points, Sound& sound) {
  arcade::add_points(core, points, next_life, LIFE_STEP, lives, sound);
}

// The lane scrolls and the saucer's position are not touched here, so a new run starts wherever
// the lanes happen to be.
void Frog::new_game(Sound&) {
  level = 1;
  core.score = 0;
  next_life = LIFE_STEP;
  homes = {};
  fly.on = false;
  flyer.rearm();
  fly_countdown = FIRST_FLY_COUNTDOWN;
  lives = START_LIVES;
  state_timer = 0;
  reset_frog();  // position, time, hop timer and state 1
}

// Homes, lives and level are kept. best_row is reset, so each new crossing earns hop points again
// from the bottom.
void Frog::reset_frog() {
  x = START_X;
  row = START_ROW;
  best_row = START_ROW;
  time = TIME_TICKS;
  hop_timer = 0;
  core.state = PLAY;
}

// Lives drop before the pause. After the last death the count is therefore already 0, and play
// ends the run when DYING expires.
void Frog::die(Sfx sfx, Sound& sound) {
  if (lives > 0) lives -= 1;
  core.state = DYING;
  state_timer = DEATH_TICKS;
  sound.play(sfx);
}

// Per-tick order: scroll the lanes and the saucer, then handle whichever pause is running, and
// only in PLAY run the rules tick.
void Frog::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  if (!RULES.running(core.state)) return;

  // The lanes and the saucer move in every running state, the dying and cleared pauses too.
  const float m = speed_factor(level);
  // scroll only ever accumulates. loop_position folds it back onto the loop.
  for (std::size_t i = 0; i < frog::LANE_COUNT; ++i) scroll[i] += m * LANES[i].direction * LANES[i].speed;
  flyer.step(theme.season_active());

  // After the 60-tick pause the frog respawns while a life remains. Otherwise the frame ends the
  // run with the current level.
  if (core.state == DYING) {
    tick_down(state_timer);
    if (state_timer > 0) return;
    if (lives > 0) reset_frog();
    else arcade::end_run(RULES, core, level, events);
    return;
  }
  // level was already raised in land_home. Here the homes are emptied only after the 150-tick
  // pause, so the full row stays visible under the overlay.
  if (core.state == CLEARED) {
    tick_down(state_timer);
    if (state_timer > 0) return;
    homes = {};
    reset_frog();
    return;
  }
  play_tick(input, sound);
}

// The fly alternates between two phases. While it is on, fly.timer counts its 300 ticks in the
// home. While it is off, fly_countdown counts down to its next appearance. Each new countdown is
// 420 plus a spread drawn from rng::below.
void Frog::step_fly() {
  const auto next_countdown = [] {
    return std::int32_t(FLY_COUNTDOWN_BASE + rng::below(0, FLY_COUNTDOWN_SPREAD));
  };
  if (fly.on) {
    tick_down(fly.timer);
    if (fly.timer > 0) return;
    fly.on = false;
    fly_countdown = next_countdown();
    return;
  }
  tick_down(fly_countdown);
  // If every home is taken when the countdown ends, no fly appears, but the countdown is still
  // re-armed.
  if (fly_countdown > 0) return;
  const std::vector<std::uint32_t> empty_homes = free_homes(homes);
  if (!empty_homes.empty()) {
    fly.home = empty_homes[std::size_t(rng::below(0, std::int64_t(empty_homes.size())))];
    fly.on = true;
    fly.timer = FLY_TICKS;
  }
  fly_countdown = next_countdown();
}

// The order matters. Running out of time kills the frog before it can move. The carrier moves the
// frog before the hop is read, the saucer catch is tested at the post-hop place, and the hazards
// are judged last, at the row the frog ends on.
void Frog::play_tick(const Input& input, Sound& sound) {
  hop_timer = std::max(hop_timer - 1, 0);
  tick_down(time);
  // TIME_TICKS is 1800, that is 30 seconds at 60 ticks per second.
  if (time <= 0) {
    die(Sfx::lose, sound);
    return;
  }
  step_fly();

  // Carried first, then the hop from where the carrier left the frog (never clamped here).
  const float m = speed_factor(level);
  // River rows 1 to 5 are lanes 0 to 4. The frog is carried only if its centre was on an object
  // before this tick's hop.
  if (row >= 1 && row <= LAST_RIVER_ROW) {
    const std::size_t lane = std::size_t(row - 1);
    if (carrier_at(lane)) x += m * LANES[lane].direction * LANES[lane].speed;
  }

  struct HopKey {
    Button button;
    std::int32_t dx, dy;
  };
  static constexpr HopKey HOPS[] = {
      {Button::up, 0, -1}, {Button::down, 0, 1}, {Button::left, -1, 0}, {Button::right, 1, 0}};
  // At most one hop is taken per tick. The first pressed key in the order up, down, left, right
  // wins, because of the break.
  for (const HopKey& k : HOPS) {
    if (!input.was_pressed(k.button)) continue;
    row = std::clamp(row + k.dy, TOP_ROW, START_ROW);
    // The clamp also applies on vertical hops (dx = 0). So a frog carried past 0 or 208 is pulled
    // back into range by any hop.
    x = clampf(x + HOP * float(k.dx), MIN_X, MAX_X);
    hop_timer = HOP_TICKS;
    sound.play(Sfx::tick);
    // Points are given only for a row nearer the top than any reached since the last reset.
    // Hopping back down and up again earns nothing.
    if (row < best_row) {
      best_row = row;
      add_score(HOP_POINTS, sound);
    }
    break;
  }

  // The catch is tested on every row except the home row 0. The 12 × 12 box sits 2 pixels in from
  // the frog cell's top-left corner.
  if (row >= 1 && flyer.touches(x + CATCH_INSET, float(frog::row_top(row)) + CATCH_INSET, CATCH_SIZE, CATCH_SIZE)) {
    // Worth 200 times the level, computed in 64 bits and capped at the u32 maximum. Level 3 gives
    // 600.
    const std::uint32_t points = std::uint32_t(
        std::min<std::uint64_t>(std::uint64_t(SAUCER_POINTS) * level, std::numeric_limits<std::uint32_t>::max()));
    flyer.catch_flyer(points, sound);
    add_score(points, sound);
  }

  // On a river row, the frog drowns unless it is on a carrier and has not been carried past -4 or
  // 212. The return skips the home test.
  if (row >= 1 && row <= LAST_RIVER_ROW) {
    const bool afloat = carrier_at(std::size_t(row - 1)) && x >= DROWN_LEFT && x <= DROWN_RIGHT;
    if (!afloat) die(Sfx::lose, sound);
    return;
  }
  // Road rows 7 to 11 are lanes 5 to 9, hence row - 2. The middle bank (row 6) and the start bank
  // (row 12) are safe.
  if (row > MIDDLE_ROW && row <= LAST_ROAD_ROW) {
    if (hit_by_car(std::size_t(row - 2))) die(Sfx::explode, sound);
    return;
  }
  // Reaching row 0 is only allowed into a free home.
  if (row == TOP_ROW) land_home(sound);
}

// Picks the first home whose centre lies within 8 pixels of the frog's centre. x = 104 puts the
// centre at 112, which is home 2. x = 120 puts it at 128, 16 from home 2 and 30 from home 3, so
// the frog matches no home and dies.
void Frog::land_home(Sound& sound) {
  std::size_t home = frog::HOME_COUNT;
  for (std::size_t i = 0; i < frog::HOME_COUNT; ++i)
    if (std::fabs(x + FROG_WIDTH / 2 - frog::home_centre(i)) <= HOME_TOLERANCE) {
      home = i;
      break;
    }
  // Landing between homes, or on an occupied home, kills the frog just as a car does.
  if (home == frog::HOME_COUNT || homes[home]) {
    die(Sfx::explode, sound);
    return;
  }
  homes[home] = true;
  // The time bonus uses whole seconds left. 900 ticks is 15 seconds, so the frog scores 50 + 150 =
  // 200.
  add_score(HOME_POINTS + POINTS_PER_SECOND * std::uint32_t(time / TICKS_PER_SECOND), sound);
  // The fly bonus counts only when the frog lands in the very home the fly is sitting in.
  if (fly.on && fly.home == home) {
    fly.on = false;
    add_score(FLY_POINTS, sound);
    sound.play(Sfx::powerup);
  } else {
    sound.play(Sfx::confirm);
  }
  // When all five homes are filled, the level bonus is added. The level is raised through add_sat,
  // the fly is cleared, and the CLEARED pause starts. play empties the homes when that pause ends.
  if (std::all_of(homes.begin(), homes.end(), [](bool h) { return h; })) {
    add_score(LEVEL_POINTS, sound);
    level = add_sat(level, 1);
    fly.on = false;
    core.state = CLEARED;
    state_timer = CLEARED_TICKS;
    sound.play(Sfx::fanfare);
    return;
  }
  // Otherwise the frog starts a new crossing from the bottom bank with a full timer.
  reset_frog();
}

// ---- Drawing ----

namespace {

// CENTRE_X is half of VIEW_W and is used for centred title text.
constexpr std::int32_t VIEW_W = 224, VIEW_H = 256, CENTRE_X = 112;

// Figures: '#' is drawn, '.' left untouched.
constexpr std::array<std::string_view, 11> FROG_ROWS = {
    "..###..###..", "..#.#..#.#..", "...######...", "#.########.#", "##.######.##", "...######...",
    "...######...", ".#.######.#.", "##..####..##", "#..........#", "#..........#"};
constexpr std::array<std::string_view, 7> FLY_ROWS = {"#......#", ".#.##.#.", "..####..", ".######.",
                                                      "..####..", ".#.##.#.", "#......#"};
constexpr std::array<std::string_view, 7> TURTLE_ROWS = {"....####....", "..#######...", "#.########.#",
                                                         ".##.####.##.", "..########..", "#.########.#",
                                                         "..##....##.."};
// The seven body colours used when the theme supplies none. Cars index into it by lane, and the
// truck cab uses entry 0.
constexpr std::array<Colour, 7> DEFAULT_PALETTE = {0xFF3B3B, 0xFFE14A, 0x2F6BFF, 0xFF5EC8,
                                                   0x00E5FF, 0xF0F0F0, 0xFF8C00};

constexpr Colour FLY = 0xB0B8C8;
constexpr Colour HOME_GRASS = 0x1E5A1E, HOME_GRASS_TOP = 0x2E7A2E, HOME_HOLE = 0x0A1F55;
constexpr Colour WATER = 0x0A2A6A;
constexpr std::uint8_t WATER_MIX = 215;  // (40 old + 215 water) / 255
constexpr Colour BANK = 0x4A2E6E, BANK_TOP = 0x6A4E8E;
constexpr std::uint32_t ROAD_DIM = 55;
constexpr Colour LANE_MARK = 0x4A4F57;
constexpr Colour LOG = 0x8B5A2B, LOG_TOP = 0xB07A40, LOG_DARK = 0x5A3A1A, LOG_LIGHT = 0xC08A50,
                 LOG_MARK = 0x6A4220;
constexpr Colour TURTLE = 0xFF5A3A, TURTLE_DIM = 0x7A3A2A, RIPPLE = 0x3A6ABF;
constexpr Colour WINDOW = 0x1A2030, WHEEL = 0x8A9099, TRAILER = 0xE0E0E0;
constexpr Colour PARTICLE = 0xF0F2F7, DEAD_FROG = 0xFF4554, MARK_CORNER = 0x000000;
constexpr Colour TIME_LOW = 0xFF4554;

// Bands of the playfield, in viewport rows.
constexpr std::int32_t HOME_Y = 24, HOME_H = 16;
// The bands follow row_top. The river is rows 1 to 5 (40 + 5 × 16 = 120). The middle bank is row 6
// at 120, the road is rows 7 to 11 from 136, and the bottom bank is row 12 at 216.
constexpr std::int32_t RIVER_Y = 40, RIVER_H = 80;
constexpr std::int32_t MIDDLE_Y = 120, BOTTOM_Y = 216, BANK_H = 16;
constexpr std::int32_t ROAD_Y = 136, ROAD_H = 80;

// Turtles blink while about to dive and while coming up, and show ripples in between.
constexpr std::uint32_t BLINK_FROM = 190;
// A blinking turtle alternates between lit and dim every 6 frames.
constexpr std::uint32_t BLINK_TICKS = 6;
constexpr std::int32_t MAX_LIFE_MARKS = 8;
constexpr std::int32_t TIME_BAR_PIXELS = 150;
// 360 ticks is the last 6 seconds, when the time bar starts flashing.
constexpr std::int32_t TIME_LOW_TICKS = 360;
// The eight death particles' directions, k * 45 degrees.
constexpr float DIAGONAL = 0.70710678f;
constexpr std::array<std::array<float, 2>, 8> BURST = {{{1, 0},
                                                        {DIAGONAL, DIAGONAL},
                                                        {0, 1},
                                                        {-DIAGONAL, DIAGONAL},
                                                        {-1, 0},
                                                        {-DIAGONAL, -DIAGONAL},
                                                        {0, -1},
                                                        {DIAGONAL, -DIAGONAL}}};

// The theme's seven-colour palette, else the game's own.
const std::array<Colour, 7>& lane_palette(const Theme& theme) {
  return theme.piece_colours ? *theme.piece_colours : DEFAULT_PALETTE;
}

// The saucer rows of the theme, else the default saucer.
const PatternRows7& saucer_rows(const Theme& theme) {
  return theme.saucer_rows ? *theme.saucer_rows : DEFAULT_SAUCER_ROWS;
}

// Every pixel of the full-width band mixed with water.
void tint_water(Canvas& canvas, std::int32_t top, std::int32_t h) {
  canvas.blend_rect(0, top, VIEW_W, h, WATER, WATER_MIX);
}

// Every channel of every pixel of the full-width band darkened to 55 / 255.
void darken_road(Canvas& canvas, std::int32_t top, std::int32_t h) {
  arcade::dim_rect(canvas, 0, top, VIEW_W, h, ROAD_DIM);
}

// A bank: 16 rows of the bank colour under a lighter top row.
void draw_bank(Canvas& canvas, std::int32_t top) {
  canvas.fill_rect(0, top, VIEW_W, BANK_H, BANK);
  canvas.fill_rect(0, top, VIEW_W, 1, BANK_TOP);
}

// A log of width w with its left edge at xo in the lane whose row top is ry.
void draw_log(Canvas& canvas, std::int32_t xo, std::int32_t ry, std::int32_t w) {
  canvas.fill_rect(xo, ry + 3, w, 10, LOG);
  canvas.fill_rect(xo, ry + 3, w, 1, LOG_TOP);
  canvas.fill_rect(xo, ry + 12, w, 1, LOG_DARK);
  canvas.fill_rect(xo, ry + 3, 3, 10, LOG_DARK);
  canvas.fill_rect(xo + w - 3, ry + 3, 3, 10, LOG_LIGHT);
  // Grain marks run every 16 pixels from 12 in and stop 6 before the end. A 48-wide log gets marks
  // at 12 and 28; 44 is past the 42 limit.
  for (std::int32_t mx = xo + 12; mx < xo + w - 6; mx += 16) canvas.fill_rect(mx, ry + 6, 4, 1, LOG_MARK);
}

// A car of lane L (body in palette[L - 5]) with its left edge at xo.
void draw_car(Canvas& canvas, std::int32_t xo, std::int32_t ry, Colour body) {
  canvas.fill_rect(xo + 1, ry + 4, 14, 9, body);
  canvas.fill_rect(xo + 5, ry + 5, 6, 7, WINDOW);
  for (const std::int32_t wy : {ry + 2, ry + 13}) {
    canvas.fill_rect(xo + 2, wy, 4, 2, WHEEL);
    canvas.fill_rect(xo + 10, wy, 4, 2, WHEEL);
  }
}

// The truck, cab on the left (it drives leftwards), with its left edge at xo.
void draw_truck(Canvas& canvas, std::int32_t xo, std::int32_t ry, Colour cab) {
  // For the 32-wide truck, the cab covers columns 1 to 8, the trailer 10 to 30, and three wheel
  // pairs sit under both.
  canvas.fill_rect(xo + 1, ry + 4, 8, 9, cab);
  canvas.fill_rect(xo + 2, ry + 5, 2, 7, WINDOW);
  canvas.fill_rect(xo + 10, ry + 3, 21, 11, TRAILER);
  for (const std::int32_t wy : {ry + 2, ry + 14})
    for (const std::int32_t wx : {xo + 3, xo + 16, xo + 26}) canvas.fill_rect(wx, wy, 3, 1, WHEEL);
}

}  // namespace

std::int32_t Frog::life_marks(std::uint32_t lives_left) {
  // Signed: with no life left the line shows no mark.
  const std::int64_t n = std::int64_t(lives_left) - 1;
  // Three lives show two marks, because the life being played is not drawn. Zero lives gives -1,
  // which clamps to 0.
  return std::int32_t(std::clamp<std::int64_t>(n, 0, MAX_LIFE_MARKS));
}

std::int32_t Frog::time_bar_width(std::int32_t ticks) {
  // The multiplication is done in 64 bits before dividing. A full 1800 ticks gives 150 pixels, and
  // 900 gives 75.
  return std::int32_t(std::int64_t(std::max(ticks, 0)) * TIME_BAR_PIXELS / TIME_TICKS);
}

void Frog::draw_season_sprite(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                              std::int32_t left, std::int32_t top) {
  // The lambda draws the fly pattern. It is the fallback that arcade::draw_season_sprite is given
  // in place of a seasonal item.
  arcade::draw_season_sprite(index, frame, canvas, theme, left, top, [](Canvas& c, std::int32_t ax, std::int32_t ay) {
    c.draw_pattern(FLY_ROWS, ax, ay, 1, FLY);
  });
}

// The ambience and HUD are drawn first on every screen. The title returns early. The cleared panel
// is drawn last, over the playfield.
void Frog::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  draw_playfield(canvas, theme);
  if (core.state == CLEARED)
    arcade::draw_overlay_panel(core.state, canvas, RULES.panel, tr_fmt("NIVEAU {} !", level), tr("PRÉPAREZ-VOUS…"),
                               std::nullopt);
}

void Frog::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const std::uint32_t frame = core.frame;
  const std::string name = tr("GRENOUILLE");
  // Scale 3 is used only while the title stays under 209 pixels wide; a longer translation drops
  // to scale 2.
  canvas.draw_text(name, CENTRE_X, 48, 3 * text_width(name) < 209 ? 3 : 2, title, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), CENTRE_X, 76, 1, accent, Align::centre);
  // The scale-3 frog bobs 2 pixels up and down every 20 frames.
  canvas.draw_pattern(FROG_ROWS, 94, (frame / 20) % 2 == 0 ? 90 : 88, 3, title);
  canvas.draw_text(tr("ÉVITEZ LES VOITURES"), CENTRE_X, 132, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("SAUTEZ SUR LES RONDINS"), CENTRE_X, 142, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("ET SUR LES TORTUES"), CENTRE_X, 152, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("RENTREZ DANS LES CINQ ABRIS"), CENTRE_X, 162, 1, arcade::GREY, Align::centre);
  draw_season_sprite(level, frame, canvas, theme, 82, 177);
  canvas.draw_text(tr_fmt("= {} PTS", FLY_POINTS), 94, 178, 1, arcade::WHITE, Align::left);
  if (theme.season_active()) {
    canvas.draw_pattern(saucer_rows(theme), 74, 190, 1, accent);
    canvas.draw_text(tr("= BONUS"), 94, 190, 1, accent, Align::left);
  }
  if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), CENTRE_X, 212, 1, title, Align::centre);
}

// Paint order is back to front: homes, river tint, banks, road and lane marks, lane objects, the
// saucer, then the frog on top of the logs, and finally the bottom line.
void Frog::draw_playfield(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  canvas.fill_rect(0, HOME_Y, VIEW_W, HOME_H, HOME_GRASS);
  canvas.fill_rect(0, HOME_Y, VIEW_W, 2, HOME_GRASS_TOP);
  for (std::size_t i = 0; i < frog::HOME_COUNT; ++i) {
    const std::int32_t c = 20 + 46 * std::int32_t(i);
    canvas.fill_rect(c - 10, 26, 20, 14, HOME_HOLE);
    if (homes[i]) canvas.draw_pattern(FROG_ROWS, c - 6, 28, 1, title);
    else if (fly.on && fly.home == i) draw_season_sprite(level, core.frame, canvas, theme, c - 4, 30);
  }
  tint_water(canvas, RIVER_Y, RIVER_H);
  draw_bank(canvas, MIDDLE_Y);
  darken_road(canvas, ROAD_Y, ROAD_H);
  // The dashes sit on the top edges of road rows 8 to 11, between adjacent vehicle lanes.
  for (const std::int32_t my : {152, 168, 184, 200})
    for (std::int32_t mx = 4; mx <= 212; mx += 16) canvas.fill_rect(mx, my, 8, 1, LANE_MARK);
  draw_bank(canvas, BOTTOM_Y);
  for (std::size_t lane = 0; lane < frog::LANE_COUNT; ++lane) draw_lane(canvas, theme, lane);
  flyer.draw(canvas, theme);
  draw_frog(canvas, theme);
  draw_bottom_line(canvas, theme);
}

void Frog::draw_lane(Canvas& canvas, const Theme& theme, std::size_t lane) const {
  const Lane& l = LANES[lane];
  const std::int32_t ry = frog::row_top(std::int32_t(l.row));
  const std::int32_t w = trunc_i(l.width);
  const std::uint32_t phase = frog::dive_phase(lane, core.frame);
  const bool blink_lit = (core.frame / BLINK_TICKS) % 2 == 1;
  const std::array<Colour, 7>& colours = lane_palette(theme);
  for (std::size_t j = 0; j < l.count; ++j) {
    // Rounded half away from zero, so that a left edge at -0.5 stands at -1.
    const std::int32_t xo = round_i(frog::object_left(l, j, scroll[lane]));
    switch (l.kind) {
      case Kind::log:
        draw_log(canvas, xo, ry, w);
        break;
      case Kind::turtles: {
        const bool diver = j == 0;
        // One turtle sprite is drawn per 16 pixels: three for the 48-wide objects of lane 1, two
        // for the 32-wide ones of lane 3.
        const std::int32_t n = w / 16;
        // A submerged diver shows only ripples, matching carrier_at's refusal to carry it.
        if (diver && frog::under_water(phase)) {
          for (std::int32_t k = 0; k < n; ++k) canvas.fill_rect(xo + 4 + 16 * k, ry + 8, 6, 1, RIPPLE);
          break;
        }
        // The submerged phases return above, so this covers [190, 230) before the dive and [280,
        // 300) after it.
        const bool blinking = diver && phase >= BLINK_FROM;  // about to dive, or just up
        const Colour c = blinking && !blink_lit ? TURTLE_DIM : TURTLE;
        for (std::int32_t k = 0; k < n; ++k) canvas.draw_pattern(TURTLE_ROWS, xo + 2 + 16 * k, ry + 5, 1, c);
        break;
      }
      case Kind::car:
        // Car lanes 6 to 9 take palette entries 1 to 4. The modulo keeps the index inside the
        // palette.
        draw_car(canvas, xo, ry, colours[(lane - 5) % colours.size()]);
        break;
      case Kind::truck:
        draw_truck(canvas, xo, ry, colours[0]);
        break;
    }
  }
}

void Frog::draw_frog(Canvas& canvas, const Theme& theme) const {
  // The frog is hidden during the level-cleared pause.
  if (core.state == CLEARED) return;
  // Rounded half away from zero.
  const std::int32_t fx = round_i(x);
  // A hop sets hop_timer to 6 and each tick lowers it by one, so the frog is drawn 2 pixels higher
  // while the timer is 6, 5 and 4.
  const std::int32_t fy = frog::row_top(row) + 2 - (hop_timer >= 4 ? 2 : 0);
  if (core.state != DYING) {
    canvas.draw_pattern(FROG_ROWS, fx + 2, fy, 1, arcade::title_colour(theme));
    return;
  }
  // The particle radius grows by one pixel every 5 ticks. With state_timer at 35 it is 25 / 5 = 5,
  // reaching 12 at the end of the pause.
  const float r = float((DEATH_TICKS - state_timer) / 5);
  for (const auto& [cx, cy] : BURST)
    canvas.fill_rect(fx + 7 + trunc_i(cx * r), fy + 5 + trunc_i(cy * r), 2, 2, PARTICLE);
  if ((state_timer / 6) % 2 == 0) canvas.draw_pattern(FROG_ROWS, fx + 2, fy, 1, DEAD_FROG);
}

void Frog::draw_bottom_line(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  const std::int32_t marks = life_marks(lives);
  for (std::int32_t i = 0; i < marks; ++i) {
    const std::int32_t mx = 8 + 9 * i;
    canvas.fill_rect(mx, 236, 6, 5, title);
    // The two top corners are blacked out to round each life mark.
    canvas.put_pixel(mx, 236, MARK_CORNER);
    canvas.put_pixel(mx + 5, 236, MARK_CORNER);
  }
  canvas.draw_text(tr_fmt("NIVEAU {}", level), 216, 236, 1, arcade::WHITE, Align::right);
  canvas.draw_text(tr("TEMPS"), 8, 247, 1, arcade::GREY, Align::left);
  const std::int32_t w = time_bar_width(time);
  if (w == 0) return;
  // Below 6 seconds, the bar flashes 8 frames red and 8 frames normal, using bit 3 of the frame
  // counter.
  const bool red = time < TIME_LOW_TICKS && (core.frame & 8u) == 0;
  // The bar is right-aligned at x = 216 and shrinks from its left end.
  canvas.fill_rect(216 - w, 248, w, 4, red ? TIME_LOW : title);
}
