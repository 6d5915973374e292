// PING rules and drawing; see ping.h.
#include "games/ping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// ---- Rules constants ----
constexpr float VIEW_W = 224;
// Pixels a held key moves a player's paddle each tick, applied before the paddle is clamped to its
// track.
constexpr float PADDLE_STEP = 3;
// Left and right edges of the paddle track; the paddle's left x is kept between PADDLE_MIN_X and
// PADDLE_RIGHT_LIMIT minus paddle_width, so 6 to 190 for the width of 28.
constexpr float PADDLE_MIN_X = 6, PADDLE_RIGHT_LIMIT = 218;
constexpr float COMPUTER_BASE_SPEED = 1.4f, COMPUTER_SPEED_PER_ROUND = 0.25f, COMPUTER_MAX_SPEED = 3.6f;
// Where the ball waits before each serve.
constexpr float CENTRE_X = 110, CENTRE_Y = 130;
// Serve speed is 2.0 plus 0.1 per round after the first; each paddle hit adds 0.12, up to 4.6.
constexpr float BASE_SPEED = 2.0f, SPEED_PER_ROUND = 0.1f, SPEED_STEP = 0.12f, MAX_SPEED = 4.6f;
// Round steps that count toward the serve speed, so it stops rising at 3.0 from round 11 on.
constexpr std::int64_t FASTEST_ROUND_STEPS = 10;
// Ticks the ball waits before a serve, and ticks the round-won panel stays up.
constexpr std::int32_t SERVE_TICKS = 60, ROUND_WON_TICKS = 120;
constexpr float SERVE_SPREAD = 1.1f, BOUNCE_MAX_ANGLE = 0.95f;
// Width of the computer's random aiming offset: 22 less twice the round, shrinking by at most 16,
// so 20 in round 1 and 6 from round 8 on.
constexpr std::int64_t AIM_RANGE = 22, AIM_SHRINK_MAX = 16;
// Inner faces of the side walls; the ball's left edge is kept between them.
constexpr float WALL_LEFT = 6, WALL_RIGHT = 218;
// A falling ball is caught when its bottom edge is between 226 and 232, the rows of the bottom
// paddle; it is then set to 222 so its bottom edge rests on the paddle's top row.
constexpr float BOTTOM_HIT_MIN = 226, BOTTOM_HIT_MAX = 232, BOTTOM_REST_Y = 222;
// A rising ball is caught when its top edge is between 32 and 38, the rows of the top paddle, and
// then rests at 38, just below it.
constexpr float TOP_HIT_MIN = 32, TOP_HIT_MAX = 38, TOP_REST_Y = 38;
// Once the ball's top edge passes either of these, the point is over.
constexpr float BOTTOM_OUT_Y = 238, TOP_OUT_Y = 22;
// Scores in one-player play, each multiplied by the round: a point won, a round won, and a flyer
// hit.
constexpr std::uint32_t POINT_SCORE = 100, ROUND_SCORE = 1000, FLYER_SCORE = 500;

// ---- Drawing constants ----
constexpr Colour WHITE = arcade::WHITE, GREY = arcade::GREY, COURT = palette::DARK_GREY;
// Plain theme colours that bottom_colour and top_colour swap for the shown ones.
constexpr Colour PLAIN_GREEN = palette::GREEN, SHOWN_GREEN = palette::LIME;
constexpr Colour PLAIN_RED = palette::RED, SHOWN_RED = 0xFF6B4A;
// First and last rows of the side walls, drawn inclusive.
constexpr std::int32_t WALL_TOP = 26, WALL_BOTTOM = 237;
// Centre line dashes 4 px wide every 8 px, from x 6 through 214: 27 dashes.
constexpr std::int32_t DASH_ROW = 130, DASH_W = 4, DASH_GAP = 8, DASH_FIRST = 6, DASH_LAST = 214;
constexpr std::int32_t POINTS_X = 200, TOP_POINTS_Y = 108, BOTTOM_POINTS_Y = 138;
constexpr std::int32_t TOP_PADDLE_Y = 34, BOTTOM_PADDLE_Y = 226, PADDLE_H = 4;
constexpr std::int32_t MENU_ITEM_X = 36, MENU_MARK_X = 24, MENU_ONE_Y = 116, MENU_TWO_Y = 134;

// The bottom side's colour: the title colour, its plain green shown brighter.
Colour bottom_colour(const Theme& theme) {
  // Both colours pass through the theme, so seasons recolour the sides; only an exact plain green
  // or red is swapped.
  return theme.title() == PLAIN_GREEN ? SHOWN_GREEN : theme.title();
}

