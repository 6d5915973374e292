// The rows of the shooting and paddle games on the game frame: the prologue with hooks, the
// siren, the thresholds of extra lives, and the panel and score line where each row puts them.
#include <gtest/gtest.h>

#include "engine/gfx.h"
#include "engine/sound.h"
#include "games/arcade_frame.h"
#include "games/asteroids.h"
#include "games/invaders.h"
#include "games/missiles.h"
#include "games/ping.h"
#include "games/zuvonoid.h"
#include "support/buttons.h"

namespace {

// The frame row of a shooting or paddle game.
const arcade::Rules& frame_rules(GameId id) {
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

using namespace buttons;

struct PrologueCase {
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
const PrologueCase PROLOGUE_CASES[] = {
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

}  // namespace

TEST(FramePrologue, StateButtonsTable) {
  Sound sound = Sound::silent();
  for (const PrologueCase& c : PROLOGUE_CASES) {
    const arcade::Rules& rules = frame_rules(c.game);
    arcade::Frame f;
    f.state = c.state;
    f.saved_state = c.saved;
    f.frame = 41;
    RecordingHooks hooks(f);
    Input in;
    in.pressed = c.pressed;
    std::vector<GameEvent> events;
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
  arcade::prologue(rules, f, Input{}, &sound, events, hooks);
  EXPECT_EQ(f.frame, 0u);
}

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

TEST(FrameScoring, ScoreSaturates) {
  Sound sound = Sound::silent();
  arcade::Frame f;
  f.score = 0xFFFFFF00u;
  arcade::add_points(frame_rules(GameId::ping), f, 0x1000, sound);
  EXPECT_EQ(f.score, 0xFFFFFFFFu);
  EXPECT_EQ(f.best, 0xFFFFFFFFu);
}

namespace {

constexpr Colour BACKDROP = 0xFFFFFF;
constexpr Colour DIMMED = 0x1E1E1E;  // floor(255 * 30 / 255) per channel

// Whether some pixel of the rows y0..y1 (inclusive) has the colour.
bool row_has(const Canvas& c, std::int32_t y0, std::int32_t y1, Colour colour) {
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t x = 0; x < 224; ++x)
      if (c.get_pixel(x, y) == colour) return true;
  return false;
}

Canvas viewport() {
  Canvas c(480, 270);
  c.set_viewport(128, 7, 224, 256);
  return c;
}

}  // namespace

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
  arcade::draw_overlay_panel(5, c, inv.panel, "GAME OVER", "LINE", std::string_view("HINT"));
  EXPECT_TRUE(row_has(c, 106, 119, arcade::RED));
  EXPECT_TRUE(row_has(c, 114, 119, arcade::RED));  // the lower half of a scale-2 title
  EXPECT_TRUE(row_has(c, 128, 134, arcade::GREEN));
  EXPECT_TRUE(row_has(c, 140, 146, arcade::GREY));

  Canvas w = viewport();
  const std::string_view wide = "ABCDEFGHIJKLMNOP";  // 95 pixels: 190 at scale 2 is too wide
  ASSERT_GE(2 * text_width(wide), 185);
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
  arcade::draw_hud(record, inv, 120, 0, false);
  for (std::int32_t x = 90; x < 135; ++x)
    for (std::int32_t y = 14; y < 21; ++y) ASSERT_EQ(record.get_pixel(x, y), plain.get_pixel(x, y));
}
