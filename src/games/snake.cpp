// SERPENT's rules and drawing; see snake.h.
#include "games/snake.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdlib>

#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

using snake::Cell;
using snake::Dir;

namespace {

// Pausing is allowed only in PLAY by key or op, and in PLAY or DYING by back; the panel shows in
// OVER.
constexpr arcade::Rules RULES{
    .paused = Snake::PAUSED,
    .over = Snake::OVER,
    .key_pauses = arcade::states({Snake::PLAY}),
    .back_pauses = arcade::states({Snake::PLAY, Snake::DYING}),
    .op_pauses = arcade::states({Snake::PLAY}),
    .digits = 5,
    .panel = {110, 16, 207, 30, 185, arcade::states({Snake::OVER})},
};

// Head first: the snake starts at (13,13), four cells long, heading right.
constexpr std::array<Cell, 4> START_BODY = {{{13, 13}, {12, 13}, {11, 13}, {10, 13}}};
// Ticks between steps: 8 for the first 5 foods, one fewer for each further 5, then 3 from 25 foods
// on; 4 is skipped straight to 3.
constexpr std::int32_t SLOWEST_INTERVAL = 8;
constexpr std::int32_t FASTEST_SLOW_INTERVAL = 4;  // below this the interval is 3
constexpr std::int32_t FAST_INTERVAL = 3;
constexpr std::uint32_t FOODS_PER_LEVEL = 5;
// Every 7th food eaten brings the bonus, unless one is already up.
constexpr std::uint32_t FOODS_PER_BONUS = 7;
// In its last 120 ticks the bonus blinks.
constexpr std::int32_t BONUS_BLINK_FROM = 120;

// Drawing.
constexpr Colour APPLE_RED = 0xFF3B3B;
constexpr Colour APPLE_STEM = 0x2EE84A;
constexpr Colour APPLE_SHINE = 0xFFB0B0;
constexpr Colour DEAD_RED = palette::RED;
constexpr Colour EYE = palette::BLACK;
// One char per pixel: 'r' red, 'g' stem, any other non-dot char shine; '.' is left undrawn.
constexpr std::array<std::string_view, 8> APPLE = {
    "...g...", "..r....", ".rr.rr.", "rrhrrrr", "rrrrrrr", "rrrrrrr", ".rrrrr.", "..r.r.."};
constexpr std::int32_t SQUARE = 7;

// The pixel of a cell's top-left corner.
constexpr std::int32_t px(std::int32_t x) { return Snake::FIELD_X + Snake::CELL * x; }
constexpr std::int32_t py(std::int32_t y) { return Snake::FIELD_Y + Snake::CELL * y; }

// The saucer rows of the theme, else the default saucer.
const PatternRows7& saucer_rows(const Theme& theme) {
  // A theme may bring its own saucer, used for the bonus.
  return theme.saucer_rows ? *theme.saucer_rows : DEFAULT_SAUCER_ROWS;
}

// Whether a cell lies on the grid.
constexpr bool inside(Cell c) { return c.x >= 0 && c.x < Snake::GRID && c.y >= 0 && c.y < Snake::GRID; }

}  // namespace

const arcade::Rules& Snake::rules() { return RULES; }

// Room for a snake filling the whole grid plus one, so growth in play never reallocates.
Snake::Snake() : arcade::Game(RULES) {
  body.reserve(std::size_t(GRID) * GRID + 1);
  turns.reserve(MAX_QUEUED_TURNS);
}

std::int32_t Snake::step_interval(std::uint32_t eaten) {
  // The food count divided by 5, capped at 1000 so the cast can't overflow. Eaten 12: 8 − 2 = 6;
  // eaten 25: 8 − 5 = 3, below 4, so 3.
  const std::int32_t n = SLOWEST_INTERVAL - std::int32_t(std::min<std::uint32_t>(eaten / FOODS_PER_LEVEL, 1000));
  return n < FASTEST_SLOW_INTERVAL ? FAST_INTERVAL : n;
}

