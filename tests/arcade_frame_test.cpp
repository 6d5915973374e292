// The arcade frame: the prologue on made-up rows and on the shooting and paddle games' own rows
// (with hooks), the pause operation and the siren, game over, scores and the thresholds of extra
// lives, the theme's colours, and the HUD, panels and sprites where each row puts them.
#include "games/arcade_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/sound.h"
#include "games/asteroids.h"
#include "games/invaders.h"
#include "games/missiles.h"
#include "games/ping.h"
#include "games/zuvonoid.h"
#include "support/buttons.h"
#include "support/game_test_util.h"

namespace {

using arcade::Prologue;
using game_test::viewport;
using namespace buttons;

// ---- On made-up rows ----

// SERPENT-like: 0 title, 1 play, 2 dying, 3 paused, 4 over; no saved state; back at over: title.
constexpr arcade::Rules SNAKE_LIKE = [] {
  // Only back pauses the dying state 2; the key and the pause operation pause play alone. The rows
  // "dying ignores pause" and "dying back pauses" check that split. Without saved_state, a resume
  // always returns to play (state 1). The row "paused space resumes to play" starts with saved 2
  // and still ends in state 1, with saved unchanged.
  arcade::Rules r;
  r.paused = 3;
  r.over = 4;
  r.key_pauses = arcade::states({1});
  r.back_pauses = arcade::states({1, 2});
  r.op_pauses = arcade::states({1});
  return r;
}();

// FLAPPY-like: 0 title, 1 ready, 2 play, 3 dying, 4 paused, 5 over; saved state.
constexpr arcade::Rules FLAPPY_LIKE = [] {
  // With saved_state set, pausing records the state it left in saved_state and a resume returns
  // there. For example, back in dying state 3 stores 3 and moves to 4, and C from 4 with saved 3
  // goes back to 3.
  arcade::Rules r;
  r.paused = 4;
  r.over = 5;
  r.key_pauses = arcade::states({1, 2});
  r.back_pauses = arcade::states({1, 2, 3});
  r.op_pauses = arcade::states({1, 2});
  r.saved_state = true;
  return r;
}();

// ZUVRIS-like: back at game over leaves. ZUVOTRON-like: back in round over (2) goes to the title.
// DÉMINEUR-like: a back that pauses ends the tick.
constexpr arcade::Rules LEAVING_OVER = [] {
  // Each of these three rows copies SNAKE_LIKE and changes one thing, so any row of the table that
  // differs from the SNAKE_LIKE one comes from that change alone.
  arcade::Rules r = SNAKE_LIKE;
  r.back_over_leaves = true;
  return r;
}();
constexpr arcade::Rules ROUND_TO_TITLE = [] {
  arcade::Rules r = SNAKE_LIKE;
  // State 2 is taken out of back_pauses, so back_to_title alone decides what back does there; the
  // row "round over back to title" expects state 0 and a counted frame.
  r.back_pauses = arcade::states({1});
  r.back_to_title = arcade::states({2});
  return r;
}();
constexpr arcade::Rules BACK_ENDS = [] {
  arcade::Rules r = SNAKE_LIKE;
  // With this flag, a back that pauses (state 1) or returns to the title (state 4) reports
  // Prologue::ended instead of counted, yet the table still expects the frame counter to advance.
  r.back_ends_tick = true;
  return r;
}();

// One row of the prologue table. It holds the rules, the starting state and saved_state, and the
// pressed button bits. It also holds the expected return, resulting state and saved_state, and
// whether exactly one leave event must be appended.
struct PrologueCase {
  const char* name;
  const arcade::Rules* rules;
  std::uint8_t state;
  std::uint8_t saved;
  std::uint32_t pressed;
  Prologue outcome;
  std::uint8_t want_state;
  std::uint8_t want_saved;
  bool leave;
};

// The start keys A, C and P all return new_game from the title or game over but leave the state
// untouched, since this overload has no hook to start the run. With A|B on the title the start
// wins, while P|B in play pauses first and then leaves from the paused state 3.
const PrologueCase CASES[] = {
    {"title idles", &SNAKE_LIKE, 0, 1, 0, Prologue::counted, 0, 1, false},
    {"title space starts", &SNAKE_LIKE, 0, 1, A, Prologue::new_game, 0, 1, false},
    {"title enter starts", &SNAKE_LIKE, 0, 1, C, Prologue::new_game, 0, 1, false},
    {"title pause starts", &SNAKE_LIKE, 0, 1, P, Prologue::new_game, 0, 1, false},
    {"title back leaves", &SNAKE_LIKE, 0, 1, B, Prologue::left, 0, 1, true},
    {"title start beats back", &SNAKE_LIKE, 0, 1, A | B, Prologue::new_game, 0, 1, false},
    {"play space is a game key", &SNAKE_LIKE, 1, 1, A, Prologue::counted, 1, 1, false},
    {"play pause pauses", &SNAKE_LIKE, 1, 1, P, Prologue::counted, 3, 1, false},
    {"play space and pause pauses", &SNAKE_LIKE, 1, 1, A | P, Prologue::counted, 3, 1, false},
    {"play back pauses", &SNAKE_LIKE, 1, 1, B, Prologue::counted, 3, 1, false},
    {"play pause and back leave", &SNAKE_LIKE, 1, 1, P | B, Prologue::left, 3, 1, true},
    {"dying ignores pause", &SNAKE_LIKE, 2, 1, P, Prologue::counted, 2, 1, false},
    {"dying back pauses", &SNAKE_LIKE, 2, 1, B, Prologue::counted, 3, 1, false},
    {"paused space resumes to play", &SNAKE_LIKE, 3, 2, A, Prologue::resumed, 1, 2, false},
    {"paused pause resumes", &SNAKE_LIKE, 3, 1, P, Prologue::resumed, 1, 1, false},
    {"paused back leaves", &SNAKE_LIKE, 3, 1, B, Prologue::left, 3, 1, true},
    {"paused idles", &SNAKE_LIKE, 3, 1, 0, Prologue::counted, 3, 1, false},
    {"over enter starts", &SNAKE_LIKE, 4, 1, C, Prologue::new_game, 4, 1, false},
    {"over back to title", &SNAKE_LIKE, 4, 1, B, Prologue::counted, 0, 1, false},
    {"ready pause saves", &FLAPPY_LIKE, 1, 2, P, Prologue::counted, 4, 1, false},
    {"play back saves", &FLAPPY_LIKE, 2, 1, B, Prologue::counted, 4, 2, false},
    {"dying pause does nothing", &FLAPPY_LIKE, 3, 2, P, Prologue::counted, 3, 2, false},
    {"dying back saves", &FLAPPY_LIKE, 3, 2, B, Prologue::counted, 4, 3, false},
    {"resume to the saved dying", &FLAPPY_LIKE, 4, 3, C, Prologue::resumed, 3, 3, false},
    {"resume to the saved ready", &FLAPPY_LIKE, 4, 1, P, Prologue::resumed, 1, 1, false},
    {"over back leaves", &LEAVING_OVER, 4, 1, B, Prologue::left, 4, 1, true},
    {"round over back to title", &ROUND_TO_TITLE, 2, 1, B, Prologue::counted, 0, 1, false},
    {"back pause ends the tick", &BACK_ENDS, 1, 1, B, Prologue::ended, 3, 1, false},
    {"back title ends the tick", &BACK_ENDS, 4, 1, B, Prologue::ended, 0, 1, false},
    {"pause key does not end it", &BACK_ENDS, 1, 1, P, Prologue::counted, 3, 1, false},
};

// The frame counter starts at 41 so each outcome's effect on it shows. counted and ended raise it
// to 42, while new_game, resumed and left leave it at 41.
TEST(ArcadePrologue, Table) {
  for (const PrologueCase& c : CASES) {
    SCOPED_TRACE(c.name);
    arcade::Frame f;
    f.state = c.state;
    f.saved_state = c.saved;
    f.frame = 41;
    Input in;
    in.pressed = c.pressed;
    std::vector<GameEvent> events;
    EXPECT_EQ(arcade::prologue(*c.rules, f, in, events), c.outcome);
    EXPECT_EQ(f.state, c.want_state);
    EXPECT_EQ(f.saved_state, c.want_saved);
    const bool counted = c.outcome == Prologue::counted || c.outcome == Prologue::ended;
    EXPECT_EQ(f.frame, counted ? 42u : 41u);
    if (c.leave) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], GameEvent::leave());
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

// The counter is unsigned and wraps: an idle title tick takes 0xFFFFFFFF to 0 rather than stopping
// at the maximum.
TEST(ArcadePrologue, FrameCounterWraps) {
  arcade::Frame f;
  f.frame = 0xFFFFFFFFu;
  std::vector<GameEvent> events;
  EXPECT_EQ(arcade::prologue(SNAKE_LIKE, f, Input{}, events), Prologue::counted);
  EXPECT_EQ(f.frame, 0u);
}

// The second press resumes rather than staying paused because the paused state 3 is not in
// key_pauses. The third press pauses again from play, so one button toggles, and no press appends
// an event.
TEST(ArcadePrologue, PauseWhilePausedResumesThenPausesAgain) {
  arcade::Frame f;
  f.state = 1;
  std::vector<GameEvent> events;
  Input p;
  p.pressed = P;
  arcade::prologue(SNAKE_LIKE, f, p, events);
  EXPECT_EQ(f.state, 3);
  arcade::prologue(SNAKE_LIKE, f, p, events);
  EXPECT_EQ(f.state, 1);
  arcade::prologue(SNAKE_LIKE, f, p, events);
  EXPECT_EQ(f.state, 3);
  EXPECT_TRUE(events.empty());
}

// The pause operation follows op_pauses {1, 2}: from those it moves to 4 and stores the state it
// left. saved_state starts at 9 so any write in the other states would show.
TEST(ArcadeFrame, PauseOperationOnlyInPausableStates) {
  for (std::uint8_t s = 0; s <= 5; ++s) {
    arcade::Frame f;
    f.state = s;
    f.saved_state = 9;
    arcade::pause(FLAPPY_LIKE, f);
    const bool pausable = s == 1 || s == 2;
    EXPECT_EQ(f.state, pausable ? 4 : s) << int(s);
    EXPECT_EQ(f.saved_state, pausable ? s : 9) << int(s);
  }
}

// end_run moves to the row's over state (4 here) and appends a single game_over event carrying the
// score and the count passed in.
TEST(ArcadeFrame, EndRunAppendsOneGameOver) {
  arcade::Frame f;
  f.state = 2;
  f.score = 120;
  std::vector<GameEvent> events;
  arcade::end_run(SNAKE_LIKE, f, 3, events);
  EXPECT_EQ(f.state, 4);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], GameEvent::game_over(120, 3));
}