// The top side's colour: the accent colour, its plain red shown warmer.
Colour top_colour(const Theme& theme) { return theme.accent() == PLAIN_RED ? SHOWN_RED : theme.accent(); }

}  // namespace

// ---- Record ----

// The frame row: 0 menu, 1 serve, 2 rally, 3 round won, 4 paused, 5 over. custom_resume chooses the
// resume target; back at game over goes to the menu.
constexpr arcade::Rules RULES{
    .paused = Ping::PAUSED,
    .over = Ping::OVER,
    .key_pauses = arcade::states({Ping::SERVE, Ping::RALLY}),
    .back_pauses = arcade::states({Ping::SERVE, Ping::RALLY, Ping::ROUND_WON}),
    .op_pauses = arcade::states({Ping::SERVE, Ping::RALLY}),
    .saved_state = true,
    .digits = 0,
    .panel = {.top = 100},
    .custom_resume = true,
};

// Gives the shared frame this game's state numbers, which states a pause may interrupt, and that
// resumption goes through custom_resume.
const arcade::Rules& Ping::rules() { return RULES; }

float Ping::round_speed() const {
  // Taken in 64 bits so round 0 gives -1, clamped to 0 on the next line, instead of wrapping.
  // Round 4: 3 steps, 2.3; round 20: capped at 10 steps, 3.0.
  const std::int64_t steps = std::min<std::int64_t>(std::int64_t(round) - 1, FASTEST_ROUND_STEPS);
  return float(std::max<std::int64_t>(steps, 0)) * SPEED_PER_ROUND + BASE_SPEED;
}

float Ping::computer_speed() const {
  // Round 3: 2 steps, 1.4 + 0.5 = 1.9 per tick.
  const std::int64_t steps = std::max<std::int64_t>(std::int64_t(round) - 1, 0);
  return std::min(float(steps) * COMPUTER_SPEED_PER_ROUND + COMPUTER_BASE_SPEED, COMPUTER_MAX_SPEED);
}

// Sets up the next point: the ball at rest at the centre, speed back to the round's base so hit
// speed-ups last only one point, and the serve countdown.
void Ping::ball_to_centre() {
  ball_x = CENTRE_X;
  ball_y = CENTRE_Y;
  // Zero velocity marks the ball as waiting; custom_resume relies on it to choose SERVE.
  ball_vx = 0;
  ball_vy = 0;
  speed = round_speed();
  timer = SERVE_TICKS;
  core.state = SERVE;
}

// two_players is left as the menu set it; everything else goes back to round 1 with both paddles
// centred.
void Ping::new_game(Sound&) {
  core.score = 0;
  round = 1;
  flyer.rearm();
  points = {0, 0};
  // (224 − 28) / 2 = 98, the centred paddle.
  paddle_bottom = paddle_top = (VIEW_W - paddle_width) / 2;
  serve_down = true;
  ball_to_centre();
}

void Ping::new_aim() {
  // Round 1: 22 − 2 = 20; round 8 or later: 22 − 16 = 6.
  const std::int64_t range = AIM_RANGE - std::min<std::int64_t>(2 * std::int64_t(round), AIM_SHRINK_MAX);
  // The offset of the unit draw from one half, scaled by the range; for a draw of 0.75 in round 1
  // the aim is 20 × 0.25 = 5 px.
  aim = float(range) * (rng::unit_f32() - 0.5f);
}

// A pause taken in the round-won pause returns to it, so the finished round is counted once;
// otherwise serve while the ball is at rest, else the rally.
std::uint8_t Ping::custom_resume() const {
  if (core.saved_state == ROUND_WON) return ROUND_WON;
  return ball_vx == 0 && ball_vy == 0 ? SERVE : RALLY;
}

void Ping::update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // A start or pause press excludes the toggle, so a press that starts the game can't also switch
  // the mode.
  const bool starts = input.was_pressed(Button::action) || input.was_pressed(Button::confirm) ||
                      input.was_pressed(Button::pause);
  const std::uint32_t directions =
      bit(Button::left) | bit(Button::right) | bit(Button::up) | bit(Button::down);
  // Any arrow press in the menu flips between one and two players; there are only two choices.
  if (core.state == MENU && !starts && (input.pressed & directions) != 0) {
    two_players = !two_players;
    sound.play(Sfx::tick);
  }
  // The frame's update runs after the toggle, so a game started this tick uses the new mode.
  arcade::Game::update(input, sound, theme, events);
}

