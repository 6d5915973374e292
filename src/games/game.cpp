// Game identities and the factory; see game.h.
#include "games/game.h"

namespace {

constexpr std::array<std::string_view, GAME_COUNT> KEYS = {
    "invaders", "zuvonoid", "ping",  "zuvris", "asteroids", "snake",      "frog",  "zuvoman", "zuvotron",
    "flappy",   "missiles", "lander", "mines", "2048",      "battleship", "chess", "dada",
};

constexpr std::size_t index_of(GameId id) { return static_cast<std::size_t>(id); }

}  // namespace

std::size_t menu_position(GameId id) {
  for (std::size_t i = 0; i < MENU_ORDER.size(); ++i)
    if (MENU_ORDER[i] == id) return i;
  return index_of(id);  // unreachable: every GameId is in the menu
}

std::string_view game_key(GameId id) {
  const std::size_t i = index_of(id);
  return i < KEYS.size() ? KEYS[i] : std::string_view{};
}

std::optional<GameId> game_from_key(std::string_view key) {
  for (GameId id : ALL_GAMES)
    if (KEYS[index_of(id)] == key) return id;
  return std::nullopt;
}

std::unique_ptr<Minigame> make_game(GameId id) {
  switch (id) {
    default:
      return nullptr;
  }
}