// The false argument keeps best at 50 although score reaches 30; the default call lifts best to
// the new score of 60. Adding 0xFFFFFFFF to 60 clamps at 0xFFFFFFFF instead of wrapping, and
// set_best never lowers best.
TEST(ArcadeFrame, ScoresSaturateAndBestFollows) {
  arcade::Frame f;
  f.best = 50;
  arcade::add_score(f, 30, false);
  EXPECT_EQ(f.best, 50u);
  arcade::add_score(f, 30);
  EXPECT_EQ(f.best, 60u);
  arcade::add_score(f, 0xFFFFFFFFu);
  EXPECT_EQ(f.score, 0xFFFFFFFFu);
  arcade::set_best(f, 7);
  EXPECT_EQ(f.best, 0xFFFFFFFFu);
}

// This overload grants at most one life per call and moves next by the step. 9990 falls short of
// 10000. 9990 + 25000 = 34990 passes 10000, 20000 and 30000 but grants one life, leaving next at
// 20000. A call with 0 points still grants one, since 34990 is already past 20000.
TEST(ArcadeFrame, ExtraLifeOnePerCall) {
  Sound sound = Sound::silent();
  arcade::Frame f;
  std::uint32_t next = 10000, lives = 3;
  EXPECT_FALSE(arcade::add_points(f, 9990, next, 10000, lives, sound));
  EXPECT_FALSE(sound.is_playing(Sfx::fanfare));
  EXPECT_TRUE(arcade::add_points(f, 25000, next, 10000, lives, sound));  // 34990: one life only
  EXPECT_EQ(lives, 4u);
  EXPECT_EQ(next, 20000u);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  EXPECT_TRUE(arcade::add_points(f, 0, next, 10000, lives, sound));  // the next call catches up
  EXPECT_EQ(lives, 5u);
  EXPECT_EQ(next, 30000u);
}

