// MISSILES rules and drawing; see missiles.h.
#include "games/missiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// ---- Rules constants ----
constexpr float CROSSHAIR_SPEED = 2.5f;
// The crosshair is clamped to this box after each move in play_tick, so it can never be aimed
// below y 206 or above y 30.
constexpr float CROSSHAIR_MIN_X = 4, CROSSHAIR_MAX_X = 220, CROSSHAIR_MIN_Y = 30, CROSSHAIR_MAX_Y = 206;
constexpr float CROSSHAIR_START_X = 112, CROSSHAIR_START_Y = 120;
// Interceptors from the centre base (index 1) travel 5 pixels per tick, those from the two side
// bases 3.6.
constexpr float CENTRE_BASE_SPEED = 5.0f, SIDE_BASE_SPEED = 3.6f;
constexpr std::int32_t FIRST_LAUNCH_TIMER = 60;
// Gap between enemy batches is 160 - 8 × wave ticks, floored at 60: wave 5 gives 120, and wave 13
// would give 56, so it is held at 60.
constexpr std::int64_t LAUNCH_GAP_BASE = 160, LAUNCH_GAP_PER_WAVE = 8, LAUNCH_GAP_MIN = 60;
// Enemies per wave are 2 × wave + 8, capped at 30: wave 1 launches 10, and wave 11 or later
// launches 30.
constexpr std::int64_t WAVE_LENGTH_BASE = 8, WAVE_LENGTH_MAX = 30;
// An enemy marked to split does so on the first tick its head is below this row.
constexpr float SPLIT_LINE_Y = 110;
// Fresh enemies start on row 24 at x = 8 + 208 × a random unit fraction.
constexpr float ENEMY_START_Y = 24, ENEMY_START_X = 8, ENEMY_START_SPAN = 208;
// Enemy speed is 0.3 + 0.07 × (wave - 1), capped at 1.3: wave 1 moves 0.3 pixels per tick, wave 15
// moves 1.28, and wave 16 would move 1.35 but is held at 1.3.
constexpr float ENEMY_SPEED_BASE = 0.3f, ENEMY_SPEED_PER_WAVE = 0.07f, ENEMY_SPEED_MAX = 1.3f;
constexpr std::uint32_t ENEMY_POINTS = 25, FLYER_POINTS = 150;
constexpr std::uint32_t CITY_BONUS = 100, MISSILE_BONUS = 5;
constexpr std::uint32_t MAX_FACTOR = 6;

// ---- Drawing constants ----
constexpr std::int32_t VIEW_W = 224, VIEW_H = 256;
constexpr std::int32_t GROUND_TOP = 236, GROUND_BOTTOM = 255;
// Each base stands on a mound that widens by 2 pixels per row over these eight rows.
constexpr std::int32_t MOUND_TOP = 228, MOUND_BOTTOM = 235;
constexpr std::int32_t CITY_ROW = 235;
// Heights of a city's seven 2-pixel-wide bars, 14 pixels in all, used when no seasonal sprite
// replaces the city.
constexpr std::array<std::int32_t, 7> SKYLINE = {5, 8, 4, 9, 6, 7, 3};

// The ten missile marks of a base, bottom row first: (x offset, top row); each is 1 x 2.
struct Mark {
  std::int32_t dx, y;
};
// Four, three, two and one marks form a pyramid; draw_ground draws the first min(ammo, 10) of
// them, so spent missiles vanish from the top down.
constexpr std::array<Mark, 10> MARKS = {{{-6, 233}, {-2, 233}, {2, 233}, {6, 233}, {-4, 230},
                                         {0, 230}, {4, 230}, {-2, 227}, {2, 227}, {0, 224}}};

