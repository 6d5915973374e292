// ASTÉROÏDES rules and drawing; see asteroids.h.
#include "games/asteroids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <utility>

#include "engine/background.h"
#include "engine/bonus.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

constexpr float TAU = 2.0f * std::numbers::pi_v<float>;
// The angle whose sine is -1, so a ship pointing along it moves towards smaller y; new games and
// respawns face this way.
constexpr float UP = -std::numbers::pi_v<float> / 2.0f;

// ---- Rules constants ----
constexpr float FIELD_W = 224, FIELD_H = 256;
// Per tick: turn in radians, thrust acceleration, speed cap, and the velocity factor applied
// whether or not thrusting. After 100 coasting ticks, 0.992^100 leaves about 0.45 of the speed.
constexpr float TURN = 0.075f, THRUST = 0.07f, MAX_SPEED = 3.2f, DRAG = 0.992f;
// Ticks of protection after a new game or a respawn; the ship blinks while they run.
constexpr std::int32_t PROTECT_TICKS = 120;
constexpr std::uint32_t DEAD_TICKS = 120;
constexpr float SPAWN_CLEARANCE = 30;
// Firing is allowed while at most this many player shots are alive, so up to four can be on
// screen.
constexpr std::size_t MAX_SHOTS_BEFORE_FIRE = 3;
// A shot starts 5 ahead of the ship's centre along its heading and moves at 4 plus the ship's own
// velocity.
constexpr float SHOT_NOSE = 5, SHOT_SPEED = 4;
constexpr std::int32_t SHOT_LIFE = 48;
// Margins added to a rock's radius (or used alone for saucer shots) in the distance-based hit
// tests.
constexpr float SHOT_REACH = 1, SHIP_REACH = 4, SAUCER_SHOT_REACH = 5;
// Hyperspace lands at x in [12, 212) and y in [30, 236).
constexpr float HYPER_X0 = 12, HYPER_W = 200, HYPER_Y0 = 30, HYPER_H = 206;
constexpr std::uint32_t HYPER_DEBRIS = 8, SAUCER_DEBRIS = 16, SHIP_DEBRIS = 24;
constexpr Colour DEBRIS_GREY = palette::GREY, DEBRIS_WHITE = palette::WHITE, DEBRIS_ORANGE = palette::ORANGE;
// Offsets from the saucer's top-left to its centre; the hit and body tests measure from that
// centre.
constexpr float SAUCER_W_HALF = 8, SAUCER_H_HALF = 3.5f;
constexpr float SAUCER_HIT_X = 9, SAUCER_HIT_Y = 5, SAUCER_BODY_X = 10, SAUCER_BODY_Y = 7;
constexpr float SAUCER_TOP = 24, SAUCER_BOTTOM = 236, SAUCER_LEFT_EXIT = -18, SAUCER_RIGHT_EXIT = 226;
// The saucer enters just outside the left or right edge, at y in [34, 210).
constexpr float SAUCER_LEFT_ENTRY = -16, SAUCER_RIGHT_ENTRY = 224, SAUCER_Y0 = 34, SAUCER_Y_SPAN = 176;
constexpr float SAUCER_DRIFT = 0.6f;
constexpr std::int32_t SAUCER_FIRST_SHOT = 50, SAUCER_SHOT_LIFE = 70;
constexpr float SAUCER_SHOT_SPEED = 2.4f;
// A saucer wait is 900 plus 0..599 ticks, so 900 to 1499.
constexpr std::int64_t SAUCER_DELAY = 900, SAUCER_DELAY_SPREAD = 600;
constexpr std::uint32_t SAUCER_POINTS = 500, LIFE_EVERY = 10000;
constexpr std::int32_t POPUP_TICKS = 90, CLEAR_TICKS = 120;
// Heartbeat interval: 3 ticks per rock plus 14, capped at 50; 4 rocks give 26, 12 or more give 50.
constexpr std::int64_t BEAT_MAX = 50, BEAT_BASE = 14, BEAT_PER_ROCK = 3;
// At most 9 rocks open a wave; the title screen gets 5 drifting ones.
constexpr std::uint32_t MAX_WAVE_ROCKS = 9, ATTRACT_ROCKS = 5;