void Ping::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // In ROUND_WON the paddles and the flyer are held still; only the pause timer runs.
  switch (core.state) {
    case SERVE:
      flyer.step(theme.season_active());
      move_paddles(input);
      serve_tick();
      break;
    case RALLY:
      flyer.step(theme.season_active());
      move_paddles(input);
      rally_tick(sound, events);
      break;
    case ROUND_WON:
      round_won_tick();
      break;
    default:
      break;
  }
}

void Ping::move_paddles(const Input& input) {
  // In two-player mode the bottom paddle reads the player-1 buttons; against the computer it reads
  // the plain arrows.
  const bool left = two_players ? input.is_held(Button::p1_left) : input.is_held(Button::left);
  const bool right = two_players ? input.is_held(Button::p1_right) : input.is_held(Button::right);
  if (left) paddle_bottom -= PADDLE_STEP;
  if (right) paddle_bottom += PADDLE_STEP;
  if (two_players) {
    if (input.is_held(Button::p2_left)) paddle_top -= PADDLE_STEP;
    if (input.is_held(Button::p2_right)) paddle_top += PADDLE_STEP;
  } else {
    // Against the computer the top paddle heads, while the ball rises, to put its middle under the
    // ball's middle (ball_x + 2) shifted by aim, and otherwise back to the centre.
    const float target = ball_vy < 0 ? ball_x + 2 + aim - paddle_width / 2 : (VIEW_W - paddle_width) / 2;
    const float m = computer_speed();
    // Moves toward the target by at most the round's computer speed, so a fast ball can outrun it.
    paddle_top += std::clamp(target - paddle_top, -m, m);
  }
  const float max_x = PADDLE_RIGHT_LIMIT - paddle_width;
  // Both paddles are clamped after moving; with width 28 the range is 6 to 190.
  paddle_bottom = std::clamp(paddle_bottom, PADDLE_MIN_X, max_x);
  paddle_top = std::clamp(paddle_top, PADDLE_MIN_X, max_x);
}

void Ping::serve_tick() {
  tick_down(timer);
  // The ball waits while the countdown runs.
  if (timer > 0) return;
  const float a = (rng::unit_f32() - 0.5f) * SERVE_SPREAD;
  // Sine for sideways, cosine for down the court, so the ball's speed equals speed whatever the
  // angle.
  ball_vx = std::sin(a) * speed;
  // After a point, serve_down points the serve at the side that lost it; it is true at the start
  // of a game and each round.
  ball_vy = std::cos(a) * speed * (serve_down ? 1.0f : -1.0f);
  // A new aim for every serve.
  new_aim();
  core.state = RALLY;
}

void Ping::bounce(float paddle_x, bool upward, Sound& sound) {
  // 2.0 becomes 2.12 after the first hit; the cap is 4.6.
  speed = std::min(speed + SPEED_STEP, MAX_SPEED);
  // Where the ball's middle met the paddle, 0 at its left end and 1 at its right: paddle at 98 and
  // ball_x 122 gives (124 − 98) / 28 ≈ 0.93.
  const float r = (ball_x + 2 - paddle_x) / paddle_width;
  // Mapped to −1…1 and scaled: 0.93 gives about 0.81 radians to the right; a centre hit leaves
  // straight. The clamp keeps ball corners beyond the paddle ends to 0.95.
  const float a = std::clamp(2 * r - 1, -1.0f, 1.0f) * BOUNCE_MAX_ANGLE;
  ball_vx = std::sin(a) * speed;
  ball_vy = std::cos(a) * speed * (upward ? -1.0f : 1.0f);
  sound.play(Sfx::blip);
}