constexpr Colour WHITE = arcade::WHITE;
constexpr Colour BLACK = palette::BLACK;
constexpr Colour PLAIN_GROUND = 0xD9A520, PLAIN_GROUND_TOP = 0xE6C46E;
constexpr Colour PLAIN_BLUE = 0x2F6BFF, PLAIN_CITY = 0x00C8E0;
constexpr Colour PLAIN_ENEMY_TRAIL = 0x962222, PLAIN_ENEMY_HEAD = 0xFF3B3B;
constexpr std::array<Colour, 7> PLAIN_BLASTS = {0xF0F2F7, 0xFFE14A, 0xFF3B3B, 0x00E5FF, 0xFF8C00, 0xFF5EC8, 0x2EE84A};
// A theme whose title is exactly palette green has it drawn as lime instead (see Palette::title).
constexpr Colour PLAIN_TITLE_GREEN = palette::GREEN, SHOWN_TITLE_GREEN = palette::LIME;

constexpr std::int32_t TITLE_Y = 48, CAPTION_Y = 76, LEGEND_X = 128, ENEMY_LEGEND_Y = 100;
constexpr std::int32_t SAUCER_LEGEND_X = 96, SAUCER_LEGEND_Y = 116;
constexpr std::array<std::int32_t, 3> RULES_Y = {140, 154, 164};
constexpr std::int32_t PLAY_PROMPT_Y = 196;
constexpr std::int32_t WAVE_X = 216, WAVE_Y = 13, RESERVE_X = 8, RESERVE_Y = 22;
constexpr std::uint32_t CITY_POINTS_STEP = 10000;
// Upper bound on the steps trail takes, whatever the distance between its ends.
constexpr std::int64_t MAX_LINE_STEPS = 4096;

// Every channel c turned into c * 165 / 255 + 90: 90/255 of the way to white.
Colour lighten(Colour c) { return mix_channels(c, 165, 0xFFFFFF, 90); }

// The game's colours for a theme.
struct Palette {
  Colour ground, ground_top, marks, interceptor, interceptor_trail, enemy_trail, enemy_head, title;
  std::array<Colour, 7> blasts;
  bool season;

  // With a season active, colours are taken from the theme; otherwise the PLAIN_ constants are
  // used. The interceptor trail is always 170/255 of the interceptor colour.
  explicit Palette(const Theme& theme) {
    season = theme.season_active();
    ground = season ? theme.ground() : PLAIN_GROUND;
    ground_top = season ? lighten(ground) : PLAIN_GROUND_TOP;
    marks = season ? scale_colour(theme.title(), 195, 255) : PLAIN_BLUE;
    interceptor = season ? theme.title() : PLAIN_BLUE;
    interceptor_trail = scale_colour(interceptor, 170, 255);
    // Enemy trails are 10/17 of the theme's falling colour, a dimmer copy of the head.
    enemy_trail = season ? scale_colour(theme.falling(), 10, 17) : PLAIN_ENEMY_TRAIL;
    enemy_head = season ? theme.falling() : PLAIN_ENEMY_HEAD;
    title = theme.title() == PLAIN_TITLE_GREEN ? SHOWN_TITLE_GREEN : theme.title();
    // Blast colours come from the theme's piece colours only when a season is active and the theme
    // has them.
    blasts = season && theme.piece_colours ? *theme.piece_colours : PLAIN_BLASTS;
  }

  // The colour of city i standing.
  static Colour city(const Theme& theme, std::size_t i) {
    return theme.season_active() ? theme.object(i) : PLAIN_CITY;
  }
};

// The trail line: n = max(ceil(max(|dx|, |dy|)), 1) steps, each point rounded half away from zero.
void trail(Canvas& canvas, float x0, float y0, float x1, float y1, Colour colour) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float longest = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
  // The step count is at least 1, which keeps the division below away from zero for a zero-length
  // line. Example: (0, 0) to (3.5, 1) gives ceil(3.5) = 4 steps.
  const std::int64_t n = std::clamp<std::int64_t>(saturate_cast<std::int64_t>(longest), 1, MAX_LINE_STEPS);
  const float nf = float(n);
  // Both ends are drawn, so n steps put n + 1 pixels; the 4-step example plots x = 0, 0.875, 1.75,
  // 2.625 and 3.5 rounded.
  for (std::int64_t i = 0; i <= n; ++i) {
    const float fi = float(i);
    canvas.put_pixel(round_i(x0 + dx * fi / nf), round_i(y0 + dy * fi / nf), colour);
  }
}

