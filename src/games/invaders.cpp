// INVADERS rules and drawing; see invaders.h.
#include "games/invaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

using namespace invaders;

namespace {

using Rows8 = std::array<std::string_view, 8>;
using Rows7 = std::array<std::string_view, 7>;

// ---- Rules constants ----
constexpr float CANNON_START_X = 16;
// The cannon sprite is 13 pixels wide. Its x stays within 8..203, and a shot leaves at cannon_x +
// 6, the sprite's centre column.
constexpr float CANNON_MIN_X = 8, CANNON_MAX_X = 203, CANNON_SPEED = 1.5f;
// A shot climbs 4 pixels per tick from y = 212. Once above 24 it ends in a burst at the top.
constexpr float SHOT_START_Y = 212, SHOT_SPEED = 4, SHOT_TOP = 24;
constexpr float SHOT_W = 1, SHOT_H = 4;
constexpr float BOMB_W = 3, BOMB_H = 7;
// drop_bomb adds no bomb while three are falling.
constexpr std::size_t MAX_BOMBS = 3;
// Each march_step moves one alien 2 pixels sideways or 8 down. The wave has invaded when an
// alien's bottom (y + 8) reaches 216.
constexpr float MARCH_STEP_X = 2, MARCH_STEP_Y = 8, INVASION_Y = 216;
constexpr float EDGE_RIGHT = 214, EDGE_LEFT = 10;
// The marching beat plays only when a pass ends, and at most once every 5 frames.
constexpr std::uint32_t BEAT_GAP = 5;
// The saucer moves 0.75 pixels per tick and stops flying once it passes either limit.
constexpr float SAUCER_SPEED = 0.75f, SAUCER_LEFT = -16, SAUCER_RIGHT = 224;
constexpr std::size_t SAUCER_MIN_ALIENS = 8;
constexpr std::array<std::uint32_t, 4> SAUCER_POINTS = {50, 100, 150, 300};
// Indexed by type. start_wave puts type 0 (8 wide) in the top row for 30 points and type 2 (12
// wide) in the bottom two rows for 10.
constexpr std::array<std::uint32_t, 3> ALIEN_POINTS = {30, 20, 10};
constexpr std::int32_t HIT_TICKS = 100, CLEAR_TICKS = 90, POPUP_TICKS = 90;
constexpr std::int32_t ALIEN_BURST_TICKS = 16, TOP_BURST_TICKS = 16, SPLASH_TICKS = 12;
constexpr std::int32_t WAVE_BOMB_TIMER = 90, MIN_BOMB_TIMER = 14;
constexpr float SHIELD_X0 = 26, SHIELD_GAP = 50;
// For example, a box whose bottom is exactly 4.0 below SHIELD_TOP gives trunc(3.99) = 3, so row 4
// is not touched.
constexpr float EDGE_EPSILON = 0.01f;  // keeps an edge ending on a cell boundary out of the next cell

// Each shield is 16 rows by 22 cells; '#' marks a solid cell in fresh_shield.
constexpr std::array<std::string_view, 16> SHIELD_PATTERN = {
    "....##############....", "...################...", "..##################..", ".####################.",
    "######################", "######################", "######################", "######################",
    "######################", "######################", "######################", "######################",
    "#######........#######", "######..........######", "#####............#####", "#####............#####",
};

// ---- Sprites ----
constexpr std::array<std::array<Rows8, 2>, 3> ALIEN_SPRITES = {{
    {{{"...##...", "..####..", ".######.", "##.##.##", "########", "..#..#..", ".#.##.#.", "#.#..#.#"},
      {"...##...", "..####..", ".######.", "##.##.##", "########", ".#.##.#.", "#......#", ".#....#."}}},
    {{{"..#.....#..", "...#...#...", "..#######..", ".##.###.##.", "###########", "#.#######.#", "#.#.....#.#",
       "...##.##..."},
      {"..#.....#..", "#..#...#..#", "#.#######.#", "###.###.###", "###########", ".#########.", "..#.....#..",
       ".#.......#."}}},
    {{{"....####....", ".##########.", "############", "###..##..###", "############", "...##..##...",
       "..##.##.##..", "##........##"},
      {"....####....", ".##########.", "############", "###..##..###", "############", "..###..###..",
       ".##..##..##.", "..##....##.."}}},
}};

constexpr Rows8 CANNON = {"......#......", ".....###.....", ".....###.....", ".###########.",
                          "#############", "#############", "#############", "#############"};

// The two frames alternate every 6 ticks of hit_timer.
constexpr std::array<Rows8, 2> WRECK = {{
    {".....#.......", "..#......#...", ".....#.#...#.", "..#.#####....", ".###########.", "#############",
     "#.###########", "##.#####.##.#"},
    {"#.......#...#", "...#..#......", ".#..#....#...", "...##.#.#..#.", "#.#######..#.", ".##########..",
     "############.", "#############"},
}};

// The frame is chosen per bomb from its y and its kind in draw_field.
constexpr std::array<Rows7, 3> BOMB_SPRITES = {{
    {"#..", ".#.", "..#", ".#.", "#..", ".#.", "..#"},
    {".#.", ".#.", ".#.", ".#.", "###", ".#.", ".#."},
    {".#.", "#..", ".#.", "..#", ".#.", "#..", ".#."},
}};

// ALIEN_BURST draws kind-0 bursts; SPLASH draws kinds 1 and 2.
constexpr Rows7 ALIEN_BURST = {"....#...#...", ".#...#.#..#.", "..#.......#.", "##........##",
                               "..#.......#.", ".#..#.#..#..", "....#...#..."};

constexpr Rows7 SPLASH = {"#...#..#", "..#####.", ".######.", "########", ".######.", "..#..#..", "#..#...#"};

// The saucer's look when the Theme brings none.
constexpr Rows7 DEFAULT_SAUCER_ROWS = {".....######.....", "...##########...", "..############..",
                                       ".##.##.##.##.##.", "################", "..###..##..###..",
                                       "...#........#..."};

// ---- Drawing constants ----
constexpr std::int32_t TITLE_Y = 52, CAPTION_Y = 78, TABLE_HEAD_Y = 102;
constexpr std::int32_t LEGEND_X = 88, SAUCER_ROW_Y = 122, PLAY_PROMPT_Y = 204;
constexpr std::array<std::int32_t, 3> TABLE_X = {68, 67, 66};
constexpr std::array<std::int32_t, 3> TABLE_Y = {138, 154, 170};
constexpr std::array<std::string_view, 3> TABLE_TEXT = {"= 30 POINTS", "= 20 POINTS", "= 10 POINTS"};
constexpr std::int32_t STATUS_Y = 244, RESERVE_Y = 245, RESERVE_X0 = 24, RESERVE_GAP = 16;
// At most 5 reserve cannons are drawn, however many lives remain.
constexpr std::uint32_t MAX_RESERVE_SHOWN = 5;
constexpr std::int32_t VIEW_W = 224, AMBIENCE_H = 240;

// Strict overlap of two boxes.
bool overlaps(Box a, Box b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

// The decimal digits of v, written into buf.
std::string_view decimal(std::uint32_t v, std::array<char, 12>& buf) {
  // Twelve chars hold any uint32_t, which has at most 10 digits. The view points into buf, so it
  // is valid only while buf lives.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string_view(buf.data(), std::size_t(r.ptr - buf.data()));
}

// The Theme's seasonal sprite list for an alien type.
const auto& sprite_list(const Theme& theme, std::size_t type) {
  // Any type above 1 uses the large list.
  return type == 0 ? theme.sprites_small : type == 1 ? theme.sprites_medium : theme.sprites_large;
}

// Draws an alien of type t in frame f with look u (0 default, k: seasonal item k - 1) at (x, y).
void draw_alien(Canvas& canvas, const Theme& theme, std::size_t t, std::size_t f, std::size_t u, std::int32_t x,
                std::int32_t y) {
  const auto& list = sprite_list(theme, t);
  const std::size_t n = list.size();
  // A costume of 0, or one past the end of the list, falls back to the built-in sprite. That
  // sprite is white when the Theme has seasonal items for the type, and theme.object(t) otherwise.
  if (u >= 1 && u - 1 < n) {
    const auto& item = list[u - 1];
    canvas.draw_pattern(f == 0 ? item.frame_a : item.frame_b, x, y, 1, item.colour);
    return;
  }
  canvas.draw_pattern(ALIEN_SPRITES[t][f & 1], x, y, 1, n > 0 ? arcade::WHITE : theme.object(t));
}

// Draws the Theme's saucer, or the default one, with its top-left at (x, y).
void draw_saucer_rows(Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y, Colour colour) {
  if (theme.saucer_rows)
    canvas.draw_pattern(*theme.saucer_rows, x, y, 1, colour);
  else
    canvas.draw_pattern(DEFAULT_SAUCER_ROWS, x, y, 1, colour);
}

}  // namespace

// ---- Record ----

Invaders::Invaders() : arcade::Game(rules()) {
  // The reservations only spare reallocations; none of them caps a vector's size.
  aliens.reserve(ROWS * COLUMNS);
  bombs.reserve(MAX_BOMBS + 1);
  bursts.reserve(32);
  shields.reserve(SHIELD_COUNT);
}

// The frame row: 0 title, 1 play, 2 cannon hit, 3 wave cleared, 4 paused, 5 game over. A new game
// or a resume goes on into the same tick; back at game over leaves.
constexpr arcade::Rules RULES{
    .paused = Invaders::PAUSED,
    .over = Invaders::OVER,
    .key_pauses = arcade::states({Invaders::PLAY}),
    .back_pauses = arcade::states({Invaders::PLAY, Invaders::HIT, Invaders::CLEARED}),
    .op_pauses = arcade::states({Invaders::PLAY}),
    .saved_state = true,
    .back_over_leaves = true,
    .digits = 0,
    .panel = {.top = 98, .red_states = arcade::states({Invaders::OVER})},
    .start_ends_tick = false,
    .stops_siren = true,
    .hud = {.row = 14},
    .extra_lives = {{1500, 0}, 1, 0},
};

const arcade::Rules& Invaders::rules() { return RULES; }

// The widths match the sprite rows for types 0, 1 and 2.
float Invaders::alien_width(std::size_t type) { return type == 0 ? 8.0f : type == 1 ? 11.0f : 12.0f; }

// Centres the sprite in a 12-pixel slot starting at a.x: type 0 is shifted by floor(4/2) = 2,
// types 1 and 2 by 0.
float Invaders::box_left(const Alien& a) { return a.x + std::floor((12.0f - alien_width(a.type)) / 2.0f); }

std::size_t Invaders::alive_count() const {
  return std::size_t(std::count_if(aliens.begin(), aliens.end(), [](const Alien& a) { return a.alive; }));
}

Shield Invaders::fresh_shield() {
  Shield s{};
  for (std::size_t r = 0; r < SHIELD_ROWS; ++r)
    for (std::size_t c = 0; c < SHIELD_CELLS; ++c) s[r][c] = SHIELD_PATTERN[r][c] == '#' ? 1 : 0;
  return s;
}

void Invaders::add_score(std::uint32_t points, Sound& sound) {
  // add_points returns the extra lives its score thresholds grant, and they are added to lives
  // with saturation.
  const std::uint32_t granted = arcade::add_points(rules(), core, points, sound);
  lives = add_sat(lives, granted);
}

void Invaders::start_wave(Sound& sound) {
  aliens.clear();
  // Each wave starts 8 pixels lower, up to wave 8: wave 1's top row is at 48 and wave 8's at 104.
  // Rows are placed bottom-up, k = 0 lowest at top + 64.
  const std::int64_t waves_down = std::clamp<std::int64_t>(std::int64_t(wave) - 1, 0, 7);
  const float top = float(48 + 8 * waves_down);
  constexpr std::array<std::size_t, ROWS> row_types = {2, 2, 1, 1, 0};
  for (std::size_t k = 0; k < ROWS; ++k)
    for (std::size_t c = 0; c < COLUMNS; ++c) {
      Alien a;
      a.type = row_types[k];
      a.column = c;
      a.x = float(24 + 16 * c);
      a.y = top + float(16 * (ROWS - 1 - k));
      aliens.push_back(a);
    }
  // Every wave brings four-wall-fresh shields, whatever damage the last one left.
  shields.assign(SHIELD_COUNT, fresh_shield());
  march_index = 0;
  // Each wave starts marching right.
  march_dx = 1;
  drop_pending = false;
  cannon_x = CANNON_START_X;
  shot = Shot{};
  bombs.clear();
  bursts.clear();
  saucer.flying = false;
  popup = ScorePopup{};
  arcade::stop_siren(sound);
  bomb_timer = WAVE_BOMB_TIMER;
  saucer_countdown = std::int32_t(rng::range(1200, 1800));
  // start_wave has no Theme, so costumes are handed out by dress after the frame's tick.
  dress_pending = true;
  core.state = PLAY;
}

void Invaders::new_game(Sound& sound) {
  core.score = 0;
  core.lives_granted = 0;
  lives = 3;
  wave = 1;
  start_wave(sound);
}

void Invaders::resumed(Sound& sound, std::vector<GameEvent>&) {
  // The saucer's loop sound is restarted only when play resumes with the saucer still in flight.
  if (core.state == PLAY && saucer.flying) sound.start_loop();
}

void Invaders::update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  arcade::Game::update(input, sound, theme, events);
  // Dressing right after the frame's tick means a wave started in this tick is costumed before it
  // is drawn.
  dress(theme);
}

