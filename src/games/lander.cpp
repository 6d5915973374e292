// ALUNISSAGE rules and drawing; see lander.h.
#include "games/lander.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/background.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// ---- Rules constants ----
constexpr float START_HEIGHT = 200, MIN_HEIGHT = 150, MAX_HEIGHT = 240;
// Roughness r is min(2 × level + 10, 22) and bounds each terrain step to ±r. Level 1 gives 12, and
// level 6 reaches the cap of 22.
constexpr std::uint64_t ROUGHNESS_BASE = 10, ROUGHNESS_PER_LEVEL = 2, ROUGHNESS_MAX = 22;
// Pad p takes width widths[p] in segments and multiplier PAD_MULTIPLIERS[p]. The narrowest pad is
// always worth ×5.
constexpr std::array<std::uint64_t, 3> EARLY_PAD_WIDTHS = {2, 3, 4};  // levels 1 to 3
constexpr std::array<std::uint64_t, 3> LATER_PAD_WIDTHS = {2, 2, 3};  // from level 4
constexpr std::array<std::int32_t, 3> PAD_MULTIPLIERS = {5, 3, 2};
constexpr int PAD_TRIES = 100;
// Start is k + 1 and end is start + width. A width-4 pad therefore spans at most 23..27, so pads
// never begin at point 0.
constexpr std::uint64_t PAD_LAST_START = 26;  // k is drawn in 0..(26 - width)
// Pickups fall in x 20..204 and y 54..54 + band, where band = max(topmost ground − 84, 10). If the
// highest ground sits at y 150, band is 66 and pickups reach down to y 120.
constexpr float PICKUP_SKY = 84, PICKUP_MIN_BAND = 10, PICKUP_X0 = 20, PICKUP_XW = 184, PICKUP_Y0 = 54;
constexpr float SPAWN_LEFT_X = 24, SPAWN_RIGHT_X = 200, SPAWN_Y = 40;
// Entry speed is 0.4 + 0.06 × min(level, 10). Level 1 gives 0.46, and level 10 or later gives 1.0.
constexpr float ENTRY_SPEED = 0.4f, ENTRY_PER_LEVEL = 0.06f;
constexpr std::uint32_t ENTRY_LEVEL_CAP = 10;
constexpr float TURN = 0.045f, MAX_ANGLE = 1.5f;
constexpr float THRUST = 0.032f, BURN = 1.0f;
constexpr std::uint32_t THRUST_SOUND_EVERY = 8;
// Gravity is 0.01 plus 0.0012 for each level above 1, capped at 0.02. Level 9 gives 0.0196, and
// from level 10 the cap applies.
constexpr float GRAVITY = 0.01f, GRAVITY_PER_LEVEL = 0.0012f, GRAVITY_MAX = 0.02f;
// Smallest y the ship may reach. The ship is clamped there and cannot fly off the top.
constexpr float CEILING = 34;
constexpr float PICKUP_REACH = 8, PICKUP_FUEL = 40, POPUP_RISE = 12;
constexpr std::uint32_t PICKUP_POINTS = 100;
constexpr std::int32_t PICKUP_POPUP_TICKS = 60;
// Points in ship coordinates that are tested against the ground. Entries 0 and 1 are the foot
// tips, which also decide whether the ship is over a pad. The rest are body corners, so a tilted
// ship touching ground with its body counts as a contact.
constexpr std::array<lander::Point, 6> CONTACT_POINTS = {{{-5, 5}, {5, 5}, {-4, -4}, {4, -4}, {-4, 2}, {4, 2}}};
// Landing limits. vy is positive downward, so any upward speed passes the vy test.
constexpr float MAX_LAND_VY = 0.6f, MAX_LAND_VX = 0.5f, MAX_LAND_ANGLE = 0.2f;
constexpr float PERFECT_VY = 0.3f, PERFECT_ANGLE = 0.08f;
constexpr std::uint64_t LANDING_POINTS = 50;
constexpr float PERFECT_FUEL = 100, PLAIN_FUEL = 50;
constexpr float FOOT_DEPTH = 5;
constexpr int DEBRIS_COUNT = 30;
constexpr float DEBRIS_SPEED = 1.5f, DEBRIS_MIN_SPEED = 0.3f, DEBRIS_LIFT = 0.8f, DEBRIS_GRAVITY = 0.03f;
constexpr std::int32_t DEBRIS_LIFE = 30, DEBRIS_LIFE_SPREAD = 29;
constexpr Colour DEBRIS_HOT = palette::ORANGE, DEBRIS_COLD = palette::GREY;
constexpr float TWO_PI = 6.2831855f;