// The width is a minimum only: 123456 keeps all six digits at width 5, and the largest 32-bit
// value prints in full.
TEST(ArcadeFrame, ZeroPadding) {
  EXPECT_EQ(arcade::zero_pad(0, 5), "00000");
  EXPECT_EQ(arcade::zero_pad(1234, 6), "001234");
  EXPECT_EQ(arcade::zero_pad(123456, 5), "123456");
  EXPECT_EQ(arcade::zero_pad(4294967295u, 5), "4294967295");
}

// scale_colour multiplies each channel by k/255 and rounds down: 0xFF·150/255 = 150 (0x96),
// 0x80·150/255 ≈ 75.3 → 0x4B, 0x40·150/255 ≈ 37.6 → 0x25. mix_channels adds two such scaled
// colours per channel. Its red is 165 + 240·90/255 ≈ 249 (0xF9), and sums above 255 clamp, as the
// all-white case shows.
TEST(ArcadeFrame, ThemeColours) {
  const Theme plain = Theme::for_season(Season::none);
  EXPECT_EQ(arcade::title_colour(plain), 0xB5F23Au);
  EXPECT_EQ(arcade::accent(plain), 0xFF4554u);
  EXPECT_TRUE(arcade::sprite_set(plain).empty());
  const Theme h = Theme::for_season(Season::halloween);
  EXPECT_EQ(arcade::title_colour(h), 0x9BE33Au);
  EXPECT_EQ(arcade::accent(h), 0x7CD84Au);
  EXPECT_EQ(arcade::scenery_colour(h), 0xFF8A1Fu);
  EXPECT_EQ(arcade::scale_colour(0xFF8040, 150), 0x964B25u);
  EXPECT_EQ(arcade::scale_colour(0x808040, 600), 0xFFFF96u);  // channels clamp at 255
  EXPECT_EQ(arcade::mix_channels(0xFF0000, 165, 0xF0F2F7, 90), 0xF95557u);
  EXPECT_EQ(arcade::mix_channels(0xFFFFFF, 200, 0xFFFFFF, 200), 0xFFFFFFu);
}

