// Game identities and the factory; see game.h.
#include "games/game.h"

#include "games/asteroids.h"
#include "games/dada/dada.h"
#include "games/flappy.h"
#include "games/game2048.h"
#include "games/invaders.h"
#include "games/lander.h"
#include "games/mines.h"
#include "games/missiles.h"
#include "games/ping.h"
#include "games/snake.h"
#include "games/zuvonoid.h"
#include "games/zuvris.h"
#include "engine/i18n.h"

namespace {

// Indexed by GameId number, not by menu place. These keys are what game_from_key matches.
constexpr std::array<std::string_view, GAME_COUNT> KEYS = {
    "invaders", "zuvonoid", "ping",  "zuvris", "asteroids", "snake",      "frog",  "zuvoman", "zuvotron",
    "flappy",   "missiles", "lander", "mines", "2048",      "battleship", "chess", "dada",
};

// The translated flag says whether the text goes through tr or is shown as written.
struct Title {
  std::string_view text;
  bool translated;
};

// Also indexed by GameId number. The same order as KEYS must be kept.
constexpr std::array<Title, GAME_COUNT> TITLES = {{
    {"INVADERS", false},   {"ZUVONOID", false},   {"PING", false},           {"ZUVRIS", false},
    {"ASTÉROÏDES", true},  {"SERPENT", true},     {"GRENOUILLE", true},      {"ZUVO-MAN", false},
    {"ZUVOTRON", false},   {"FLAPPY ZUVO", false}, {"MISSILES", true},       {"ALUNISSAGE", true},
    {"DÉMINEUR", true},    {"2048", false},       {"BATAILLE NAVALE", true}, {"ÉCHECS", true},
    {"DADA", true},
}};

// GameId values run 0 to 16, so the enum value is also the index into KEYS and TITLES.
constexpr std::size_t index_of(GameId id) { return static_cast<std::size_t>(id); }

}  // namespace

// A linear search of MENU_ORDER. The fallback returns the id's own number.
std::size_t menu_position(GameId id) {
  for (std::size_t i = 0; i < MENU_ORDER.size(); ++i)
    if (MENU_ORDER[i] == id) return i;
  return index_of(id);  // unreachable: every GameId is in the menu
}

std::string_view game_key(GameId id) {
  const std::size_t i = index_of(id);
  // An index outside the table yields an empty view rather than reading past it.
  return i < KEYS.size() ? KEYS[i] : std::string_view{};
}

std::string game_title(GameId id) {
  const std::size_t i = index_of(id);
  if (i >= TITLES.size()) return {};
  const Title& t = TITLES[i];
  return t.translated ? tr(t.text) : std::string(t.text);
}

// The match is exact and case-sensitive. Any key outside KEYS gives nullopt.
std::optional<GameId> game_from_key(std::string_view key) {
  for (GameId id : ALL_GAMES)
    if (KEYS[index_of(id)] == key) return id;
  return std::nullopt;
}

// An id with no case here reaches default and yields nullptr, so callers must check the result.
std::unique_ptr<Minigame> make_game(GameId id) {
  switch (id) {
    case GameId::invaders:
      return std::make_unique<Invaders>();
    case GameId::zuvonoid:
      return std::make_unique<Zuvonoid>();
    case GameId::asteroids:
      return std::make_unique<Asteroids>();
    case GameId::missiles:
      return std::make_unique<Missiles>();
    case GameId::ping:
      return std::make_unique<Ping>();
    case GameId::snake:
      return std::make_unique<Snake>();
    case GameId::mines:
      return std::make_unique<Mines>();
    case GameId::game2048:
      return std::make_unique<Game2048>();
    case GameId::flappy:
      return std::make_unique<Flappy>();
    case GameId::zuvris:
      return std::make_unique<Zuvris>();
    case GameId::lander: {
      // The terrain is generated before the game is handed out, so the first update already sees
      // it.
      auto lander = std::make_unique<Lander>();
      lander->generate_terrain();
      return lander;
    }
    case GameId::dada:
      return std::make_unique<Dada>();
    default:
      return nullptr;
  }
}