// ---- Drawing constants ----
constexpr Colour DEFAULT_TITLE = palette::GREEN, TITLE_GREEN = palette::LIME, ROCK_GREY = palette::STEEL, FLAME = palette::ORANGE;
constexpr std::int32_t TITLE_Y = 56, CAPTION_Y = 76, PLAY_PROMPT_Y = 200;
constexpr std::array<std::int32_t, 3> LEGEND_Y = {100, 112, 124};
constexpr std::array<std::uint32_t, 3> LEGEND_POINTS = {20, 50, 100};
constexpr std::array<std::string_view, 3> LEGEND_NAMES = {"GROS ROCHER", "ROCHER MOYEN", "PETIT ROCHER"};
constexpr std::int32_t SAUCER_LEGEND_X = 100, SAUCER_LEGEND_Y = 136;
// The row of spare-ship marks is cut off after six.
constexpr std::uint32_t MAX_SPARE_SHOWN = 6;

// v modulo m, brought into [0, m) for negative values.
float wrap(float v, float m) {
  // fmod keeps the sign of v, so wrap(-3, 224) gives fmod -3 and then 221.
  const float r = std::fmod(v, m);
  return r < 0 ? r + m : r;
}

// Distance between two points.
float distance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

// A uniform whole number from 0 to n - 1.
std::int64_t rand_below(std::int64_t n) { return rng::below(0, n); }

// The long wait before the next saucer.
std::int32_t saucer_delay() { return std::int32_t(SAUCER_DELAY + rand_below(SAUCER_DELAY_SPREAD)); }

// The line colour of the ship and its spare lives.
Colour line_colour(const Theme& theme) { return theme.title() == DEFAULT_TITLE ? arcade::WHITE : theme.title(); }

// The saucer's rows, the Theme's or the default ones, with their top-left at (x, y).
void draw_saucer(Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y) {
  // A theme may supply its own saucer rows; both branches draw in the accent colour.
  if (theme.saucer_rows)
    canvas.draw_pattern(*theme.saucer_rows, x, y, 1, theme.accent());
  else
    canvas.draw_pattern(DEFAULT_SAUCER_ROWS, x, y, 1, theme.accent());
}

}  // namespace

// ---- Record ----

Asteroids::Asteroids() : arcade::Game(rules()), angle(UP) {
  // Capacity for the usual counts so pushes during play rarely reallocate.
  rocks.reserve(64);
  particles.reserve(128);
}

// The frame row: 0 title, 1 play, 2 paused, 3 game over. Resuming returns to play; back at game
// over goes to the title; pausing and leaving stop the saucer's siren.
constexpr arcade::Rules RULES{
    .paused = Asteroids::PAUSED,
    .over = Asteroids::OVER,
    .digits = 0,
    .panel = {.top = 110, .red_states = arcade::states({Asteroids::OVER})},
    .stops_siren = true,
    .extra_lives = {{0, 0}, 0, 10000},
};

// arcade::Game keeps a pointer to this row, so the row must outlive the game; a namespace-scope
// constexpr object does. Its extra_lives entry is not what this game uses: add_score below grants
// lives itself.
const arcade::Rules& Asteroids::rules() { return RULES; }

// Size 1 (or less) is small, 2 medium, 3 or more large.
float Asteroids::rock_radius(std::uint64_t size) { return size <= 1 ? 4.5f : size == 2 ? 8.0f : 14.0f; }

// Smaller rocks are worth more: 100, 50, 20.
std::uint32_t Asteroids::rock_points(std::uint64_t size) { return size <= 1 ? 100 : size == 2 ? 50 : 20; }

