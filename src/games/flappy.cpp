// FLAPPY ZUVO's rules and drawing; see flappy.h.
#include "games/flappy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

using flappy::Pipe;

namespace {

// The three state sets name where the pause key, back and an operation's pause act; back adds
// DYING to READY and PLAY, so the fall after a hit can also be paused.
constexpr arcade::Rules RULES{
    .paused = Flappy::PAUSED,
    .over = Flappy::OVER,
    .key_pauses = arcade::states({Flappy::READY, Flappy::PLAY}),
    .back_pauses = arcade::states({Flappy::READY, Flappy::PLAY, Flappy::DYING}),
    .op_pauses = arcade::states({Flappy::READY, Flappy::PLAY}),
    .saved_state = true,
    .digits = 5,
    .panel = {110, 16, 207, 30, 185, arcade::states({Flappy::OVER})},
};

// Flight.
constexpr float FLAP_SPEED = -3.1f;
// Added to vy every PLAY tick and capped at MAX_FALL; after a flap's -3.1 the bird keeps rising
// for 16 ticks before vy turns positive.
constexpr float GRAVITY = 0.2f;
constexpr float MAX_FALL = 4.5f;
// While READY, y = REST_Y + 3·sin(frame / 12), one sway about every 75 ticks, and the ground
// scrolls at READY_SCROLL.
constexpr float READY_SWAY = 3.0f;
constexpr float READY_PERIOD = 12.0f;
constexpr float READY_SCROLL = 1.2f;
// speed_for steps BASE_SPEED by SPEED_STEP per PIPES_PER_LEVEL passed pipes and reaches the
// TOP_SPEED cap at 80 pipes.
constexpr float BASE_SPEED = 1.2f;
constexpr float SPEED_STEP = 0.1f;
constexpr float TOP_SPEED = 2.0f;
constexpr float NEXT_PIPE_BEFORE = 128.0f;  // a new pipe once the last one is left of this
// A new pipe's left edge is this far right of the last pipe's left edge.
constexpr float PIPE_SPACING = 96.0f;
constexpr float GONE_BEFORE = -2.0f;        // a pipe whose right edge is at or left of this is dropped
// A pipe's gap is 70 - 0.6·n for the n-th earlier spawn, so it shrinks until it is clamped to
// GAP_MIN from the 35th pipe (n = 34 gives 49.6).
constexpr float GAP_START = 70.0f;
constexpr float GAP_SHRINK = 0.6f;
constexpr float GAP_MIN = 50.0f;
// gap_top runs from 42 up to 42 + (176 - gap_height), which keeps the gap's bottom at or above row
// 218 for any gap height.
constexpr float GAP_TOP_MIN = 42.0f;
constexpr float GAP_RANGE_END = 176.0f;
// In a season, only the pipes whose spawn count is a multiple of this (3rd, 6th, ...) carry a
// bonus.
constexpr std::uint32_t BONUS_EVERY = 3;
constexpr std::int32_t POPUP_TICKS = 60;
constexpr float POPUP_RISE = 0.4f;
// On a hit vy becomes at most DYING_BOUNCE, then falls under DYING_GRAVITY to DYING_FLOOR; the run
// ends after DYING_TICKS ticks wherever the bird is.
constexpr std::int32_t DYING_TICKS = 70;
constexpr float DYING_BOUNCE = -1.5f;
constexpr float DYING_GRAVITY = 0.3f;
constexpr float DYING_MAX_FALL = 5.0f;
constexpr float DYING_FLOOR = 226.0f;
// Level, speed and points per pipe all step once per this many passed pipes.
constexpr std::uint32_t PIPES_PER_LEVEL = 10;

// Drawing.
constexpr Colour PIPE_GREEN = 0x52C23A;
constexpr Colour GRASS = 0x9BE33A;
constexpr Colour GRASS_DARK = 0x5E9A2A;
constexpr Colour EARTH = 0x3A2A1A;
constexpr Colour BIRD_BODY = palette::LIME;
constexpr Colour BIRD_BEAK = 0xF2C53A;
constexpr Colour BIRD_EYE = palette::BLACK;
constexpr std::int32_t VIEW_W = 224;
constexpr std::int32_t VIEW_H = 256;
// Grass fills rows 236..238 and earth rows 239..255; pipe shafts span TOP_ROW..LAST_SHAFT_ROW,
// just above the grass.
constexpr std::int32_t GROUND_ROW = 236;
constexpr std::int32_t EARTH_ROW = 239;
constexpr std::int32_t TOP_ROW = 24;
constexpr std::int32_t LAST_SHAFT_ROW = 235;
constexpr std::int32_t DASH_W = 6;
constexpr std::int32_t DASH_H = 2;
constexpr std::int32_t DASH_PERIOD = 12;
constexpr std::int32_t CAP_H = 6;
// The wing is drawn down for this many ticks after each flap.
constexpr std::int32_t WING_DOWN_TICKS = 8;

using BirdRows = std::array<std::string_view, 10>;
// The two body frames differ only in rows 4, 7 and 8, the wing; BIRD_B is the wing-down frame.
constexpr BirdRows BIRD_A = {"....####....", "...######...", "...######...", "....####....", ".##.####....",
                             "###########.", "###########.", ".#########..", "...#####....", "....#..#...."};
constexpr BirdRows BIRD_B = {"....####....", "...######...", "...######...", "....####....", "...#####....",
                             "###########.", "###########.", "##########..", ".#.#####....", "....#..#...."};
constexpr BirdRows BIRD_BEAK_FEET = {"............", "........###.", "........####", "........##..",
                                     "............", "............", "............", "............",
                                     "............", "....#..#...."};
constexpr std::array<std::string_view, 2> BIRD_EYE_ROWS = {"............", "......#....."};

// The bird's three layers with its origin at (x, y).
void draw_bird(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t scale, bool wing_down) {
  // The layers go body, then beak and feet, then eye, so each later layer is drawn over the
  // earlier ones.
  canvas.draw_pattern(wing_down ? BIRD_B : BIRD_A, x, y, scale, BIRD_BODY);
  canvas.draw_pattern(BIRD_BEAK_FEET, x, y, scale, BIRD_BEAK);
  canvas.draw_pattern(BIRD_EYE_ROWS, x, y, scale, BIRD_EYE);
}

// Whether action or up was pressed (the flap keys).
bool flap_pressed(const Input& input) { return input.was_pressed(Button::action) || input.was_pressed(Button::up); }

}  // namespace

