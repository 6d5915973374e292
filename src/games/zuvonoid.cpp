// ZUVONOID rules and drawing; see zuvonoid.h.
#include "games/zuvonoid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <utility>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// ---- Round layouts: 13 characters per row ----
constexpr std::array<std::string_view, 8> LAYOUT_1 = {
    ".............",
    ".............",
    "sssssssssssss",
    "rrrrrrrrrrrrr",
    "yyyyyyyyyyyyy",
    "bbbbbbbbbbbbb",
    "ppppppppppppp",
    "ggggggggggggg",
};
// Each letter names a brick kind from BRICKS and '.' leaves a cell empty. layout_cells appends the
// characters in reading order, and cell_at indexes that list as row * COLUMNS + column, so every
// row must hold exactly COLUMNS characters for the two to line up.
constexpr std::array<std::string_view, 13> LAYOUT_2 = {
    "w............",
    "wo...........",
    "woc..........",
    "wocg.........",
    "wocgr........",
    "wocgrb.......",
    "wocgrbp......",
    "wocgrbpy.....",
    "wocgrbpyw....",
    "wocgrbpywo...",
    "wocgrbpywoc..",
    "wocgrbpywocg.",
    "ssssssssssssr",
};
// 'G' rows are gold. breakable_left ignores gold, so the round clears once the coloured rows are
// gone even though the gold rows still stand.
constexpr std::array<std::string_view, 12> LAYOUT_3 = {
    ".............",
    "ggggggggggggg",
    ".............",
    "wwwGGGGGGGGGG",
    ".............",
    "rrrrrrrrrrrrr",
    ".............",
    "GGGGGGGGGGwww",
    ".............",
    "bbbbbbbbbbbbb",
    ".............",
    "bbbGGGGGGGGGG",
};
// The silver top row has a single gap in its middle column.
constexpr std::array<std::string_view, 9> LAYOUT_4 = {
    ".............",
    "ssssss.ssssss",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
    ".o.c.g.r.b.p.",
};
// Silver 's' bricks need several hits. layout_cells sets their count from the round number.
constexpr std::array<std::string_view, 9> LAYOUT_5 = {
    ".............",
    "...y.....y...",
    "....y...y....",
    "...sssssss...",
    "..ss.sss.ss..",
    ".sssssssssss.",
    ".s.sssssss.s.",
    ".s.s.....s.s.",
    "....ss.ss....",
};
// The two 'G' cells at the tips are gold and never break.
constexpr std::array<std::string_view, 11> LAYOUT_6 = {
    "......G......",
    ".....rrr.....",
    "....rbbbr....",
    "...rbpppbr...",
    "..rbpgggpbr..",
    ".rbpgyyygpbr.",
    "..rbpgggpbr..",
    "...rbpppbr...",
    "....rbbbr....",
    ".....rrr.....",
    "......G......",
};
// Rows alternate between two offsets, leaving a gap beside every brick.
constexpr std::array<std::string_view, 9> LAYOUT_7 = {
    ".............",
    "w.o.c.g.r.b.p",
    ".o.c.g.r.b.p.",
    "w.o.c.g.r.b.p",
    ".o.c.g.r.b.p.",
    "w.o.c.g.r.b.p",
    ".o.c.g.r.b.p.",
    "w.o.c.g.r.b.p",
    ".o.c.g.r.b.p.",
};
// The outer ring is gold on every side. Column 6 of the bottom row is the only open cell, so a
// ball coming from below can reach the inner bricks only through that gap.
constexpr std::array<std::string_view, 10> LAYOUT_8 = {
    "GGGGGGGGGGGGG",
    "GsssssssssssG",
    "G...........G",
    "G.ppppppppp.G",
    "G.p.......p.G",
    "G.p.yyyyy.p.G",
    "G.p.......p.G",
    "G.ppppppppp.G",
    "G...........G",
    "GGGGGG.GGGGGG",
};

// Spans of different lengths; the row count of the chosen layout becomes `rows` in build_round.
constexpr std::array<std::span<const std::string_view>, Zuvonoid::LAYOUT_COUNT> LAYOUTS = {
    LAYOUT_1, LAYOUT_2, LAYOUT_3, LAYOUT_4, LAYOUT_5, LAYOUT_6, LAYOUT_7, LAYOUT_8,
};