// x brought into 0..224.
float wrap_x(float v) {
  // std::fmod keeps the sign of v, so a negative remainder is shifted up by one width. For
  // example, −3 becomes WIDTH − 3.
  float w = std::fmod(v, lander::WIDTH);
  if (w < 0) w += lander::WIDTH;
  return w;
}

}  // namespace

namespace lander {

// Linear interpolation between the two height points around x. With u = 2.5 segments, m = 2 and
// the result lies halfway between heights[2] and heights[3]. Clamping m to POINTS − 2 keeps m + 1
// in range at the right edge. Returning infinity when there is no terrain means no contact point
// can ever be at or below the ground.
float ground_height(const std::vector<float>& heights, float x) {
  if (heights.size() < POINTS) return std::numeric_limits<float>::infinity();  // no terrain: no ground
  const float u = wrap_x(x) / SEGMENT;
  const std::int64_t m = std::clamp<std::int64_t>(saturate_cast<std::int64_t>(std::floor(u)), 0, POINTS - 2);
  const float a = heights[std::size_t(m)], b = heights[std::size_t(m) + 1];
  return a + (b - a) * (u - float(m));
}

// Rotates the local offset (lx, ly) by angle and adds it to (x, y). With y pointing down, a
// positive angle turns the figure clockwise on screen. At angle 0 the result is simply (x + lx, y
// + ly).
Point ship_point(float x, float y, float angle, float lx, float ly) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {x + lx * c - ly * s, y + lx * s + ly * c};
}

}  // namespace lander

// ---- Record ----

namespace {

// Pausing by key, back or operator is allowed only while flying, landed or crashed. The overlay
// panel belongs to the crashed and over states.
constexpr arcade::Rules RULES{
    .paused = Lander::PAUSED,
    .over = Lander::OVER,
    .key_pauses = arcade::states({Lander::FLYING, Lander::LANDED, Lander::CRASHED}),
    .back_pauses = arcade::states({Lander::FLYING, Lander::LANDED, Lander::CRASHED}),
    .op_pauses = arcade::states({Lander::FLYING, Lander::LANDED, Lander::CRASHED}),
    .saved_state = true,
    .back_over_leaves = false,
    .back_ends_tick = false,
    .digits = 5,
    .panel = {60, 16, 207, 30, 185, arcade::states({Lander::CRASHED, Lander::OVER})},
};

}  // namespace

const arcade::Rules& Lander::rules() { return RULES; }