void Snake::new_game(Sound&) {
  body.assign(START_BODY.begin(), START_BODY.end());
  direction = Dir{1, 0};
  turns.clear();
  growth = 0;
  eaten = 0;
  core.score = 0;
  bonus.on = false;
  popup.on = false;
  step_counter = 0;
  // Food is placed after the body is laid down, so it avoids the body.
  place_food();
  core.state = PLAY;
}

bool Snake::on_body(Cell c, bool skip_tail) const {
  // skip_tail leaves out the last cell, which moves away on a step without growth, so the head may
  // follow straight into it.
  const std::size_t n = skip_tail && !body.empty() ? body.size() - 1 : body.size();
  return std::find(body.begin(), body.begin() + std::ptrdiff_t(n), c) != body.begin() + std::ptrdiff_t(n);
}

void Snake::place_food() {
  // −1 means no food; it stays that way if every try lands on the snake or the bonus, and drawing
  // and eating check food.x >= 0.
  food.x = -1;
  food.y = -1;
  for (int i = 0; i < FOOD_TRIES; ++i) {
    const Cell c{std::int32_t(rng::range(0, GRID - 1)), std::int32_t(rng::range(0, GRID - 1))};
    if (on_body(c, false)) continue;
    // The bonus covers two side-by-side cells, (x, y) and (x+1, y).
    if (bonus.on && c.y == bonus.y && (c.x == bonus.x || c.x == bonus.x + 1)) continue;
    food.x = c.x;
    food.y = c.y;
    break;
  }
  // Which sprite the food shows, 0 to 3, picked even when no cell was found.
  food.kind = std::uint32_t(rng::range(0, 3));
}

void Snake::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  if (popup.on) {
    // The score popup counts down in every state, dying included.
    popup.timer -= 1;
    if (popup.timer <= 0) popup.on = false;
  }
  if (core.state == PLAY) {
    play_tick(input, sound);
  } else if (core.state == DYING) {
    death_timer -= 1;
    // After the death flash the run is ended and the level reached is reported.
    if (death_timer <= 0) arcade::end_run(RULES, core, level(), events);
  }
}

void Snake::queue_turns(const Input& input) {
  static constexpr std::array<std::pair<Button, Dir>, 4> keys = {{
      {Button::up, {0, -1}}, {Button::down, {0, 1}}, {Button::left, {-1, 0}}, {Button::right, {1, 0}}}};
  for (const auto& [button, d] : keys) {
    // At most two turns wait at once; more presses are dropped until a step uses one.
    if (!input.was_pressed(button) || turns.size() > 1) continue;
    const Dir ref = turns.empty() ? direction : turns.back();
    // Only a change of axis against the last queued direction is kept, so a reverse or a repeat is
    // ignored; right, then up, then left can still queue a U-turn over two steps.
    if ((ref.dx != 0) != (d.dx != 0)) turns.push_back(d);
  }
}