// ---- Rules constants ----
constexpr float WALL_LEFT = 8, WALL_RIGHT = 216, WALL_TOP = 28;
// A brick at column c, row r has its top-left corner at (8 + 16c, 40 + 8r). hit_brick uses the
// same formula to place a capsule and draw_field uses it to draw bricks.
constexpr float BRICKS_TOP = 40, CELL_W = 16, CELL_H = 8;
// With BALL_SIZE 3 the far corners lie at x + 2.99. A ball whose right edge sits exactly on a cell
// boundary therefore does not also count the next cell.
constexpr float BALL_SIZE = 3, BALL_EDGE = 0.01f;  // corners sit just inside the ball's far edges
// STUCK_Y is PADDLE_TOP minus BALL_SIZE, so a stuck ball rests on the paddle's top. Balls at or
// below LOST_Y are removed.
constexpr float PADDLE_TOP = 228, PADDLE_BOTTOM = 234, STUCK_Y = 225, LOST_Y = 244;
// WIDE_MAX_X is WALL_RIGHT minus PADDLE_WIDE_W (216 - 48). A widened paddle moved there still ends
// at the right wall.
constexpr float PADDLE_START_X = 96, PADDLE_W = 32, PADDLE_WIDE_W = 48, WIDE_MAX_X = 168;
constexpr float PADDLE_SPEED = 3;
// Angles are in radians from straight up. A paddle bounce maps the hit point to -1..1 and
// multiplies by BOUNCE_GAIN, so the ball leaves at up to 1.05 rad either side.
constexpr float LAUNCH_MAX_ANGLE = 0.8f, BOUNCE_GAIN = 1.05f;
// After every move the vertical speed is kept at no less than 30 % of `speed`, so a ball can never
// travel almost flat.
constexpr float MIN_VY_SHARE = 0.3f, MIN_LENGTH = 0.01f;
constexpr float SPEED_STEP = 0.015f, SPEED_MAX = 3.4f, SLOW_SPEED = 1.4f;
// Round speed is 1.5 + 0.12 × (round - 1), capped at 2.4. For example, round 5 gives 1.98, and
// from round 9 on the formula would give 2.46 or more, so the cap holds.
constexpr float ROUND_SPEED_BASE = 1.5f, ROUND_SPEED_STEP = 0.12f, ROUND_SPEED_MAX = 2.4f;
// The two extra balls leave 0.5 rad to either side of the first ball's heading.
constexpr float SPLIT_ANGLE = 0.5f;
constexpr float STUCK_OFFSET = 18;
// stick_ticks is raised before it is compared. Counting from 0, a stuck ball therefore launches by
// itself on the 181st tick.
constexpr std::int32_t AUTO_LAUNCH_TICKS = 181;
constexpr float LASER_SPEED = 5, LASER_START_Y = 224, LASER_W = 1, LASER_H = 4;
// A new pair of bolts is fired only while at most 3 are in flight, so no more than 5 exist at
// once.
constexpr std::size_t MAX_LASERS_BEFORE_FIRE = 3;
// A capsule can be caught only while its top is at or above 234. It is dropped once its top passes
// 244.
constexpr float CAPSULE_W = 16, CAPSULE_H = 7, CAPSULE_CATCH_MAX_Y = 234, CAPSULE_GONE_Y = 244;
constexpr std::uint32_t CAPSULE_POINTS = 1000;
// LOST_TICKS also drives the spark ring in draw_field: its radius (90 - timer) / 6 grows from 0 to
// 15.
constexpr std::int32_t FLASH_TICKS = 8, LOST_TICKS = 90, CLEAR_TICKS = 120;
// Silver pays 50 × round. The saucer pays 500 × min(round, 6), so from round 6 on it is worth
// 3000.
constexpr std::uint32_t SILVER_POINTS_PER_ROUND = 50, FLYER_POINTS_PER_ROUND = 500, FLYER_MAX_ROUNDS = 6;
// core.lives_granted is the index of the next threshold here. Once both thresholds have been
// passed, add_score grants no more lives.
constexpr std::array<std::uint32_t, 2> LIFE_AT = {20000, 60000};
constexpr std::uint32_t MAX_LIVES_FOR_LIFE_CAPSULE = 5;
constexpr std::int32_t MAX_SUBSTEPS = 64;  // a guard: velocities stay near `speed`, so n is at most 4

// ---- Drawing constants ----
constexpr Colour WALL = 0x7A8494, WALL_LIGHT = 0xB7C0CC, WALL_DARK = 0x4A5160, RIVET = 0x5A6372;
constexpr Colour PADDLE_GREY = palette::STEEL, DEFAULT_TITLE = palette::GREEN, END_RED = 0xE0303A, LASER_RED = 0xFF3B3B;
constexpr Colour LASER_SHOT = 0xFF6B6B, SPARK = palette::ORANGE, BALL_WHITE = palette::WHITE;
constexpr Colour TITLE_GREEN = palette::LIME, LETTER_BRIGHT = 0xFFF6C0;
// Every coordinate in the drawing code is in this 224 × 256 view.
constexpr std::int32_t VIEW_W = 224, VIEW_H = 256;
constexpr std::int32_t TITLE_Y = 48, CAPTION_Y = 70, LEGEND_HEAD_Y = 88, LEGEND_Y = 104, LEGEND_GAP = 16;
constexpr std::int32_t LEGEND_CAPSULE_X = 40, LEGEND_TEXT_X = 64, PLAY_PROMPT_Y = 210;
// During play the round banner shows while stick_ticks is at most 59, i.e. for the first 60 ticks
// a ball sits stuck.
constexpr std::int32_t ROUND_X = 212, ROUND_Y = 246, ROUND_BANNER_Y = 190, BANNER_TICKS = 59;
constexpr std::uint32_t MAX_SPARE_SHOWN = 6;