void Lander::generate_terrain() {
  // The terrain is a random walk: each height point moves from the previous one by up to ±r. It
  // starts at 200 and is clamped to 150..240, where larger y is lower on screen.
  const float r = float(std::min(ROUGHNESS_PER_LEVEL * std::uint64_t(level) + ROUGHNESS_BASE, ROUGHNESS_MAX));
  heights.assign(lander::POINTS, 0.0f);
  float h = START_HEIGHT;
  for (float& v : heights) {
    const float u = rng::unit_f32();
    h = std::clamp(h + (u - 0.5f) * 2.0f * r, MIN_HEIGHT, MAX_HEIGHT);
    v = h;
  }

  pads.clear();
  const auto& widths = level <= 3 ? EARLY_PAD_WIDTHS : LATER_PAD_WIDTHS;
  for (std::size_t p = 0; p < widths.size(); ++p) {
    const std::uint64_t width = widths[p];
    // A pad gets up to 100 random placements. If none fits, that pad is skipped, so a level may
    // have fewer than three pads.
    for (int attempt = 0; attempt < PAD_TRIES; ++attempt) {
      const auto k = std::uint64_t(rng::range(0, std::int64_t(PAD_LAST_START - width)));
      const std::uint64_t start = k + 1, end = k + 1 + width;
      // A new pad fits only if it leaves at least one free height point on each side of every
      // existing pad. Next to an existing pad 5..8, a new pad must end at 3 or earlier, or start
      // at 10 or later.
      const bool clear = std::all_of(pads.begin(), pads.end(), [&](const Pad& other) {
        return end + 1 < other.start || start >= other.end + 2;
      });
      if (!clear) continue;
      // Flattens the pad to the height of its start point. Landing and drawing both read the pad's
      // level from heights[start].
      for (std::uint64_t i = start; i <= end; ++i) heights[std::size_t(i)] = heights[std::size_t(start)];
      pads.push_back(Pad{start, end, PAD_MULTIPLIERS[p]});
      break;
    }
  }

  // The minimum height is the topmost ground on screen. Pickups are kept within the band above it.
  const float lowest = *std::min_element(heights.begin(), heights.end());
  const float band = std::max(lowest - PICKUP_SKY, PICKUP_MIN_BAND);
  pickups.clear();
  for (std::uint64_t i = 0; i < 3; ++i) {
    const float u1 = rng::unit_f32();
    const float u2 = rng::unit_f32();
    // The index i becomes the pickup's sprite number, which picks and phases its seasonal sprite
    // when drawn.
    pickups.push_back(Pickup{PICKUP_X0 + PICKUP_XW * u1, PICKUP_Y0 + band * u2, i});
  }
}

void Lander::spawn() {
  const float speed = ENTRY_SPEED + ENTRY_PER_LEVEL * float(std::min(level, ENTRY_LEVEL_CAP));
  // The ship always enters heading toward the middle: from the left moving right, or from the
  // right moving left.
  if (rng::coin()) {
    x = SPAWN_LEFT_X;
    vx = speed;
  } else {
    x = SPAWN_RIGHT_X;
    vx = -speed;
  }
  y = SPAWN_Y;
  vy = 0;
  angle = 0;
  thrusting = false;
  core.state = FLYING;
}

// Fuel is reset only here. Landings and crashes on later levels carry the remaining fuel over.
void Lander::new_game(Sound&) {
  core.score = 0;
  level = 1;
  fuel = START_FUEL;
  debris.clear();
  popup_on = 0;
  generate_terrain();
  spawn();
}

void Lander::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // Debris and the popup age on every tick, whatever the state. A crash's particles therefore keep
  // falling during the CRASHED countdown.
  for (Debris& d : debris) {
    d.x += d.vx;
    d.y += d.vy;
    d.vy += DEBRIS_GRAVITY;
    d.life -= 1;
  }
  std::erase_if(debris, [](const Debris& d) { return d.life <= 0; });
  if (popup_on != 0) {
    popup_timer -= 1;
    if (popup_timer <= 0) popup_on = 0;
  }
  if (core.state == FLYING) fly_tick(input, sound, theme);
  else if (core.state == LANDED) landed_tick();
  else if (core.state == CRASHED) crashed_tick(sound, events);
}