// Builds a rock with a random heading and a speed s in [0.35, 0.85) scaled by wave and size.
// Example: wave 2, size 1, s 0.5 gives 1.1 * 1.7 * 0.5 = 0.935 per tick.
Asteroids::Rock Asteroids::new_rock(float x, float y, std::uint64_t size, std::uint32_t wave) {
  Rock rock;
  rock.size = size;
  rock.x = x;
  rock.y = y;
  const float h = TAU * rng::unit_f32();
  const float s = 0.35f + 0.5f * rng::unit_f32();
  // Each shape entry is a vertex radius factor in [0.72, 1.04), giving the outline its jagged look
  // in draw_rocks.
  for (float& k : rock.shape) k = 0.72f + 0.32f * rng::unit_f32();
  const float wave_factor = 1.0f + 0.05f * float(std::min<std::uint32_t>(wave, 8));
  // Size 3 gives factor 1.0, size 2 gives 1.35, size 1 gives 1.7, so splinters move faster.
  const float size_factor = 1.0f + 0.35f * float(3 - std::clamp<std::int64_t>(std::int64_t(size), 1, 3));
  const float speed = wave_factor * size_factor * s;
  rock.vx = speed * std::cos(h);
  rock.vy = speed * std::sin(h);
  rock.angle = TAU * rng::unit_f32();
  // Spin is within plus or minus 0.025 radians per tick.
  rock.spin = 0.05f * (rng::unit_f32() - 0.5f);
  // Variant 0..3 picks the seasonal sprite a small rock is drawn as.
  rock.variant = std::uint64_t(rand_below(4));
  return rock;
}

void Asteroids::stop_saucer(Sound& sound) {
  saucer_on = 0;
  arcade::stop_siren(sound);
}

// Advances the wave (saturating), clears all shots, removes any saucer and rearms its wait, then
// appends large rocks; it does not clear existing rocks.
void Asteroids::start_wave(Sound& sound) {
  const std::uint32_t old = wave;
  wave = add_sat(wave, 1);
  shots.clear();
  saucer_shots.clear();
  stop_saucer(sound);
  saucer_countdown = saucer_delay();
  // The count uses the wave before the increment: wave 1 gets 4 rocks, wave 5 gets 8, wave 6 and
  // later get 9.
  const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(old) + 4, MAX_WAVE_ROCKS));
  for (std::uint32_t i = 0; i < n; ++i) {
    float x = 0, y = 0;
    // Each rock starts on the left edge (x 0, random y) or the top edge (y 0, random x), chosen by
    // a coin flip.
    if (rng::coin())
      x = FIELD_W * rng::unit_f32();
    else
      y = FIELD_H * rng::unit_f32();
    rocks.push_back(new_rock(x, y, 3, wave));
  }
}

// The game's own extra-life rule: one life per call, with the next threshold moved up 10000. A
// jump across two thresholds grants one life now and the other on a later call. Example: 9950 plus
// 100 gives a life and next_life 20000.
void Asteroids::add_score(std::uint32_t points, Sound& sound) {
  core.score = add_sat(core.score, points);
  core.best = std::max(core.best, core.score);
  if (core.score >= next_life) {
    next_life = add_sat(next_life, LIFE_EVERY);
    lives = add_sat(lives, 1);
    sound.play(Sfx::fanfare);
  }
}

void Asteroids::burst(float x, float y, std::uint32_t n, Colour colour) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const float heading = TAU * rng::unit_f32();
    const float speed = 0.3f + 1.4f * rng::unit_f32();
    Particle p;
    p.x = x;
    p.y = y;
    p.vx = speed * std::cos(heading);
    p.vy = speed * std::sin(heading);
    p.life = std::int32_t(25 + rand_below(25));
    p.colour = colour;
    particles.push_back(p);
  }
}