// draw_capsule indexes CAPSULES by the capsule kind number, so the order of entries must follow
// the kind numbering.
struct CapsuleLook {
  std::string_view letter;
  Colour colour;
  std::string_view legend;
};
// The legend strings go through tr before they are drawn on the title screen.
constexpr std::array<CapsuleLook, 6> CAPSULES = {{
    {"E", 0x2F6BFF, "RAQUETTE LARGE"},
    {"S", 0xFF8C00, "BALLE LENTE"},
    {"C", 0x2EE84A, "BALLE COLLANTE"},
    {"L", 0xFF3B3B, "LASER"},
    {"D", 0x00C8E0, "TROIS BALLES"},
    {"P", 0x9AA3B1, "VIE EN PLUS"},
}};

// The colour letters in the order of the theme's piece colours.
constexpr std::string_view COLOUR_LETTERS = "wocgrbpy";

struct BrickLook {
  char kind;
  Colour colour;
  std::uint32_t points;
};
// Gold and silver score 0 here. Gold never breaks, and hit_brick scores silver per round instead
// of from this table.
constexpr std::array<BrickLook, 10> BRICKS = {{
    {'G', 0xD9A520, 0},  {'b', 0x2F6BFF, 100}, {'c', 0x00E5FF, 70}, {'g', 0x2EE84A, 80},
    {'o', 0xFF8C00, 60}, {'p', 0xFF5EC8, 110}, {'r', 0xFF3B3B, 90}, {'s', 0xBFC6D0, 0},
    {'w', 0xF0F0F0, 50}, {'y', 0xFFE14A, 120},
}};
// Used for any kind missing from BRICKS.
constexpr Colour PLAIN_BRICK = palette::WHITE;
constexpr std::uint32_t PLAIN_POINTS = 50;

// These are kept as unsigned values so they compare directly with Brick::kind, which stores the
// unsigned char value of the layout letter.
constexpr std::uint32_t GOLD = 'G', SILVER = 's';

// Mixes white into a colour by k/255.
Colour lighten(Colour c, std::uint8_t k) { return mix_colour(0xFFFFFF, c, k); }

// Keeps k/255 of each channel.
Colour darken(Colour c, std::uint8_t k) { return mix_colour(0x000000, c, std::uint8_t(255 - k)); }

}  // namespace

// ---- Record ----

Zuvonoid::Zuvonoid() : arcade::Game(rules()) {
  // This leaves room for 13 rows, the height of the tallest layout (LAYOUT_2).
  bricks.reserve(COLUMNS * 13);
  balls.reserve(8);
  lasers.reserve(8);
}

// The frame row: 0 title, 1 play, 2 life lost, 3 round cleared, 4 paused, 5 game over. Resuming
// returns to the state paused from, so a pause taken while a ball is lost does not cost a second
// life and a round-clear pause keeps its countdown. Back at game over leaves. The extra lives
// are the game's own (LIFE_AT, at most one per scoring).
constexpr arcade::Rules RULES{
    .paused = Zuvonoid::PAUSED,
    .over = Zuvonoid::OVER,
    .back_pauses = arcade::states({Zuvonoid::PLAY, Zuvonoid::LOST, Zuvonoid::CLEARED}),
    .saved_state = true,
    .back_over_leaves = true,
    .digits = 0,
    .panel = {.top = 150, .red_states = arcade::states({Zuvonoid::OVER})},
    .hud = {.columns = {12, 132, 212}, .label_red = true},
};

// The base constructor receives this same constant.
const arcade::Rules& Zuvonoid::rules() { return RULES; }

// n is clamped, not wrapped: 0 gives the first layout and any n above LAYOUT_COUNT gives the last.
// build_round does the wrapping.
std::span<const std::string_view> Zuvonoid::layout(std::size_t n) {
  return LAYOUTS[(std::clamp<std::size_t>(n, 1, LAYOUT_COUNT) - 1)];
}

// Each character becomes one Brick in reading order. A silver brick gets round / 8 + 2 hits
// (rounds 1–7 give 2, round 8 gives 3, round 16 gives 4). Every other letter gets 1, and gold's
// count is never decremented.
std::vector<zuvonoid::Brick> Zuvonoid::layout_cells(std::span<const std::string_view> rows_of, std::uint32_t round) {
  std::vector<Brick> out;
  out.reserve(rows_of.size() * COLUMNS);
  for (std::string_view row : rows_of)
    for (char ch : row) {
      Brick b;
      if (ch == '.') {
        b.kind = EMPTY;
      } else {
        // Going through unsigned char keeps a character above 127 from sign-extending into a huge
        // kind.
        b.kind = std::uint32_t(static_cast<unsigned char>(ch));
        b.hits = b.kind == SILVER ? round / 8 + 2 : 1;
      }
      out.push_back(b);
    }
  return out;
}

// This is a linear search of BRICKS; any unknown kind scores 50.
std::uint32_t Zuvonoid::brick_points(std::uint32_t kind) {
  for (const BrickLook& b : BRICKS)
    if (std::uint32_t(static_cast<unsigned char>(b.kind)) == kind) return b.points;
  return PLAIN_POINTS;
}

