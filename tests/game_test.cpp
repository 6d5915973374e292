// The game identities and the registry's rows: keys, titles, menu places, controls, factories and
// the games' frame rows.
#include "games/game.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/invaders.h"
#include "games/registry.h"

// MENU_ORDER as a set has GAME_COUNT members, so each game appears once; with
// menu_position(MENU_ORDER[i]) == i this makes menu_position the exact inverse of the order.
TEST(GameId, MenuPositionInvertsMenuOrder) {
  std::set<GameId> seen(MENU_ORDER.begin(), MENU_ORDER.end());
  EXPECT_EQ(seen.size(), GAME_COUNT);
  for (std::size_t i = 0; i < MENU_ORDER.size(); ++i) EXPECT_EQ(menu_position(MENU_ORDER[i]), i);
  EXPECT_EQ(menu_position(GameId::ping), 11u);
  EXPECT_EQ(menu_position(GameId::frog), 6u);
  EXPECT_EQ(menu_position(GameId::zuvotron), 10u);
}

// Each key must be non-empty and map back to its own id, and the set reaching GAME_COUNT shows no
// two games share a key; a capitalised name and the empty string map to no game.
TEST(GameId, KeysAreDistinctAndRoundTrip) {
  std::set<std::string_view> keys;
  for (GameId id : ALL_GAMES) {
    auto key = game_key(id);
    EXPECT_FALSE(key.empty());
    keys.insert(key);
    EXPECT_EQ(game_from_key(key), id) << key;
  }
  EXPECT_EQ(keys.size(), GAME_COUNT);
  EXPECT_EQ(game_key(GameId::game2048), "2048");
  EXPECT_EQ(game_key(GameId::battleship), "battleship");
  EXPECT_EQ(game_from_key("Invaders"), std::nullopt);
  EXPECT_EQ(game_from_key(""), std::nullopt);
}

TEST(GameEvent, KindsAndPayload) {
  // The kinds are checked as raw numbers, game_over 0 and leave 1, so reordering Kind breaks this
  // test.
  EXPECT_EQ(static_cast<std::uint32_t>(GameEvent::game_over(5, 2).kind), 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(GameEvent::leave().kind), 1u);
  EXPECT_EQ(GameEvent::game_over(120, 3).score, 120u);
  EXPECT_EQ(GameEvent::game_over(120, 3).wave, 3u);
  // leave carries zero for both score and wave, so it compares equal to a brace-built record.
  EXPECT_EQ(GameEvent::leave(), (GameEvent{GameEvent::Kind::leave, 0, 0}));
}

// The first three rows read the same in every language, so only the last two show that a title is
// translated.
TEST(GameTitle, TranslatedOnlyWhereTheTitleIsFrench) {
  struct Case {
    GameId id;
    const char* french;
    const char* english;
    const char* spanish;
  };
  const Case cases[] = {
      {GameId::invaders, "INVADERS", "INVADERS", "INVADERS"},
      {GameId::game2048, "2048", "2048", "2048"},
      {GameId::flappy, "FLAPPY ZUVO", "FLAPPY ZUVO", "FLAPPY ZUVO"},
      {GameId::asteroids, "ASTÉROÏDES", "SPACE ROCKS", "ASTEROIDES"},
      {GameId::chess, "ÉCHECS", "CHESS", "AJEDREZ"},
  };
  for (const Case& c : cases) {
    // English and Spanish pick their own column; any other language falls back to the French one.
    const Language l = language();
    EXPECT_EQ(game_title(c.id), l == Language::english ? c.english : l == Language::spanish ? c.spanish : c.french)
        << c.french;
  }
  for (GameId id : ALL_GAMES) EXPECT_FALSE(game_title(id).empty());
}

// A fresh game of every id must exist and must not be asking for text input yet.
TEST(MakeGame, EveryGameIsMadeAndTakesNoTextWhenFresh) {
  for (GameId id : ALL_GAMES) {
    const auto game = make_game(id);
    ASSERT_NE(game, nullptr) << game_key(id);
    EXPECT_FALSE(game->wants_text_input()) << game_key(id);
  }
}

// Two Invaders from the same factory: set_best on one leaves the other's best at 0 and its state
// at TITLE, so each make_game call yields a separate object with no shared best score.
TEST(MakeGame, GamesAreIndependent) {
  auto a = make_game(GameId::invaders), b = make_game(GameId::invaders);
  a->set_best(900);
  // A reference dynamic_cast throws std::bad_cast if the factory built another type, which fails
  // the test.
  auto& ia = dynamic_cast<Invaders&>(*a);
  auto& ib = dynamic_cast<Invaders&>(*b);
  EXPECT_EQ(ia.core.best, 900u);
  EXPECT_EQ(ib.core.best, 0u);
  EXPECT_EQ(ib.core.state, Invaders::TITLE);
}

// Row i must hold the game whose id converts to i, and game_row must return that very element, not
// a copy.
TEST(Registry, OneRowPerGameAtItsNumber) {
  ASSERT_EQ(game_rows().size(), GAME_COUNT);
  for (std::size_t i = 0; i < GAME_COUNT; ++i) {
    const GameRow& row = game_rows()[i];
    EXPECT_EQ(std::size_t(row.id), i);
    EXPECT_EQ(&game_row(row.id), &row);
    EXPECT_NE(row.make, nullptr) << row.key;
    // The board games keep their own states; every other game runs on the arcade frame.
    const bool board = row.id == GameId::battleship || row.id == GameId::chess || row.id == GameId::dada;
    EXPECT_EQ(row.frame == nullptr, board) << row.key;
  }
}