// Whether the theme brings seasonal missile heads.
bool has_missile_heads(const Theme& theme) {
  // True when any slot holds a pattern; draw_enemy then uses seasonal heads, even for an index
  // whose own slot is empty.
  return std::any_of(theme.missile_heads.begin(), theme.missile_heads.end(),
                     [](const auto& rows) { return rows.has_value(); });
}

}  // namespace

// ---- Record ----

Missiles::Missiles() : arcade::Game(rules()) {
  core.saved_state = PLAY;
  // Reserving capacity up front avoids reallocations while the sky fills during early waves.
  enemies.reserve(64);
  interceptors.reserve(32);
  explosions.reserve(64);
}

// The frame row: 0 title, 1 play, 2 wave over, 3 paused, 4 game over. Back at game over goes to the
// title; a pause or title taken by back ends the tick.
constexpr arcade::Rules RULES{
    .paused = Missiles::PAUSED,
    .over = Missiles::OVER,
    .key_pauses = arcade::states({Missiles::PLAY, Missiles::WAVE_OVER}),
    .back_pauses = arcade::states({Missiles::PLAY, Missiles::WAVE_OVER}),
    .op_pauses = arcade::states({Missiles::PLAY, Missiles::WAVE_OVER}),
    .saved_state = true,
    .back_ends_tick = true,
    .digits = 0,
    .panel = {.top = 96, .red_states = arcade::states({Missiles::OVER})},
    .extra_lives = {{0, 0}, 0, CITY_POINTS_STEP},
};

const arcade::Rules& Missiles::rules() { return RULES; }

// Computed in 64 bits: with 2 spare cities already granted, the next one comes at 30,000 points.
std::uint64_t Missiles::next_city() const { return std::uint64_t(CITY_POINTS_STEP) * (std::uint64_t(core.lives_granted) + 1); }

std::uint32_t Missiles::factor() const {
  // The factor is (wave + 1) / 2 capped at 6, with 0 raised to 1: waves 1 and 2 give 1, wave 3
  // gives 2, wave 11 and later give 6, and wave 0 gives 1.
  const std::uint64_t m = std::min<std::uint64_t>((std::uint64_t(wave) + 1) / 2, MAX_FACTOR);
  return m == 0 ? 1 : std::uint32_t(m);
}

std::uint32_t Missiles::cities_standing() const {
  return std::uint32_t(std::count(cities.begin(), cities.end(), true));
}

float Missiles::blast_size(std::int32_t age) {
  // Size rises with age up to 20, then falls: age 0 gives 0, age 20 the peak of 13, age 39 gives
  // 0.65. The 64-bit subtraction cannot overflow for any age.
  const float t = age < 20 ? float(age) : float(40 - std::int64_t(age));
  return t * 13.0f / 20.0f;
}

void Missiles::add_score(std::uint32_t points, Sound& sound) {
  // add_points returns how many extra lives the points earned; each one becomes a spare city,
  // added with saturation.
  const std::uint32_t earned = arcade::add_points(rules(), core, points, sound);
  spare_cities = add_sat(spare_cities, earned);
}

void Missiles::next_wave() {
  // The wave is raised first, so new_game's wave 0 becomes wave 1 here.
  wave = add_sat(wave, 1);
  ammo.fill(FULL_AMMO);
  enemies.clear();
  interceptors.clear();
  explosions.clear();
  // Worked in 64 bits, so 2 × wave cannot overflow before the cap of 30 applies.
  to_launch = std::uint32_t(std::min<std::int64_t>(2 * std::int64_t(wave) + WAVE_LENGTH_BASE, WAVE_LENGTH_MAX));
  launch_timer = FIRST_LAUNCH_TIMER;
  // Destroyed cities are rebuilt in index order, one spare each, until the spares run out;
  // standing cities cost nothing.
  for (bool& city : cities) {
    if (city || spare_cities == 0) continue;
    city = true;
    spare_cities -= 1;
  }
  crosshair_x = CROSSHAIR_START_X;
  crosshair_y = CROSSHAIR_START_Y;
  core.state = PLAY;
}