// The rock is copied before erase because erasing shifts the vector. Score, debris and sound come
// first; then only sizes 2 and 3 split into two pieces one size smaller. Each piece keeps half the
// parent's velocity on top of its own random one.
void Asteroids::destroy_rock(std::size_t index, Sound& sound) {
  if (index >= rocks.size()) return;
  const Rock rock = rocks[index];
  rocks.erase(rocks.begin() + std::ptrdiff_t(index));
  add_score(rock_points(rock.size), sound);
  // Debris grows with size: 13 particles for a large rock, 7 for a small one.
  burst(rock.x, rock.y, std::uint32_t(3 * std::min<std::uint64_t>(rock.size, 3) + 4), DEBRIS_GREY);
  sound.play(Sfx::hit);
  if (rock.size != 2 && rock.size != 3) return;
  for (int k = 0; k < 2; ++k) {
    Rock piece = new_rock(rock.x, rock.y, rock.size - 1, wave);
    piece.vx += rock.vx * 0.5f;
    piece.vy += rock.vy * 0.5f;
    rocks.push_back(piece);
  }
}

// Rocks and particles are cleared first because start_wave only appends. start_wave raises wave
// from 0 to 1. The best score is kept across runs.
void Asteroids::new_game(Sound& sound) {
  rocks.clear();
  particles.clear();
  next_life = LIFE_EVERY;
  wave = 0;
  popup_on = 0;
  ship_x = SPAWN_X;
  ship_y = SPAWN_Y;
  ship_vx = ship_vy = 0;
  angle = UP;
  dead_timer = 0;
  invulnerable = PROTECT_TICKS;
  lives = 3;
  core.score = 0;
  start_wave(sound);
  core.state = PLAY;
}

// Pausing stopped the siren loop (the row sets stops_siren), so a resume into play with a saucer
// out starts it again.
void Asteroids::resumed(Sound& sound, std::vector<GameEvent>&) {
  if (core.state == PLAY && saucer_on) sound.start_loop();
}

void Asteroids::update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // The title screen gets drifting rocks of sizes 1..3; the empty check makes this happen once,
  // and new_game clears them.
  if (core.state == TITLE && rocks.empty())
    for (std::uint32_t i = 0; i < ATTRACT_ROCKS; ++i) {
      const float x = FIELD_W * rng::unit_f32();
      const float y = FIELD_H * rng::unit_f32();
      const std::uint64_t size = std::uint64_t(1 + rand_below(3));
      rocks.push_back(new_rock(x, y, size, 1));
    }
  arcade::Game::update(input, sound, theme, events);
}

// Particles, the pop-up timer and rocks advance on each call whatever the state; the ship, shots,
// saucer and collisions run only in PLAY.
void Asteroids::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  for (Particle& p : particles) {
    p.x += p.vx;
    p.y += p.vy;
    tick_down(p.life);
  }
  // Particles are dropped only after they have moved and aged this tick.
  std::erase_if(particles, [](const Particle& p) { return p.life <= 0; });
  if (popup_on) {
    tick_down(popup_timer);
    if (popup_timer <= 0) popup_on = 0;
  }
  for (Rock& r : rocks) {
    r.x = wrap(r.x + r.vx, FIELD_W);
    r.y = wrap(r.y + r.vy, FIELD_H);
    r.angle += r.spin;
  }
  if (core.state == PLAY) play_tick(input, sound, events);
}