const arcade::Rules& Flappy::rules() { return RULES; }

Flappy::Flappy() : arcade::Game(RULES) {
  // The saved state starts as PLAY.
  core.saved_state = PLAY;
  pipes.reserve(8);
}

float Flappy::speed_for(std::uint32_t passed) {
  // passed / PIPES_PER_LEVEL is integer division: 25 passed pipes give 2 steps, 1.2 + 0.2 = 1.4.
  return std::min(BASE_SPEED + SPEED_STEP * float(passed / PIPES_PER_LEVEL), TOP_SPEED);
}

void Flappy::new_game(Sound&) {
  y = REST_Y;
  pipes.clear();
  popup_on = 0;
  vy = 0.0f;
  spawned = 0;
  passed = 0;
  core.score = 0;
  core.state = READY;
}

// spawned is read before it is bumped: the gap uses n (0 for the first pipe, a 70-pixel gap),
// while the bonus test and number use n + 1.
void Flappy::spawn_pipe(float x, bool season_active) {
  const std::uint32_t n = spawned;
  // unit_f32 is drawn for every pipe and range only for bonus pipes, so reordering these calls
  // changes the random sequence.
  const float u = rng::unit_f32();
  spawned = n + 1;
  Pipe p;
  if (season_active && spawned % BONUS_EVERY == 0) {
    p.has_bonus = 1;
    p.bonus_kind = std::uint64_t(rng::range(0, 3));
  }
  p.gap_height = std::max(GAP_START - GAP_SHRINK * float(n), GAP_MIN);
  // For example, n = 2 gives a gap of 68.8, and u = 0.5 gives gap_top = 42 + 0.5·(176 - 68.8) =
  // 95.6.
  p.gap_top = GAP_TOP_MIN + u * (GAP_RANGE_END - p.gap_height);
  p.x = x;
  p.number = n + 1;
  p.passed = false;
  pipes.push_back(p);
}