void Lander::fly_tick(const Input& input, Sound& sound, const Theme& theme) {
  if (input.is_held(Button::left)) angle -= TURN;
  if (input.is_held(Button::right)) angle += TURN;
  angle = std::clamp(angle, -MAX_ANGLE, MAX_ANGLE);

  // Thrust needs fuel above zero. The burn is floored at 0, so an empty tank ends thrust on the
  // next tick.
  thrusting = (input.is_held(Button::up) || input.is_held(Button::action)) && fuel > 0;
  if (thrusting) {
    vx += THRUST * std::sin(angle);
    vy -= THRUST * std::cos(angle);
    fuel = std::max(fuel - BURN, 0.0f);
    if (core.frame % THRUST_SOUND_EVERY == 0) sound.play(Sfx::bump);
  }
  // Gravity is added after thrust, so a vertical burn of 0.032 against 0.01 of gravity nets 0.022
  // upward per tick at level 1.
  const float levels_up = float(std::max<std::int64_t>(std::int64_t(level) - 1, 0));
  vy += std::min(GRAVITY + GRAVITY_PER_LEVEL * levels_up, GRAVITY_MAX);

  // Only x wraps around. In y the ship is held by the ceiling above and by the ground test below.
  x = wrap_x(x + vx);
  y += vy;
  // Hitting the ceiling also cancels any upward speed, so the ship does not stick there.
  if (y < CEILING) {
    y = CEILING;
    vy = std::max(vy, 0.0f);
  }

  // Pickups can be collected only during an active season. Each pickup within 8 pixels of the
  // ship's centre is removed, adds 100 points and 40 fuel (uncapped), and starts the popup.
  if (theme.season_active()) {
    for (auto it = pickups.begin(); it != pickups.end();) {
      if (std::hypot(it->x - x, it->y - y) >= PICKUP_REACH) {
        ++it;
        continue;
      }
      it = pickups.erase(it);
      core.score = add_sat(core.score, PICKUP_POINTS);
      core.best = std::max(core.best, core.score);
      fuel += PICKUP_FUEL;
      popup_on = 1;
      popup_x = x;
      popup_y = y - POPUP_RISE;
      popup_timer = PICKUP_POPUP_TICKS;
      sound.play(Sfx::powerup);
    }
  }

  const bool touches = std::any_of(CONTACT_POINTS.begin(), CONTACT_POINTS.end(), [&](lander::Point p) {
    const lander::Point s = lander::ship_point(x, y, angle, p.x, p.y);
    return s.y >= ground(s.x);
  });
  if (!touches) return;

  // Both foot tips must lie within the pad's pixel span [SEGMENT × start, SEGMENT × end]. The min
  // and max make the test independent of which foot is on the left.
  const float xl = lander::ship_point(x, y, angle, CONTACT_POINTS[0].x, CONTACT_POINTS[0].y).x;
  const float xr = lander::ship_point(x, y, angle, CONTACT_POINTS[1].x, CONTACT_POINTS[1].y).x;
  const float lo = std::min(xl, xr), hi = std::max(xl, xr);
  const auto pad = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) {
    return lo >= lander::SEGMENT * float(p.start) && lander::SEGMENT * float(p.end) >= hi;
  });
  const bool gentle = vy <= MAX_LAND_VY && std::fabs(vx) <= MAX_LAND_VX && std::fabs(angle) <= MAX_LAND_ANGLE;
  // Any contact that is off a pad or too fast or too tilted is a crash, including a body corner
  // grazing a slope.
  if (pad != pads.end() && gentle) land(*pad, sound);
  else crash(sound);
}

void Lander::land(const Pad& pad, Sound& sound) {
  const bool perfect = vy < PERFECT_VY && std::fabs(angle) < PERFECT_ANGLE;
  // Points are multiplier × level × 50, doubled for a perfect landing. A ×5 pad at level 2 gives
  // 500, or 1000 when perfect.
  std::uint64_t points = std::uint64_t(std::max(pad.multiplier, 0)) * level * LANDING_POINTS;
  if (perfect) points *= 2;
  points = clamp_u32(points);
  core.score = add_sat(core.score, points);
  core.best = std::max(core.best, core.score);
  fuel += perfect ? PERFECT_FUEL : PLAIN_FUEL;
  last_points = std::uint32_t(points);
  last_perfect = perfect;
  // Places the ship so that its feet, at local y 5 with angle 0, rest exactly on the flattened
  // pad.
  if (pad.start < heights.size()) y = heights[std::size_t(pad.start)] - FOOT_DEPTH;
  vx = vy = 0;
  angle = 0;
  timer = LANDED_TICKS;
  thrusting = false;
  core.state = LANDED;
  sound.play(Sfx::fanfare);
}

