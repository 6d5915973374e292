#include "games/frame.h"

#include <gtest/gtest.h>

#include "engine/gfx.h"
#include "engine/sound.h"

namespace {

// Hooks that record what the prologue asked of the game.
struct RecordingHooks : FrameHooks {
  const FrameRules& rules;
  GameFrame& frame;
  int new_games = 0, resumes = 0, titles = 0;
  RecordingHooks(const FrameRules& r, GameFrame& f) : rules(r), frame(f) {}
  void new_game(Sound&) {
    ++new_games;
    frame.state = rules.play_state;
  }
  void resumed(Sound&) { ++resumes; }
  void back_to_title() { ++titles; }
};

constexpr std::uint32_t A = bit(Button::action), C = bit(Button::confirm), P = bit(Button::pause),
                        B = bit(Button::back);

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
    const FrameRules& rules = frame_rules(c.game);
    GameFrame f;
    f.state = c.state;
    f.saved_state = c.saved;
    f.frame = 41;
    RecordingHooks hooks(rules, f);
    Input in;
    in.pressed = c.pressed;
    std::vector<GameEvent> events;
    const Prologue r = run_prologue(rules, f, in, sound, events, hooks);
    SCOPED_TRACE(testing::Message() << game_key(c.game) << " state " << int(c.state) << " pressed " << c.pressed);
    EXPECT_EQ(f.state, c.want_state);
    if (c.want_leave)
      EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::leave()});
    else
      EXPECT_TRUE(events.empty());
    EXPECT_EQ(f.frame, c.want_counted ? 42u : 41u);
    EXPECT_EQ(r == Prologue::go_on, c.want_go_on);
  }
}

TEST(FramePrologue, FrameCounterWraps) {
  Sound sound = Sound::silent();
  const FrameRules& rules = frame_rules(GameId::invaders);
  GameFrame f;
  f.frame = 0xFFFFFFFFu;
  RecordingHooks hooks(rules, f);
  std::vector<GameEvent> events;
  run_prologue(rules, f, Input{}, sound, events, hooks);
  EXPECT_EQ(f.frame, 0u);
}

TEST(FramePause, OperationActsOnlyInItsStates) {
  Sound sound = Sound::silent();
  const FrameRules& inv = frame_rules(GameId::invaders);
  for (std::uint8_t s = 0; s < 6; ++s) {
    GameFrame f;
    f.state = s;
    pause_operation(inv, f, sound);
    EXPECT_EQ(f.state, s == 1 ? 4 : s) << int(s);
  }
  GameFrame m;
  m.state = 2;
  pause_operation(frame_rules(GameId::missiles), m, sound);
  EXPECT_EQ(m.state, 3);
  EXPECT_EQ(m.saved_state, 2);
}

TEST(FramePause, SirenStoppedOnlyWhereTheRowSaysSo) {
  for (GameId id : {GameId::invaders, GameId::asteroids, GameId::missiles}) {
    Sound sound = Sound::silent();
    sound.start_loop();
    GameFrame f;
    f.state = 1;
    pause_operation(frame_rules(id), f, sound);
    EXPECT_EQ(sound.is_looping(Sfx::siren), id == GameId::missiles) << game_key(id);
  }
}

struct ExtraLifeCase {
  GameId game;
  std::vector<std::uint32_t> gains;
  std::uint32_t want_granted;
};

TEST(FrameScoring, ExtraLivesAtEachGamesThresholds) {
  const ExtraLifeCase cases[] = {
      {GameId::invaders, {1490, 10}, 1},
      {GameId::invaders, {1499}, 0},
      {GameId::invaders, {1500, 1500, 5000}, 1},  // once per game
      {GameId::missiles, {25000}, 2},             // one big bonus, two cities
      {GameId::missiles, {9999, 1, 10000}, 2},
      {GameId::asteroids, {100000}, 10},
      {GameId::zuvonoid, {20000, 30000, 100000}, 2},
      {GameId::ping, {100000}, 0},
  };
  for (const auto& c : cases) {
    Sound sound = Sound::silent();
    GameFrame f;
    f.best = 3000;
    std::uint32_t granted = 0, total = 0;
    for (std::uint32_t g : c.gains) {
      granted += add_points(frame_rules(c.game), f, g, sound);
      total += g;
    }
    EXPECT_EQ(granted, c.want_granted) << game_key(c.game) << " " << total;
    EXPECT_EQ(f.score, total);
    EXPECT_EQ(f.best, std::max(3000u, total));
    EXPECT_EQ(sound.is_playing(Sfx::fanfare), c.want_granted > 0);
  }
}

TEST(FrameScoring, ScoreSaturates) {
  Sound sound = Sound::silent();
  GameFrame f;
  f.score = 0xFFFFFF00u;
  add_points(frame_rules(GameId::ping), f, 0x1000, sound);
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
  const FrameRules& inv = frame_rules(GameId::invaders);
  for (bool hint : {true, false}) {
    Canvas c = viewport();
    c.fill_rect(0, 0, 224, 256, BACKDROP);
    draw_panel(c, inv, 4, "", "", hint ? std::optional<std::string_view>("") : std::nullopt);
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
  const FrameRules& inv = frame_rules(GameId::invaders);
  Canvas c = viewport();
  draw_panel(c, inv, 5, "GAME OVER", "LINE", std::string_view("HINT"));
  EXPECT_TRUE(row_has(c, 106, 119, FRAME_RED));
  EXPECT_TRUE(row_has(c, 114, 119, FRAME_RED));  // the lower half of a scale-2 title
  EXPECT_TRUE(row_has(c, 128, 134, FRAME_GREEN));
  EXPECT_TRUE(row_has(c, 140, 146, FRAME_GREY));

  Canvas w = viewport();
  const std::string_view wide = "ABCDEFGHIJKLMNOP";  // 95 pixels: 190 at scale 2 is too wide
  ASSERT_GE(2 * text_width(wide), 185);
  draw_panel(w, inv, 4, wide, "", std::nullopt);
  EXPECT_TRUE(row_has(w, 106, 112, FRAME_WHITE));
  EXPECT_FALSE(row_has(w, 113, 119, FRAME_WHITE));
}

TEST(FrameDrawing, HudShowsTheBetterOfScoreAndBest) {
  const FrameRules& inv = frame_rules(GameId::invaders);
  Canvas muted = viewport(), plain = viewport();
  draw_hud(muted, inv, 120, 80, true);
  draw_hud(plain, inv, 120, 80, false);
  EXPECT_TRUE(row_has(muted, 14, 20, FRAME_YELLOW));
  // MUET, red, right-aligned on x 216.
  bool red = false;
  for (std::int32_t x = 190; x < 217; ++x)
    for (std::int32_t y = 4; y < 11; ++y) red = red || muted.get_pixel(x, y) == FRAME_RED;
  EXPECT_TRUE(red);
  EXPECT_FALSE(row_has(plain, 4, 10, FRAME_RED));
  // The record column shows 120 like the score column, so both draw the same glyph rows.
  Canvas record = viewport();
  draw_hud(record, inv, 120, 0, false);
  for (std::int32_t x = 90; x < 135; ++x)
    for (std::int32_t y = 14; y < 21; ++y) ASSERT_EQ(record.get_pixel(x, y), plain.get_pixel(x, y));
}