// The leftmost column of a colour in rows y0..y1-1 (-1 when absent).
int leftmost(const Canvas& c, Colour colour, int y0, int y1) {
  // Columns are the outer loop, so the first match found is the smallest x anywhere in the row
  // band, not the first in the top row.
  for (int x = 0; x < c.width; ++x)
    for (int y = y0; y < y1; ++y)
      if (c.get_pixel(x, y) == colour) return x;
  return -1;
}

TEST(ArcadeDraw, HudPadsAndShowsTheHigherScore) {
  Canvas c(224, 256);
  arcade::draw_hud(c, 1234, 0, false, 5);
  // "01234" left at x 8 in yellow; max(score, best) centred at 112 in white: 5 cells, 29 wide.
  EXPECT_EQ(leftmost(c, arcade::YELLOW, 13, 20), 8);
  // Text is 6 pixels per character less one: five cells are 29 wide, seven are 41. The centred
  // number starts at 112 − 14 = 98 by integer division.
  EXPECT_EQ(leftmost(c, arcade::WHITE, 13, 20), 112 - 29 / 2);
  Canvas c6(224, 256);
  // The last argument is the padding width: score 5 becomes "000005". The centre shows best,
  // 2345678, because it exceeds the score, and the muted flag draws the red label that ends at x
  // 216.
  arcade::draw_hud(c6, 5, 2345678, true, 6);
  EXPECT_EQ(leftmost(c6, arcade::WHITE, 13, 20), 112 - 41 / 2);  // 7 digits
  // GE rather than EQ because the first lit column of the label's leftmost glyph may lie to the
  // right of where its text begins.
  EXPECT_GE(leftmost(c6, arcade::RED, 4, 11), 216 - text_width(tr("MUET")));
  Canvas quiet(224, 256);
  arcade::draw_hud(quiet, 0, 0, false, 5);
  EXPECT_EQ(leftmost(quiet, arcade::RED, 4, 11), -1);
}

// The canvas starts white so dimmed pixels read as 0x1E1E1E, and the checks sit just inside and
// just outside each edge.
TEST(ArcadeDraw, PanelDimsItsRowsAndColumns) {
  Canvas c(224, 256);
  c.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  // As these tests use them: top row 110, columns 16 through 207 inclusive, a dim factor of 30, a
  // width limit of 185 for a scale-2 title, and the states whose title is red. The panel covers
  // rows 110–153 without a hint and 110–163 with one.
  const arcade::PanelStyle style{110, 16, 207, 30, 185, arcade::states({4})};
  arcade::draw_overlay_panel(4, c, style, "", "", std::nullopt);
  EXPECT_EQ(c.get_pixel(16, 110), 0x1E1E1Eu);
  EXPECT_EQ(c.get_pixel(207, 153), 0x1E1E1Eu);
  EXPECT_EQ(c.get_pixel(15, 120), 0xFFFFFFu);
  EXPECT_EQ(c.get_pixel(208, 120), 0xFFFFFFu);
  EXPECT_EQ(c.get_pixel(100, 154), 0xFFFFFFu);  // 44 rows without a hint
  EXPECT_EQ(c.get_pixel(100, 109), 0xFFFFFFu);
  // The second draw goes over the first; row 163 was white before and is dimmed once now, which
  // shows the hint adds ten rows.
  arcade::draw_overlay_panel(1, c, style, "", "", std::string_view("X"));
  EXPECT_EQ(c.get_pixel(100, 163), 0x1E1E1Eu);  // 54 rows with one
  EXPECT_EQ(c.get_pixel(100, 164), 0xFFFFFFu);
}