void Flappy::flap(Sound& sound) {
  // A flap sets vy outright rather than adding to it, so a flap during a fast fall rises as
  // strongly as one at rest.
  vy = FLAP_SPEED;
  wing = 0;
  sound.play(Sfx::tick);
}

void Flappy::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // The popup and the wing counter advance in every state that reaches play, READY and DYING
  // included.
  wing += 1;  // unsigned: wraps
  if (popup_on == 1) {
    popup_y -= POPUP_RISE;
    popup_timer -= 1;
    if (popup_timer <= 0) popup_on = 0;
  }
  switch (core.state) {
    case READY:
      y = REST_Y + READY_SWAY * std::sin(float(core.frame) / READY_PERIOD);
      scroll += READY_SCROLL;
      // The first flap starts PLAY, puts the first pipe at SPAWN_X, 20 pixels right of the
      // 224-wide view, and flaps in the same tick.
      if (flap_pressed(input)) {
        core.state = PLAY;
        spawn_pipe(SPAWN_X, theme.season_active());
        flap(sound);
      }
      break;
    case PLAY:
      play_tick(input, sound, theme);
      break;
    case DYING:
      // The falling bird stops at DYING_FLOOR; end_run is reached once dying_timer hits 0, with
      // the level of the pipes passed.
      vy = std::min(vy + DYING_GRAVITY, DYING_MAX_FALL);
      y = std::min(y + vy, DYING_FLOOR);
      dying_timer -= 1;
      if (dying_timer <= 0) arcade::end_run(RULES, core, level(), events);
      break;
    default:
      break;
  }
}

void Flappy::play_tick(const Input& input, Sound& sound, const Theme& theme) {
  // The flap comes before gravity, so a flap tick moves the bird by -3.1 + 0.2 = -2.9.
  if (flap_pressed(input)) flap(sound);
  vy = std::min(vy + GRAVITY, MAX_FALL);
  y += vy;
  // At the ceiling vy is zeroed, so the bird falls at once from there rather than pressing upward.
  if (y < CEILING) {
    y = CEILING;
    vy = 0.0f;
  }
  const float speed = speed_for(passed);
  scroll += speed;
  for (Pipe& p : pipes) p.x -= speed;
  // The right-edge test drops a pipe once x ≤ -26; pipes stay oldest first, so back() is always
  // the newest.
  std::erase_if(pipes, [](const Pipe& p) { return p.x + PIPE_W <= GONE_BEFORE; });
  if (pipes.empty())
    spawn_pipe(SPAWN_X, theme.season_active());
  else if (pipes.back().x < NEXT_PIPE_BEFORE)
    spawn_pipe(pipes.back().x + PIPE_SPACING, theme.season_active());

  // The bird's box is rows y+1..y+9; touching the ground means y ≥ 226, the same row DYING_FLOOR
  // stops the fall at.
  bool hit = y + 10.0f >= GROUND;
  std::uint32_t newly_passed = 0;
  bool caught = false;
  float item_x = 0.0f, item_y = 0.0f;
  for (Pipe& p : pipes) {
    // A pipe overlaps the box columns 57..66 while 33 < x < 67; it hits unless the box lies wholly
    // inside the gap.
    if (p.x < BOX_RIGHT && p.x + PIPE_W > BOX_LEFT && (p.gap_top > y + 1.0f || y + 9.0f > p.gap_top + p.gap_height))
      hit = true;
    if (p.has_bonus != 0) {
      const float ix = p.x + 8.0f, iy = p.gap_top + p.gap_height / 2.0f - 4.0f;
      // The bonus is an 8×8 square at x+8, centred on the gap; a caught one is cleared so it
      // scores once.
      if (ix < BOX_RIGHT && ix + ITEM_SIZE > BOX_LEFT && y + 9.0f > iy && iy + ITEM_SIZE > y + 1.0f) {
        p.has_bonus = 0;
        caught = true;
        item_x = ix;
        item_y = iy;
      }
    }
    // A pipe counts as passed once its right edge is left of the box, and passed keeps it from
    // counting twice.
    if (p.x + PIPE_W < BOX_LEFT && !p.passed) {
      p.passed = true;
      newly_passed += 1;
    }
  }
  for (std::uint32_t i = 0; i < newly_passed; ++i) {
    const std::uint32_t old = passed;
    passed += 1;
    // Each pipe scores 10 × its level, counted from the pipe count before it: pipes 1..10 give 10
    // each, pipes 11..20 give 20; the 10th, 20th, ... pipe plays powerup instead of confirm.
    arcade::add_score(core, 10 * (old / PIPES_PER_LEVEL + 1));
    sound.play(passed / PIPES_PER_LEVEL > old / PIPES_PER_LEVEL ? Sfx::powerup : Sfx::confirm);
  }
  if (caught) {
    // The bonus uses level() after this tick's passes; the popup text recomputes 50·level() each
    // draw, so it shows the new value if the level changes while it rises.
    arcade::add_score(core, 50 * level());
    popup_on = 1;
    popup_x = item_x + 4.0f;
    popup_y = item_y;
    popup_timer = POPUP_TICKS;
    sound.play(Sfx::bonus);
  }
  if (hit) {
    core.state = DYING;
    dying_timer = DYING_TICKS;
    // A falling bird is kicked up to -1.5 while a faster-rising one keeps its speed; points and a
    // bonus from this same tick still count.
    vy = std::min(vy, DYING_BOUNCE);
    sound.play(Sfx::explode);
  }
}

