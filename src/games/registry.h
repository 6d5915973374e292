// The table of the cabinet's games: one row per game, in GameId order, holding what the shell
// needs to list, name, start, describe and exercise it (key, title, controls, factory, frame row,
// the self-test's and the screenshot's scripted play). Adding a game is adding its module and its
// row; MENU_ORDER (game.h) places it in the menu.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "games/arcade_frame.h"
#include "games/context.h"
#include "games/game.h"

// How a scripted run steers.
enum class Steer : std::uint8_t {
  sweep,   // right held alone for `period` ticks, then left, and so on
  cycle,   // left, right, up, down in turn, each held alone for `period` ticks
  random,  // each of the four directions held or released at random every tick
};

// The self-test's play: steering before each update; after update j the action button is pressed
// and held for the next tick when j % action_every == 0, else released.
struct SelftestScript {
  Steer steer = Steer::sweep;
  std::uint32_t period = 90;
  std::uint32_t action_every = 1;
  bool every_season = false;  // played under every season, not only none and Halloween
};

// The screenshot's play before the picture: `ticks` updates (0: the game is shown as built);
// before update k the steering, and the action button pressed and held when k % action_every == 0,
// else released; after each update the action button pressed and held again when action_after.
struct ShotScript {
  std::uint32_t ticks = 400;
  Steer steer = Steer::sweep;
  std::uint32_t period = 70;
  std::uint32_t action_every = 1;
  bool action_after = true;
};

// The control lines of the game screen's side panel (French keys; empty entries end the list).
using Controls = std::array<std::string_view, 6>;

// One game's row.
struct GameRow {
  GameId id;
  std::string_view key;    // in files, on the wire and in screenshot names
  std::string_view title;  // as written, or a French key when translated
  bool translated;
  Controls controls;
  std::unique_ptr<Minigame> (*make)(const GameContext&);  // a fresh game
  const arcade::Rules& (*frame)();      // the game's frame row; null for a game with states of its own
  SelftestScript selftest;
  ShotScript shot;
};

// Every game's row, in GameId order.
std::span<const GameRow, GAME_COUNT> game_rows();
// The row of a game.
const GameRow& game_row(GameId id);