// A theme with piece colours recolours only the letters found in COLOUR_LETTERS. The kind < 128
// test stops char(kind) from truncating a wider value into a false match. Gold, silver and unknown
// kinds fall through to the table or to PLAIN_BRICK.
Colour Zuvonoid::brick_colour(std::uint32_t kind, const Theme& theme) {
  if (theme.piece_colours) {
    const std::size_t p = kind < 128 ? COLOUR_LETTERS.find(char(kind)) : std::string_view::npos;
    if (p != std::string_view::npos) return (*theme.piece_colours)[p < 7 ? p : 0];
  }
  for (const BrickLook& b : BRICKS)
    if (std::uint32_t(static_cast<unsigned char>(b.kind)) == kind) return b.colour;
  return PLAIN_BRICK;
}

// Only the threshold at index lives_granted is checked, so one call grants at most one life. For
// example, a jump from 19000 to 65000 in one call grants the 20000 life now and the 60000 life on
// the next scoring call.
void Zuvonoid::add_score(std::uint32_t points, Sound& sound) {
  core.score = add_sat(core.score, points);
  core.best = std::max(core.best, core.score);
  const std::uint32_t g = core.lives_granted;
  if (g < LIFE_AT.size() && core.score >= LIFE_AT[g]) {
    core.lives_granted += 1;
    lives = add_sat(lives, 1);
    sound.play(Sfx::fanfare);
  }
}

// This maps a point to the index of a non-empty brick. For example, (40, 57) gives column floor(32
// / 16) = 2 and row floor(17 / 8) = 2, hence cell 2 × COLUMNS + 2. The float results pass through
// saturate_cast, so huge values cannot overflow the integer conversion.
std::optional<std::size_t> Zuvonoid::cell_at(float px, float py) const {
  if (!(px >= WALL_LEFT && px < WALL_RIGHT && py >= BRICKS_TOP)) return std::nullopt;  // NaN misses too
  const std::int64_t column = saturate_cast<std::int64_t>(std::floor((px - WALL_LEFT) / CELL_W));
  const std::int64_t row = saturate_cast<std::int64_t>(std::floor((py - BRICKS_TOP) / CELL_H));
  if (column < 0 || column > std::int64_t(COLUMNS) - 1 || row < 0 || std::uint64_t(row) >= rows) return std::nullopt;
  const std::size_t cell = std::size_t(row) * COLUMNS + std::size_t(column);
  if (cell >= bricks.size() || bricks[cell].kind == EMPTY) return std::nullopt;
  return cell;
}

// Silver and multi-hit bricks still count, so the round continues until they break.
bool Zuvonoid::breakable_left() const {
  return std::any_of(bricks.begin(), bricks.end(), [](const Brick& b) { return b.kind != EMPTY && b.kind != GOLD; });
}

// Gold only flashes and bumps, and a multi-hit brick loses one hit and flashes. The last hit
// empties the cell, scores it and raises the ball speed by 0.015 up to 3.4. It may also start a
// capsule at the brick's top-left, but only for a non-silver brick while no capsule falls and
// exactly one ball is in play.
void Zuvonoid::hit_brick(std::size_t cell, Sound& sound) {
  if (cell >= bricks.size()) return;
  Brick& b = bricks[cell];
  if (b.kind == EMPTY) return;
  if (b.kind == GOLD || b.hits > 1) {
    if (b.kind != GOLD) b.hits -= 1;
    b.flash = FLASH_TICKS;
    sound.play(Sfx::bump);
    return;
  }
  // The kind is saved first because the assignment of Brick{} clears it.
  const std::uint32_t kind = b.kind;
  b = Brick{};
  if (kind == SILVER) {
    add_score(mul_sat(SILVER_POINTS_PER_ROUND, round), sound);
  } else {
    add_score(brick_points(kind), sound);
  }
  sound.play(Sfx::pop);
  speed = std::min(speed + SPEED_STEP, SPEED_MAX);
  if (kind == SILVER || capsule != NONE || balls.size() != 1) return;
  if (rng::range(0, 5) != 0) return;
  // The upper bound of the draw is LIFE while lives is under 5, and TRIPLE otherwise.
  capsule = std::uint8_t(rng::range(0, lives < MAX_LIVES_FOR_LIFE_CAPSULE ? LIFE : TRIPLE));
  capsule_x = float(16 * (cell % COLUMNS) + 8);
  capsule_y = float(8 * (cell / COLUMNS) + 40);
}

// Besides placing the ball, this clears any power, capsule and lasers and sets the round's
// starting speed.
void Zuvonoid::reset_ball() {
  paddle_x = PADDLE_START_X;
  paddle_w = PADDLE_W;
  power = NONE;
  capsule = NONE;
  lasers.clear();
  // The subtraction is done in int64, so a round of 0 gives -1 and is clamped to 0 instead of
  // wrapping to a huge count.
  const std::int64_t rounds_up = std::int64_t(round) - 1;
  speed = std::min(ROUND_SPEED_BASE + ROUND_SPEED_STEP * float(std::max<std::int64_t>(rounds_up, 0)), ROUND_SPEED_MAX);
  Ball ball;
  ball.stuck = true;
  ball.offset = STUCK_OFFSET;
  // Placed over the paddle at once, so a launch in the very next tick starts from there.
  ball.x = paddle_x + ball.offset;
  ball.y = STUCK_Y;
  // These values are replaced when the ball launches, which takes its angle from the offset.
  ball.vx = 0.6f;
  ball.vy = -1;
  balls.assign(1, ball);
  stick_ticks = 0;
}