// dim_rect gives what scaling each pixel through get_pixel and put_pixel gives: every factor
// 0..255 (and brightening ones above), rectangles inside, across and outside a 224-wide viewport,
// on a canvas of varied channels with stray top bytes.
TEST(ArcadeDraw, DimRectMatchesThePerPixelScaling) {
  // The expected loop covers every local coordinate the 240×60 canvas has (x −10 to 229, y −4 to
  // 55) and leaves clipping to get_pixel and put_pixel. dim_rect must therefore clip exactly as
  // they do.
  struct Rect {
    std::int32_t x, y, w, h;
  };
  // The rectangles include empty ones (zero width, negative height), one wholly right of the
  // canvas, and INT32_MIN with INT32_MAX sizes, whose end is INT32_MIN + INT32_MAX = −1.
  const Rect rects[] = {{8, 30, 208, 208}, {-5, -3, 20, 12}, {200, 40, 40, 40}, {-10, 20, 300, 1},
                        {0, 0, 0, 5},      {0, 0, 5, -1},    {300, 0, 10, 10}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  Canvas base(240, 60);
  for (std::size_t i = 0; i < base.pixels.size(); ++i)
    base.pixels[i] = Colour(i * 0x9E3779B1u) & (i % 7 == 0 ? 0xFFFFFFFFu : 0xFFFFFFu);
  base.set_viewport(10, 4, 224, 256);  // clip (10, 4)-(234, 60)
  std::vector<std::uint32_t> factors;
  for (std::uint32_t k = 0; k < 256; ++k) factors.push_back(k);
  // Factors above 255 brighten, with channels clamping at 255; 100000 pushes every channel that is
  // not zero to the clamp.
  for (std::uint32_t k : {256u, 300u, 510u, 100000u}) factors.push_back(k);
  for (std::uint32_t k : factors)
    for (const Rect& r : rects) {
      Canvas got = base, want = base;
      arcade::dim_rect(got, r.x, r.y, r.w, r.h, k);
      // 64-bit arithmetic keeps x + w from overflowing for the extreme rectangle: −2147483648 +
      // 2147483647 = −1, so it covers local x −10 to −2 only.
      const std::int64_t x0 = std::max<std::int64_t>(r.x, -10), x1 = std::min<std::int64_t>(std::int64_t(r.x) + r.w, 230);
      const std::int64_t y0 = std::max<std::int64_t>(r.y, -4), y1 = std::min<std::int64_t>(std::int64_t(r.y) + r.h, 56);
      for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) {
          const auto ix = std::int32_t(x), iy = std::int32_t(y);
          want.put_pixel(ix, iy, arcade::scale_colour(want.get_pixel(ix, iy), k));
        }
      ASSERT_EQ(got.pixels, want.pixels) << "k " << k << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// Text is 6 pixels per cell less one. On the narrow panel, 15 cells are 89 wide, and 178 at scale
// 2 stays under 185. Sixteen are 95, and 190 drops to scale 1. The wide panel, with limit 201,
// keeps 16 cells (190) at scale 2 and drops 17 (202).
TEST(ArcadeDraw, PanelTitleScaleThresholdAndColour) {
  const arcade::PanelStyle narrow{110, 16, 207, 30, 185, arcade::states({4})};
  const arcade::PanelStyle wide{110, 8, 215, 25, 201, 0};
  struct Row {
    const arcade::PanelStyle* style;
    std::size_t cells;
    int scale;
  };
  for (const Row& r : {Row{&narrow, 15, 2}, Row{&narrow, 16, 1}, Row{&wide, 16, 2}, Row{&wide, 17, 1}}) {
    Canvas c(224, 256);
    const std::string title(r.cells, 'H');
    arcade::draw_overlay_panel(4, c, *r.style, title, "", std::nullopt);
    // The narrow style lists state 4 as a red-title state and the wide one lists none, so the same
    // state-4 draw gives red in one and white in the other.
    const Colour want = r.style == &narrow ? arcade::RED : arcade::WHITE;
    const int w = text_width(title) * r.scale;
    EXPECT_EQ(leftmost(c, want, 118, 118 + 7 * r.scale), 112 - w / 2) << r.cells;
  }
  Canvas c(224, 256);
  // In state 1, outside the narrow panel's red set, the title is white. The line appears green 22
  // rows below the title top and the hint grey 34 rows below.
  arcade::draw_overlay_panel(1, c, narrow, "PAUSE", "L", std::string_view("H"));
  EXPECT_NE(leftmost(c, arcade::WHITE, 118, 132), -1);
  EXPECT_EQ(leftmost(c, arcade::RED, 118, 132), -1);
  EXPECT_NE(leftmost(c, arcade::GREEN, 140, 147), -1);
  EXPECT_NE(leftmost(c, arcade::GREY, 152, 159), -1);
}

// The plain theme has no sprites, so the fallback draws once. The Halloween theme picks sprite
// index n + 1 modulo n, that is 1. It shows frame_a when frame/20 is even (frames 0, 19, 40) and
// frame_b otherwise (20, 39), and never calls the fallback.
TEST(ArcadeDraw, SeasonSpriteOrDefaultFigure) {
  const Theme plain = Theme::for_season(Season::none);
  const Theme h = Theme::for_season(Season::halloween);
  ASSERT_FALSE(h.sprites_small.empty());
  int defaults = 0;
  auto fallback = [&](Canvas& c, std::int32_t x, std::int32_t y) {
    ++defaults;
    c.put_pixel(x, y, 0x123456);
  };
  Canvas c(224, 256);
  arcade::draw_season_sprite(0, 0, c, plain, 10, 20, fallback);
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(c.get_pixel(10, 20), 0x123456u);

  const std::size_t n = h.sprites_small.size();
  for (std::uint32_t frame : {0u, 19u, 20u, 39u, 40u}) {
    Canvas s(224, 256);
    arcade::draw_season_sprite(n + 1, frame, s, h, 30, 40, fallback);
    const SeasonSprite& item = h.sprites_small[1 % n];
    const auto& rows = (frame / 20) % 2 == 0 ? item.frame_a : item.frame_b;
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t i = 0; i < rows[r].size(); ++i)
        EXPECT_EQ(s.get_pixel(30 + int(i), 40 + int(r)) == item.colour, rows[r][i] == '#') << frame;
  }
  EXPECT_EQ(defaults, 1);
}

// ---- On the shooting and paddle games' rows ----

// The frame row of a shooting or paddle game.
const arcade::Rules& frame_rules(GameId id) {
  // Every id not listed, including invaders, gets the Invaders row.
  switch (id) {
    case GameId::missiles: return Missiles::rules();
    case GameId::asteroids: return Asteroids::rules();
    case GameId::zuvonoid: return Zuvonoid::rules();
    case GameId::ping: return Ping::rules();
    default: return Invaders::rules();
  }
}

// Hooks that record what the prologue asked of the game.
struct RecordingHooks : arcade::Hooks {
  arcade::Frame& frame;
  int new_games = 0, resumes = 0, titles = 0;
  explicit RecordingHooks(arcade::Frame& f) : frame(f) {}
  void new_game() {
    ++new_games;
    frame.state = 1;
  }
  void resumed() { ++resumes; }
  void back_to_title() { ++titles; }
};

// want_counted means the frame counter advanced; want_go_on means prologue returned counted, so
// the game would carry on with the rest of its tick.
struct RowPrologueCase {
  GameId game;
  std::uint8_t state;
  std::uint8_t saved;  // the state a pause was taken from (for the paused rows)
  std::uint32_t pressed;
  std::uint8_t want_state;
  bool want_leave;
  bool want_counted;
  bool want_go_on;
};

// INVADERS: 0 title, 1 play, 2 hit, 3 cleared, 4 paused, 5 over; MISSILES: 3 paused, 4 over;
// ASTÉROÏDES: 2 paused, 3 over.
const RowPrologueCase PROLOGUE_CASES[] = {
    {GameId::invaders, 0, 0, 0, 0, false, true, true},
    {GameId::invaders, 0, 0, A, 1, false, true, true},
    {GameId::invaders, 0, 0, C, 1, false, true, true},
    {GameId::invaders, 0, 0, P, 1, false, true, true},  // pause starts, it does not pause at once
    {GameId::invaders, 0, 0, B, 0, true, false, false},
    {GameId::invaders, 0, 0, C | B, 4, false, true, true},  // starts, then back pauses
    {GameId::invaders, 1, 0, A, 1, false, true, true},      // action is the fire key
    {GameId::invaders, 1, 0, P, 4, false, true, true},
    {GameId::invaders, 1, 0, B, 4, false, true, true},
    {GameId::invaders, 2, 0, P, 2, false, true, true},  // the pause button pauses only play
    {GameId::invaders, 2, 0, B, 4, false, true, true},
    {GameId::invaders, 3, 0, B, 4, false, true, true},
    {GameId::invaders, 4, 1, A, 1, false, true, true},
    {GameId::invaders, 4, 1, P, 1, false, true, true},
    {GameId::invaders, 4, 2, C, 2, false, true, true},  // back to the cannon-hit state it was paused from
    {GameId::invaders, 4, 1, B, 4, true, false, false},
    {GameId::invaders, 4, 1, A | B, 4, false, true, true},  // resumes, then back pauses again
    {GameId::invaders, 5, 0, B, 5, true, false, false},
    {GameId::invaders, 5, 0, C, 1, false, true, true},
    {GameId::missiles, 0, 0, C, 1, false, false, false},  // a new game ends the tick
    {GameId::missiles, 0, 0, C | B, 1, false, false, false},
    {GameId::missiles, 2, 0, B, 3, false, true, false},  // back pauses the wave-over state and ends the tick
    {GameId::missiles, 3, 2, A, 2, false, false, false},
    {GameId::missiles, 4, 0, B, 0, false, true, false},
    {GameId::asteroids, 3, 0, B, 0, false, true, true},
    {GameId::asteroids, 2, 1, B, 2, true, false, false},
    {GameId::zuvonoid, 5, 0, B, 5, true, false, false},
};

// Invaders lets the tick go on after a start, while Missiles returns something other than counted
// and does not advance the frame. A paused Missiles resume with saved 2 returns to 2 without
// counting. Asteroids pauses in state 2, so back there with saved 1 leaves.
TEST(FramePrologue, StateButtonsTable) {
  Sound sound = Sound::silent();
  for (const RowPrologueCase& c : PROLOGUE_CASES) {
    const arcade::Rules& rules = frame_rules(c.game);
    arcade::Frame f;
    f.state = c.state;
    f.saved_state = c.saved;
    f.frame = 41;
    RecordingHooks hooks(f);
    Input in;
    in.pressed = c.pressed;
    std::vector<GameEvent> events;
    // This overload also takes the Sound and the hooks; the table checks only state, events,
    // counter and return value.
    const arcade::Prologue r = arcade::prologue(rules, f, in, &sound, events, hooks);
    SCOPED_TRACE(testing::Message() << game_key(c.game) << " state " << int(c.state) << " pressed " << c.pressed);
    EXPECT_EQ(f.state, c.want_state);
    if (c.want_leave)
      EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::leave()});
    else
      EXPECT_TRUE(events.empty());
    EXPECT_EQ(f.frame, c.want_counted ? 42u : 41u);
    EXPECT_EQ(r == arcade::Prologue::counted, c.want_go_on);
  }
}