void Lander::crash(Sound& sound) {
  for (int i = 0; i < DEBRIS_COUNT; ++i) {
    const float u1 = rng::unit_f32();
    const float u2 = rng::unit_f32();
    const bool hot = rng::coin();
    // Each of the 30 particles flies in a random direction at 0.3..1.8 pixels per tick, with an
    // extra 0.8 upward. It lives DEBRIS_LIFE plus a random spread in ticks.
    const auto spread = std::int32_t(rng::range(0, DEBRIS_LIFE_SPREAD));
    const float direction = TWO_PI * u1;
    const float s = DEBRIS_SPEED * u2 + DEBRIS_MIN_SPEED;
    debris.push_back(Debris{x, y, std::cos(direction) * s, std::sin(direction) * s - DEBRIS_LIFT,
                            DEBRIS_LIFE + spread, hot ? DEBRIS_HOT : DEBRIS_COLD});
  }
  // The crash costs CRASH_FUEL, floored at zero. Whether the run continues is decided only when
  // the crash timer runs out.
  fuel = std::max(fuel - CRASH_FUEL, 0.0f);
  thrusting = false;
  core.state = CRASHED;
  timer = CRASHED_TICKS;
  sound.play(Sfx::explode);
}

void Lander::landed_tick() {
  timer -= 1;
  if (timer > 0) return;
  // After the landing pause: the next level, new terrain and pads, and a fresh entry.
  level = add_sat(level, 1);
  generate_terrain();
  spawn();
}

void Lander::crashed_tick(Sound& sound, std::vector<GameEvent>& events) {
  timer -= 1;
  if (timer > 0) return;
  // While fuel remains, the ship re-enters over the same terrain and pads. Otherwise the run ends,
  // reporting the level reached.
  if (fuel > 0) {
    spawn();
    return;
  }
  sound.play(Sfx::lose);
  arcade::end_run(rules(), core, level, events);
}

// ---- Drawing ----

namespace {

constexpr std::int32_t VIEW_W = 224, VIEW_H = 256, CENTRE_X = 112;
constexpr Colour WHITE = palette::WHITE, RED = palette::RED, GREEN = palette::GREEN, GREY = palette::GREY;
constexpr Colour WINDOW = 0x00E5FF, FLAME = palette::ORANGE;
constexpr Colour PLAIN_LINE = palette::STEEL, PLAIN_FILL = 0x2A2C2E, PLAIN_PAD = palette::GOLD;
constexpr std::uint32_t SEASON_FILL_SHADE = 55;
// Below CRASH_FUEL, the fuel readout alternates between red and white every 15 frames.
constexpr std::int32_t LOW_FUEL_BLINK = 15;
// Debris brightness is life × 5, clamped to 255. A particle with 30 ticks left is drawn at 150 and
// fades to dark as it expires.
constexpr std::uint32_t DEBRIS_FADE = 5;

// One segment of the ship figure, in ship coordinates.
struct Segment {
  float ax, ay, bx, by;
};
// Body box from (−4,−4) to (4,2), a dome up to y −6, and two legs ending in foot bars at y 5. The
// foot ends at x ±5 are the contact points.
constexpr std::array<Segment, 11> SHIP = {{
    {-4, -4, 4, -4}, {4, -4, 4, 2},  {4, 2, -4, 2},  {-4, 2, -4, -4}, {-4, -4, -2, -6}, {-2, -6, 2, -6},
    {2, -6, 4, -4},  {-3, 2, -5, 5}, {3, 2, 5, 5},   {-6, 5, -4, 5},  {4, 5, 6, 5},
}};

// The ship colour: the title colour, its no-season value drawn white.
Colour ship_colour(const Theme& theme) {
  return theme.title() == arcade::DEFAULT_TITLE ? WHITE : theme.title();
}

// A float coordinate as a pixel, truncated toward zero.
std::int32_t px(float v) { return saturate_cast<std::int32_t>(v); }

// A value with one decimal.
std::string one_decimal(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", double(v));
  return buf;
}

}  // namespace