void Snake::play_tick(const Input& input, Sound& sound) {
  queue_turns(input);
  if (bonus.on) {
    // The bonus timer runs every tick, not every step, so it lasts the same time at any speed.
    bonus.timer -= 1;
    if (bonus.timer <= 0) bonus.on = false;
  }
  step_counter += 1;
  // The snake moves only once every step_interval ticks; faster levels mean fewer ticks.
  if (step_counter < step_interval(eaten)) return;
  step_counter = 0;

  if (!turns.empty()) {
    // One queued turn is used per step.
    direction = turns.front();
    turns.erase(turns.begin());
  }
  if (body.empty()) return;  // never in play: a new game lays the body down
  const Cell head{body.front().x + direction.dx, body.front().y + direction.dy};
  // Off the grid, or into the body; the tail counts only while growing, since then it doesn't
  // move.
  if (!inside(head) || on_body(head, growth == 0)) {
    core.state = DYING;
    death_timer = DEATH_TICKS;
    sound.play(Sfx::explode);
    return;
  }
  // Moving adds a head; the tail is dropped unless growth is owed, in which case the snake gets
  // one cell longer.
  body.insert(body.begin(), head);
  if (growth > 0)
    growth -= 1;
  else
    body.pop_back();

  // Eating food ends the step; the bonus can't be on the same cell because each is placed away
  // from the other.
  if (food.x >= 0 && head == Cell{food.x, food.y}) {
    eat_food(sound);
    return;
  }
  if (!bonus.on) {
    sound.play(Sfx::tick);
    return;
  }
  if (head.y == bonus.y && (head.x == bonus.x || head.x == bonus.x + 1)) {
    // 50, plus 50 per level, plus 5 for every 3 ticks left: eaten 12 and 90 ticks left gives 50 +
    // 100 + 150 = 300.
    const std::uint32_t points = 50 + 50 * (eaten / FOODS_PER_LEVEL) + 5 * std::uint32_t(std::max(bonus.timer, 0) / 3);
    arcade::add_score(core, points);
    growth += 1;
    bonus.on = false;
    // The popup is shown where the bonus was, for POPUP_TICKS.
    popup = snake::Popup{true, bonus.x, bonus.y, points, POPUP_TICKS};
    sound.play(Sfx::bonus);
  }
}

void Snake::eat_food(Sound& sound) {
  const std::uint32_t e = eaten;
  // The score uses the count before this food: the 5th food (e = 4) still scores 10, and sounds a
  // level up since 5 / 5 > 4 / 5.
  eaten = e + 1;
  // Each food adds two cells over the next two steps.
  growth += 2;
  arcade::add_score(core, 10 + 10 * (e / FOODS_PER_LEVEL));
  place_food();
  sound.play(eaten / FOODS_PER_LEVEL > e / FOODS_PER_LEVEL ? Sfx::powerup : Sfx::hit);
  if (eaten % FOODS_PER_BONUS == 0 && !bonus.on) place_bonus(sound);
}

void Snake::place_bonus(Sound& sound) {
  for (int i = 0; i < BONUS_TRIES; ++i) {
    // The left cell's x stops at GRID − 2 so the right cell stays on the grid.
    const Cell a{std::int32_t(rng::range(0, GRID - 2)), std::int32_t(rng::range(0, GRID - 1))};
    const Cell b{a.x + 1, a.y};
    // If every try is blocked, no bonus appears and no siren plays.
    if (on_body(a, false) || on_body(b, false)) continue;
    if (food.y == a.y && (food.x == a.x || food.x == b.x)) continue;
    bonus = snake::Bonus{true, a.x, a.y, BONUS_TICKS};
    sound.play(Sfx::siren);
    return;
  }
}

// ---- Drawing ----

void Snake::draw_sprite(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y,
                        std::size_t index) {
  // The apple pattern is given to draw_season_sprite as the drawing to use when the theme supplies
  // none.
  arcade::draw_season_sprite(index, frame, canvas, theme, x, y, [](Canvas& c, std::int32_t ax, std::int32_t ay) {
    for (std::size_t r = 0; r < APPLE.size(); ++r)
      for (std::size_t i = 0; i < APPLE[r].size(); ++i) {
        const char ch = APPLE[r][i];
        const Colour colour = ch == 'r' ? APPLE_RED : ch == 'g' ? APPLE_STEM : APPLE_SHINE;
        if (ch != '.') c.put_pixel(ax + std::int32_t(i), ay + std::int32_t(r), colour);
      }
  });
}

void Snake::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, 224, 256, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  if (core.state == TITLE)
    draw_title(canvas, theme);
  else
    draw_field(canvas, theme);
}