// ---- Drawing ----

void Flappy::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  // Draw order: backdrop, pipes, then the ground over the shafts' ends, the popup, the HUD, and
  // the title or the bird on top.
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  if (core.state != TITLE)
    for (const Pipe& p : pipes) draw_pipe(canvas, theme, p);
  draw_ground(canvas, theme);
  if (popup_on == 1)
    canvas.draw_text(arcade::zero_pad(50 * level(), 1), trunc_i(popup_x), trunc_i(popup_y), 1, arcade::accent(theme),
                     Align::centre);
  draw_hud(canvas, muted);
  if (core.state == TITLE)
    draw_title(canvas, theme);
  else
    draw_flight(canvas, theme);
}

void Flappy::draw_pipe(Canvas& canvas, const Theme& theme, const Pipe& pipe) const {
  const bool season = theme.season_active();
  // In a season with piece colours, the pipe's colour cycles through seven entries by its number;
  // else it is PIPE_GREEN.
  const Colour p = season && theme.piece_colours ? (*theme.piece_colours)[pipe.number % 7] : PIPE_GREEN;
  const Colour light = arcade::mix_channels(p, 155, arcade::WHITE, 100);
  const Colour dark = arcade::scale_colour(p, 145);
  const std::int32_t X = round_saturate<std::int32_t>(pipe.x);
  const std::int32_t gt = trunc_i(pipe.gap_top);
  const std::int32_t gb = trunc_i(pipe.gap_top + pipe.gap_height);
  // Shafts: rows top..bottom inclusive.
  auto shaft = [&](std::int32_t top, std::int32_t bottom) {
    const std::int32_t h = bottom - top + 1;
    // The shaft is skipped when the gap's edge leaves no rows, for example a gap top at row 24 or
    // above.
    if (h <= 0) return;
    canvas.fill_rect(X + 2, top, 20, h, p);
    canvas.fill_rect(X + 4, top, 2, h, light);
    canvas.fill_rect(X + 19, top, 2, h, dark);
  };
  auto cap = [&](std::int32_t top) {
    canvas.fill_rect(X, top, 24, CAP_H, p);
    canvas.fill_rect(X + 1, top + 1, 3, 4, light);
    canvas.fill_rect(X + 21, top + 1, 2, 4, dark);
    canvas.draw_rect_outline(X, top, 24, CAP_H, dark);
  };
  // The top cap fills the six rows just above the gap and the bottom cap the six rows starting at
  // its bottom edge, both over their shafts, which are 20 wide inside the 24-wide caps.
  shaft(TOP_ROW, gt - 1);
  shaft(gb, LAST_SHAFT_ROW);
  cap(gt - CAP_H);
  cap(gb);
  if (pipe.has_bonus != 0) {
    // The bob is truncated to whole pixels between -2 and 2 and only moves the drawn item; the
    // catch test in play_tick uses the unbobbed position.
    const float b = float(trunc_i(2.0f * std::sin(float(core.frame) / 10.0f)));
    arcade::draw_season_item(std::size_t(pipe.bonus_kind), core.frame, canvas, theme, trunc_i(pipe.x + 8.0f),
                             trunc_i(pipe.gap_top + pipe.gap_height / 2.0f - 4.0f + b));
  }
}

