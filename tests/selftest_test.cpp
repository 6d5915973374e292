#include "app/selftest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "base/rng.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

// A game that records the input of every tick and reports what a script tells it to.
class ScriptedGame : public Minigame {
 public:
  std::vector<std::vector<GameEvent>> script;  // events pushed at each tick
  std::vector<Input> seen;
  mutable std::vector<std::size_t> render_ticks;  // the tick of each render

  void update(const Input& input, Sound&, const Theme&, std::vector<GameEvent>& events) override {
    if (seen.size() < script.size())
      for (const auto& e : script[seen.size()]) events.push_back(e);
    seen.push_back(input);
  }
  void render(Canvas&, const Theme&, bool) const override { render_ticks.push_back(seen.size() - 1); }
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }
};

Sound& quiet_sound() {
  static Sound sound = Sound::silent(0.0f, true);
  return sound;
}

}  // namespace

TEST(Selftest, LineFormats) {
  SelftestRun passed{GameEvent::game_over(120, 1), 10};
  EXPECT_EQ(selftest_line(GameId::invaders, Season::none, passed), "ok   invaders  none        score    120, vague 1");
  EXPECT_EQ(selftest_line(GameId::battleship, Season::aprilfools, SelftestRun{}),
            "ÉCHEC battleship aprilfools  pas de game over");
  EXPECT_EQ(selftest_line(GameId::game2048, Season::halloween, SelftestRun{GameEvent::game_over(1234567, 12), 1}),
            "ok   2048      halloween   score 1234567, vague 12");
}

TEST(Selftest, GameOverOnFirstTickAndLeaveEventsDoNotEndTheRun) {
  const Theme theme = Theme::for_season(Season::none);
  ScriptedGame first;
  first.script = {{GameEvent::game_over(5, 2)}};
  auto run = run_selftest_game(GameId::snake, first, theme, quiet_sound());
  ASSERT_TRUE(run.game_over);
  EXPECT_EQ(*run.game_over, GameEvent::game_over(5, 2));
  EXPECT_EQ(run.ticks, 1u);
  EXPECT_EQ(first.render_ticks, std::vector<std::size_t>{0});  // rendered once, after its only update

  // A leave is taken out alone; the game over pushed before it in the same tick waits one tick.
  ScriptedGame late;
  late.script = {{}, {GameEvent::game_over(9, 1), GameEvent::leave()}};
  run = run_selftest_game(GameId::snake, late, theme, quiet_sound());
  ASSERT_TRUE(run.game_over);
  EXPECT_EQ(run.ticks, 3u);
  EXPECT_EQ(run.game_over->score, 9u);
}

TEST(Selftest, ScriptedInputPerGame) {
  const Theme theme = Theme::for_season(Season::none);
  ScriptedGame zuvris;
  auto run = run_selftest_game(GameId::zuvris, zuvris, theme, quiet_sound(), 200);
  EXPECT_FALSE(run.game_over);
  EXPECT_EQ(run.ticks, 200u);
  for (std::uint32_t j = 0; j < 200; ++j) {
    const Input& in = zuvris.seen[j];
    const bool action = j == 0 || (j - 1) % 30 == 0;
    EXPECT_EQ(in.was_pressed(Button::action), action) << j;
    EXPECT_EQ(in.is_held(Button::action), action) << j;
    const bool right = (j / 90) % 2 == 0;
    EXPECT_EQ(in.is_held(Button::right), right) << j;
    EXPECT_EQ(in.is_held(Button::left), !right) << j;
    EXPECT_FALSE(in.is_held(Button::up) || in.is_held(Button::down));
  }
  std::vector<std::size_t> every_seventh;
  for (std::size_t j = 0; j < 200; j += 7) every_seventh.push_back(j);  // 0, 7, ..., 196: after that tick's update
  EXPECT_EQ(zuvris.render_ticks, every_seventh);

  ScriptedGame g2048;
  run_selftest_game(GameId::game2048, g2048, theme, quiet_sound(), 40);
  const Button cycle[] = {Button::left, Button::right, Button::up, Button::down};
  for (std::uint32_t j = 0; j < 40; ++j) {
    const Button want = cycle[(j / 8) % 4];
    for (Button b : cycle) EXPECT_EQ(g2048.seen[j].is_held(b), b == want) << j;
    EXPECT_TRUE(g2048.seen[j].was_pressed(want));
    EXPECT_TRUE(g2048.seen[j].was_pressed(Button::action));
  }

  ScriptedGame chess;
  run_selftest_game(GameId::chess, chess, theme, quiet_sound(), 12);
  for (std::uint32_t j = 0; j < 12; ++j)
    EXPECT_EQ(chess.seen[j].was_pressed(Button::action), j == 0 || (j - 1) % 3 == 0) << j;
}