void Missiles::launch_enemy(bool split, float x, float y) {
  std::array<std::size_t, 6> standing{};
  std::size_t n = 0;
  // Collects the indexes of standing cities so that city-bound enemies favour targets still worth
  // hitting.
  for (std::size_t i = 0; i < cities.size(); ++i)
    if (cities[i]) standing[n++] = i;
  Enemy e;
  float tx = 0;
  // A roll of 7 or more aims at a random base, landing on row 228; anything else aims at a city.
  if (rng::range(0, 9) >= 7) {
    e.target_kind = 1;
    e.target_index = std::size_t(rng::range(0, 2));
    tx = BASE_X[e.target_index];
    e.target_y = BASE_TARGET_Y;
  } else {
    e.target_kind = 0;
    // With no city standing, any of the six city slots is picked, even a destroyed one.
    e.target_index = n > 0 ? standing[std::size_t(rng::below(0, std::int64_t(n)))] : std::size_t(rng::range(0, 5));
    tx = CITY_X[e.target_index];
    e.target_y = CITY_TARGET_Y;
  }
  if (split) {
    e.start_x = x;
    e.start_y = y;
  } else {
    e.start_x = ENEMY_START_X + ENEMY_START_SPAN * rng::unit_f32();
    e.start_y = ENEMY_START_Y;
  }
  const std::int64_t waves_in = std::max<std::int64_t>(std::int64_t(wave) - 1, 0);
  const float s = std::min(ENEMY_SPEED_BASE + ENEMY_SPEED_PER_WAVE * float(waves_in), ENEMY_SPEED_MAX);
  const float dx = tx - e.start_x, dy = e.target_y - e.start_y;
  // The length is floored at 1, which avoids dividing by zero when the start already lies on the
  // target.
  const float len = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
  e.vx = s * dx / len;
  e.vy = s * dy / len;
  // Only primary enemies from wave 3 on can split, on a roll of 0, so split children never split
  // again.
  e.splits = !split && wave >= 3 && rng::range(0, 4) == 0;
  e.x = e.start_x;
  e.y = e.start_y;
  enemies.push_back(e);
}

void Missiles::new_game(Sound&) {
  core.score = 0;
  core.lives_granted = 0;
  wave = 0;
  cities.fill(true);
  spare_cities = 0;
  // Rearms the bonus flyer for the new run; next_wave then sets up wave 1.
  flyer.rearm();
  next_wave();
}

void Missiles::back_to_title() {
  // Restores the field that the title screen draws behind its text.
  cities.fill(true);
  ammo.fill(FULL_AMMO);
}

void Missiles::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // Only PLAY and WAVE_OVER advance here; the other states are handled by the frame.
  switch (core.state) {
    case PLAY:
      play_tick(input, sound, theme);
      break;
    case WAVE_OVER:
      wave_over_tick(sound, events);
      break;
    default:
      break;
  }
}