void Ping::rally_tick(Sound& sound, std::vector<GameEvent>& events) {
  // Splits the move into ceil(speed) steps of at most 1 px each, so the ball can't skip past the
  // 6-px hit windows or a wall. At least one step even at speed 0.
  const std::int32_t n = std::max(saturate_cast<std::int32_t>(std::ceil(speed)), 1);
  const float nf = float(n);
  for (std::int32_t k = 0; k < n; ++k) {
    ball_x += ball_vx / nf;
    ball_y += ball_vy / nf;
    if (ball_x < WALL_LEFT) {
      ball_x = WALL_LEFT;
      // The sign is set, not flipped, so a ball still past the wall on the next step isn't turned
      // back into it.
      ball_vx = std::fabs(ball_vx);
      sound.play(Sfx::bump);
    } else if (ball_x + BALL_SIZE > WALL_RIGHT) {
      ball_x = WALL_RIGHT - BALL_SIZE;
      ball_vx = -std::fabs(ball_vx);
      sound.play(Sfx::bump);
    }
    // Horizontal overlap of the 4-px ball with each paddle.
    const bool meets_bottom = ball_x + BALL_SIZE > paddle_bottom && ball_x < paddle_bottom + paddle_width;
    const bool meets_top = ball_x + BALL_SIZE > paddle_top && ball_x < paddle_top + paddle_width;
    // A hit needs the ball moving toward the paddle, so a ball just sent back can't be caught
    // again on the way out.
    if (ball_vy > 0 && ball_y + BALL_SIZE >= BOTTOM_HIT_MIN && ball_y + BALL_SIZE <= BOTTOM_HIT_MAX && meets_bottom) {
      bounce(paddle_bottom, true, sound);
      // Setting the ball at rest just above the paddle keeps it out of the hit window on the next
      // step.
      ball_y = BOTTOM_REST_Y;
    } else if (ball_y >= TOP_HIT_MIN && ball_y <= TOP_HIT_MAX && ball_vy < 0 && meets_top) {
      bounce(paddle_top, false, sound);
      ball_y = TOP_REST_Y;
      // The computer chooses a new offset for the next return as soon as it hits.
      new_aim();
    }
  }
  // The flyer is tested once per tick, after all the steps.
  if (flyer.touches(ball_x, ball_y, BALL_SIZE, BALL_SIZE)) {
    // Only one-player play scores the flyer, and only while the ball isn't falling: round × 500,
    // worked out in 64 bits and clamped to 32. Otherwise the flyer is caught for 0.
    const std::uint64_t points_won = !two_players && ball_vy <= 0 ? std::uint64_t(round) * FLYER_SCORE : 0;
    const std::uint32_t pts = clamp_u32(points_won);
    flyer.catch_flyer(pts, sound);
    arcade::add_points(rules(), core, pts, sound);
  }
  // Past the bottom line the top side scores; past the top line the bottom player scores.
  if (ball_y > BOTTOM_OUT_Y)
    score_point(true, sound, events);
  else if (ball_y < TOP_OUT_Y)
    score_point(false, sound, events);
}

void Ping::score_point(bool top_scored, Sound& sound, std::vector<GameEvent>& events) {
  const std::size_t side = top_scored ? TOP : BOTTOM;
  // add_sat keeps the tally from wrapping.
  points[side] = add_sat(points[side], 1);
  if (top_scored) {
    sound.play(two_players ? Sfx::confirm : Sfx::lose);
  } else {
    // The bottom player earns round × 100 only against the computer.
    if (!two_players) arcade::add_points(rules(), core, mul_sat(round, POINT_SCORE), sound);
    sound.play(Sfx::confirm);
  }
  core.best = std::max(core.best, core.score);
  // The next serve heads toward the side that just lost the point.
  serve_down = top_scored;
  const std::uint32_t target = target_points();
  // Play goes on until either side reaches 5 (vs the computer) or 7 (two players).
  if (points[BOTTOM] < target && points[TOP] < target) {
    ball_to_centre();
    return;
  }
  top_won = points[TOP] >= target;
  // A two-player match ends at once and pushes no game-over event.
  if (two_players) {
    core.state = OVER;
    return;
  }
  // The player took the round: round × 1000, then the pause before the next, harder round.
  if (!top_won) {
    arcade::add_points(rules(), core, mul_sat(round, ROUND_SCORE), sound);
    timer = ROUND_WON_TICKS;
    core.state = ROUND_WON;
    sound.play(Sfx::fanfare);
    return;
  }
  // The computer took a round, which ends the game; the event carries the score and the round
  // reached.
  core.state = OVER;
  events.push_back(GameEvent::game_over(core.score, round));
}

// Once the pause runs out, the next round starts with points at 0, centred paddles and a serve
// toward the player. The flyer is not rearmed here, only in new_game.
void Ping::round_won_tick() {
  tick_down(timer);
  if (timer > 0) return;
  round = add_sat(round, 1);
  points = {0, 0};
  paddle_bottom = paddle_top = (VIEW_W - paddle_width) / 2;
  serve_down = true;
  ball_to_centre();
}

// ---- Drawing ----

void Ping::draw_panel(Canvas& canvas, std::string_view title, std::string_view line,
                      std::optional<std::string_view> hint) const {
  // Draws with the frame's panel layout from RULES.
  arcade::draw_overlay_panel(core.state, canvas, rules().panel, title, line, hint);
}