namespace lander {

// Plots n + 1 evenly spaced rounded points, so both ends are drawn. n is the larger axis extent,
// rounded up and at least 1. From (0,0) to (3,1.5), n = 3 and four pixels are set.
void draw_segment(Canvas& canvas, const ShipPose& pose, float ax, float ay, float bx, float by, Colour colour) {
  const Point a = ship_point(pose.x, pose.y, pose.angle, ax, ay);
  const Point b = ship_point(pose.x, pose.y, pose.angle, bx, by);
  const float dx = b.x - a.x, dy = b.y - a.y;
  const std::int32_t n = std::max(saturate_cast<std::int32_t>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))), 1);
  for (std::int32_t i = 0; i <= n; ++i) {
    const float t = float(i), d = float(n);
    canvas.put_pixel(round_saturate<std::int32_t>(a.x + dx * t / d), round_saturate<std::int32_t>(a.y + dy * t / d),
                     colour);
  }
}

void draw_ship(Canvas& canvas, const ShipPose& pose, Colour colour) {
  for (const Segment& s : SHIP) draw_segment(canvas, pose, s.ax, s.ay, s.bx, s.by, colour);
  const Point w = ship_point(pose.x, pose.y, pose.angle, 0, -2);
  canvas.put_pixel(trunc_i(w.x), trunc_i(w.y), WINDOW);  // truncated, unlike the segments' rounded points
  // The flame is skipped on every third frame and its tip moves between local y 7 and 10, which
  // makes it flicker.
  if (!pose.thrusting || pose.frame % 3 == 0) return;
  const float h = float(pose.frame % 4) + 7;
  draw_segment(canvas, pose, -2, 3, 0, h, FLAME);
  draw_segment(canvas, pose, 2, 3, 0, h, FLAME);
}

}  // namespace lander

void Lander::draw_ship(Canvas& canvas, Colour colour) const {
  lander::draw_ship(canvas, lander::ShipPose{x, y, angle, thrusting, core.frame}, colour);
}

void Lander::draw_panel(std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                        std::optional<std::string_view> hint) const {
  arcade::draw_overlay_panel(state, canvas, rules().panel, title, line, hint);
}

void Lander::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  const bool season = theme.season_active();
  const Colour line = season ? arcade::scenery_colour(theme) : PLAIN_LINE;
  const Colour fill = season ? arcade::scale_colour(arcade::scenery_colour(theme), SEASON_FILL_SHADE) : PLAIN_FILL;
  const Colour pad_colour = season ? arcade::accent(theme) : PLAIN_PAD;
  if (heights.size() >= lander::POINTS) {
    for (std::int32_t c = 0; c < VIEW_W; ++c) {
      // Each pixel column samples the ground at its centre. Columns whose ground lies below the
      // view are skipped, and the rest are filled from the ground line to the bottom edge.
      const std::int32_t g = px(ground(float(c) + 0.5f));
      if (g > VIEW_H - 1) continue;
      canvas.fill_rect(c, g, 1, VIEW_H - g, fill);
      canvas.put_pixel(c, g, line);
    }
  }
  for (const Pad& p : pads) {
    // Pads whose indices fall outside the height points are not drawn. Each label sits 5 pixels
    // below the pad's centre.
    if (p.start >= heights.size() || p.end >= heights.size()) continue;
    const std::int32_t py = px(heights[std::size_t(p.start)]);
    const auto left = std::int32_t(8 * p.start), right = std::int32_t(8 * p.end);
    canvas.fill_rect(left, py, right - left, 2, pad_colour);
    canvas.draw_text("X" + std::to_string(p.multiplier), (left + right) / 2, py + 5, 1, pad_colour, Align::centre);
  }
  draw_hud(canvas, muted);
  if (core.state == TITLE) draw_title(canvas, theme);
  else draw_flight(canvas, theme);
}