TEST(FramePrologue, FrameCounterWraps) {
  Sound sound = Sound::silent();
  const arcade::Rules& rules = frame_rules(GameId::invaders);
  arcade::Frame f;
  f.frame = 0xFFFFFFFFu;
  RecordingHooks hooks(f);
  std::vector<GameEvent> events;
  // The hooks overload wraps the counter from 0xFFFFFFFF to 0 as the plain one does.
  arcade::prologue(rules, f, Input{}, &sound, events, hooks);
  EXPECT_EQ(f.frame, 0u);
}

// For Invaders the operation pauses only play (state 1, to 4). For Missiles it also pauses state
// 2, moving to 3 and storing 2 as the state to return to.
TEST(FramePause, OperationActsOnlyInItsStates) {
  Sound sound = Sound::silent();
  const arcade::Rules& inv = frame_rules(GameId::invaders);
  for (std::uint8_t s = 0; s < 6; ++s) {
    arcade::Frame f;
    f.state = s;
    arcade::pause(inv, f, sound);
    EXPECT_EQ(f.state, s == 1 ? 4 : s) << int(s);
  }
  arcade::Frame m;
  m.state = 2;
  arcade::pause(frame_rules(GameId::missiles), m, sound);
  EXPECT_EQ(m.state, 3);
  EXPECT_EQ(m.saved_state, 2);
}