void Ping::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, 224, 256, std::int32_t(core.frame));
  // A two-player match has no score HUD; only the mute notice is drawn, in the HUD's third column.
  if (!two_players)
    draw_hud(canvas, muted);
  else if (muted)
    canvas.draw_text(tr("MUET"), rules().hud.columns[2], 4, 1, arcade::RED, Align::right);
  // The menu replaces the court.
  if (core.state == MENU) {
    draw_menu(canvas, theme);
    return;
  }
  draw_court(canvas, theme);
  if (two_players) {
    canvas.draw_text(tr("JOUEUR 2"), 8, 4, 1, top_colour(theme), Align::left);
    canvas.draw_text(tr("JOUEUR 1"), 8, 244, 1, bottom_colour(theme), Align::left);
  } else {
    canvas.draw_text(tr_fmt("MANCHE {}", round), 216, 244, 1, WHITE, Align::right);
  }
  // The round number is already the finished round, since it rises only when the pause ends.
  if (core.state == ROUND_WON)
    draw_panel(canvas, tr_fmt("MANCHE {} GAGNÉE", round), tr("PRÉPAREZ-VOUS…"), std::nullopt);
}

void Ping::draw_state_panel(Canvas& canvas) const {
  // Only a two-player match's end has its own panel naming the winner, from top_won; every other
  // state uses the frame's.
  if (core.state == OVER && two_players)
    draw_panel(canvas, tr(top_won ? "JOUEUR 2 GAGNE" : "JOUEUR 1 GAGNE"), tr("ESPACE POUR REJOUER"),
               tr("ÉCHAP : MENU"));
  else
    arcade::Game::draw_state_panel(canvas);
}

void Ping::draw_menu(Canvas& canvas, const Theme& theme) const {
  const Colour bottom = bottom_colour(theme);
  canvas.draw_text("PING", 112, 56, 3, bottom, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), 112, 86, 1, top_colour(theme), Align::centre);
  // The chosen line is drawn in the side colour and the other in grey; the marker sits beside the
  // chosen one.
  canvas.draw_text(tr("1 JOUEUR CONTRE LA MACHINE"), MENU_ITEM_X, MENU_ONE_Y, 1, two_players ? GREY : bottom,
                   Align::left);
  canvas.draw_text(tr("2 JOUEURS"), MENU_ITEM_X, MENU_TWO_Y, 1, two_players ? bottom : GREY, Align::left);
  canvas.draw_text("▶", MENU_MARK_X, two_players ? MENU_TWO_Y : MENU_ONE_Y, 1, bottom, Align::left);
  canvas.draw_text(tr("MANCHES DE 5 POINTS"), 112, 160, 1, COURT, Align::centre);
  canvas.draw_text(tr("DE PLUS EN PLUS DURES"), 112, 170, 1, COURT, Align::centre);
  // Blinks: shown for 30 frames, hidden for 30.
  if ((core.frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, 200, 1, bottom, Align::centre);
  canvas.draw_text(tr("↑↓ CHOISIR"), 112, 216, 1, COURT, Align::centre);
}

void Ping::draw_court(Canvas& canvas, const Theme& theme) const {
  const Colour bottom = bottom_colour(theme), top = top_colour(theme);
  // Side walls two pixels wide at x 4–5 and 218–219, just outside WALL_LEFT and WALL_RIGHT.
  canvas.fill_rect(4, WALL_TOP, 2, WALL_BOTTOM - WALL_TOP + 1, COURT);
  canvas.fill_rect(218, WALL_TOP, 2, WALL_BOTTOM - WALL_TOP + 1, COURT);
  for (std::int32_t x = DASH_FIRST; x <= DASH_LAST; x += DASH_GAP) canvas.fill_rect(x, DASH_ROW, DASH_W, 2, COURT);
  canvas.draw_text(std::to_string(points[TOP]), POINTS_X, TOP_POINTS_Y, 2, top, Align::right);
  canvas.draw_text(std::to_string(points[BOTTOM]), POINTS_X, BOTTOM_POINTS_Y, 2, bottom, Align::right);
  flyer.draw(canvas, theme);
  // Positions are floats; they are rounded only for drawing.
  const std::int32_t w = round_i(paddle_width);
  canvas.fill_rect(round_i(paddle_top), TOP_PADDLE_Y, w, PADDLE_H, top);
  canvas.fill_rect(round_i(paddle_bottom), BOTTOM_PADDLE_Y, w, PADDLE_H, bottom);
  // While waiting to be served the ball blinks, hidden for 8 ticks out of every 16 of the
  // countdown.
  const bool hidden = core.state == SERVE && (timer & 8) != 0;
  if (!hidden) canvas.fill_rect(round_i(ball_x), round_i(ball_y), 4, 4, WHITE);
}