void Flappy::draw_ground(Canvas& canvas, const Theme& theme) const {
  const bool season = theme.season_active();
  const Colour g = season ? arcade::scenery_colour(theme) : GRASS;
  const Colour g_dark = season ? arcade::scale_colour(g, 140) : GRASS_DARK;
  canvas.fill_rect(0, GROUND_ROW, VIEW_W, EARTH_ROW - GROUND_ROW, g);
  canvas.fill_rect(0, EARTH_ROW, VIEW_W, VIEW_H - EARTH_ROW, EARTH);
  // Negative scroll is clamped to 0 before the modulo; for example, a scroll of 30 gives s = 6 and
  // dashes at -6, 6, 18, ...
  const std::int64_t s = std::max<std::int64_t>(saturate_cast<std::int64_t>(scroll), 0) % DASH_PERIOD;
  for (std::int32_t x = -std::int32_t(s); x < VIEW_W; x += DASH_PERIOD)
    canvas.fill_rect(x, EARTH_ROW, DASH_W, DASH_H, g_dark);
}

void Flappy::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour t = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const std::uint32_t frame = core.frame;
  canvas.draw_text("FLAPPY ZUVO", 112, 52, 2, t, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), 112, 74, 1, accent, Align::centre);
  const std::int32_t b = trunc_i(4.0f * std::sin(float(frame) / 12.0f));
  // The title bird is drawn at scale 3, bobs up to 4 pixels and flips its wing every 10 frames.
  draw_bird(canvas, 94, 92 + b, 3, (frame / 10) % 2 == 1);
  canvas.draw_text(tr("PASSEZ ENTRE LES TUYAUX"), 112, 136, 1, arcade::WHITE, Align::centre);
  canvas.draw_text(tr_fmt("{} PTS PAR TUYAU", 10), 112, 148, 1, arcade::GREY, Align::centre);
  if (theme.season_active() && !arcade::sprite_set(theme).empty()) {
    // frame / 60 is passed as the item kind, so the sample item changes once per 60 frames.
    arcade::draw_season_item(frame / 60, frame, canvas, theme, 78, 163);
    canvas.draw_text(tr_fmt("= {} PTS", 50), 90, 164, 1, accent, Align::left);
  }
  // The prompt shows for 30 frames and hides for 30.
  if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, 200, 1, t, Align::centre);
}

void Flappy::draw_flight(Canvas& canvas, const Theme& theme) const {
  const std::uint32_t frame = core.frame;
  // The wing stays down through the whole fall and for 8 ticks after a flap; otherwise it flips
  // every 10 frames.
  const bool wing_down = core.state == DYING || wing < WING_DOWN_TICKS || (frame / 10) % 2 == 1;
  draw_bird(canvas, std::int32_t(BIRD_X), round_saturate<std::int32_t>(y), 1, wing_down);
  canvas.draw_text(tr_fmt("NIVEAU {}", level()), 216, 244, 1, arcade::WHITE, Align::right);
  canvas.draw_text(tr_fmt("TUYAUX {}", passed), 8, 244, 1, arcade::WHITE, Align::left);
  if (core.state == READY) {
    canvas.draw_text(tr("PRÊT ?"), 112, 80, 2, arcade::WHITE, Align::centre);
    if ((frame / 30) % 2 == 0)
      canvas.draw_text(tr("ESPACE : BATTRE DES AILES"), 112, 150, 1, arcade::title_colour(theme), Align::centre);
  }
}