// Returns false only on the tick the run ends.
bool Asteroids::play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  // 1. Ship.
  if (dead_timer != 0) {
    thrust = false;
    dead_timer -= 1;
    if (dead_timer == 0) {
      // lives was already decremented at the crash, so zero here means the lost ship was the last
      // one.
      if (lives == 0) {
        core.state = OVER;
        arcade::stop_siren(sound);
        events.push_back(GameEvent::game_over(core.score, wave));
        return false;
      }
      // Respawn needs every rock's edge more than 30 from the spawn point; a large rock must be
      // over 44 away. Otherwise dead_timer 1 retries on the next tick.
      const bool clear = std::all_of(rocks.begin(), rocks.end(), [](const Rock& r) {
        return distance(r.x, r.y, SPAWN_X, SPAWN_Y) > rock_radius(r.size) + SPAWN_CLEARANCE;
      });
      if (clear) {
        ship_x = SPAWN_X;
        ship_y = SPAWN_Y;
        ship_vx = ship_vy = 0;
        angle = UP;
        invulnerable = PROTECT_TICKS;
      } else {
        dead_timer = 1;
      }
    }
  } else {
    move_ship(input, sound);
  }
  // 2. Shots.
  for (auto* list : {&shots, &saucer_shots}) {
    for (Shot& s : *list) {
      s.x = wrap(s.x + s.vx, FIELD_W);
      s.y = wrap(s.y + s.vy, FIELD_H);
      tick_down(s.life);
    }
    std::erase_if(*list, [](const Shot& s) { return s.life <= 0; });
  }
  // 3. to 5.
  hit_targets(sound);
  move_saucer(sound);
  collide_ship(sound);
  // 6. Heartbeat.
  if (!rocks.empty()) {
    tick_down(beat_timer);
    if (beat_timer <= 0) {
      beat_timer = std::int32_t(std::min<std::int64_t>(BEAT_PER_ROCK * std::int64_t(rocks.size()) + BEAT_BASE, BEAT_MAX));
      sound.play(Sfx::beat, beat_index);
      // The beat index cycles through the sound's beats; max with 1 keeps the modulo valid when
      // there are none.
      beat_index = (beat_index + 1) % std::max<std::uint64_t>(sound.beats.size(), 1);
    }
  }
  // 7. Wave end.
  if (rocks.empty()) {
    // The first tick with no rocks starts the clear pause and removes the saucer and its shots;
    // the next wave starts when the timer runs out.
    if (clear_timer == 0) {
      clear_timer = CLEAR_TICKS;
      saucer_shots.clear();
      stop_saucer(sound);
    }
    tick_down(clear_timer);
    if (clear_timer == 0) start_wave(sound);
  }
  return true;
}

void Asteroids::move_ship(const Input& input, Sound& sound) {
  if (input.is_held(Button::left)) angle -= TURN;
  if (input.is_held(Button::right)) angle += TURN;
  thrust = input.is_held(Button::up);
  const float c = std::cos(angle), s = std::sin(angle);
  if (thrust) {
    ship_vx += THRUST * c;
    ship_vy += THRUST * s;
    const float length = std::hypot(ship_vx, ship_vy);
    // Over the cap, the velocity is scaled back to length 3.2 with its direction kept.
    if (length > MAX_SPEED) {
      ship_vx = ship_vx / length * MAX_SPEED;
      ship_vy = ship_vy / length * MAX_SPEED;
    }
  }
  ship_vx *= DRAG;
  ship_vy *= DRAG;
  ship_x = wrap(ship_x + ship_vx, FIELD_W);
  ship_y = wrap(ship_y + ship_vy, FIELD_H);
  // Protection counts down only while the ship is alive, since this runs only when dead_timer is
  // 0.
  invulnerable = std::max(invulnerable - 1, 0);
  if (input.was_pressed(Button::action) && shots.size() <= MAX_SHOTS_BEFORE_FIRE) {
    shots.push_back(Shot{ship_x + SHOT_NOSE * c, ship_y + SHOT_NOSE * s, ship_vx + SHOT_SPEED * c,
                         ship_vy + SHOT_SPEED * s, SHOT_LIFE});
    sound.play(Sfx::shoot);
  }
  // Hyperspace has no cooldown, zeroes velocity and grants no protection.
  if (input.was_pressed(Button::down)) {
    burst(ship_x, ship_y, HYPER_DEBRIS, DEBRIS_GREY);
    ship_x = HYPER_X0 + HYPER_W * rng::unit_f32();
    ship_y = HYPER_Y0 + HYPER_H * rng::unit_f32();
    ship_vx = ship_vy = 0;
    sound.play(Sfx::powerup);
  }
}