// The order matters: interceptors arrive and burst before enemies move, explosions age before
// kills are resolved, and the wave ends only once every list is empty.
void Missiles::play_tick(const Input& input, Sound& sound, const Theme& theme) {
  float mx = 0, my = 0;
  if (input.is_held(Button::left)) mx -= CROSSHAIR_SPEED;
  if (input.is_held(Button::right)) mx += CROSSHAIR_SPEED;
  if (input.is_held(Button::up)) my -= CROSSHAIR_SPEED;
  if (input.is_held(Button::down)) my += CROSSHAIR_SPEED;
  // Opposite keys cancel, and a diagonal moves 2.5 pixels on each axis at once.
  crosshair_x = std::clamp(crosshair_x + mx, CROSSHAIR_MIN_X, CROSSHAIR_MAX_X);
  crosshair_y = std::clamp(crosshair_y + my, CROSSHAIR_MIN_Y, CROSSHAIR_MAX_Y);

  // One interceptor per press, not per held tick.
  if (input.was_pressed(Button::action)) launch_interceptor(sound);
  move_interceptors(sound);

  if (to_launch > 0) {
    tick_down(launch_timer);
    if (launch_timer <= 0) {
      // Each batch launches 1 to 3 enemies, never more than are left to launch.
      const std::uint32_t n = std::min(std::uint32_t(1 + rng::range(0, 2)), to_launch);
      for (std::uint32_t k = 0; k < n; ++k) launch_enemy(false);
      to_launch -= n;
      launch_timer = std::int32_t(
          std::max<std::int64_t>(LAUNCH_GAP_BASE - LAUNCH_GAP_PER_WAVE * std::int64_t(wave), LAUNCH_GAP_MIN));
    }
  }

  move_enemies(sound);

  // Bursts from interceptors that arrived this tick are aged at once; kills found later in the
  // tick start at age 0.
  for (Explosion& e : explosions)
    if (e.age < std::numeric_limits<std::int32_t>::max()) e.age += 1;
  // Removes bursts past age 39, so each lasts EXPLOSION_TICKS ticks.
  std::erase_if(explosions, [](const Explosion& e) { return e.age > EXPLOSION_TICKS - 1; });

  resolve_kills(sound);

  flyer.step(theme.season_active());
  catch_flyer(sound);

  // The bonus is (100 × cities + 5 × missiles) × factor: on wave 3, 4 cities and 12 missiles give
  // (400 + 60) × 2 = 920.
  if (to_launch == 0 && enemies.empty() && interceptors.empty() && explosions.empty()) {
    const std::uint64_t left = std::uint64_t(ammo[0]) + ammo[1] + ammo[2];
    report.missiles_left = clamp_u32(left);
    report.cities_standing = cities_standing();
    const std::uint64_t bonus =
        (std::uint64_t(CITY_BONUS) * report.cities_standing + std::uint64_t(MISSILE_BONUS) * report.missiles_left) *
        factor();
    report.bonus = clamp_u32(bonus);
    add_score(report.bonus, sound);
    core.state = WAVE_OVER;
    wave_over_timer = WAVE_OVER_TICKS;
    sound.play(Sfx::powerup);
  }
}

void Missiles::launch_interceptor(Sound& sound) {
  std::array<std::size_t, 3> order = {0, 1, 2};
  // A stable sort keeps the left base first between equal distances.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return std::fabs(BASE_X[a] - crosshair_x) < std::fabs(BASE_X[b] - crosshair_x);
  });
  for (std::size_t b : order) {
    if (ammo[b] == 0) continue;
    ammo[b] -= 1;
    Interceptor i;
    i.start_x = i.x = BASE_X[b];
    i.start_y = i.y = LAUNCH_Y;
    i.target_x = crosshair_x;
    i.target_y = crosshair_y;
    i.speed = b == 1 ? CENTRE_BASE_SPEED : SIDE_BASE_SPEED;
    interceptors.push_back(i);
    sound.play(Sfx::shoot);
    return;
  }
}

void Missiles::move_interceptors(Sound& sound) {
  bool detonated = false;
  // Indexes are used because arrivals are erased in place; k advances only for interceptors that
  // stay.
  for (std::size_t k = 0; k < interceptors.size();) {
    Interceptor& i = interceptors[k];
    const float dx = i.target_x - i.x, dy = i.target_y - i.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // An interceptor bursts exactly at its target once one step would reach or pass it; this also
    // covers a zero remaining distance, so the division below never sees len = 0.
    if (i.speed >= len) {
      explosions.push_back(Explosion{i.target_x, i.target_y, 0, true});
      interceptors.erase(interceptors.begin() + std::ptrdiff_t(k));
      detonated = true;
      continue;
    }
    i.x += dx * i.speed / len;
    i.y += dy * i.speed / len;
    ++k;
  }
  // One sound per tick, however many interceptors burst.
  if (detonated) sound.play(Sfx::bump);
}