void Invaders::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  // The pop-up and bursts age in every state that reaches play, so they also fade during HIT and
  // CLEARED.
  if (popup.on) {
    tick_down(popup.timer);
    if (popup.timer <= 0) popup.on = false;
  }
  for (Burst& b : bursts) tick_down(b.timer);
  std::erase_if(bursts, [](const Burst& b) { return b.timer <= 0; });
  switch (core.state) {
    case PLAY:
      play_tick(input, sound);
      break;
    case HIT:
      tick_down(hit_timer);
      if (hit_timer <= 0) {
        // A cannon lost with lives left comes back at the start x, and the aliens keep their
        // places. With none left the run ends, reporting score and wave.
        if (lives > 0) {
          cannon_x = CANNON_START_X;
          core.state = PLAY;
        } else {
          core.state = OVER;
          saucer.flying = false;
          events.push_back(GameEvent::game_over(core.score, wave));
        }
      }
      break;
    case CLEARED:
      tick_down(clear_timer);
      if (clear_timer <= 0) {
        wave = add_sat(wave, 1);
        start_wave(sound);
      }
      break;
    default:
      break;
  }
}

void Invaders::play_tick(const Input& input, Sound& sound) {
  // The order matters: cannon, shot, march, bombs, saucer, then the cleared check, so a shot can
  // kill an alien before that alien's bomb is chosen.
  if (input.is_held(Button::left)) cannon_x = std::max(cannon_x - CANNON_SPEED, CANNON_MIN_X);
  if (input.is_held(Button::right)) cannon_x = std::min(cannon_x + CANNON_SPEED, CANNON_MAX_X);
  // Holding fire shoots again as soon as the last shot ends, so only one shot is ever in flight.
  if ((input.is_held(Button::up) || input.is_held(Button::action)) && !shot.active) {
    shot = Shot{true, cannon_x + 6, SHOT_START_Y};
    sound.play(Sfx::shoot);
  }
  move_shot(sound);
  // From wave 4, two aliens move per tick, which doubles the march speed.
  const int steps = wave >= 4 ? 2 : 1;
  bool invaded = false;
  // An invasion stops the march at once and skips this tick's bomb drop.
  for (int i = 0; i < steps && !invaded; ++i) invaded = !march_step(sound);
  if (!invaded) drop_bomb();
  move_bombs(sound);
  move_saucer(sound);
  // The state check skips clearing when the cannon was hit this tick. The wave counts as cleared
  // only after every alien burst (kind 0) has faded.
  if (core.state == PLAY && alive_count() == 0 &&
      std::none_of(bursts.begin(), bursts.end(), [](const Burst& b) { return b.kind == 0; })) {
    core.state = CLEARED;
    clear_timer = CLEAR_TICKS;
    shot.active = false;
    bombs.clear();
    saucer.flying = false;
    arcade::stop_siren(sound);
  }
}

