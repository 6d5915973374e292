#include "games/game.h"

#include "games/invaders.h"
#include "engine/i18n.h"

#include <gtest/gtest.h>

#include <set>

TEST(GameId, MenuPositionInvertsMenuOrder) {
  std::set<GameId> seen(MENU_ORDER.begin(), MENU_ORDER.end());
  EXPECT_EQ(seen.size(), GAME_COUNT);
  for (std::size_t i = 0; i < MENU_ORDER.size(); ++i) EXPECT_EQ(menu_position(MENU_ORDER[i]), i);
  EXPECT_EQ(menu_position(GameId::ping), 11u);
  EXPECT_EQ(menu_position(GameId::frog), 6u);
  EXPECT_EQ(menu_position(GameId::zuvotron), 10u);
}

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
  EXPECT_EQ(static_cast<std::uint32_t>(GameEvent::game_over(5, 2).kind), 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(GameEvent::leave().kind), 1u);
  EXPECT_EQ(GameEvent::game_over(120, 3).score, 120u);
  EXPECT_EQ(GameEvent::game_over(120, 3).wave, 3u);
  EXPECT_EQ(GameEvent::leave(), (GameEvent{GameEvent::Kind::leave, 0, 0}));
}

TEST(GameTitle, TranslatedOnlyWhereTheTitleIsFrench) {
  EXPECT_EQ(game_title(GameId::invaders), "INVADERS");
  EXPECT_EQ(game_title(GameId::game2048), "2048");
  EXPECT_EQ(game_title(GameId::flappy), "FLAPPY ZUVO");
  EXPECT_EQ(game_title(GameId::asteroids), tr("ASTÉROÏDES"));
  EXPECT_NE(translate("ASTÉROÏDES", Language::english), "ASTÉROÏDES");
  EXPECT_EQ(game_title(GameId::chess), tr("ÉCHECS"));
  for (GameId id : ALL_GAMES) EXPECT_FALSE(game_title(id).empty());
}

TEST(MakeGame, FreshGamesTakeNoTextAndMissingOnesAreNull) {
  for (GameId id : ALL_GAMES) {
    auto game = make_game(id);
    if (id == GameId::invaders) {
      ASSERT_NE(game, nullptr);
    }
    if (game) {
      EXPECT_FALSE(game->wants_text_input()) << game_key(id);
    }
  }
  EXPECT_NE(make_game(GameId::dada), nullptr);
}

TEST(MakeGame, GamesAreIndependent) {
  auto a = make_game(GameId::invaders), b = make_game(GameId::invaders);
  a->set_best(900);
  auto& ia = dynamic_cast<Invaders&>(*a);
  auto& ib = dynamic_cast<Invaders&>(*b);
  EXPECT_EQ(ia.core.best, 900u);
  EXPECT_EQ(ib.core.best, 0u);
  EXPECT_EQ(ib.core.state, Invaders::TITLE);
}