void Missiles::move_enemies(Sound& sound) {
  struct Point {
    float x, y;
  };
  std::vector<Point> splits;
  // All enemies move first; a splitting enemy goes on flying and only records where it split.
  for (Enemy& e : enemies) {
    e.x += e.vx;
    e.y += e.vy;
    if (e.y > SPLIT_LINE_Y && e.splits) {
      e.splits = false;
      splits.push_back(Point{e.x, e.y});
    }
  }
  std::vector<Enemy> impacts;
  // An enemy hits once its head reaches its target row; it is moved into impacts before any damage
  // is applied.
  for (std::size_t k = 0; k < enemies.size();) {
    if (enemies[k].y >= enemies[k].target_y) {
      impacts.push_back(enemies[k]);
      enemies.erase(enemies.begin() + std::ptrdiff_t(k));
      continue;
    }
    ++k;
  }
  // Children are added after the impact pass, so they neither move nor land on this tick; each
  // gets its own freshly picked target.
  for (const Point& p : splits) {
    launch_enemy(true, p.x, p.y);
    launch_enemy(true, p.x, p.y);
  }
  for (const Enemy& e : impacts) {
    if (e.target_kind == 0) {
      if (e.target_index < cities.size()) cities[e.target_index] = false;
    } else if (e.target_index < ammo.size()) {
      ammo[e.target_index] = 0;
    }
    // Impact bursts are not the player's, so kills they chain into score nothing.
    explosions.push_back(Explosion{e.x, e.target_y, 0, false});
    sound.play(Sfx::explode);
  }
}

void Missiles::resolve_kills(Sound& sound) {
  std::vector<Explosion> chain;
  // Each enemy is tested only against bursts that existed before this call; new bursts wait in
  // chain, so a chain reaction spreads one link per tick.
  for (std::size_t k = 0; k < enemies.size();) {
    const Enemy& e = enemies[k];
    const Explosion* by = nullptr;
    for (const Explosion& x : explosions) {
      const float dx = e.x - x.x, dy = e.y - x.y;
      // The hit test uses blast_radius, one pixel wider than the drawn size.
      if (blast_radius(x.age) > std::sqrt(dx * dx + dy * dy)) {
        by = &x;
        break;
      }
    }
    if (!by) {
      ++k;
      continue;
    }
    // The new burst inherits the player flag of the burst that caused it.
    chain.push_back(Explosion{e.x, e.y, 0, by->player});
    enemies.erase(enemies.begin() + std::ptrdiff_t(k));
  }
  const std::uint32_t m = factor();
  for (const Explosion& x : chain) {
    explosions.push_back(x);
    // Each player kill is worth 25 × factor, for instance 75 on wave 5.
    if (x.player) add_score(ENEMY_POINTS * m, sound);
    sound.play(Sfx::hit);
  }
}

void Missiles::catch_flyer(Sound& sound) {
  if (!flyer.active) return;
  for (const Explosion& x : explosions) {
    const float s = blast_size(x.age);
    // The flyer is tested against a square of side 2s around each burst, whether or not the burst
    // is the player's; only the first touching burst pays.
    if (!flyer.touches(x.x - s, x.y - s, 2 * s, 2 * s)) continue;
    const std::uint32_t points = FLYER_POINTS * factor();
    flyer.catch_flyer(points, sound);
    add_score(points, sound);
    return;
  }
}

void Missiles::wave_over_tick(Sound& sound, std::vector<GameEvent>& events) {
  flyer.step(false);  // the pop-up and a flight under way go on; no new appearance
  tick_down(wave_over_timer);
  if (wave_over_timer > 0) return;
  // The run goes on while any city stands or a spare can rebuild one; otherwise the game ends and
  // the event carries the score and the wave reached.
  if (cities_standing() > 0 || spare_cities > 0) {
    next_wave();
    return;
  }
  core.state = OVER;
  sound.play(Sfx::lose);
  events.push_back(GameEvent::game_over(core.score, wave));
}

// ---- Drawing ----