// Collisions are checked in order: top of the field, aliens, saucer, bombs, shields. The first hit
// ends the shot.
void Invaders::move_shot(Sound& sound) {
  if (!shot.active) return;
  shot.y -= SHOT_SPEED;
  const Box box{shot.x, shot.y, SHOT_W, SHOT_H};
  if (shot.y < SHOT_TOP) {
    bursts.push_back(Burst{shot.x - 3, SHOT_TOP, TOP_BURST_TICKS, 1});
    shot.active = false;
    return;
  }
  for (Alien& a : aliens) {
    if (!a.alive || !overlaps(box, Box{box_left(a), a.y, alien_width(a.type), 8})) continue;
    a.alive = false;
    bursts.push_back(Burst{a.x, a.y, ALIEN_BURST_TICKS, 0});
    add_score(ALIEN_POINTS[std::min<std::size_t>(a.type, 2)], sound);
    sound.play(Sfx::hit);
    shot.active = false;
    return;
  }
  if (saucer.flying && overlaps(box, Box{saucer.x, SAUCER_Y, SAUCER_W, SAUCER_H})) {
    const std::uint32_t points = SAUCER_POINTS[std::size_t(rng::below(0, SAUCER_POINTS.size()))];
    popup = ScorePopup{true, saucer.x, points, POPUP_TICKS};
    saucer.flying = false;
    add_score(points, sound);
    arcade::stop_siren(sound);
    sound.play(Sfx::bonus);
    shot.active = false;
    return;
  }
  for (auto it = bombs.begin(); it != bombs.end(); ++it) {
    if (!overlaps(box, Box{it->x, it->y, BOMB_W, BOMB_H})) continue;
    bursts.push_back(Burst{shot.x - 3, shot.y, SPLASH_TICKS, 1});
    // Returning right after erase means the invalidated iterator is never used again.
    bombs.erase(it);
    shot.active = false;
    return;
  }
  // true makes the erosion start from the lowest overlapped row, the face a rising shot meets
  // first.
  if (hit_shield(shields, box, true)) shot.active = false;
}