// The back hint must be the last non-empty line; empty lines after it are padding, as snake's back
// at index 4 and empty index 5 show.
TEST(Registry, ControlsEndWithBack) {
  for (const GameRow& row : game_rows()) {
    std::string_view last;
    for (std::string_view line : row.controls)
      if (!line.empty()) last = line;
    EXPECT_EQ(last, "ÉCHAP RETOUR") << row.key;
  }
  EXPECT_EQ(game_row(GameId::mines).controls[2], "ENTRÉE DRAPEAU");
  EXPECT_EQ(game_row(GameId::snake).controls[4], "ÉCHAP RETOUR");
  EXPECT_TRUE(game_row(GameId::snake).controls[5].empty());
}

// Only rows with a frame are checked: over must follow paused directly.
TEST(Registry, FrameRowsKeepPausedAndOverLast) {
  for (const GameRow& row : game_rows()) {
    if (!row.frame) continue;
    const arcade::Rules& r = row.frame();
    EXPECT_EQ(r.over, r.paused + 1) << row.key;
    for (std::uint8_t s = 0; s < 32; ++s) {
      // Running states are 1 to paused - 1; each state from 0 to 31 outside that range must be
      // absent from both pause masks.
      const bool running = s >= 1 && s < r.paused;
      if (!running) {
        EXPECT_FALSE(arcade::has(r.key_pauses, s)) << row.key << " " << int(s);
        EXPECT_FALSE(arcade::has(r.op_pauses, s)) << row.key << " " << int(s);
      }
    }
  }
  // Invaders pauses at 4, so it runs in states 1 to 3 and ends at 5.
  EXPECT_EQ(game_row(GameId::invaders).frame().paused, 4);  // row pointer to the game's own rules
  // Equal addresses show the row's frame function returns Invaders::rules() itself.
  EXPECT_EQ(&game_row(GameId::invaders).frame(), &Invaders::rules());
}

// Every game with a frame row runs on the arcade base with that row, and the base's read-only view
// is the record the game plays on: a start key enters state 1, the pause operation the row's paused
// state, and a paused tick counts a frame.
TEST(Registry, FrameGamesRunOnTheBaseWithTheirRow) {
  Sound sound = Sound::silent();
  const Theme theme = Theme::for_season(Season::none);
  for (const GameRow& row : game_rows()) {
    if (!row.frame) continue;
    SCOPED_TRACE(row.key);
    const std::unique_ptr<Minigame> made = make_game(row.id);
    // The pointer is null for a game not built on arcade::Game, which the ASSERT turns into a
    // failure.
    const auto* game = dynamic_cast<const arcade::Game*>(made.get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->frame().state, 0);
    std::vector<GameEvent> events;
    Input start;
    // Setting both pressed and held to confirm makes the start a fresh press.
    start.pressed = start.held = bit(Button::confirm);
    made->update(start, sound, theme, events);
    EXPECT_EQ(game->frame().state, 1);
    made->pause(sound);
    EXPECT_EQ(game->frame().state, row.frame().paused);
    // While paused, a tick still adds one to the frame counter but leaves the state alone and
    // emits no events.
    const std::uint32_t frames = game->frame().frame;
    made->update(Input{}, sound, theme, events);
    EXPECT_EQ(game->frame().frame, frames + 1);
    EXPECT_EQ(game->frame().state, row.frame().paused);
    EXPECT_TRUE(events.empty());
  }
}

// Only games whose scripts differ are listed; chess alone has action_after false, and dada's shot
// runs zero ticks.
TEST(Registry, ScriptsOfTheGamesThatDiffer) {
  struct Case {
    GameId id;
    Steer selftest_steer;
    std::uint32_t selftest_action_every;
    std::uint32_t shot_ticks;
    Steer shot_steer;
    std::uint32_t shot_action_every;
    bool action_after;
  };
  const Case cases[] = {
      {GameId::invaders, Steer::sweep, 1, 400, Steer::sweep, 1, true},
      {GameId::zuvris, Steer::sweep, 30, 700, Steer::sweep, 40, true},
      {GameId::game2048, Steer::cycle, 1, 400, Steer::sweep, 1, true},
      {GameId::battleship, Steer::sweep, 1, 2400, Steer::sweep, 1, true},
      {GameId::chess, Steer::random, 3, 1500, Steer::random, 3, false},
      {GameId::dada, Steer::sweep, 1, 0, Steer::sweep, 1, true},
  };
  for (const Case& c : cases) {
    const GameRow& row = game_row(c.id);
    EXPECT_EQ(row.selftest.steer, c.selftest_steer) << row.key;
    EXPECT_EQ(row.selftest.action_every, c.selftest_action_every) << row.key;
    EXPECT_EQ(row.shot.ticks, c.shot_ticks) << row.key;
    EXPECT_EQ(row.shot.steer, c.shot_steer) << row.key;
    EXPECT_EQ(row.shot.action_every, c.shot_action_every) << row.key;
    EXPECT_EQ(row.shot.action_after, c.action_after) << row.key;
  }
  // every_season and period are checked on single rows: invaders and ping differ in every_season,
  // snake and 2048 in period.
  EXPECT_EQ(game_row(GameId::invaders).selftest.every_season, true);
  EXPECT_EQ(game_row(GameId::ping).selftest.every_season, false);
  EXPECT_EQ(game_row(GameId::snake).selftest.period, 90u);
  EXPECT_EQ(game_row(GameId::game2048).selftest.period, 8u);
  EXPECT_EQ(game_row(GameId::snake).shot.period, 70u);
}