void Missiles::draw_enemy(Canvas& canvas, const Enemy& enemy, std::size_t index, const Theme& theme,
                          std::uint32_t frame) {
  const Palette p(theme);
  trail(canvas, enemy.start_x, enemy.start_y, enemy.x, enemy.y, p.enemy_trail);
  const std::int32_t x = trunc_i(enemy.x), y = trunc_i(enemy.y);
  // With seasonal heads the enemy's position in the list picks one of three patterns; an empty
  // slot leaves only the trail.
  if (p.season && has_missile_heads(theme)) {
    const auto& rows = theme.missile_heads[index % 3];
    if (rows) canvas.draw_pattern(*rows, x - 1, y - 6, 1, theme.falling());
    return;
  }
  // The head alternates between its colour and white every 4 frames.
  canvas.fill_rect(x - 1, y - 1, 2, 2, (frame & 4) != 0 ? p.enemy_head : WHITE);
}

void Missiles::draw_ground(Canvas& canvas, const Theme& theme) const {
  const Palette p(theme);
  canvas.fill_rect(0, GROUND_TOP + 1, VIEW_W, GROUND_BOTTOM - GROUND_TOP, p.ground);
  canvas.fill_rect(0, GROUND_TOP, VIEW_W, 1, p.ground_top);
  for (std::size_t b = 0; b < BASE_X.size(); ++b) {
    const std::int32_t l = std::int32_t(BASE_X[b]);
    // The mound grows from 12 pixels wide on row 228 to 26 on row 235, centred on the base.
    for (std::int32_t row = MOUND_TOP; row <= MOUND_BOTTOM; ++row) {
      const std::int32_t grow = row - MOUND_TOP;
      canvas.fill_rect(l - 6 - grow, row, 12 + 2 * grow, 1, p.ground);
    }
    const std::size_t n = std::min<std::size_t>(ammo[b], MARKS.size());
    for (std::size_t k = 0; k < n; ++k) canvas.fill_rect(l + MARKS[k].dx, MARKS[k].y, 1, 2, p.marks);
  }
  const auto& sprites = theme.sprites_small;
  for (std::size_t i = 0; i < CITY_X.size(); ++i) {
    const std::int32_t x = std::int32_t(CITY_X[i]);
    const Colour colour = Palette::city(theme, i);
    // A destroyed city is a low strip at 90/255 of its colour.
    if (!cities[i]) {
      canvas.fill_rect(x - 6, CITY_ROW - 1, 12, 2, scale_colour(colour, 90, 255));
    } else if (p.season && !sprites.empty()) {
      canvas.fill_rect(x - 7, CITY_ROW - 1, 14, 2, colour);
      const SeasonSprite& item = sprites[i % sprites.size()];
      // Seasonal cities swap frames every 20 frames, neighbours in opposite phase.
      const bool even = (core.frame / 20 + i) % 2 == 0;
      canvas.draw_pattern(even ? item.frame_a : item.frame_b, x - 4, 226, 1, item.colour);
    } else {
      for (std::size_t k = 0; k < SKYLINE.size(); ++k) {
        const std::int32_t h = SKYLINE[k];
        canvas.fill_rect(x - 7 + 2 * std::int32_t(k), CITY_ROW + 1 - h, 2, h, colour);
      }
      canvas.put_pixel(x - 2, 230, BLACK);
      canvas.put_pixel(x + 2, 231, BLACK);
    }
  }
}