// Moves the next alive alien in vector order, bottom row first and left to right. One pass moves
// each alive alien once, so fewer aliens make faster passes. It returns false only on invasion.
bool Invaders::march_step(Sound& sound) {
  while (march_index < aliens.size() && !aliens[march_index].alive) ++march_index;
  if (march_index < aliens.size()) {
    Alien& a = aliens[march_index];
    ++march_index;
    if (drop_pending)
      a.y += MARCH_STEP_Y;
    else
      a.x += MARCH_STEP_X * march_dx;
    a.frame ^= 1;
    const float left = box_left(a), right = left + alien_width(a.type);
    // An alien overlapping the shield band clears every cell under its box, with no randomness.
    if (a.y + 8 > SHIELD_TOP && a.y < SHIELD_BOTTOM && !shields.empty()) {
      // For example, an alien at SHIELD_TOP + 3 clears rows 3 to floor(11 - 0.01) = 10.
      const std::int32_t r0 = std::max(trunc_i(std::floor(a.y - SHIELD_TOP)), 0);
      const std::int32_t r1 = std::min(trunc_i(std::floor(a.y + 8 - SHIELD_TOP - EDGE_EPSILON)), 15);
      for (std::size_t i = 0; i < shields.size(); ++i) {
        const float sx = SHIELD_X0 + SHIELD_GAP * float(i);
        if (!(left < sx + float(SHIELD_CELLS) && right > sx)) continue;
        const std::int32_t c0 = std::max(trunc_i(std::floor(left - sx)), 0);
        const std::int32_t c1 = std::min(trunc_i(std::floor(right - sx - EDGE_EPSILON)), 21);
        for (std::int32_t r = r0; r <= r1; ++r)
          for (std::int32_t c = c0; c <= c1; ++c) shields[i][std::size_t(r)][std::size_t(c)] = 0;
      }
    }
    if (a.y + 8 >= INVASION_Y) {
      lives = 0;  // an invasion takes every cannon at once
      cannon_destroyed(sound);
      return false;
    }
    return true;
  }
  // A pass is over.
  if (drop_pending) {
    drop_pending = false;
    march_dx = -march_dx;
  } else {
    bool any = false;
    float max_right = -std::numeric_limits<float>::infinity(), min_left = std::numeric_limits<float>::infinity();
    for (const Alien& a : aliens) {
      if (!a.alive) continue;
      any = true;
      const float left = box_left(a);
      max_right = std::max(max_right, left + alien_width(a.type));
      min_left = std::min(min_left, left);
    }
    // Edges are checked only after a sideways pass, using the outermost alien box in the direction
    // of travel. The drop happens on the next pass.
    if (any && ((march_dx > 0 && max_right >= EDGE_RIGHT) || (march_dx < 0 && min_left <= EDGE_LEFT)))
      drop_pending = true;
  }
  if (core.frame - last_beat_tick >= BEAT_GAP) {  // unsigned: wraps
    sound.play(Sfx::beat, beat_index);
    // The max with 1 avoids a modulo by zero when the sound has no beats.
    beat_index = (beat_index + 1) % std::max<std::size_t>(sound.beats.size(), 1);
    last_beat_tick = core.frame;
  }
  // Resetting the index starts a new pass on the next call; the call that ends a pass moves no
  // alien.
  march_index = 0;
  return true;
}