void Snake::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour colour = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const std::uint32_t frame = core.frame;
  canvas.draw_text(tr("SERPENT"), 112, 52, 3, colour, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), 112, 82, 1, accent, Align::centre);
  // Fourteen squares in a sine wave moving with the frame, each 0.6 radians behind the one before;
  // the last is white as the head.
  for (std::int32_t i = 0; i < 14; ++i) {
    const float phase = float(frame) / 10.0f - 0.6f * float(i);
    const std::int32_t wave = saturate_cast<std::int32_t>(4.0f * std::sin(phase));
    const Colour c = i == 13 ? arcade::WHITE : i % 2 == 0 ? colour : arcade::scale_colour(colour, 190);
    canvas.fill_rect(50 + 8 * i, 104 + wave, SQUARE, SQUARE, c);
  }
  // The demo fruit cycles its sprite index once a second at 60 frames.
  draw_sprite(frame, canvas, theme, 170, 104, frame / 60);
  draw_sprite(frame, canvas, theme, 96, 131, 0);
  canvas.draw_text(tr("= 10 PTS"), 108, 132, 1, arcade::WHITE, Align::left);
  canvas.draw_pattern(saucer_rows(theme), 88, 148, 1, accent);
  canvas.draw_text(tr("= BONUS"), 108, 148, 1, accent, Align::left);
  canvas.draw_text(tr("NE TOUCHEZ NI LES MURS"), 112, 172, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("NI VOTRE QUEUE"), 112, 182, 1, arcade::GREY, Align::centre);
  if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, 210, 1, colour, Align::centre);
}

void Snake::draw_field(Canvas& canvas, const Theme& theme) const {
  const Colour colour = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const std::uint32_t frame = core.frame;
  canvas.draw_rect_outline(6, 28, 211, 211, arcade::scale_colour(colour, 150));
  arcade::dim_rect(canvas, FIELD_X, FIELD_Y, CELL * GRID, CELL * GRID, 105);
  if (food.x >= 0) draw_sprite(frame, canvas, theme, px(food.x), py(food.y), food.kind);
  // Steady above 120 ticks left, then shown for 6 ticks and hidden for 6.
  if (bonus.on && (bonus.timer > BONUS_BLINK_FROM || (bonus.timer / 6) % 2 == 0))
    canvas.draw_pattern(saucer_rows(theme), px(bonus.x), py(bonus.y), 1, accent);
  if (popup.on) {
    canvas.draw_text(arcade::zero_pad(popup.points, 1), 8 * popup.x + 16, py(popup.y), 1, accent, Align::centre);
  }
  // While dying the whole body flashes red for 6 frames out of every 12.
  const bool red = core.state == DYING && (frame / 6) % 2 == 0;
  const Colour head_colour = arcade::mix_channels(colour, 165, arcade::WHITE, 90);
  const Colour odd_colour = arcade::scale_colour(colour, 190);
  // Tail first, so the head is drawn last and on top.
  for (std::size_t k = body.size(); k-- > 0;) {
    const Colour c = red ? DEAD_RED : k == 0 ? head_colour : k % 2 == 1 ? odd_colour : colour;
    canvas.fill_rect(px(body[k].x), py(body[k].y), SQUARE, SQUARE, c);
  }
  if (!body.empty()) {
    const std::int32_t X = px(body.front().x), Y = py(body.front().y);
    const std::int32_t dx = direction.dx, dy = direction.dy;
    const std::int32_t ax = std::abs(dx), ay = std::abs(dy);
    // Two eye pixels, 2 px forward of the square's middle and spread across the heading: heading
    // right (1,0) gives (X+5, Y+2) and (X+5, Y+4).
    canvas.put_pixel(X + 3 + 2 * dx - ay, Y + 3 + 2 * dy - ax, EYE);
    canvas.put_pixel(X + 3 + 2 * dx + ay, Y + 3 + 2 * dy + ax, EYE);
  }
  canvas.draw_text(tr_fmt("NIVEAU {}", level()), 216, 244, 1, arcade::WHITE, Align::right);
  // The length is the body's cell count, which grows as owed growth is paid out.
  canvas.draw_text(tr_fmt("LONGUEUR {}", body.size()), 8, 244, 1, arcade::GREY, Align::left);
}
