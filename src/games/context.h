// What a game is given when it is made, so that no game reaches for a global: the arcade games
// use none of it, the board games start their online matches through the match service. The App
// builds one from its services; the self-test, the screenshots and the tests make games with none.
#pragma once
#include <memory>

#include "games/game.h"
#include "online/match.h"

struct GameContext {
  MatchService match;  // empty: no match request reaches the service
};

// make_game with what the game may use.
std::unique_ptr<Minigame> make_game(GameId id, const GameContext& context);