void Invaders::drop_bomb() {
  tick_down(bomb_timer);
  // With three bombs falling the timer is not redrawn, so a bomb drops on the first tick after one
  // leaves.
  if (bomb_timer > 0 || bombs.size() >= MAX_BOMBS) return;
  std::array<const Alien*, COLUMNS> lowest{};
  for (const Alien& a : aliens) {
    if (!a.alive || a.column >= COLUMNS) continue;
    const Alien*& slot = lowest[a.column];
    // A larger y is lower on screen, so each column's shooter is its lowest alive alien.
    if (!slot || a.y > slot->y) slot = &a;
  }
  std::array<const Alien*, COLUMNS> candidates{};
  std::size_t n = 0;
  for (const Alien* a : lowest)
    if (a) candidates[n++] = a;
  if (n > 0) {
    const Alien* shooter = nullptr;
    // Half the drops come from the column nearest the cannon's centre, and the rest from a
    // uniformly drawn column.
    if (rng::coin()) {
      const float aim = cannon_x + 6;
      float nearest = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < n; ++i) {
        const float centre = box_left(*candidates[i]) + alien_width(candidates[i]->type) / 2;
        const float d = std::fabs(centre - aim);
        if (d < nearest) {
          nearest = d;
          shooter = candidates[i];
        }
      }
    } else {
      shooter = candidates[std::size_t(rng::below(0, std::int64_t(n)))];
    }
    if (shooter) {
      Bomb b;
      b.kind = std::size_t(rng::range(0, 2));
      // Centres the 3-pixel bomb under the shooter.
      b.x = box_left(*shooter) + alien_width(shooter->type) / 2 - 1;
      b.y = shooter->y + 8;
      const std::int64_t faster = std::clamp<std::int64_t>(std::int64_t(wave) - 1, 0, 4);
      // Speed grows by 0.25 per wave up to 2.0 from wave 5, plus 0.5 once 8 or fewer aliens
      // remain. For wave 3 with 6 aliens: 1 + 0.5 + 0.5 = 2.0.
      b.speed = 1.0f + 0.25f * float(faster) + (alive_count() <= 8 ? 0.5f : 0.0f);
      bombs.push_back(b);
    }
  }
  // The gap shrinks by 5 ticks per wave with a floor of 14. By wave 10 the draw of 40..80 minus 50
  // often falls to the floor.
  const std::int64_t drawn = rng::range(40, 80) - 5 * std::int64_t(wave);
  bomb_timer = std::int32_t(std::max<std::int64_t>(drawn, MIN_BOMB_TIMER));
}