void Lander::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  canvas.draw_text(tr("ALUNISSAGE"), CENTRE_X, 40, 2, title, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), CENTRE_X, 58, 1, arcade::accent(theme), Align::centre);
  // A fixed demo ship drawn with its flame, animated by the frame counter.
  lander::draw_ship(canvas, lander::ShipPose{112, 80, 0, true, core.frame}, ship_colour(theme));
  canvas.draw_text(tr("POSEZ-VOUS EN DOUCEUR"), CENTRE_X, 98, 1, WHITE, Align::centre);
  canvas.draw_text(tr("SUR UNE PLATEFORME"), CENTRE_X, 108, 1, WHITE, Align::centre);
  canvas.draw_text(tr("ATTENTION AU CARBURANT"), CENTRE_X, 120, 1, GREY, Align::centre);
  const auto items = arcade::sprite_set(theme);
  if (theme.season_active() && !items.empty()) {
    const SeasonSprite& item = items[0];
    canvas.draw_pattern((core.frame / 20) % 2 == 0 ? item.frame_a : item.frame_b, 68, 132, 1, item.colour);
    canvas.draw_text(tr("= CARBURANT"), 80, 132, 1, item.colour);
  }
  // The start prompt shows for 30 frames and hides for 30.
  if ((core.frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), CENTRE_X, 148, 1, title, Align::centre);
}

void Lander::draw_flight(Canvas& canvas, const Theme& theme) const {
  canvas.draw_text(tr_fmt("NIVEAU {}", level), 216, 13, 1, WHITE, Align::right);
  // Each speed readout turns red when it exceeds its landing limit. The vertical readout keeps its
  // sign, so rising speeds show as negative and green.
  const Colour fuel_colour = fuel >= CRASH_FUEL || (core.frame / LOW_FUEL_BLINK) % 2 == 1 ? WHITE : RED;
  canvas.draw_text(tr_fmt("CARBURANT {}", saturate_cast<std::uint32_t>(fuel)), 8, 23, 1, fuel_colour);
  canvas.draw_text("→ " + one_decimal(std::fabs(vx)), 172, 23, 1, std::fabs(vx) > MAX_LAND_VX ? RED : GREEN,
                   Align::right);
  canvas.draw_text("↓ " + one_decimal(vy), 216, 23, 1, vy > MAX_LAND_VY ? RED : GREEN, Align::right);

  const auto items = arcade::sprite_set(theme);
  if (theme.season_active() && !items.empty()) {
    for (const Pickup& p : pickups) {
      // Sprites are chosen by sprite number modulo the set size. Adding the number to the 20-frame
      // phase makes neighbouring pickups animate out of step.
      const SeasonSprite& item = items[std::size_t(p.sprite % items.size())];
      const bool second = ((core.frame / 20) + p.sprite) % 2 == 1;
      canvas.draw_pattern(second ? item.frame_b : item.frame_a, px(p.x - 4), px(p.y - 4), 1, item.colour);
    }
  }
  // While crashed or over, only the debris marks where the ship was.
  if (core.state != CRASHED && core.state != OVER) draw_ship(canvas, ship_colour(theme));
  for (const Debris& d : debris) {
    const auto k = std::uint32_t(std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t(d.life) * DEBRIS_FADE, 0), 255));
    canvas.put_pixel(px(d.x), px(d.y), arcade::scale_colour(d.colour, k));
  }
  if (popup_on != 0) canvas.draw_text("+100", px(popup_x), px(popup_y), 1, arcade::accent(theme), Align::centre);

  if (core.state == LANDED)
    draw_panel(core.state, canvas, last_perfect ? tr("PARFAIT !") : tr("ALUNISSAGE RÉUSSI"),
               tr_fmt("+{} PTS", last_points), std::nullopt);
  else if (core.state == CRASHED)
    draw_panel(core.state, canvas, tr("CRASH !"), tr_fmt("CARBURANT -{}", 150), std::nullopt);
}