// The index advances only when a shot hits nothing; after an erase the next shot moves into slot
// i. Rocks are checked first, so a shot touching both a rock and the saucer destroys only the
// rock.
void Asteroids::hit_targets(Sound& sound) {
  for (std::size_t i = 0; i < shots.size();) {
    const Shot s = shots[i];
    const auto rock = std::find_if(rocks.begin(), rocks.end(), [&](const Rock& r) {
      return distance(s.x, s.y, r.x, r.y) < rock_radius(r.size) + SHOT_REACH;
    });
    if (rock != rocks.end()) {
      shots.erase(shots.begin() + std::ptrdiff_t(i));
      destroy_rock(std::size_t(rock - rocks.begin()), sound);
      continue;
    }
    // Box test around the saucer's centre: within 9 horizontally and 5 vertically.
    if (saucer_on && std::fabs(s.x - (saucer_x + SAUCER_W_HALF)) < SAUCER_HIT_X &&
        std::fabs(s.y - (saucer_y + SAUCER_H_HALF)) < SAUCER_HIT_Y) {
      shots.erase(shots.begin() + std::ptrdiff_t(i));
      stop_saucer(sound);
      saucer_countdown = saucer_delay();
      sound.play(Sfx::bonus);
      popup_on = 1;
      popup_x = saucer_x + SAUCER_W_HALF;
      popup_y = saucer_y;
      popup_timer = POPUP_TICKS;
      burst(saucer_x + SAUCER_W_HALF, saucer_y + 3, SAUCER_DEBRIS, DEBRIS_WHITE);
      add_score(SAUCER_POINTS, sound);
      continue;
    }
    ++i;
  }
}

void Asteroids::move_saucer(Sound& sound) {
  if (!saucer_on) {
    // The wait runs only while rocks remain, so no saucer appears during the clear pause.
    if (rocks.empty()) return;
    tick_down(saucer_countdown);
    if (saucer_countdown > 0) return;
    if (rng::coin()) {
      saucer_x = SAUCER_LEFT_ENTRY;
      saucer_vx = 1;
    } else {
      saucer_x = SAUCER_RIGHT_ENTRY;
      saucer_vx = -1;
    }
    saucer_y = SAUCER_Y0 + SAUCER_Y_SPAN * rng::unit_f32();
    saucer_vy = 0;
    saucer_fire = SAUCER_FIRST_SHOT;
    saucer_on = 1;
    sound.start_loop();
  }
  saucer_x += saucer_vx;
  saucer_y = std::clamp(saucer_y + saucer_vy, SAUCER_TOP, SAUCER_BOTTOM);
  // Every 60 frames the vertical drift is re-rolled to -0.6, 0 or +0.6.
  if (core.frame % 60 == 0) saucer_vy = SAUCER_DRIFT * float(rand_below(3) - 1);
  if (saucer_x < SAUCER_LEFT_EXIT || saucer_x > SAUCER_RIGHT_EXIT) {
    stop_saucer(sound);
    saucer_countdown = saucer_delay();
    return;
  }
  tick_down(saucer_fire);
  // saucer_fire is reset only when a shot is fired, so the saucer fires as soon as ship_in_play()
  // holds again.
  if (saucer_fire > 0 || !ship_in_play()) return;
  const std::int64_t every = 70 - 4 * std::int64_t(wave);
  // The fire interval shrinks by 4 per wave with a floor of 35: wave 5 gives 50, wave 8 gives 38,
  // wave 9 gives 35.
  saucer_fire = std::int32_t(every >= 36 ? every : 35);
  const float sx = saucer_x + SAUCER_W_HALF, sy = saucer_y + SAUCER_H_HALF;
  const float spread = std::max(0.6f - 0.06f * float(wave), 0.12f);
  // The aim is off by a uniform amount within plus or minus spread: 0.54 radians at wave 1, 0.12
  // from wave 8 on.
  const float heading = std::atan2(ship_y - sy, ship_x - sx) + (rng::unit_f32() - 0.5f) * 2.0f * spread;
  saucer_shots.push_back(Shot{sx, sy, SAUCER_SHOT_SPEED * std::cos(heading), SAUCER_SHOT_SPEED * std::sin(heading),
                              SAUCER_SHOT_LIFE});
  sound.play(Sfx::blip);
}