void Invaders::cannon_destroyed(Sound& sound) {
  // The check keeps an invasion's zero from underflowing.
  if (lives > 0) lives -= 1;
  core.state = HIT;
  hit_timer = HIT_TICKS;
  shot.active = false;
  bombs.clear();
  arcade::stop_siren(sound);
  sound.play(Sfx::explode);
}

void Invaders::move_bombs(Sound& sound) {
  const Box cannon{cannon_x, CANNON_Y, CANNON_W, CANNON_H};
  for (std::size_t i = 0; i < bombs.size();) {
    Bomb& b = bombs[i];
    b.y += b.speed;
    const Box box{b.x, b.y, BOMB_W, BOMB_H};
    if (overlaps(box, cannon)) {
      // cannon_destroyed clears bombs, so b and i are no longer valid; the loop must return at
      // once.
      cannon_destroyed(sound);
      return;
    }
    if (b.y + BOMB_H >= GROUND_Y) {
      // The ground splash is kind 2 at y = 232, drawn in the ground colour.
      bursts.push_back(Burst{b.x - 2, 232, SPLASH_TICKS, 2});
      bombs.erase(bombs.begin() + std::ptrdiff_t(i));
      continue;
    }
    // false erodes from the top of the overlapped rows, the face a falling bomb meets first.
    if (hit_shield(shields, box, false)) {
      bombs.erase(bombs.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
  }
}

void Invaders::move_saucer(Sound& sound) {
  if (saucer.flying) {
    saucer.x += saucer.vx * SAUCER_SPEED;
    if (saucer.x < SAUCER_LEFT || saucer.x > SAUCER_RIGHT) {
      saucer.flying = false;
      arcade::stop_siren(sound);
    }
    return;
  }
  // The countdown runs only while no saucer flies. It is redrawn at each expiry, so a launch
  // skipped for lack of aliens waits a full new countdown.
  tick_down(saucer_countdown);
  if (saucer_countdown > 0) return;
  saucer_countdown = std::int32_t(rng::range(1200, 1800));
  if (alive_count() < SAUCER_MIN_ALIENS) return;
  saucer.flying = true;
  if (rng::coin()) {
    saucer.x = SAUCER_LEFT;
    saucer.vx = 1;
  } else {
    saucer.x = SAUCER_RIGHT;
    saucer.vx = -1;
  }
  sound.start_loop();
}

bool Invaders::hit_shield(std::vector<Shield>& shields, Box box, bool from_below) {
  // Boxes entirely above or below the shield band cannot touch any shield.
  if (box.y >= SHIELD_BOTTOM || box.y + box.h <= SHIELD_TOP) return false;
  const std::int32_t r0 = std::max(trunc_i(box.y - SHIELD_TOP), 0);
  const std::int32_t r1 = std::min(trunc_i(box.y + box.h - SHIELD_TOP - EDGE_EPSILON), 15);
  for (std::size_t i = 0; i < shields.size(); ++i) {
    const float sx = SHIELD_X0 + SHIELD_GAP * float(i);
    if (!(box.x < sx + float(SHIELD_CELLS) && box.x + box.w > sx)) continue;
    const std::int32_t c0 = std::max(trunc_i(box.x - sx), 0);
    const std::int32_t c1 = std::min(trunc_i(box.x + box.w - sx - EDGE_EPSILON), 21);
    Shield& s = shields[i];
    for (std::int32_t k = 0; k <= r1 - r0; ++k) {
      const std::int32_t row = from_below ? r1 - k : r0 + k;
      for (std::int32_t col = c0; col <= c1; ++col) {
        if (!s[std::size_t(row)][std::size_t(col)]) continue;
        // Clears a diamond around the first solid cell found. Cells within distance 1 always go;
        // cells at distance 2 or 3 go on a coin flip. The span is ±2 columns by ±3 rows.
        for (std::int32_t dy = -3; dy <= 3; ++dy)
          for (std::int32_t dx = -2; dx <= 2; ++dx) {
            const std::int32_t d = std::abs(dx) + std::abs(dy);
            if (d > 3) continue;
            const std::int32_t rr = row + dy, cc = col + dx;
            if (rr < 0 || rr >= std::int32_t(SHIELD_ROWS) || cc < 0 || cc >= std::int32_t(SHIELD_CELLS)) continue;
            if (d <= 1 || rng::coin()) s[std::size_t(rr)][std::size_t(cc)] = 0;
          }
        // Stops at the first solid cell, so one shot or bomb damages one spot.
        return true;
      }
    }
  }
  return false;
}

void Invaders::dress(const Theme& theme) {
  // Runs once after each start_wave.
  if (!dress_pending) return;
  dress_pending = false;
  // Every third wave, each alien of a type with seasonal sprites gets a costume; on other waves
  // each one gets one only when rng::range(0, 2) gives 0.
  const bool full = wave % 3 == 0;
  for (Alien& a : aliens) {
    const std::size_t n = sprite_list(theme, a.type).size();
    a.costume = 0;
    if (n == 0) continue;
    if (full || rng::range(0, 2) == 0) a.costume = std::size_t(rng::range(1, std::int64_t(n)));
  }
}

// ---- Drawing ----

void Invaders::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, AMBIENCE_H, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  draw_field(canvas, theme);
  // The cleared panel is drawn over the field, which stays visible behind it.
  if (core.state == CLEARED)
    arcade::draw_overlay_panel(core.state, canvas, RULES.panel, tr_fmt("VAGUE {} TERMINÉE", wave), tr("PRÉPAREZ-VOUS…"),
                               std::nullopt);
}

void Invaders::draw_field(Canvas& canvas, const Theme& theme) const {
  const Colour accent = theme.accent();
  std::array<char, 12> buf;
  if (saucer.flying) draw_saucer_rows(canvas, theme, round_i(saucer.x), std::int32_t(SAUCER_Y), accent);
  // The points appear 8 pixels right of where the saucer was hit, the middle of its 16-pixel
  // default sprite.
  if (popup.on)
    canvas.draw_text(decimal(popup.points, buf), trunc_i(popup.x) + 8, std::int32_t(SAUCER_Y), 1, accent,
                     Align::centre);
  for (const Alien& a : aliens) {
    if (!a.alive) continue;
    draw_alien(canvas, theme, std::min<std::size_t>(a.type, 2), a.frame, a.costume, trunc_i(box_left(a)),
               trunc_i(a.y));
  }
  for (const Burst& b : bursts) {
    const std::int32_t x = trunc_i(b.x), y = trunc_i(b.y);
    if (b.kind == 0)
      canvas.draw_pattern(ALIEN_BURST, x, y, 1, arcade::WHITE);
    else if (b.kind == 1)
      canvas.draw_pattern(SPLASH, x, y, 1, b.y < 40 ? arcade::RED : arcade::WHITE);
    else
      canvas.draw_pattern(SPLASH, x, y, 1, theme.ground());
  }
  for (std::size_t i = 0; i < shields.size(); ++i) {
    const std::int32_t sx = trunc_i(SHIELD_X0 + SHIELD_GAP * float(i));
    for (std::size_t r = 0; r < SHIELD_ROWS; ++r)
      for (std::size_t c = 0; c < SHIELD_CELLS; ++c)
        if (shields[i][r][c]) canvas.put_pixel(sx + std::int32_t(c), std::int32_t(SHIELD_TOP) + std::int32_t(r), theme.shields());
  }
  if (shot.active)
    for (std::int32_t k = 0; k < 4; ++k) canvas.put_pixel(trunc_i(shot.x), trunc_i(shot.y) + k, arcade::WHITE);
  // Seasonal bombs are used when the Theme has any missile head. A phase without a head then draws
  // nothing.
  const bool seasonal_bombs = std::any_of(theme.missile_heads.begin(), theme.missile_heads.end(),
                                          [](const auto& rows) { return rows.has_value(); });
  for (const Bomb& b : bombs) {
    // The phase steps every 3 pixels of fall, offset by kind. A kind-2 bomb at y = 10 uses (3 + 2)
    // % 3 = 2.
    const std::size_t phase = (std::size_t(std::max(trunc_i(b.y), 0)) / 3 + b.kind) % 3;
    const std::int32_t x = round_i(b.x), y = round_i(b.y);
    if (seasonal_bombs) {
      if (theme.missile_heads[phase]) canvas.draw_pattern(*theme.missile_heads[phase], x, y, 1, theme.falling());
    } else
      canvas.draw_pattern(BOMB_SPRITES[phase], x, y, 1, theme.falling());
  }
  const std::int32_t cx = round_i(cannon_x);
  // The cannon is hidden only at game over with no lives left.
  if (core.state == HIT)
    canvas.draw_pattern(WRECK[std::size_t(std::max(hit_timer, 0) / 6) % 2], cx, std::int32_t(CANNON_Y), 1,
                        theme.title());
  else if (!(core.state == OVER && lives == 0))
    canvas.draw_pattern(CANNON, cx, std::int32_t(CANNON_Y), 1, theme.title());
  canvas.fill_rect(0, std::int32_t(GROUND_Y), VIEW_W, 1, theme.ground());
  canvas.draw_text(decimal(lives, buf), 8, STATUS_Y, 1, arcade::WHITE, Align::left);
  if (lives >= 2) {
    // The cannon on the field counts as one life, so reserve icons show lives - 1, at most 5.
    const std::uint32_t shown = std::min(lives - 1, MAX_RESERVE_SHOWN);
    for (std::uint32_t k = 0; k < shown; ++k)
      canvas.draw_pattern(CANNON, RESERVE_X0 + RESERVE_GAP * std::int32_t(k), RESERVE_Y, 1, theme.title());
  }
  canvas.draw_text(tr_fmt("VAGUE {}", wave), 216, STATUS_Y, 1, arcade::WHITE, Align::right);
}

void Invaders::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour accent = theme.accent();
  arcade::draw_title_heading(canvas, "INVADERS", TITLE_Y, theme.title(), theme.caption, CAPTION_Y, accent);
  canvas.draw_text(tr("TABLEAU DES POINTS"), 112, TABLE_HEAD_Y, 1, arcade::WHITE, Align::centre);
  const std::uint32_t f = core.frame;
  // b flips every 30 frames, driving both the sprite frame and the prompt blink.
  const std::size_t b = (f / 30) % 2;
  const std::size_t c = f / 120;
  draw_saucer_rows(canvas, theme, 64, SAUCER_ROW_Y, accent);
  canvas.draw_text(tr(theme.bonus_legend), LEGEND_X, SAUCER_ROW_Y, 1, arcade::WHITE, Align::left);
  for (std::size_t t = 0; t < 3; ++t) {
    const std::size_t n = sprite_list(theme, t).size();
    // Costumes step every 120 frames. Once c passes n they cycle 0..n: with n = 2, c = 0, 1, 2, 3
    // gives 0, 1, 2, 0.
    const std::size_t u = c <= n ? c : c % (n + 1);
    draw_alien(canvas, theme, t, b, u, TABLE_X[t], TABLE_Y[t]);
    canvas.draw_text(tr(TABLE_TEXT[t]), LEGEND_X, TABLE_Y[t], 1, arcade::WHITE, Align::left);
  }
  if (b == 1) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, PLAY_PROMPT_Y, 1, theme.title(), Align::centre);
  canvas.fill_rect(0, std::int32_t(GROUND_Y), VIEW_W, 1, theme.ground());
}