// Rounds cycle through the layouts: round 9 gives (8 % 8) + 1 = 1. `rows` is set before any
// cell_at call. The saucer's y is 10 px under the bricks: 8 rows give 8 × 8 + 50 = 114, just below
// the bottom edge at 104.
void Zuvonoid::build_round() {
  const std::span<const std::string_view> l = layout(std::size_t((round - 1) % LAYOUT_COUNT) + 1);
  rows = l.size();
  bricks = layout_cells(l, round);
  flyer.rearm();
  flyer.y = float(rows * 8 + 50);
  reset_ball();
  core.state = PLAY;
}

// core.best is left alone, so the high score carries across games.
void Zuvonoid::new_game(Sound&) {
  core.score = 0;
  lives = 3;
  round = 1;
  core.lives_granted = 0;
  build_round();
}

// The saucer steps only during play, but brick flashes count down in every state.
void Zuvonoid::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  if (core.state == PLAY) flyer.step(theme.season_active());
  for (Brick& b : bricks)
    if (b.kind != EMPTY) b.flash = std::max(b.flash - 1, 0);
  switch (core.state) {
    case PLAY:
      play_tick(input, sound);
      break;
    case LOST:
      tick_down(timer);
      if (timer > 0) break;
      if (lives > 0) {
        reset_ball();
        core.state = PLAY;
      } else {
        core.state = OVER;
        events.push_back(GameEvent::game_over(core.score, round));
      }
      break;
    case CLEARED:
      tick_down(timer);
      if (timer > 0) break;
      round = add_sat(round, 1);
      build_round();
      break;
    default:
      break;
  }
}