void Asteroids::collide_ship(Sound& sound) {
  // Nothing can hit the ship while it is out of play or protected.
  if (!ship_in_play() || invulnerable > 0) return;
  const auto rock = std::find_if(rocks.begin(), rocks.end(), [&](const Rock& r) {
    return distance(r.x, r.y, ship_x, ship_y) < rock_radius(r.size) + SHIP_REACH;
  });
  const auto shot = std::find_if(saucer_shots.begin(), saucer_shots.end(), [&](const Shot& s) {
    return distance(s.x, s.y, ship_x, ship_y) < SAUCER_SHOT_REACH;
  });
  const bool body = saucer_on && std::fabs(saucer_x + SAUCER_W_HALF - ship_x) < SAUCER_BODY_X &&
                    std::fabs(saucer_y + SAUCER_H_HALF - ship_y) < SAUCER_BODY_Y;
  if (rock == rocks.end() && shot == saucer_shots.end() && !body) return;
  // One saucer shot at most is removed; a rock hit destroys that rock, scores it and splits it. A
  // body hit leaves the saucer flying.
  if (shot != saucer_shots.end()) saucer_shots.erase(shot);
  if (rock != rocks.end()) destroy_rock(std::size_t(rock - rocks.begin()), sound);
  burst(ship_x, ship_y, SHIP_DEBRIS, DEBRIS_ORANGE);
  sound.play(Sfx::explode);
  // Saturating decrement, so lives never wraps below zero.
  lives = std::uint32_t(std::max<std::int64_t>(std::int64_t(lives) - 1, 0));
  dead_timer = DEAD_TICKS;
  // Player shots are cleared, so none fly on during the dead time.
  shots.clear();
}

// ---- Drawing ----

void Asteroids::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, std::uint32_t(FIELD_W), std::uint32_t(FIELD_H), std::int32_t(core.frame));
  draw_rocks(canvas, theme);
  for (const Particle& p : particles)
    canvas.put_pixel(trunc_i(p.x), trunc_i(p.y),
                     scale_colour(p.colour, std::uint32_t(std::clamp<std::int64_t>(6 * std::int64_t(p.life), 0, 255))));
  draw_hud(canvas, muted);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  draw_field(canvas, theme);
  // During the clear pause the banner shows the coming wave, wave + 1.
  if (core.state == PLAY && clear_timer >= 1)
    canvas.draw_text(tr_fmt("VAGUE {}", std::uint64_t(wave) + 1), 112, 120, 1, arcade::WHITE, Align::centre);
}

void Asteroids::draw_rocks(Canvas& canvas, const Theme& theme) const {
  const bool season = theme.season_active();
  const auto& sprites = theme.sprites_small;
  for (const Rock& r : rocks) {
    // In a season, small rocks are drawn as the variant's sprite at an offset of 4 up and left,
    // switching frames every 20 frames.
    if (season && r.size <= 1 && !sprites.empty()) {
      const auto& item = sprites[std::size_t(r.variant % sprites.size())];
      canvas.draw_pattern((core.frame / 20) % 2 == 0 ? item.frame_a : item.frame_b, trunc_i(r.x) - 4, trunc_i(r.y) - 4,
                          1, item.colour);
      continue;
    }
    // In a season, rock colours come from theme.object: 0 large, 1 medium, 2 small.
    const Colour colour = !season ? ROCK_GREY : theme.object(r.size >= 3 ? 0 : r.size == 2 ? 1 : 2);
    const float radius = rock_radius(r.size);
    std::array<float, 10> vx{}, vy{};
    // Ten vertices evenly spaced around the rock's angle, each at radius times its shape factor,
    // joined in a closed loop.
    for (std::size_t k = 0; k < 10; ++k) {
      const float a = r.angle + TAU * float(k) / 10.0f;
      vx[k] = r.x + radius * r.shape[k] * std::cos(a);
      vy[k] = r.y + radius * r.shape[k] * std::sin(a);
    }
    for (std::size_t k = 0; k < 10; ++k) canvas.draw_line(vx[k], vy[k], vx[(k + 1) % 10], vy[(k + 1) % 10], colour);
  }
}

