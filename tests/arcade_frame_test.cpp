#include "games/arcade_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/sound.h"
#include "support/buttons.h"

namespace {

using arcade::Prologue;

using namespace buttons;

// SERPENT-like: 0 title, 1 play, 2 dying, 3 paused, 4 over; no saved state; back at over: title.
constexpr arcade::Rules SNAKE_LIKE = [] {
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
  arcade::Rules r = SNAKE_LIKE;
  r.back_over_leaves = true;
  return r;
}();
constexpr arcade::Rules ROUND_TO_TITLE = [] {
  arcade::Rules r = SNAKE_LIKE;
  r.back_pauses = arcade::states({1});
  r.back_to_title = arcade::states({2});
  return r;
}();
constexpr arcade::Rules BACK_ENDS = [] {
  arcade::Rules r = SNAKE_LIKE;
  r.back_ends_tick = true;
  return r;
}();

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

TEST(ArcadePrologue, FrameCounterWraps) {
  arcade::Frame f;
  f.frame = 0xFFFFFFFFu;
  std::vector<GameEvent> events;
  EXPECT_EQ(arcade::prologue(SNAKE_LIKE, f, Input{}, events), Prologue::counted);
  EXPECT_EQ(f.frame, 0u);
}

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

TEST(ArcadeFrame, ZeroPadding) {
  EXPECT_EQ(arcade::zero_pad(0, 5), "00000");
  EXPECT_EQ(arcade::zero_pad(1234, 6), "001234");
  EXPECT_EQ(arcade::zero_pad(123456, 5), "123456");
  EXPECT_EQ(arcade::zero_pad(4294967295u, 5), "4294967295");
}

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
  EXPECT_EQ(leftmost(c, arcade::WHITE, 13, 20), 112 - 29 / 2);
  Canvas c6(224, 256);
  arcade::draw_hud(c6, 5, 2345678, true, 6);
  EXPECT_EQ(leftmost(c6, arcade::WHITE, 13, 20), 112 - 41 / 2);  // 7 digits
  EXPECT_GE(leftmost(c6, arcade::RED, 4, 11), 216 - text_width(tr("MUET")));
  Canvas quiet(224, 256);
  arcade::draw_hud(quiet, 0, 0, false, 5);
  EXPECT_EQ(leftmost(quiet, arcade::RED, 4, 11), -1);
}

TEST(ArcadeDraw, PanelDimsItsRowsAndColumns) {
  Canvas c(224, 256);
  c.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  const arcade::PanelStyle style{110, 16, 207, 30, 185, arcade::states({4})};
  arcade::draw_overlay_panel(4, c, style, "", "", std::nullopt);
  EXPECT_EQ(c.get_pixel(16, 110), 0x1E1E1Eu);
  EXPECT_EQ(c.get_pixel(207, 153), 0x1E1E1Eu);
  EXPECT_EQ(c.get_pixel(15, 120), 0xFFFFFFu);
  EXPECT_EQ(c.get_pixel(208, 120), 0xFFFFFFu);
  EXPECT_EQ(c.get_pixel(100, 154), 0xFFFFFFu);  // 44 rows without a hint
  EXPECT_EQ(c.get_pixel(100, 109), 0xFFFFFFu);
  arcade::draw_overlay_panel(1, c, style, "", "", std::string_view("X"));
  EXPECT_EQ(c.get_pixel(100, 163), 0x1E1E1Eu);  // 54 rows with one
  EXPECT_EQ(c.get_pixel(100, 164), 0xFFFFFFu);
}

// dim_rect gives what scaling each pixel through get_pixel and put_pixel gives: every factor
// 0..255 (and brightening ones above), rectangles inside, across and outside a 224-wide viewport,
// on a canvas of varied channels with stray top bytes.
TEST(ArcadeDraw, DimRectMatchesThePerPixelScaling) {
  struct Rect {
    std::int32_t x, y, w, h;
  };
  const Rect rects[] = {{8, 30, 208, 208}, {-5, -3, 20, 12}, {200, 40, 40, 40}, {-10, 20, 300, 1},
                        {0, 0, 0, 5},      {0, 0, 5, -1},    {300, 0, 10, 10}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  Canvas base(240, 60);
  for (std::size_t i = 0; i < base.pixels.size(); ++i)
    base.pixels[i] = Colour(i * 0x9E3779B1u) & (i % 7 == 0 ? 0xFFFFFFFFu : 0xFFFFFFu);
  base.set_viewport(10, 4, 224, 256);  // clip (10, 4)-(234, 60)
  std::vector<std::uint32_t> factors;
  for (std::uint32_t k = 0; k < 256; ++k) factors.push_back(k);
  for (std::uint32_t k : {256u, 300u, 510u, 100000u}) factors.push_back(k);
  for (std::uint32_t k : factors)
    for (const Rect& r : rects) {
      Canvas got = base, want = base;
      arcade::dim_rect(got, r.x, r.y, r.w, r.h, k);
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
    const Colour want = r.style == &narrow ? arcade::RED : arcade::WHITE;
    const int w = text_width(title) * r.scale;
    EXPECT_EQ(leftmost(c, want, 118, 118 + 7 * r.scale), 112 - w / 2) << r.cells;
  }
  Canvas c(224, 256);
  arcade::draw_overlay_panel(1, c, narrow, "PAUSE", "L", std::string_view("H"));
  EXPECT_NE(leftmost(c, arcade::WHITE, 118, 132), -1);
  EXPECT_EQ(leftmost(c, arcade::RED, 118, 132), -1);
  EXPECT_NE(leftmost(c, arcade::GREEN, 140, 147), -1);
  EXPECT_NE(leftmost(c, arcade::GREY, 152, 159), -1);
}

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

}  // namespace