// ---- Every game's scripted run ----

// A game the self-test plays, the seed of its runs and the least wave its game over reports.
struct ScriptedRunCase {
  GameId game;
  std::uint64_t seed;
  std::uint32_t least_wave;
};

constexpr ScriptedRunCase SCRIPTED_RUNS[] = {
    {GameId::invaders, 2024, 1}, {GameId::zuvonoid, 99, 1}, {GameId::ping, 11, 1},      {GameId::zuvris, 5, 1},
    {GameId::asteroids, 99, 1},  {GameId::snake, 5, 1},     {GameId::flappy, 5, 1},     {GameId::missiles, 7, 1},
    {GameId::lander, 11, 1},     {GameId::mines, 11, 1},    {GameId::game2048, 3, 3},   {GameId::frog, 5, 1},
    {GameId::zuvoman, 5, 1},     {GameId::zuvotron, 5, 1},  {GameId::battleship, 5, 1}, {GameId::chess, 5, 1},
    {GameId::dada, 8, 1},
};

class ScriptedRun : public ::testing::TestWithParam<std::tuple<ScriptedRunCase, Season>> {};

// Each game's script, seeded, reaches a game over within the tick limit under both seasons.
TEST_P(ScriptedRun, ReachesAGameOver) {
  const auto& [c, season] = GetParam();
  rng::seed(c.seed);
  Sound sound = Sound::silent();
  const SelftestRun run = run_selftest_game(c.game, season, sound);
  ASSERT_TRUE(run.game_over.has_value());
  EXPECT_EQ(run.game_over->kind, GameEvent::Kind::game_over);
  EXPECT_LT(run.ticks, SELFTEST_TICK_LIMIT);
  EXPECT_GE(run.game_over->wave, c.least_wave);
}

INSTANTIATE_TEST_SUITE_P(Games, ScriptedRun,
                         ::testing::Combine(::testing::ValuesIn(SCRIPTED_RUNS),
                                            ::testing::Values(Season::none, Season::halloween)),
                         [](const auto& param_info) {
                           return std::string(game_key(std::get<0>(param_info.param).game)) + "_" +
                                  std::string(season_key(std::get<1>(param_info.param)));
                         });

// The seed of a run comes from its game and season keys alone.
TEST(Selftest, EachRunHasItsOwnSeed) {
  EXPECT_EQ(selftest_seed(GameId::chess, Season::none), selftest_seed(GameId::chess, Season::none));
  EXPECT_NE(selftest_seed(GameId::chess, Season::none), selftest_seed(GameId::chess, Season::halloween));
  EXPECT_NE(selftest_seed(GameId::chess, Season::none), selftest_seed(GameId::dada, Season::none));
}