void Asteroids::draw_field(Canvas& canvas, const Theme& theme) const {
  const Colour accent = theme.accent();
  const Colour line = line_colour(theme);
  for (const Shot& s : shots) canvas.fill_rect(trunc_i(s.x), trunc_i(s.y), 2, 2, arcade::WHITE);
  for (const Shot& s : saucer_shots) canvas.fill_rect(trunc_i(s.x), trunc_i(s.y), 2, 2, accent);
  if (saucer_on) draw_saucer(canvas, theme, round_i(saucer_x), round_i(saucer_y));
  if (popup_on) canvas.draw_text("500", trunc_i(popup_x), trunc_i(popup_y), 1, accent, Align::centre);
  // During protection the ship shows for 6 ticks and hides for 6 (invulnerable / 6 even).
  if (ship_in_play() && core.state != OVER && (invulnerable == 0 || (invulnerable / 6) % 2 == 0)) {
    const float c = std::cos(angle), s = std::sin(angle);
    // A point of the ship's own frame on the screen.
    auto at = [&](float a, float b) { return std::pair{ship_x + a * c - b * s, ship_y + a * s + b * c}; };
    const auto nose = at(7, 0), left = at(-5, -4.5f), right = at(-5, 4.5f), base_l = at(-3, -3), base_r = at(-3, 3);
    canvas.draw_line(nose.first, nose.second, left.first, left.second, line);
    canvas.draw_line(nose.first, nose.second, right.first, right.second, line);
    canvas.draw_line(base_l.first, base_l.second, base_r.first, base_r.second, line);
    // The flame shows on alternate 3-frame spans while thrusting.
    if (thrust && (core.frame / 3) % 2 == 0) {
      const auto tip = at(-8, 0);
      canvas.draw_line(base_l.first, base_l.second, tip.first, tip.second, FLAME);
      canvas.draw_line(base_r.first, base_r.second, tip.first, tip.second, FLAME);
    }
  }
  // While the ship is on screen, it is not counted as a spare; when it is out, lives is already
  // decremented, so all of lives are spares.
  const std::int64_t spare = ship_in_play() ? std::max<std::int64_t>(std::int64_t(lives) - 1, 0) : lives;
  for (std::int64_t i = 0; i < std::min<std::int64_t>(spare, MAX_SPARE_SHOWN); ++i) {
    const float x = float(10 + 10 * i);
    canvas.draw_line(x, 242, x - 3, 248, line);
    canvas.draw_line(x, 242, x + 3, 248, line);
  }
  canvas.draw_text(tr_fmt("VAGUE {}", wave), 216, 244, 1, arcade::WHITE, Align::right);
}

void Asteroids::draw_title(Canvas& canvas, const Theme& theme) const {
  // The default green title is drawn in lime, matching the frame's DRAWN_DEFAULT_TITLE.
  const Colour heading = theme.title() == DEFAULT_TITLE ? TITLE_GREEN : theme.title();
  const Colour accent = theme.accent();
  arcade::draw_title_heading(canvas, tr("ASTÉROÏDES"), TITLE_Y, heading, theme.caption, CAPTION_Y, accent);
  for (std::size_t i = 0; i < LEGEND_Y.size(); ++i) {
    canvas.draw_text(tr_fmt("{} PTS", LEGEND_POINTS[i]), 120, LEGEND_Y[i], 1, arcade::WHITE, Align::right);
    canvas.draw_text(tr(LEGEND_NAMES[i]), 128, LEGEND_Y[i], 1, arcade::GREY, Align::left);
  }
  draw_saucer(canvas, theme, SAUCER_LEGEND_X, SAUCER_LEGEND_Y);
  canvas.draw_text(tr_fmt("{} PTS", SAUCER_POINTS), 128, SAUCER_LEGEND_Y, 1, accent, Align::left);
  // The play prompt blinks on 30-frame spans.
  if ((core.frame / 30) % 2 == 0)
    canvas.draw_text(tr("ESPACE POUR JOUER"), 112, PLAY_PROMPT_Y, 1, heading, Align::centre);
}