void Missiles::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  const Palette p(theme);
  // Layers are drawn back to front: background, score line, ground, then either the title or the
  // play layers.
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  draw_ground(canvas, theme);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  canvas.draw_text(tr_fmt("VAGUE {}", wave), WAVE_X, WAVE_Y, 1, WHITE, Align::right);
  if (spare_cities > 0)
    canvas.draw_text(tr_fmt("VILLES EN RÉSERVE {}", spare_cities), RESERVE_X, RESERVE_Y, 1, arcade::GREY, Align::left);
  for (std::size_t k = 0; k < enemies.size(); ++k) draw_enemy(canvas, enemies[k], k, theme, core.frame);
  for (const Interceptor& i : interceptors) {
    trail(canvas, i.start_x, i.start_y, i.x, i.y, p.interceptor_trail);
    canvas.put_pixel(trunc_i(i.x), trunc_i(i.y), WHITE);
    // The target marker, two diagonal pixels at each corner, blinks off every other 4 frames.
    if ((core.frame & 4) != 0) continue;
    const std::int32_t tx = trunc_i(i.target_x), ty = trunc_i(i.target_y);
    for (std::int32_t d : {1, 2})
      for (std::int32_t sx : {-1, 1})
        for (std::int32_t sy : {-1, 1}) canvas.put_pixel(tx + sx * d, ty + sy * d, WHITE);
  }
  for (std::size_t q = 0; q < explosions.size(); ++q) {
    const Explosion& x = explosions[q];
    const float s = blast_size(x.age);
    // Each burst is a filled disc of radius s; its colour steps every 3 ages, offset by its list
    // position so neighbouring bursts differ.
    const std::int32_t reach = saturate_cast<std::int32_t>(std::ceil(s));
    const std::int32_t cx = trunc_i(x.x), cy = trunc_i(x.y);
    const Colour colour = p.blasts[(q + std::size_t(std::max(x.age, 0) / 3)) % p.blasts.size()];
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
      for (std::int32_t dx = -reach; dx <= reach; ++dx)
        if (float(dx * dx + dy * dy) <= s * s) canvas.put_pixel(cx + dx, cy + dy, colour);
  }
  flyer.draw(canvas, theme);
  switch (core.state) {
    case PLAY: {
      const std::int32_t cx = trunc_i(crosshair_x), cy = trunc_i(crosshair_y);
      // Four arms from 2 to 5 pixels leave the crosshair's centre pixel clear.
      for (std::int32_t d = 2; d <= 5; ++d) {
        canvas.put_pixel(cx - d, cy, p.title);
        canvas.put_pixel(cx + d, cy, p.title);
        canvas.put_pixel(cx, cy - d, p.title);
        canvas.put_pixel(cx, cy + d, p.title);
      }
      break;
    }
    case WAVE_OVER:
      arcade::draw_overlay_panel(core.state, canvas, RULES.panel, tr_fmt("VAGUE {} TERMINÉE", wave),
                                 tr_fmt("BONUS {}", report.bonus),
                                 tr_fmt("{} VILLES   {} MISSILES", report.cities_standing, report.missiles_left));
      break;
    default:
      break;
  }
}

void Missiles::draw_title(Canvas& canvas, const Theme& theme) const {
  const Palette p(theme);
  canvas.draw_text(tr("MISSILES"), 112, TITLE_Y, 3, p.title, Align::centre);
  if (p.season) canvas.draw_text(tr(theme.caption), 112, CAPTION_Y, 1, theme.accent(), Align::centre);
  // A still enemy stands beside its point value as a legend.
  Enemy demo;
  demo.start_x = 96;
  demo.start_y = 94;
  demo.x = 104;
  demo.y = 106;
  draw_enemy(canvas, demo, 0, theme, core.frame);
  canvas.draw_text(tr_fmt("{} PTS", ENEMY_POINTS), LEGEND_X, ENEMY_LEGEND_Y, 1, WHITE, Align::left);
  if (p.season) {
    // Themes without their own saucer fall back to the default pattern.
    if (theme.saucer_rows)
      canvas.draw_pattern(*theme.saucer_rows, SAUCER_LEGEND_X, SAUCER_LEGEND_Y, 1, theme.accent());
    else
      canvas.draw_pattern(DEFAULT_SAUCER_ROWS, SAUCER_LEGEND_X, SAUCER_LEGEND_Y, 1, theme.accent());
    canvas.draw_text(tr_fmt("{} PTS", FLYER_POINTS), LEGEND_X, SAUCER_LEGEND_Y, 1, theme.accent(), Align::left);
  }
  canvas.draw_text(tr("PROTÉGEZ LES SIX VILLES"), 112, RULES_Y[0], 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("UNE VILLE EN PLUS"), 112, RULES_Y[1], 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr_fmt("TOUS LES {} PTS", CITY_POINTS_STEP), 112, RULES_Y[2], 1, arcade::GREY, Align::centre);
  // The prompt shows for 30 frames, then hides for 30.
  if ((core.frame / 30) % 2 == 0)
    canvas.draw_text(tr("ESPACE POUR JOUER"), 112, PLAY_PROMPT_Y, 1, p.title, Align::centre);
}
