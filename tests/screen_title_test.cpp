// The title screen: the cursor on every entry and in every direction, the menu's choices (a fresh
// game with the best score, a factory that makes no game, the fixed entries), and the highlight
// drawn in the screens' colour.
#include "app/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "engine/i18n.h"
#include "support/screens_fixture.h"

using namespace screens_fixture;

namespace {

// Where each direction takes the cursor from each entry; -1: it stays.
struct TitleMoves {
  int cursor, up, down, left, right;
};

TEST(TitleCursor, EveryEntryAndDirection) {
  const TitleMoves table[] = {
      {0, 21, 4, 16, 1},   {1, 21, 5, 0, 2},    {2, 21, 6, 1, 3},    {3, 21, 7, 2, 4},    {4, 0, 8, 3, 5},
      {5, 1, 9, 4, 6},     {6, 2, 10, 5, 7},    {7, 3, 11, 6, 8},    {8, 4, 12, 7, 9},    {9, 5, 13, 8, 10},
      {10, 6, 14, 9, 11},  {11, 7, 15, 10, 12}, {12, 8, 16, 11, 13}, {13, 9, 17, 12, 14}, {14, 10, 17, 13, 15},
      {15, 11, 17, 14, 16}, {16, 12, 17, 15, 0}, {17, 16, 18, -1, -1}, {18, 17, 19, -1, -1}, {19, 18, 20, -1, -1},
      {20, 19, 21, -1, -1}, {21, 20, 0, -1, -1},
  };
  ASSERT_EQ(std::size(table), TITLE_ENTRIES);
  auto move = [](unsigned c, Button b) -> int {
    const auto m = title_cursor_move(c, bit(b));
    return m ? int(*m) : -1;
  };
  for (const TitleMoves& t : table) {
    SCOPED_TRACE("cursor " + std::to_string(t.cursor));
    const auto c = unsigned(t.cursor);
    EXPECT_EQ(move(c, Button::up), t.up);
    EXPECT_EQ(move(c, Button::down), t.down);
    EXPECT_EQ(move(c, Button::left), t.left);
    EXPECT_EQ(move(c, Button::right), t.right);
    EXPECT_FALSE(title_cursor_move(c, bit(Button::action)));
  }
}

TEST(TitleCursor, FirstDirectionWinsAndSideKeysOnFixedEntriesDoNothing) {
  EXPECT_EQ(title_cursor_move(5, bit(Button::up) | bit(Button::down)), 1u);
  EXPECT_EQ(title_cursor_move(5, bit(Button::left) | bit(Button::right)), 4u);
  EXPECT_EQ(title_cursor_move(17, bit(Button::left) | bit(Button::down)), 18u);
  EXPECT_FALSE(title_cursor_move(17, bit(Button::left) | bit(Button::right)));
}

TEST_F(ScreensTest, MovesTickAndBackGoesToQuitOnce) {
  auto app = make();
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->menu_cursor, 21u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});
  app->screen_input(press({Button::left}));  // nothing moves on QUITTER
  EXPECT_TRUE(take_sounds(*app).empty());

  app->menu_cursor = 7;
  app->screen_input(press({Button::back}));
  EXPECT_EQ(app->menu_cursor, 21u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});
  app->screen_input(press({Button::back}));  // already there: silent, and never quits
  EXPECT_TRUE(take_sounds(*app).empty());
  EXPECT_FALSE(app->quit);
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(ScreensTest, ChoosingAGameStartsAFreshOneWithTheBestScore) {
  auto app = make({Game{"zuvonoid", 700, 2, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)},
                   Game{"zuvonoid", 900, 3, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)},
                   Game{"invaders", 5000, 3, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)}});
  app->online.hall = {Entry{1, "x", 99999, 1, 1, "zuvo", false, "FR"}};
  app->menu_cursor = 1;  // ZUVONOID
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Playing>());
  EXPECT_EQ(app->game_id, GameId::zuvonoid);
  EXPECT_EQ(app->online.hall_key, "zuvonoid");
  EXPECT_TRUE(app->online.hall.empty());  // the old game's board went with the key
  ASSERT_EQ(probe.kinds, std::vector<GameId>{GameId::zuvonoid});
  EXPECT_EQ(probe.bests, std::vector<std::uint32_t>{900});
  EXPECT_EQ(syncs.size(), 1u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  // The same game again from the menu is a new object.
  app->screen = Screen::title();
  app->screen_input(press({Button::action}));
  EXPECT_EQ(probe.made, 2);
}

TEST_F(ScreensTest, AFactoryThatMakesNoGameStartsNothing) {
  auto app = make();
  game_available = false;
  Minigame* before = app->game.get();
  app->menu_cursor = 4;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(app->game.get(), before);
  EXPECT_EQ(app->game_id, GameId::invaders);
}

TEST_F(ScreensTest, FixedEntries) {
  auto app = make();
  app->game_id = GameId::chess;
  app->menu_cursor = ENTRY_HALL;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Hall>());
  EXPECT_EQ(app->online.hall_key, "chess");

  app->screen = Screen::title();
  app->online.nickname_status = NicknameStatus::error("X");
  app->menu_cursor = ENTRY_NICKNAME;
  app->screen_input(press({Button::confirm}));
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_EQ(app->screen.get<Screen::Nickname>()->text, "Bob");
  EXPECT_FALSE(app->screen.get<Screen::Nickname>()->submitted);
  EXPECT_TRUE(app->online.nickname_status.is_idle());

  app->screen = Screen::title();
  app->settings_cursor = 5;
  app->menu_cursor = ENTRY_SETTINGS;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_EQ(app->settings_cursor, 5u);  // kept from the last visit

  app->screen = Screen::title();
  app->menu_cursor = ENTRY_DONATION;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(urls, std::vector<std::string>{std::string(DONATION_PAGE_URL)});

  app->menu_cursor = ENTRY_QUIT;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->quit);
}

// ---- Drawing ----

TEST_F(ScreensTest, TitleHighlightsFollowTheSeason) {
  auto app = make();
  app->frame = 0;
  app->menu_cursor = 16;  // the lone game of the fifth row, at (72, 144)
  app->draw();
  // The arrow sits 11 pixels left of the label; its cells are in the screen colour.
  const std::int32_t left = 72 - text_width(game_title(MENU_ORDER[16])) / 2;
  bool arrow = false;
  for (std::int32_t y = 144; y < 151; ++y)
    for (std::int32_t x = left - 11; x < left - 6; ++x) arrow |= app->canvas.get_pixel(x, y) == GREEN;
  EXPECT_TRUE(arrow);
  EXPECT_EQ(app->canvas.get_pixel(left - 13, 141), mix_colour(GREEN, 0, 40));  // the highlight bar

  app->settings.season = "halloween";
  app->apply_season();
  ASSERT_EQ(app->season, Season::halloween);
  app->frame = 15;  // the arrow's dark half
  app->draw();
  const Colour sc = app->theme.title();
  EXPECT_NE(sc, GREEN);
  bool any_arrow = false;
  for (std::int32_t y = 144; y < 151; ++y)
    for (std::int32_t x = left - 11; x < left - 6; ++x) any_arrow |= app->canvas.get_pixel(x, y) == sc;
  EXPECT_FALSE(any_arrow);
}

}  // namespace