void Zuvonoid::play_tick(const Input& input, Sound& sound) {
  const bool sticky = power == STICKY;
  // 1. Paddle.
  if (input.is_held(Button::left)) paddle_x = std::max(paddle_x - PADDLE_SPEED, WALL_LEFT);
  // The right limit depends on the current width: 216 - 32 = 184 for the normal paddle.
  if (input.is_held(Button::right)) paddle_x = std::min(paddle_x + PADDLE_SPEED, WALL_RIGHT - paddle_w);
  // 2. Launch or fire.
  const bool fire = input.was_pressed(Button::action) || input.was_pressed(Button::up);
  if (std::any_of(balls.begin(), balls.end(), [](const Ball& b) { return b.stuck; })) {
    // The counter saturates instead of overflowing while a ball stays stuck.
    if (stick_ticks < std::numeric_limits<std::int32_t>::max()) stick_ticks += 1;
    if (fire || stick_ticks >= AUTO_LAUNCH_TICKS) {
      for (Ball& b : balls) {
        if (!b.stuck) continue;
        // The ball's offset is mapped to -1..1 across the paddle. For example, offset 18 on a
        // width of 32 gives 19.5 / 32 × 2 - 1 ≈ 0.22 rad, which is clamped to ±0.8.
        const float a = std::clamp((b.offset + 1.5f) / paddle_w * 2 - 1, -LAUNCH_MAX_ANGLE, LAUNCH_MAX_ANGLE);
        b.vx = std::sin(a) * speed;
        b.vy = -std::cos(a) * speed;
        b.stuck = false;
      }
      stick_ticks = 0;
      sound.play(Sfx::blip);
    }
  } else if (fire && power == LASER && lasers.size() <= MAX_LASERS_BEFORE_FIRE) {
    // The bolts start at the two guns that draw_paddle draws at x0 + 3 and x0 + w - 4.
    lasers.push_back(Laser{paddle_x + 3, LASER_START_Y});
    lasers.push_back(Laser{paddle_x + paddle_w - 4, LASER_START_Y});
    sound.play(Sfx::shoot);
  }
  // 3. Lasers.
  for (std::size_t i = 0; i < lasers.size();) {
    Laser& l = lasers[i];
    l.y -= LASER_SPEED;
    // A bolt ends at the top wall or at the first brick it meets; gold bricks stop it too.
    bool gone = l.y < WALL_TOP;
    if (!gone) {
      if (const auto cell = cell_at(l.x, l.y)) {
        hit_brick(*cell, sound);
        gone = true;
      }
    }
    if (gone)
      lasers.erase(lasers.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
  // 4. Balls; 5. the lost ones go.
  for (Ball& b : balls) move_ball(b, sticky, sound);
  // All balls move first; the lost ones are removed afterwards, so the loop above never sees an
  // erased element.
  std::erase_if(balls, [](const Ball& b) { return b.y >= LOST_Y; });
  // 6. Capsule.
  fall_capsule(sound);
  // 7. Bonus saucer.
  if (flyer.active) {
    bool hit = false;
    for (const Ball& b : balls)
      if (!hit && flyer.touches(b.x, b.y, BALL_SIZE, BALL_SIZE)) hit = true;
    for (const Laser& l : lasers)
      if (!hit && flyer.touches(l.x, l.y, LASER_W, LASER_H)) hit = true;
    if (hit) {
      const std::uint32_t points = std::min(round, FLYER_MAX_ROUNDS) * FLYER_POINTS_PER_ROUND;
      flyer.catch_flyer(points, sound);
      add_score(points, sound);
    }
  }
  // 8. End checks.
  if (balls.empty()) {
    lives = std::uint32_t(std::max<std::int64_t>(std::int64_t(lives) - 1, 0));
    core.state = LOST;
    timer = LOST_TICKS;
    sound.play(Sfx::explode);
  } else if (!breakable_left()) {
    core.state = CLEARED;
    timer = CLEAR_TICKS;
    sound.play(Sfx::fanfare);
  } else {
    return;
  }
  // Both the lost and the cleared endings drop the falling capsule and all lasers.
  capsule = NONE;
  lasers.clear();
}

void Zuvonoid::move_ball(Ball& b, bool sticky, Sound& sound) {
  if (b.stuck) {
    b.x = paddle_x + b.offset;
    b.y = STUCK_Y;
    return;
  }
  // The number of substeps is the ceiling of the largest velocity component, at least 1. For
  // example, vx 1.2 and vy -2.1 give n = 3, so each substep moves under 1 px per axis and cannot
  // skip a brick.
  const float top = std::max(std::ceil(std::max(std::fabs(b.vx), std::fabs(b.vy))), 1.0f);
  const std::int32_t n = std::clamp(saturate_cast<std::int32_t>(top), 1, MAX_SUBSTEPS);
  const float nf = float(n);
  // The first corner of the ball that lies on a brick.
  auto corner_cell = [&]() -> std::optional<std::size_t> {
    const float right = b.x + BALL_SIZE - BALL_EDGE, bottom = b.y + BALL_SIZE - BALL_EDGE;
    for (auto [px, py] : {std::pair{b.x, b.y}, std::pair{right, b.y}, std::pair{b.x, bottom}, std::pair{right, bottom}})
      if (const auto cell = cell_at(px, py)) return cell;
    return std::nullopt;
  };
  // x and y are moved separately, so whichever axis hits a brick is the one reversed.
  for (std::int32_t step = 0; step < n; ++step) {
    b.x += b.vx / nf;
    if (b.x < WALL_LEFT) {
      b.x = WALL_LEFT;
      b.vx = std::fabs(b.vx);
      sound.play(Sfx::bump);
    } else if (b.x + BALL_SIZE > WALL_RIGHT) {
      b.x = WALL_RIGHT - BALL_SIZE;
      b.vx = -std::fabs(b.vx);
      sound.play(Sfx::bump);
    } else if (const auto cell = corner_cell()) {
      // The x step is undone so the ball leaves the brick before its x speed flips.
      b.x -= b.vx / nf;
      b.vx = -b.vx;
      hit_brick(*cell, sound);
    }
    b.y += b.vy / nf;
    if (b.y < WALL_TOP) {
      b.y = WALL_TOP;
      b.vy = std::fabs(b.vy);
      sound.play(Sfx::bump);
    } else if (const auto cell = corner_cell()) {
      b.y -= b.vy / nf;
      b.vy = -b.vy;
      hit_brick(*cell, sound);
    }
    const float bottom = b.y + BALL_SIZE;
    // Bounces happen only while the ball moves down and its bottom lies in the paddle band
    // 228..234. The hit point maps from -1 at the left end (-1.05 rad) to 0 at the centre
    // (straight up). The break ends this tick's substeps.
    if (b.vy > 0 && bottom >= PADDLE_TOP && bottom <= PADDLE_BOTTOM && b.x < paddle_x + paddle_w &&
        b.x + BALL_SIZE > paddle_x) {
      const float a = std::clamp((b.x + 1.5f - paddle_x) / paddle_w * 2 - 1, -1.0f, 1.0f) * BOUNCE_GAIN;
      b.vx = std::sin(a) * speed;
      b.vy = -std::cos(a) * speed;
      b.y = STUCK_Y;
      if (sticky) {
        b.stuck = true;
        // The offset is clamped so a stuck ball stays fully over the paddle.
        b.offset = std::clamp(b.x - paddle_x, 0.0f, paddle_w - BALL_SIZE);
        stick_ticks = 0;
      }
      sound.play(Sfx::blip);
      break;
    }
  }
  if (b.stuck) return;
  // The velocity is rescaled to `speed`; MIN_LENGTH prevents a division by zero. With speed 2, vy
  // is raised to at least 0.6 and vx becomes sqrt(4 - 0.36) ≈ 1.91, both keeping their signs.
  const float length = std::max(std::sqrt(b.vx * b.vx + b.vy * b.vy), MIN_LENGTH);
  b.vx = b.vx / length * speed;
  b.vy = b.vy / length * speed;
  if (std::fabs(b.vy) < MIN_VY_SHARE * speed) {
    b.vy = std::copysign(MIN_VY_SHARE * speed, b.vy);
    b.vx = std::copysign(std::sqrt(speed * speed - b.vy * b.vy), b.vx);
  }
}

// The capsule falls 1 unit per tick. It is caught while it overlaps the paddle horizontally and
// its bottom reaches the paddle top.
void Zuvonoid::fall_capsule(Sound& sound) {
  if (capsule == NONE) return;
  capsule_y += 1;
  if (capsule_y <= CAPSULE_CATCH_MAX_Y && capsule_y + CAPSULE_H >= PADDLE_TOP && capsule_x + CAPSULE_W > paddle_x &&
      paddle_x + paddle_w > capsule_x) {
    catch_capsule(sound);
  } else if (capsule_y > CAPSULE_GONE_Y) {
    capsule = NONE;
  }
}

// Sticky leaves stuck balls where they are. Every other kind releases them straight up at `speed`
// and resets the width, so catching any capsule ends a WIDE paddle. SLOW only sets the speed once,
// and later brick hits raise it again. LIFE leaves `power` unchanged.
void Zuvonoid::catch_capsule(Sound& sound) {
  const std::uint8_t kind = capsule;
  capsule = NONE;
  sound.play(Sfx::powerup);
  add_score(CAPSULE_POINTS, sound);
  if (kind == STICKY) {
    paddle_w = PADDLE_W;
    power = STICKY;
    return;
  }
  for (Ball& b : balls) {
    if (!b.stuck) continue;
    b.stuck = false;
    b.vy = -speed;
  }
  paddle_w = PADDLE_W;
  switch (kind) {
    case WIDE:
      paddle_w = PADDLE_WIDE_W;
      // Clamping x to 168 keeps the 48-wide paddle's right end at the wall (216).
      paddle_x = std::min(paddle_x, WIDE_MAX_X);
      power = WIDE;
      break;
    case SLOW:
      speed = SLOW_SPEED;
      power = SLOW;
      break;
    case LASER:
      power = LASER;
      break;
    case TRIPLE:
      if (!balls.empty()) {
        const Ball first = balls.front();
        // The heading is measured from straight up, matching the sin/cos launch formula. A ball
        // moving straight up gives theta 0, and the new balls then leave at ±0.5 rad.
        const float theta = std::atan2(first.vx, -first.vy);
        for (float turn : {-SPLIT_ANGLE, SPLIT_ANGLE}) {
          Ball nb;
          nb.x = first.x;
          nb.y = first.y;
          nb.vx = std::sin(theta + turn) * speed;
          nb.vy = -std::cos(theta + turn) * speed;
          balls.push_back(nb);
        }
      }
      power = TRIPLE;
      break;
    case LIFE:
      lives = add_sat(lives, 1);
      sound.play(Sfx::fanfare);
      break;
    default:
      break;
  }
}

// ---- Drawing ----

void Zuvonoid::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  // Layers are drawn back to front: ambience, frame, HUD, then either the title or the field with
  // its overlays.
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  // The playfield's frame.
  canvas.fill_rect(0, 22, VIEW_W, 6, WALL);
  // The side walls are 8 wide to match WALL_LEFT and WALL_RIGHT; the top bar ends at y 28,
  // WALL_TOP.
  canvas.fill_rect(0, 22, 8, VIEW_H - 22, WALL);
  canvas.fill_rect(216, 22, 8, VIEW_H - 22, WALL);
  canvas.fill_rect(0, 22, VIEW_W, 1, WALL_LIGHT);
  canvas.fill_rect(7, 28, 1, VIEW_H - 28, WALL_DARK);
  canvas.fill_rect(216, 28, 1, VIEW_H - 28, WALL_DARK);
  // Ten rivets on each side, 24 px apart starting at y 36.
  for (std::int32_t k = 0; k < 10; ++k) {
    canvas.fill_rect(1, 24 * k + 36, 6, 2, RIVET);
    canvas.fill_rect(217, 24 * k + 36, 6, 2, RIVET);
  }
  draw_hud(canvas, muted);
  if (core.state == TITLE) {
    draw_title(canvas, theme);
    return;
  }
  draw_field(canvas, theme);
  switch (core.state) {
    case PLAY:
      // The banner is hidden while the sticky power holds the ball, so catching the ball with the
      // paddle does not bring it back.
      if (stick_ticks <= BANNER_TICKS && power != STICKY &&
          std::any_of(balls.begin(), balls.end(), [](const Ball& b) { return b.stuck; }))
        canvas.draw_text(tr_fmt("ROUND {}", round), 112, ROUND_BANNER_Y, 1, arcade::WHITE, Align::centre);
      break;
    case CLEARED:
      arcade::draw_overlay_panel(core.state, canvas, RULES.panel, tr_fmt("ROUND {} TERMINÉ", round),
                                 tr("PRÉPAREZ-VOUS…"), std::nullopt);
      break;
    default:
      break;
  }
}

// Each brick is drawn 15 × 7 inside its 16 × 8 cell, which leaves a 1-px gap between bricks. A
// flashing brick is drawn white.
void Zuvonoid::draw_field(Canvas& canvas, const Theme& theme) const {
  for (std::size_t i = 0; i < bricks.size(); ++i) {
    const Brick& b = bricks[i];
    if (b.kind == EMPTY) continue;
    const std::int32_t x = std::int32_t(16 * (i % COLUMNS) + 8), y = std::int32_t(8 * (i / COLUMNS) + 40);
    const Colour c = b.flash >= 1 ? arcade::WHITE : brick_colour(b.kind, theme);
    canvas.fill_rect(x, y, 15, 7, c);
    canvas.fill_rect(x, y, 15, 1, lighten(c, 110));
    canvas.fill_rect(x, y + 6, 15, 1, darken(c, 165));
    canvas.fill_rect(x + 14, y, 1, 7, darken(c, 165));
  }
  if (capsule != NONE) draw_capsule(canvas, trunc_i(capsule_x), trunc_i(capsule_y), capsule, core.frame);
  flyer.draw(canvas, theme);
  for (const Laser& l : lasers) canvas.fill_rect(trunc_i(l.x), trunc_i(l.y), 1, 4, LASER_SHOT);
  if (core.state == LOST) {
    // At the start of the loss the ring has radius 0 and it grows to 15. It is drawn as an ellipse
    // twice as wide as it is tall around the paddle centre at y 230.
    const std::int32_t r = (LOST_TICKS - timer) / 6;
    const std::int32_t cx = trunc_i(paddle_x + paddle_w * 0.5f);
    for (std::int32_t k = 0; k < 10; ++k) {
      const float a = float(k) / 10.0f * 2.0f * std::numbers::pi_v<float>;
      canvas.fill_rect(cx + trunc_i(std::cos(a) * float(r) * 2.0f), 230 + trunc_i(std::sin(a) * float(r)), 2, 2, SPARK);
    }
  } else {
    draw_paddle(canvas, theme);
  }
  for (const Ball& b : balls) canvas.fill_rect(round_i(b.x), round_i(b.y), 3, 3, BALL_WHITE);
  // Spare lives are lives minus the one in play, with at most 6 drawn. A lives count of 0 draws
  // none.
  const std::int64_t spare = std::clamp<std::int64_t>(std::int64_t(lives) - 1, 0, MAX_SPARE_SHOWN);
  for (std::int32_t i = 0; i < std::int32_t(spare); ++i) {
    const std::int32_t x = 12 + 14 * i;
    canvas.fill_rect(x, 248, 10, 3, PADDLE_GREY);
    canvas.fill_rect(x, 248, 2, 3, END_RED);
    canvas.fill_rect(x + 8, 248, 2, 3, END_RED);
  }
  canvas.draw_text(tr_fmt("ROUND {}", round), ROUND_X, ROUND_Y, 1, arcade::WHITE, Align::right);
}

void Zuvonoid::draw_paddle(Canvas& canvas, const Theme& theme) const {
  const std::int32_t x0 = round_i(paddle_x), w = trunc_i(paddle_w);
  // The paddle takes the theme's title colour unless that colour is the default green, in which
  // case it stays steel grey.
  const Colour p = theme.title() == DEFAULT_TITLE ? PADDLE_GREY : theme.title();
  const Colour e = power == LASER ? LASER_RED : END_RED;
  canvas.fill_rect(x0 + 3, 228, w - 6, 6, p);
  canvas.fill_rect(x0 + 3, 228, w - 6, 1, lighten(p, 120));
  canvas.fill_rect(x0 + 3, 233, w - 6, 1, darken(p, 155));
  for (const std::int32_t cap : {x0, x0 + w - 3}) {
    canvas.fill_rect(cap, 229, 3, 4, e);
    canvas.fill_rect(cap, 228, 3, 1, lighten(e, 90));
  }
  if (power == LASER) {
    canvas.fill_rect(x0 + 3, 226, 1, 2, LASER_RED);
    canvas.fill_rect(x0 + w - 4, 226, 1, 2, LASER_RED);
  }
}

// A kind outside the table draws nothing. The letter bobs 1 px every 6 frames and brightens while
// it is raised.
void Zuvonoid::draw_capsule(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t kind, std::uint32_t frame) {
  if (kind >= CAPSULES.size()) return;
  const CapsuleLook& look = CAPSULES[kind];
  const Colour f = look.colour;
  canvas.fill_rect(x + 1, y, 14, 7, f);
  canvas.fill_rect(x, y + 1, 16, 5, f);
  canvas.fill_rect(x + 1, y, 14, 1, lighten(f, 120));
  canvas.fill_rect(x + 1, y + 6, 14, 1, darken(f, 145));
  const std::int32_t b = std::int32_t((frame / 6) % 2);
  canvas.draw_text(look.letter, x + 6, y + b, 1, b == 1 ? LETTER_BRIGHT : arcade::WHITE, Align::left);
}

// The legend rows sit 16 px apart from y 104; the prompt blinks on and off every 30 frames.
void Zuvonoid::draw_title(Canvas& canvas, const Theme& theme) const {
  arcade::draw_title_heading(canvas, "ZUVONOID", TITLE_Y, TITLE_GREEN, theme.caption, CAPTION_Y, theme.accent());
  canvas.draw_text(tr("LES CAPSULES"), 112, LEGEND_HEAD_Y, 1, arcade::WHITE, Align::centre);
  for (std::uint8_t k = 0; k < CAPSULES.size(); ++k) {
    const std::int32_t y = LEGEND_Y + LEGEND_GAP * k;
    draw_capsule(canvas, LEGEND_CAPSULE_X, y, k, core.frame);
    canvas.draw_text(tr(CAPSULES[k].legend), LEGEND_TEXT_X, y, 1, arcade::WHITE, Align::left);
  }
  if ((core.frame / 30) % 2 == 0)
    canvas.draw_text(tr("ESPACE POUR JOUER"), 112, PLAY_PROMPT_Y, 1, TITLE_GREEN, Align::centre);
}
