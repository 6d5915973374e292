// The self-test mode: every game played without a window by scripted input until it reports a
// game over, at most 72,000 ticks per run, one line printed per run.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/season.h"
#include "games/game.h"
#include "games/registry.h"

class Sound;

inline constexpr std::uint32_t SELFTEST_TICK_LIMIT = 72000;

struct Input;

// Makes `b` the only button of `group` held, and presses it (scripted play).
void hold_only(Input& input, Button b, std::uint32_t group);
// ÉCHECS' scripted directions: each of left, right, up, down pressed and held with one chance in
// three, else released (one draw each, in that order).
void random_directions(Input& input);
// Sets the directions of scripted tick `tick` the way the script steers.
void steer(Input& input, Steer how, std::uint32_t period, std::uint32_t tick);
// Plays the screenshot's scripted ticks into a game before its picture.
void shot_pre_run(Minigame& game, const ShotScript& script, Sound& sound, const Theme& theme);

// The outcome of one run: the game-over event that ended it, or none when it never came.
struct SelftestRun {
  std::optional<GameEvent> game_over;
  std::uint32_t ticks = 0;  // ticks played
};

// Plays a fresh game of that kind under one season with the scripted input, at most `limit` ticks.
SelftestRun run_selftest_game(GameId id, Season season, Sound& sound, std::uint32_t limit = SELFTEST_TICK_LIMIT);
// The same with the game object given (the script is still the row's of `id`).
SelftestRun run_selftest_game(GameId id, Minigame& game, const Theme& theme, Sound& sound,
                              std::uint32_t limit = SELFTEST_TICK_LIMIT);

// The line printed for a run: "ok   invaders  none        score    120, vague 1" or
// "ÉCHEC <key> <season> pas de game over".
std::string selftest_line(GameId id, Season season, const SelftestRun& run);

// The seed of one run of the self-test, from its game and season keys ("chess.halloween").
std::uint64_t selftest_seed(GameId id, Season season);

// One run of the self-test: a game under a season.
struct SelftestRunKey {
  GameId game;
  Season season;

  bool operator==(const SelftestRunKey&) const = default;
};

// The 41 runs in their order: the games in menu order, INVADERS under every season, every other
// game under none and then halloween.
std::vector<SelftestRunKey> selftest_runs();

// The most ticks of a run from ZUVO_SELFTEST_TICKS's text: a decimal number from 1 to
// SELFTEST_TICK_LIMIT lowers the limit; absent or anything else, SELFTEST_TICK_LIMIT.
std::uint32_t selftest_tick_limit(const char* text);

// Runs the 41 runs (INVADERS under every season, every other game under none and halloween) in
// menu order, each from its own seed and for at most `limit` ticks, printing one line per run to
// `out`; true when any run failed.
bool run_selftest(std::ostream& out, std::uint32_t limit = SELFTEST_TICK_LIMIT);