// The loop is started by hand before the pause operation, and only the Missiles row leaves it
// stopped afterwards.
TEST(FramePause, SirenStoppedOnlyWhereTheRowSaysSo) {
  for (GameId id : {GameId::invaders, GameId::asteroids, GameId::missiles}) {
    Sound sound = Sound::silent();
    sound.start_loop();
    arcade::Frame f;
    f.state = 1;
    arcade::pause(frame_rules(id), f, sound);
    EXPECT_EQ(sound.is_looping(Sfx::siren), id == GameId::missiles) << game_key(id);
  }
}

struct ExtraLifeCase {
  const arcade::Rules* rules;
  const char* name;
  std::vector<std::uint32_t> gains;
  std::uint32_t want_granted;
};

// A row with two fixed thresholds and no repeating one.
constexpr arcade::Rules TWO_FIXED = [] {
  arcade::Rules r;
  r.extra_lives = {{20000, 60000}, 2, 0};
  return r;
}();

// This overload may grant several lives in one call: Missiles gets two from one gain of 25000.
// Invaders grants once per game at 1500, and Asteroids gives one per 10000, ten at 100000.
// TWO_FIXED gives one at 20000, none at 50000 and one more at 150000. best starts at 3000 so it
// must follow the larger of it and the score.
TEST(FrameScoring, ExtraLivesAtEachGamesThresholds) {
  const ExtraLifeCase cases[] = {
      {&Invaders::rules(), "invaders", {1490, 10}, 1},
      {&Invaders::rules(), "invaders", {1499}, 0},
      {&Invaders::rules(), "invaders", {1500, 1500, 5000}, 1},  // once per game
      {&Missiles::rules(), "missiles", {25000}, 2},             // one big bonus, two cities
      {&Missiles::rules(), "missiles", {9999, 1, 10000}, 2},
      {&Asteroids::rules(), "asteroids", {100000}, 10},
      {&TWO_FIXED, "two fixed", {20000, 30000, 100000}, 2},
      {&Ping::rules(), "ping", {100000}, 0},
  };
  for (const auto& c : cases) {
    Sound sound = Sound::silent();
    arcade::Frame f;
    f.best = 3000;
    std::uint32_t granted = 0, total = 0;
    for (std::uint32_t g : c.gains) {
      granted += arcade::add_points(*c.rules, f, g, sound);
      total += g;
    }
    EXPECT_EQ(granted, c.want_granted) << c.name << " " << total;
    EXPECT_EQ(f.score, total);
    EXPECT_EQ(f.best, std::max(3000u, total));
    EXPECT_EQ(sound.is_playing(Sfx::fanfare), c.want_granted > 0);
  }
}