// The runs in their order: the games in menu order, INVADERS under the nine seasons, every other
// game under none and then halloween.
TEST(Selftest, RunList) {
  using G = GameId;
  using S = Season;
  std::vector<SelftestRunKey> want;
  for (S s : {S::none, S::newyear, S::valentine, S::aprilfools, S::easter, S::musicday, S::bastille, S::halloween,
              S::christmas})
    want.push_back({G::invaders, s});
  for (G g : {G::zuvonoid, G::zuvris, G::asteroids, G::snake, G::zuvoman, G::frog, G::missiles, G::flappy, G::lander,
              G::zuvotron, G::ping, G::mines, G::game2048, G::battleship, G::chess, G::dada}) {
    want.push_back({g, S::none});
    want.push_back({g, S::halloween});
  }
  ASSERT_EQ(want.size(), 41u);
  const std::vector<SelftestRunKey> runs = selftest_runs();
  ASSERT_EQ(runs.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(runs[i].game, want[i].game) << i;
    EXPECT_EQ(runs[i].season, want[i].season) << i;
  }
}

// ZUVO_SELFTEST_TICKS: a number from 1 to 72,000 written plainly lowers the limit; anything else
// leaves it as it is.
TEST(Selftest, TickLimitFromTheEnvironment) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {nullptr, SELFTEST_TICK_LIMIT}, {"", SELFTEST_TICK_LIMIT},    {"1", 1},
      {"600", 600},                   {"72000", 72000},             {"72001", SELFTEST_TICK_LIMIT},
      {"0", SELFTEST_TICK_LIMIT},     {"-5", SELFTEST_TICK_LIMIT},  {"+5", SELFTEST_TICK_LIMIT},
      {" 5", SELFTEST_TICK_LIMIT},    {"12x", SELFTEST_TICK_LIMIT}, {"99999999999", SELFTEST_TICK_LIMIT},
  };
  for (const auto& [text, limit] : cases) EXPECT_EQ(selftest_tick_limit(text), limit) << (text ? text : "(unset)");
}

// With too few ticks for any game to end, every run fails, and so does the program.
TEST(Selftest, ARunWithoutAGameOverFailsTheProgram) {
  const test_support::TempFolder data("selftest-short");
  int status = -1;
  const std::string out = child::shell_output(
      "ZUVO_DATA=" + data.path().string() + " ZUVO_SELFTEST_TICKS=2 " + ZUVO_BINARY + " --selftest", &status);
  ASSERT_NE(status, -1);
  std::ostringstream here;
  EXPECT_TRUE(run_selftest(here, 2));
  EXPECT_EQ(here.str(), out);
  std::istringstream lines(out);
  std::string line;
  std::size_t count = 0;
  for (; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.rfind("ÉCHEC ", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(" pas de game over")) << line;
  }
  EXPECT_EQ(count, 41u);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The real program: each run is seeded from its own keys, so an invocation prints the very 41
// lines the self-test prints in this process, after whatever ran here before (two invocations
// agree as well as these two do); every run ends in a game over, in the order of the run list,
// and the exit status is 0.
TEST(Selftest, ProgramPrintsTheSameLinesEveryTime) {
  const test_support::TempFolder data("selftest");
  int status = -1;
  const std::string out =
      child::shell_output("ZUVO_DATA=" + data.path().string() + " " + ZUVO_BINARY + " --selftest", &status);
  ASSERT_NE(status, -1);
  rng::seed(0x0DD5EED);  // the runs reseed themselves: what the generator held before must not matter
  std::ostringstream here;
  run_selftest(here);
  EXPECT_EQ(here.str(), out);

  const std::vector<SelftestRunKey> runs = selftest_runs();
  std::istringstream lines(out);
  std::string line;
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(count, runs.size()) << line;
    const std::string who = std::string(game_key(runs[count].game)) + " " + std::string(season_key(runs[count].season));
    std::istringstream words(line);
    std::string verdict, key, season;
    words >> verdict >> key >> season;
    EXPECT_EQ(key + " " + season, who) << line;
    EXPECT_EQ(line.rfind("ok   ", 0), 0u) << line;
    ++count;
  }
  EXPECT_EQ(count, 41u);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