// 0xFFFFFF00 + 0x1000 overflows 32 bits, so the score clamps at the maximum and best, following
// it, does too.
TEST(FrameScoring, ScoreSaturates) {
  Sound sound = Sound::silent();
  arcade::Frame f;
  f.score = 0xFFFFFF00u;
  arcade::add_points(frame_rules(GameId::ping), f, 0x1000, sound);
  EXPECT_EQ(f.score, 0xFFFFFFFFu);
  EXPECT_EQ(f.best, 0xFFFFFFFFu);
}

constexpr Colour BACKDROP = 0xFFFFFF;
constexpr Colour DIMMED = 0x1E1E1E;  // floor(255 * 30 / 255) per channel

// Whether some pixel of the rows y0..y1 (inclusive) has the colour.
bool row_has(const Canvas& c, std::int32_t y0, std::int32_t y1, Colour colour) {
  // Only the columns 0 to 223 are scanned, the width of the game viewport.
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t x = 0; x < 224; ++x)
      if (c.get_pixel(x, y) == colour) return true;
  return false;
}

// An engaged but empty hint still adds the hint rows: the Invaders panel runs from row 98 to 151
// with it and to 141 without. Columns 16 through 207 are dimmed and 15 and 208 are not.
TEST(FrameDrawing, PanelDimsItsBandOnly) {
  const arcade::Rules& inv = frame_rules(GameId::invaders);
  for (bool hint : {true, false}) {
    Canvas c = viewport();
    c.fill_rect(0, 0, 224, 256, BACKDROP);
    arcade::draw_overlay_panel(4, c, inv.panel, "", "", hint ? std::optional<std::string_view>("") : std::nullopt);
    const std::int32_t bottom = 98 + (hint ? 53 : 43);
    EXPECT_EQ(c.get_pixel(16, 98), DIMMED);
    EXPECT_EQ(c.get_pixel(207, bottom), DIMMED);
    EXPECT_EQ(c.get_pixel(15, 98), BACKDROP);
    EXPECT_EQ(c.get_pixel(208, 120), BACKDROP);
    EXPECT_EQ(c.get_pixel(100, 97), BACKDROP);
    EXPECT_EQ(c.get_pixel(100, bottom + 1), BACKDROP);
  }
}

TEST(FrameDrawing, PanelTitleColourAndScale) {
  const arcade::Rules& inv = frame_rules(GameId::invaders);
  Canvas c = viewport();
  // State 5 gives a red scale-2 title over rows 106–119, 8 below the panel top, with the green
  // line at 128 and the grey hint at 140.
  arcade::draw_overlay_panel(5, c, inv.panel, "GAME OVER", "LINE", std::string_view("HINT"));
  EXPECT_TRUE(row_has(c, 106, 119, arcade::RED));
  EXPECT_TRUE(row_has(c, 114, 119, arcade::RED));  // the lower half of a scale-2 title
  EXPECT_TRUE(row_has(c, 128, 134, arcade::GREEN));
  EXPECT_TRUE(row_has(c, 140, 146, arcade::GREY));

  Canvas w = viewport();
  const std::string_view wide = "ABCDEFGHIJKLMNOP";  // 95 pixels: 190 at scale 2 is too wide
  ASSERT_GE(2 * text_width(wide), 185);
  // At scale 1 the title keeps its top row 106 and is 7 rows tall, so nothing white reaches rows
  // 113–119. State 4 also gives white here, so Invaders' red set does not include 4.
  arcade::draw_overlay_panel(4, w, inv.panel, wide, "", std::nullopt);
  EXPECT_TRUE(row_has(w, 106, 112, arcade::WHITE));
  EXPECT_FALSE(row_has(w, 113, 119, arcade::WHITE));
}

TEST(FrameDrawing, HudShowsTheBetterOfScoreAndBest) {
  const arcade::Rules& inv = frame_rules(GameId::invaders);
  Canvas muted = viewport(), plain = viewport();
  arcade::draw_hud(muted, inv, 120, 80, true);
  arcade::draw_hud(plain, inv, 120, 80, false);
  EXPECT_TRUE(row_has(muted, 14, 20, arcade::YELLOW));
  // MUET, red, right-aligned on x 216.
  bool red = false;
  for (std::int32_t x = 190; x < 217; ++x)
    for (std::int32_t y = 4; y < 11; ++y) red = red || muted.get_pixel(x, y) == arcade::RED;
  EXPECT_TRUE(red);
  EXPECT_FALSE(row_has(plain, 4, 10, arcade::RED));
  // The record column shows 120 like the score column, so both draw the same glyph rows.
  Canvas record = viewport();
  // With best 0 the centre shows max(120, 0) = 120, the same as plain's max(120, 80), so the two
  // canvases must match pixel for pixel over that area.
  arcade::draw_hud(record, inv, 120, 0, false);
  for (std::int32_t x = 90; x < 135; ++x)
    for (std::int32_t y = 14; y < 21; ++y) ASSERT_EQ(record.get_pixel(x, y), plain.get_pixel(x, y));
}

}  // namespace
