#include "games/zuvoman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/selftest.h"
#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

using zuvoman::Cell;
using zuvoman::Dir;
using zuvoman::Ghost;
using zuvoman::GhostMode;
using zuvoman::Pos;

namespace {

using namespace buttons;

constexpr Dir UP{0, -1}, LEFT{-1, 0}, DOWN{0, 1}, RIGHT{1, 0}, STOP{0, 0};

// The centre of a cell in position units, written out.
constexpr Pos centre(std::int32_t c, std::int32_t r) { return Pos{128 * c + 64, 128 * r + 64}; }

// ---- The maze's own data ----

TEST(ZuvomanMaze, Invariants) {
  const auto& strings = zuvoman::MAZE_STRINGS;
  const auto& index = zuvoman::MAZE_ROWS;
  ASSERT_EQ(index.size(), 26u);
  std::vector<std::string> rows;
  for (std::uint8_t i : index) {
    ASSERT_LT(i, strings.size());
    rows.emplace_back(strings[i]);
  }
  // Every distinct string is used and they are distinct.
  EXPECT_EQ(std::set<std::string_view>(strings.begin(), strings.end()).size(), 18u);
  EXPECT_EQ(std::set<std::uint8_t>(index.begin(), index.end()).size(), 18u);
  for (const std::string& row : rows) ASSERT_EQ(row.size(), 28u) << row;

  // The pairs of equal rows, and no others.
  const std::set<std::pair<int, int>> pairs = {{0, 25}, {1, 18}, {2, 19}, {4, 24}, {6, 22}, {9, 15}, {11, 13}, {14, 16}};
  for (int a = 0; a < 26; ++a)
    for (int b = a + 1; b < 26; ++b)
      EXPECT_EQ(rows[a] == rows[b], pairs.count({a, b}) == 1) << a << " " << b;

  int pellets = 0;
  std::vector<std::pair<int, int>> powers, doors;
  for (int r = 0; r < 26; ++r)
    for (int c = 0; c < 28; ++c) {
      const char ch = rows[r][c];
      ASSERT_TRUE(ch == '#' || ch == '.' || ch == 'o' || ch == '-' || ch == ' ') << c << "," << r;
      pellets += ch == '.';
      if (ch == 'o') powers.push_back({c, r});
      if (ch == '-') doors.push_back({c, r});
    }
  EXPECT_EQ(pellets, 212);
  EXPECT_EQ(powers, (std::vector<std::pair<int, int>>{{1, 3}, {26, 3}, {1, 20}, {26, 20}}));
  EXPECT_EQ(doors, (std::vector<std::pair<int, int>>{{13, 10}, {14, 10}}));

  // Left and right halves mirror each other; the outer rows are walls.
  for (const std::string& row : rows) EXPECT_EQ(row, std::string(row.rbegin(), row.rend()));
  EXPECT_EQ(rows[0], std::string(28, '#'));
  for (int r : {8, 9, 10, 14, 15, 16}) {
    EXPECT_EQ(rows[r].substr(0, 5), "     ") << r;
    EXPECT_EQ(rows[r].substr(23), "     ") << r;
  }
  EXPECT_EQ(rows[12], "      .   #      #   .      ");
  // The house interior is empty; the exit, the player's start and the fruit cell are corridor.
  for (int r = 11; r <= 13; ++r)
    for (int c = 11; c <= 16; ++c) EXPECT_EQ(rows[r][c], ' ') << c << "," << r;
  EXPECT_EQ(rows[9][13], ' ');
  EXPECT_EQ(rows[20][13], ' ');
  EXPECT_EQ(rows[15][13], ' ');

  // Every pellet can be reached from the player's start, through the tunnel's wrap too.
  std::vector<std::vector<bool>> seen(26, std::vector<bool>(28, false));
  std::vector<std::pair<int, int>> todo = {{13, 20}};
  seen[20][13] = true;
  int reached = 0;
  while (!todo.empty()) {
    const auto [c, r] = todo.back();
    todo.pop_back();
    reached += rows[r][c] == '.' || rows[r][c] == 'o';
    for (const auto& [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nc = (c + dc + 28) % 28, nr = r + dr;
      if (nr < 0 || nr > 25 || seen[nr][nc] || rows[nr][nc] == '#' || rows[nr][nc] == '-') continue;
      seen[nr][nc] = true;
      todo.push_back({nc, nr});
    }
  }
  EXPECT_EQ(reached, 216);
  EXPECT_TRUE(seen[12][0] && seen[12][27]);
  EXPECT_FALSE(seen[12][13]);  // the house is closed to the stepper
}

TEST(ZuvomanMaze, FreshMazeMatchesTheRows) {
  const zuvoman::Maze m = zuvoman::fresh_maze();
  for (int r = 0; r < 26; ++r)
    EXPECT_EQ(std::string(m[r].begin(), m[r].end()), zuvoman::MAZE_STRINGS[zuvoman::MAZE_ROWS[r]]) << r;
}

TEST(ZuvomanMaze, CellsAndCentres) {
  struct Case {
    Pos p;
    Cell cell;
    bool centre;
  };
  const Case cases[] = {
      {{1728, 2624}, {13, 20}, true}, {{1727, 2624}, {13, 20}, false}, {{1664, 2560}, {13, 20}, false},
      {{3582, 1600}, {27, 12}, false}, {{3520, 1600}, {27, 12}, true}, {{0, 0}, {0, 0}, false},
      {{127, 127}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zuvoman::cell_of(c.p), c.cell) << c.p.x << "," << c.p.y;
    EXPECT_EQ(zuvoman::at_centre(c.p), c.centre) << c.p.x << "," << c.p.y;
  }
}

// ---- The stepper ----

TEST(ZuvomanStep, StepActorTable) {
  const zuvoman::Maze maze = zuvoman::fresh_maze();
  // The chooser answers `turn` at the centre of `turn_at` and keeps the direction elsewhere.
  struct Case {
    const char* name;
    Pos from;
    Dir dir;
    std::int32_t speed;
    Cell turn_at;
    Dir turn;
    Pos to;
    Dir dir_after;
    int calls;
  };
  const Case cases[] = {
      // 5 units short of (6, 4)'s centre, turning down there: 5 left, then 14 down.
      {"turn at a centre", {837, 576}, LEFT, 19, {6, 4}, DOWN, {832, 590}, DOWN, 1},
      // 300 units from (1, 4): the centres of (1, 4), (2, 4) and (3, 4) are asked.
      {"several centres", {192, 576}, RIGHT, 300, {-9, -9}, STOP, {492, 576}, RIGHT, 3},
      // From (3, 4) towards the wall at (0, 4): it halts at (1, 4)'s centre.
      {"halts before a wall", {448, 576}, LEFT, 400, {-9, -9}, STOP, {192, 576}, STOP, 3},
      // Through the tunnel: 32 units left from x = 30 gives 3582, column 27.
      {"tunnel wrap left", {30, 1600}, LEFT, 32, {-9, -9}, STOP, {3582, 1600}, LEFT, 0},
      {"tunnel wrap right", {3570, 1600}, RIGHT, 20, {-9, -9}, STOP, {6, 1600}, RIGHT, 0},
      // The centre of (27, 12), then on to (0, 12)'s centre and 10 beyond.
      {"tunnel through centres", {3520, 1600}, RIGHT, 138, {-9, -9}, STOP, {74, 1600}, RIGHT, 2},
      // The door below (13, 9) is closed.
      {"door", {1728, 1216}, DOWN, 20, {13, 9}, DOWN, {1728, 1216}, STOP, 1},
      // A stopped answer at a centre stops the actor there.
      {"chooser stops", {1728, 1216}, LEFT, 20, {13, 9}, STOP, {1728, 1216}, STOP, 1},
      // A reversal between centres runs to the previous centre.
      {"negative between centres", {850, 576}, LEFT, 10, {-9, -9}, STOP, {840, 576}, LEFT, 0},
  };
  for (const Case& c : cases) {
    Pos pos = c.from;
    Dir dir = c.dir;
    int calls = 0;
    Zuvoman::step_actor(maze, pos, dir, c.speed, [&](Cell cell, Dir current) {
      ++calls;
      return cell == c.turn_at ? c.turn : current;
    });
    EXPECT_EQ(pos, c.to) << c.name << ": " << pos.x << "," << pos.y;
    EXPECT_EQ(dir, c.dir_after) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST(ZuvomanStep, PlayerChooser) {
  const zuvoman::Maze maze = zuvoman::fresh_maze();
  struct Case {
    Dir wanted;
    Cell cell;
    Dir current;
    Dir out;
  };
  const Case cases[] = {
      {UP, {12, 20}, LEFT, UP},       // open: the wanted turn
      {UP, {13, 20}, LEFT, LEFT},     // a wall above: straight on, the turn stays wanted
      {LEFT, {6, 20}, LEFT, STOP},    // the wall ahead: stopped
      {DOWN, {13, 9}, LEFT, LEFT},    // the door is closed to the player
      {DOWN, {13, 9}, STOP, STOP},
      {RIGHT, {6, 20}, STOP, RIGHT},  // a stopped player starts again
      {LEFT, {0, 12}, RIGHT, LEFT},   // through the tunnel
  };
  for (const Case& c : cases)
    EXPECT_EQ(Zuvoman::player_can_enter(maze, c.wanted, c.cell, c.current), c.out) << c.cell.col << "," << c.cell.row;
}

// ---- The ghosts' chooser ----

TEST(ZuvomanChooser, TiesTunnelAndDoor) {
  const zuvoman::Maze maze = zuvoman::fresh_maze();
  struct Case {
    const char* name;
    bool eyes;
    Cell cell;
    Dir current;
    Cell target;
    Dir out;
  };
  const Case cases[] = {
      // (6, 4) is open all round.
      {"up ties left", false, {6, 4}, LEFT, {5, 3}, UP},
      {"left ties down", false, {6, 4}, DOWN, {5, 5}, LEFT},
      {"down ties right", false, {6, 4}, RIGHT, {7, 5}, DOWN},
      {"never the reverse", false, {6, 4}, RIGHT, {0, 4}, UP},
      {"plain nearest", false, {6, 4}, UP, {9, 4}, RIGHT},
      // Unwrapped tunnel columns: -1 left of (0, 12), 28 right of (27, 12).
      {"tunnel left end, target right", false, {0, 12}, STOP, {27, 12}, RIGHT},
      {"tunnel left end, target beyond", false, {0, 12}, STOP, {-5, 12}, LEFT},
      {"tunnel right end, target left", false, {27, 12}, STOP, {0, 12}, LEFT},
      // The door below (13, 9) is closed to every ghost, eyes included away from the exit.
      {"door", false, {13, 9}, LEFT, {13, 28}, LEFT},
      {"eyes stop on the exit", true, {13, 9}, LEFT, {13, 9}, STOP},
      {"eyes elsewhere", true, {12, 9}, RIGHT, {13, 9}, RIGHT},
  };
  for (const Case& c : cases) {
    const zuvoman::GhostChoice choice{c.eyes, maze, false, c.target};
    EXPECT_EQ(Zuvoman::choose_ghost_dir(choice, c.cell, c.current), c.out) << c.name;
  }
}

TEST(ZuvomanChooser, DeadEndsReverseOrStop) {
  // A closed maze with one corridor: (2, 2) to (4, 2).
  zuvoman::Maze m{};
  for (auto& row : m) row.fill('#');
  for (int c = 2; c <= 4; ++c) m[2][std::size_t(c)] = ' ';
  const zuvoman::GhostChoice choice{false, m, false, {0, 0}};
  EXPECT_EQ(Zuvoman::choose_ghost_dir(choice, {4, 2}, RIGHT), LEFT);  // only back: reverse
  // Through the stepper a ghost reverses at the end and runs back.
  Pos pos = centre(3, 2);
  Dir dir = RIGHT;
  auto chooser = [&](Cell cell, Dir current) { return Zuvoman::choose_ghost_dir(choice, cell, current); };
  Zuvoman::step_actor(m, pos, dir, 200, chooser);
  EXPECT_EQ(pos, (Pos{centre(4, 2).x - 72, centre(4, 2).y}));
  EXPECT_EQ(dir, LEFT);
  // A single cell with nothing open: the reverse is blocked too, the ghost stops.
  zuvoman::Maze cell{};
  for (auto& row : cell) row.fill('#');
  cell[5][5] = ' ';
  const zuvoman::GhostChoice shut{false, cell, false, {0, 0}};
  pos = centre(5, 5);
  dir = UP;
  Zuvoman::step_actor(cell, pos, dir, 20, [&](Cell c, Dir cur) { return Zuvoman::choose_ghost_dir(shut, c, cur); });
  EXPECT_EQ(pos, centre(5, 5));
  EXPECT_EQ(dir, STOP);
}

TEST(ZuvomanChooser, FrightenedDrawsOnceEvenWithOneCandidate) {
  const zuvoman::Maze maze = zuvoman::fresh_maze();
  const zuvoman::GhostChoice scared{false, maze, true, {0, 0}};
  // (1, 1) moving up: the walls above and to the left and the reverse leave only right.
  rng::seed(41);
  EXPECT_EQ(Zuvoman::choose_ghost_dir(scared, {1, 1}, UP), RIGHT);
  const std::uint64_t after_one = rng::next_u64();
  rng::seed(41);
  rng::next_u64();
  EXPECT_EQ(after_one, rng::next_u64());
  // With three open ways every one of them comes up.
  std::set<std::pair<int, int>> seen;
  rng::seed(3);
  for (int i = 0; i < 200; ++i) {
    const Dir d = Zuvoman::choose_ghost_dir(scared, {6, 4}, RIGHT);
    seen.insert({d.dx, d.dy});
  }
  EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{0, -1}, {0, 1}, {1, 0}}));
}

// ---- Tables by level ----

TEST(ZuvomanLevels, FrightLength) {
  const std::pair<std::uint32_t, std::int32_t> table[] = {
      {1, 360}, {2, 300}, {3, 240}, {4, 180}, {5, 120}, {6, 60}, {7, 60}, {8, 60}, {9, 60}, {10, 60},
      {50, 60}, {0xFFFFFFFFu, 60}};
  for (auto [level, ticks] : table) EXPECT_EQ(zuvoman::fright_ticks(level), ticks) << level;
}

TEST(ZuvomanLevels, HouseTimers) {
  using T = std::array<std::int32_t, 4>;
  const std::pair<std::uint32_t, T> table[] = {
      {1, {0, 60, 240, 420}}, {2, {0, 20, 200, 380}}, {3, {0, 10, 160, 340}}, {4, {0, 10, 120, 300}},
      {5, {0, 10, 80, 260}},  {6, {0, 10, 80, 260}},  {0xFFFFFFFFu, {0, 10, 80, 260}}};
  for (const auto& [level, timers] : table) EXPECT_EQ(zuvoman::house_ticks(level), timers) << level;
}

TEST(ZuvomanLevels, Speeds) {
  const std::int32_t player[] = {19, 20, 21, 22, 22, 22};
  const std::int32_t ghost[] = {17, 18, 19, 20, 21, 21};
  for (std::uint32_t level = 1; level <= 6; ++level) {
    EXPECT_EQ(zuvoman::player_speed(level), player[level - 1]) << level;
    EXPECT_EQ(zuvoman::ghost_speed(level), ghost[level - 1]) << level;
  }
}

// ---- The game ----

class ZuvomanTest : public game_test::GameFixture<Zuvoman, 77> {
 protected:
  // One tick with these buttons pressed (and held, unless given); the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0, std::uint32_t held = 0) {
    return play(game_test::pressing(pressed, held | pressed));
  }
  // A new game past its ready pause: the next tick is a play tick.
  void start_play() {
    game.core.state = Zuvoman::TITLE;
    tick(A);
    game.core.state = Zuvoman::PLAY;
  }
  // Every ghost shut in the house for good.
  void shut_ghosts() {
    for (Ghost& g : game.ghosts) g = Ghost{{1728, 1600}, UP, 1 << 30, GhostMode::house, false};
  }
  // Every pellet eaten but one at (c, r).
  void one_pellet_left(std::int32_t c, std::int32_t r) {
    for (auto& row : game.maze)
      for (char& ch : row)
        if (ch == '.' || ch == 'o') ch = ' ';
    game.maze[std::size_t(r)][std::size_t(c)] = '.';
    game.pellets_left = 1;
  }
};

TEST_F(ZuvomanTest, FreshRecord) {
  EXPECT_EQ(game.core.state, Zuvoman::TITLE);
  EXPECT_EQ(game.core.saved_state, Zuvoman::PLAY);
  EXPECT_EQ(game.pellets_left, 216);
  EXPECT_EQ(game.lives, 3u);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.next_life, 10000u);
  EXPECT_EQ(game.player.pos, (Pos{1728, 2624}));
  EXPECT_EQ(game.phase_timer, 420);
  const Pos starts[] = {{1728, 1216}, {1728, 1600}, {1536, 1600}, {2048, 1600}};
  const GhostMode modes[] = {GhostMode::active, GhostMode::house, GhostMode::house, GhostMode::house};
  const std::int32_t timers[] = {0, 60, 240, 420};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(game.ghosts[i].pos, starts[i]) << i;
    EXPECT_EQ(game.ghosts[i].mode, modes[i]) << i;
    EXPECT_EQ(game.ghosts[i].house_timer, timers[i]) << i;
    EXPECT_EQ(game.ghosts[i].dir, i == 0 ? LEFT : UP) << i;
  }
  // The factory builds the same.
  auto made = make_game(GameId::zuvoman);
  ASSERT_NE(made, nullptr);
  const auto* z = dynamic_cast<const Zuvoman*>(made.get());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->pellets_left, 216);
  EXPECT_EQ(z->core.saved_state, Zuvoman::PLAY);
}

TEST_F(ZuvomanTest, NewGameReadyThenPlay) {
  game.set_best(900);
  game.core.frame = 33;
  tick(A);
  EXPECT_EQ(game.core.state, Zuvoman::READY);
  EXPECT_EQ(game.state_timer, 120);
  EXPECT_EQ(game.core.frame, 33u);  // the start tick is not counted
  EXPECT_TRUE(sound.is_playing(Sfx::confirm));
  EXPECT_EQ(game.core.best, 900u);
  for (int i = 0; i < 119; ++i) tick(L);
  EXPECT_EQ(game.core.state, Zuvoman::READY);
  // Nothing moves in the ready pause and the house timers stand still.
  EXPECT_EQ(game.player.pos, (Pos{1728, 2624}));
  EXPECT_EQ(game.ghosts[1].house_timer, 60);
  tick();
  EXPECT_EQ(game.core.state, Zuvoman::PLAY);
  EXPECT_EQ(game.core.frame, 33u + 120u);
}

TEST_F(ZuvomanTest, StartRunStopsAtTheWall) {
  start_play();
  for (int i = 0; i < 47; ++i) tick();
  EXPECT_EQ(game.player.dir, LEFT);
  tick();
  EXPECT_EQ(game.player.pos, centre(6, 20));  // the last open cell before (5, 20)
  EXPECT_EQ(game.player.dir, STOP);
  EXPECT_EQ(game.player.facing, LEFT);
  EXPECT_EQ(game.pellets_eaten, 7);
  EXPECT_EQ(game.core.score, 70u);
  const std::uint32_t moves = game.move_counter;
  tick();
  EXPECT_EQ(game.move_counter, moves);  // standing still does not count
}

TEST_F(ZuvomanTest, SteeringKeys) {
  struct Case {
    std::uint32_t held;
    Dir wanted;
  };
  // With no direction key the wanted direction keeps its value.
  const Case cases[] = {{L | R, RIGHT}, {U | D, DOWN}, {U | L, LEFT}, {D | R, RIGHT}, {U, UP}, {0, UP}};
  start_play();
  game.player.wanted = RIGHT;
  for (const Case& c : cases) {
    game.player.pos = centre(6, 4);
    game.player.dir = STOP;
    tick(0, c.held);
    EXPECT_EQ(game.player.wanted, c.wanted) << c.held;
  }
}

TEST_F(ZuvomanTest, BufferedTurnAndReversal) {
  start_play();
  shut_ghosts();
  // Up is wanted from the start; the wall above (13, 20) keeps it buffered until (12, 20).
  for (int i = 0; i < 6; ++i) tick(0, U);
  EXPECT_EQ(game.player.pos, (Pos{1728 - 6 * 19, 2624}));
  tick(0, U);
  EXPECT_EQ(game.player.pos, (Pos{1600, 2619}));  // 128 left, then 5 up in the same tick
  EXPECT_EQ(game.player.facing, UP);
  tick(0, U);
  EXPECT_EQ(game.player.pos, (Pos{1600, 2600}));
  // The opposite key reverses at once, between two centres.
  tick(D);
  EXPECT_EQ(game.player.dir, DOWN);
  EXPECT_EQ(game.player.facing, DOWN);
  EXPECT_EQ(game.player.pos, (Pos{1600, 2619}));
}

TEST_F(ZuvomanTest, PhaseClockAndFright) {
  start_play();
  shut_ghosts();
  game.ghosts[0] = Ghost{centre(6, 4), LEFT, 0, GhostMode::active, false};
  game.phase_timer = 1;
  game.phase_clock();
  EXPECT_EQ(game.phase, 1u);
  EXPECT_EQ(game.phase_timer, 1200);
  EXPECT_EQ(game.ghosts[0].dir, RIGHT);  // active ghosts reverse
  EXPECT_EQ(game.ghosts[1].dir, UP);     // the others keep their way
  // A fright stops the phase clock.
  game.start_fright();
  EXPECT_EQ(game.fright_timer, 360);
  EXPECT_TRUE(game.ghosts[0].frightened);
  EXPECT_FALSE(game.ghosts[1].frightened);
  EXPECT_EQ(game.ghosts[0].dir, LEFT);
  game.phase_timer = 1;
  for (int i = 0; i < 359; ++i) game.phase_clock();
  EXPECT_EQ(game.phase, 1u);
  EXPECT_EQ(game.phase_timer, 1);
  EXPECT_TRUE(game.ghosts[0].frightened);
  game.phase_clock();
  EXPECT_FALSE(game.ghosts[0].frightened);
  game.phase_clock();
  EXPECT_EQ(game.phase, 2u);
  // The last phase never ends.
  game.phase = 7;
  game.phase_timer = 1;
  game.phase_clock();
  game.phase_clock();
  EXPECT_EQ(game.phase, 7u);
}

TEST_F(ZuvomanTest, ASecondPowerPelletReversesTheFrightenedGhostsAgain) {
  start_play();
  shut_ghosts();
  game.ghosts[0] = Ghost{centre(6, 4), LEFT, 0, GhostMode::active, false};
  game.start_fright();
  ASSERT_TRUE(game.ghosts[0].frightened);
  ASSERT_EQ(game.ghosts[0].dir, RIGHT);
  game.fright_timer = 100;
  game.ghosts_eaten = 2;
  game.start_fright();
  EXPECT_TRUE(game.ghosts[0].frightened);
  EXPECT_EQ(game.ghosts[0].dir, LEFT);  // reversed again
  EXPECT_EQ(game.fright_timer, 360);
  EXPECT_EQ(game.ghosts_eaten, 0u);
  EXPECT_FALSE(game.ghosts[1].frightened);
  EXPECT_EQ(game.ghosts[1].dir, UP);
}

TEST_F(ZuvomanTest, FrightEndsAtHighLevels) {
  for (std::uint32_t level : {8u, 9u, 20u}) {
    start_play();
    shut_ghosts();
    game.level = level;
    game.ghosts[0] = Ghost{centre(6, 4), LEFT, 0, GhostMode::active, false};
    game.maze[20][12] = 'o';
    while (game.fright_timer == 0 && game.core.state == Zuvoman::PLAY) tick();  // until (12, 20)
    ASSERT_EQ(game.fright_timer, 60) << level;
    for (int i = 0; i < 60; ++i) tick();
    EXPECT_EQ(game.fright_timer, 0) << level;
    EXPECT_FALSE(game.ghosts[0].frightened) << level;
  }
}

TEST_F(ZuvomanTest, TargetsByPhase) {
  start_play();
  game.player.pos = centre(24, 4);
  game.player.facing = RIGHT;
  for (Ghost& g : game.ghosts) g.mode = GhostMode::active;
  game.ghosts[0].pos = centre(20, 6);
  game.ghosts[3].pos = centre(1, 24);
  game.phase = 0;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(game.ghost_target(i), zuvoman::SCATTER_TARGETS[i]) << i;
  game.phase = 3;
  EXPECT_EQ(game.ghost_target(0), (Cell{24, 4}));
  EXPECT_EQ(game.ghost_target(1), (Cell{0, 4}));    // 28 reduced into 0..27
  EXPECT_EQ(game.ghost_target(2), (Cell{4, 2}));    // 2 * (26, 4) - (20, 6) = (32, 2), column 32 is 4
  EXPECT_EQ(game.ghost_target(3), (Cell{24, 4}));   // far away: the player
  game.ghosts[3].pos = centre(16, 4);               // 8 cells: 64 < 65
  EXPECT_EQ(game.ghost_target(3), (Cell{0, 28}));
  game.ghosts[3].pos = centre(16, 5);               // 64 + 1 = 65
  EXPECT_EQ(game.ghost_target(3), (Cell{24, 4}));
  // Rows are not reduced: facing up from row 1 the pink ghost aims above the maze.
  game.player.pos = centre(6, 1);
  game.player.facing = UP;
  EXPECT_EQ(game.ghost_target(1), (Cell{6, -3}));
  game.ghosts[2].mode = GhostMode::eyes;
  EXPECT_EQ(game.ghost_target(2), (Cell{13, 9}));
}

TEST_F(ZuvomanTest, Ghost2ReadsGhost0AfterItsMove) {
  start_play();
  shut_ghosts();
  game.phase = 1;  // chase
  game.player.pos = centre(15, 4);
  game.player.facing = LEFT;
  // Ghost 0 crosses from column 19 into column 20 in this tick, without reaching a centre.
  game.ghosts[0] = Ghost{{2552, 576}, RIGHT, 0, GhostMode::active, false};
  // Ghost 2 at (6, 4): with ghost 0 at (20, 4) its target is (6, 4) and up wins a three-way
  // tie; with ghost 0 still at (19, 4) it would be (7, 4) and it would go right.
  game.ghosts[2] = Ghost{centre(6, 4), RIGHT, 0, GhostMode::active, false};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[0].pos, (Pos{2569, 576}));
  EXPECT_EQ(game.ghosts[2].dir, UP);
  EXPECT_EQ(game.ghosts[2].pos, (Pos{832, 559}));
}

TEST_F(ZuvomanTest, Ghost3ShiesFromItsOwnCell) {
  start_play();
  shut_ghosts();
  game.phase = 1;
  // Ghost 3 at (6, 4) moving right. With the player 8 columns away (64 < 65) it heads for
  // (0, 28) and goes down; 9 columns away (81) it heads for the player and goes right.
  for (auto [player_col, way] : {std::pair{14, DOWN}, {15, RIGHT}}) {
    game.player.pos = centre(player_col, 4);
    game.ghosts[3] = Ghost{centre(6, 4), RIGHT, 0, GhostMode::active, false};
    game.move_ghosts();
    EXPECT_EQ(game.ghosts[3].dir, way) << player_col;
  }
}

TEST_F(ZuvomanTest, LeavingEnteringAndEyes) {
  start_play();
  shut_ghosts();
  // Ghost 2 leaves: 8 units a tick, horizontal first.
  game.ghosts[2] = Ghost{{1536, 1600}, UP, 1, GhostMode::house, false};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].mode, GhostMode::leaving);
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1536, 1600}));  // it moves from the next tick on
  game.ghosts[2].pos = {1724, 1600};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1728, 1596}));
  game.ghosts[2].pos = {1728, 1220};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1728, 1216}));
  EXPECT_EQ(game.ghosts[2].mode, GhostMode::active);
  EXPECT_EQ(game.ghosts[2].dir, LEFT);
  // Eyes run home at 32 and stop on the exit, then enter: 16 a tick, vertical first.
  game.ghosts[2] = Ghost{{1728 + 20, 1216}, LEFT, 0, GhostMode::eyes, false};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1728, 1216}));
  EXPECT_EQ(game.ghosts[2].mode, GhostMode::entering);
  game.ghosts[2].pos = {1728, 1590};
  game.ghosts[2].frightened = true;
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1722, 1600}));
  game.ghosts[2].pos = {1540, 1600};
  game.move_ghosts();
  EXPECT_EQ(game.ghosts[2].pos, (Pos{1536, 1600}));
  EXPECT_EQ(game.ghosts[2].mode, GhostMode::leaving);
  EXPECT_FALSE(game.ghosts[2].frightened);
}

TEST_F(ZuvomanTest, GhostSpeeds) {
  struct Case {
    Ghost g;
    std::uint32_t level;
    std::int32_t moved;
  };
  const Case cases[] = {
      {{centre(4, 4), RIGHT, 0, GhostMode::active, false}, 1, 17},
      {{centre(4, 4), RIGHT, 0, GhostMode::active, false}, 9, 21},
      {{centre(4, 4), RIGHT, 0, GhostMode::active, true}, 9, 10},
      {{centre(2, 12), RIGHT, 0, GhostMode::active, false}, 9, 9},    // tunnel
      {{centre(2, 12), RIGHT, 0, GhostMode::active, true}, 9, 10},    // frightened beats tunnel
      {{centre(24, 12), RIGHT, 0, GhostMode::active, false}, 9, 9},
      {{centre(7, 12), RIGHT, 0, GhostMode::active, false}, 1, 17},   // column 7: out of the tunnel
      // The tunnel's ends: columns 5 and 22 are in it, 6 and 21 not (8 units past the centre).
      {{{centre(5, 12).x + 8, centre(5, 12).y}, RIGHT, 0, GhostMode::active, false}, 1, 9},
      {{{centre(6, 12).x + 8, centre(6, 12).y}, RIGHT, 0, GhostMode::active, false}, 1, 17},
      {{{centre(21, 12).x + 8, centre(21, 12).y}, RIGHT, 0, GhostMode::active, false}, 1, 17},
      {{{centre(22, 12).x + 8, centre(22, 12).y}, RIGHT, 0, GhostMode::active, false}, 1, 9},
      {{centre(2, 12), RIGHT, 0, GhostMode::eyes, false}, 1, 32},
  };
  for (const Case& c : cases) {
    start_play();
    shut_ghosts();
    game.phase = 0;
    game.level = c.level;
    game.ghosts[0] = c.g;
    game.move_ghosts();
    EXPECT_EQ(game.ghosts[0].pos.x - c.g.pos.x, c.moved) << c.g.pos.x << "," << c.g.pos.y << " " << c.level;
  }
}

TEST_F(ZuvomanTest, CollisionAcrossTheWrap) {
  struct Case {
    std::int32_t ghost_x, ghost_dy;
    GhostMode mode;
    bool caught;
  };
  const Case cases[] = {
      {3524, 0, GhostMode::active, true},   // 70 units away across the wrap
      {3500, 0, GhostMode::active, true},   // 94
      {3499, 95, GhostMode::active, true},  // 95 and 95
      {3498, 0, GhostMode::active, false},  // 96
      {3524, 96, GhostMode::active, false},
      {3524, 0, GhostMode::eyes, false},
      {3524, 0, GhostMode::leaving, false},
      {105, -95, GhostMode::active, true},
      {106, 0, GhostMode::active, false},
  };
  for (const Case& c : cases) {
    start_play();
    shut_ghosts();
    game.player.pos = {10, 1600};
    game.ghosts[1] = Ghost{{c.ghost_x, 1600 + c.ghost_dy}, LEFT, 0, c.mode, false};
    EXPECT_EQ(game.check_collisions(sound), c.caught) << c.ghost_x << " " << c.ghost_dy;
    EXPECT_EQ(game.core.state, c.caught ? Zuvoman::DYING : Zuvoman::PLAY);
    EXPECT_EQ(game.lives, c.caught ? 2u : 3u);
  }
}

TEST_F(ZuvomanTest, GhostPointsChain) {
  start_play();
  game.player.pos = centre(6, 4);
  for (Ghost& g : game.ghosts) g = Ghost{{centre(6, 4).x + 40, centre(6, 4).y}, LEFT, 0, GhostMode::active, false};
  game.start_fright();
  EXPECT_FALSE(game.check_collisions(sound));
  EXPECT_EQ(game.core.score, 200u + 400u + 800u + 1600u);
  ASSERT_EQ(game.popups.size(), 4u);
  const std::uint32_t points[] = {200, 400, 800, 1600};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(game.popups[i].points, points[i]);
    EXPECT_EQ(game.popups[i].x, 54);   // 872 / 16
    EXPECT_EQ(game.popups[i].y, 60);   // 576 / 16 + 24
    EXPECT_EQ(game.popups[i].timer, 60);
    EXPECT_EQ(game.ghosts[i].mode, GhostMode::eyes);
    EXPECT_FALSE(game.ghosts[i].frightened);
  }
  EXPECT_TRUE(sound.is_playing(Sfx::hit));
  // A new power pellet starts the chain again.
  game.ghosts[0].mode = GhostMode::active;
  game.start_fright();
  game.check_collisions(sound);
  EXPECT_EQ(game.popups.back().points, 200u);
  // A ghost that is not frightened catches the player; the ghosts before it are still eaten.
  game.ghosts[0].mode = GhostMode::active;
  game.ghosts[0].frightened = true;
  game.ghosts[1].mode = GhostMode::active;
  EXPECT_TRUE(game.check_collisions(sound));
  EXPECT_EQ(game.popups.back().points, 400u);
  EXPECT_EQ(game.core.state, Zuvoman::DYING);
}

TEST_F(ZuvomanTest, PelletsPowerPelletsAndSounds) {
  start_play();
  shut_ghosts();
  game.ghosts[0] = Ghost{centre(6, 4), LEFT, 0, GhostMode::active, false};
  game.maze[20][12] = 'o';
  while (game.pellets_eaten < 1) tick();  // the player's cell becomes (12, 20)
  EXPECT_EQ(game.maze[20][12], ' ');
  EXPECT_EQ(game.pellets_left, 215);
  EXPECT_EQ(game.pellets_eaten, 1);
  EXPECT_EQ(game.core.score, 50u);
  EXPECT_EQ(game.core.best, 50u);  // best follows every increase
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
  EXPECT_TRUE(game.ghosts[0].frightened);
  EXPECT_EQ(game.fright_timer, 360);
  // Pellet sounds on every second one.
  sound = Sound::silent();
  while (game.pellets_eaten < 2) tick();
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
  sound = Sound::silent();
  while (game.pellets_eaten < 3) tick();
  EXPECT_FALSE(sound.is_playing(Sfx::tick));
}

TEST_F(ZuvomanTest, TickOnEverySecondPelletButNeverForAPowerPellet) {
  struct Case {
    char cell;
    std::int32_t eaten_before;
    bool tick, powerup;
  };
  const Case cases[] = {{'.', 0, false, false}, {'.', 1, true, false}, {'o', 0, false, true}, {'o', 1, false, true}};
  for (const Case& c : cases) {
    start_play();
    shut_ghosts();
    game.maze[20][12] = c.cell;
    game.pellets_eaten = c.eaten_before;
    sound = Sound::silent();
    while (game.pellets_eaten == c.eaten_before) tick();  // the player's cell becomes (12, 20)
    EXPECT_EQ(game.maze[20][12], ' ');
    EXPECT_EQ(sound.is_playing(Sfx::tick), c.tick) << c.cell << " " << c.eaten_before;
    EXPECT_EQ(sound.is_playing(Sfx::powerup), c.powerup) << c.cell << " " << c.eaten_before;
  }
}

TEST_F(ZuvomanTest, FruitComesWithThe70thAndThe170thPelletOnly) {
  const std::pair<std::int32_t, bool> cases[] = {{69, true}, {70, false}, {71, false}, {168, false},
                                                 {169, true}, {170, false}, {171, false}};
  for (auto [eaten_before, fruit] : cases) {
    start_play();
    shut_ghosts();
    game.fruit = {};
    game.pellets_eaten = eaten_before;
    while (game.pellets_eaten == eaten_before) tick();
    EXPECT_EQ(game.fruit.on, fruit ? 1u : 0u) << "pellet " << eaten_before + 1;
  }
}

TEST_F(ZuvomanTest, ExtraLivesAndGameOver) {
  start_play();
  shut_ghosts();
  game.core.score = 9990;
  game.player.pos = centre(12, 20);
  game.player.dir = LEFT;
  game.maze[20][12] = ' ';
  game.maze[20][11] = '.';
  while (game.pellets_eaten < 1) tick();
  EXPECT_EQ(game.core.score, 10000u);
  EXPECT_EQ(game.lives, 4u);
  EXPECT_EQ(game.next_life, 20000u);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  // Four catches: three ready pauses of 90 ticks, then game over with the level.
  game.level = 3;
  for (int catch_no = 0; catch_no < 4; ++catch_no) {
    game.core.state = Zuvoman::PLAY;
    game.ghosts[0] = Ghost{game.player.pos, LEFT, 0, GhostMode::active, false};
    tick();
    ASSERT_EQ(game.core.state, Zuvoman::DYING);
    EXPECT_EQ(game.state_timer, 100);
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(tick().empty());
    const auto ev = tick();
    if (catch_no < 3) {
      EXPECT_TRUE(ev.empty());
      EXPECT_EQ(game.core.state, Zuvoman::READY);
      EXPECT_EQ(game.state_timer, 90);
      EXPECT_EQ(game.player.pos, (Pos{1728, 2624}));
      shut_ghosts();
    } else {
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0], GameEvent::game_over(10000, 3));
      EXPECT_EQ(game.core.state, Zuvoman::OVER);
    }
  }
  EXPECT_EQ(game.lives, 0u);
  tick(B);
  EXPECT_EQ(game.core.state, Zuvoman::TITLE);
}

TEST_F(ZuvomanTest, LastPelletEatenInTheTickOfACatch) {
  start_play();
  shut_ghosts();
  game.player.pos = {1728 - 60, 2624};  // 4 units short of the boundary into (12, 20)
  one_pellet_left(12, 20);
  game.ghosts[0] = Ghost{{1728 - 100, 2624}, RIGHT, 0, GhostMode::active, false};
  tick();
  EXPECT_EQ(game.pellets_left, 0);
  EXPECT_EQ(game.core.state, Zuvoman::DYING);  // the life is lost first
  EXPECT_EQ(game.lives, 2u);
  for (int i = 0; i < 100; ++i) tick();
  ASSERT_EQ(game.core.state, Zuvoman::READY);
  EXPECT_EQ(game.pellets_left, 0);  // the maze stays empty
  for (int i = 0; i < 90; ++i) tick();
  ASSERT_EQ(game.core.state, Zuvoman::PLAY);
  tick();
  EXPECT_EQ(game.core.state, Zuvoman::CLEARED);
  EXPECT_EQ(game.state_timer, 150);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  for (int i = 0; i < 150; ++i) tick();
  EXPECT_EQ(game.core.state, Zuvoman::READY);
  EXPECT_EQ(game.state_timer, 120);
  EXPECT_EQ(game.level, 2u);
  EXPECT_EQ(game.pellets_left, 216);
  EXPECT_EQ(game.ghosts[1].house_timer, 20);
}

TEST_F(ZuvomanTest, Fruit) {
  start_play();
  shut_ghosts();
  // The 70th pellet brings the fruit.
  game.pellets_eaten = 69;
  game.player.pos = centre(12, 20);
  game.player.dir = LEFT;
  game.maze[20][11] = '.';
  while (game.pellets_eaten < 70) tick();
  EXPECT_EQ(game.fruit.on, 1u);
  EXPECT_EQ(game.fruit.timer, 570);
  // Its timer runs in play only, and a lost life keeps it.
  game.core.state = Zuvoman::DYING;
  game.state_timer = 100;
  for (int i = 0; i < 100; ++i) tick();
  EXPECT_EQ(game.fruit.on, 1u);
  EXPECT_EQ(game.fruit.timer, 570);
  shut_ghosts();
  // Collected on (13, 15): points by level, a pop-up, the bonus sound.
  struct Row {
    std::uint32_t level, points;
  };
  for (const Row& row : {Row{1, 100}, Row{2, 300}, Row{7, 3000}, Row{8, 5000}, Row{30, 5000}}) {
    game.core.state = Zuvoman::PLAY;
    game.core.score = 0;
    game.level = row.level;
    game.fruit = {1, 300};
    game.player.pos = centre(13, 15);
    game.player.dir = STOP;
    game.player.wanted = STOP;
    sound = Sound::silent();
    tick();
    EXPECT_EQ(game.fruit.on, 0u) << row.level;
    EXPECT_EQ(game.core.score, row.points) << row.level;
    ASSERT_FALSE(game.popups.empty());
    EXPECT_EQ(game.popups.back().x, 108);
    EXPECT_EQ(game.popups.back().y, 148);
    EXPECT_EQ(game.popups.back().points, row.points);
    EXPECT_EQ(game.popups.back().timer, 90);
    EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  }
  // It expires after its time in play.
  game.level = 1;
  game.fruit = {1, 2};
  game.player.pos = centre(6, 4);
  tick();
  EXPECT_EQ(game.fruit.on, 1u);
  tick();
  EXPECT_EQ(game.fruit.on, 0u);
  // After the 70th it comes back only with the 170th; a fruit already on is not restarted.
  game.pellets_eaten = 100;
  game.player.pos = centre(12, 20);
  game.player.dir = LEFT;
  game.maze[20][11] = '.';
  while (game.pellets_eaten < 101) tick();
  EXPECT_EQ(game.fruit.on, 0u);
  game.pellets_eaten = 169;
  game.fruit = {1, 5};
  game.player.pos = centre(6, 4);
  game.player.dir = RIGHT;
  game.maze[4][7] = '.';
  while (game.pellets_eaten < 170) tick();
  EXPECT_EQ(game.fruit.timer, 1);  // still the old one, four ticks older
}

TEST_F(ZuvomanTest, PausesAndResumes) {
  // Title and game over ignore the pause operation.
  game.pause(sound);
  EXPECT_EQ(game.core.state, Zuvoman::TITLE);
  // Resuming a fresh record's saved state goes to play.
  game.core.state = Zuvoman::PAUSED;
  tick(A);
  EXPECT_EQ(game.core.state, Zuvoman::PLAY);
  // The pause key pauses ready and play only; back and the operation also dying and cleared.
  struct Case {
    std::uint8_t state;
    std::uint32_t pressed;
    bool op;
    std::uint8_t after;
  };
  const Case cases[] = {
      {Zuvoman::READY, P, false, Zuvoman::PAUSED},   {Zuvoman::PLAY, P, false, Zuvoman::PAUSED},
      {Zuvoman::DYING, P, false, Zuvoman::DYING},    {Zuvoman::CLEARED, P, false, Zuvoman::CLEARED},
      {Zuvoman::DYING, B, false, Zuvoman::PAUSED},   {Zuvoman::CLEARED, B, false, Zuvoman::PAUSED},
      {Zuvoman::DYING, 0, true, Zuvoman::PAUSED},    {Zuvoman::CLEARED, 0, true, Zuvoman::PAUSED},
      {Zuvoman::OVER, 0, true, Zuvoman::OVER},
  };
  for (const Case& c : cases) {
    start_play();
    game.core.state = c.state;
    game.state_timer = 50;
    if (c.op) game.pause(sound);
    else tick(c.pressed);
    EXPECT_EQ(game.core.state, c.after) << int(c.state) << " " << c.pressed;
    if (c.after != Zuvoman::PAUSED) continue;
    EXPECT_EQ(game.core.saved_state, c.state);
    EXPECT_EQ(game.state_timer, 50);  // paused in the tick of the key, the arm did not run
    tick(P);
    EXPECT_EQ(game.core.state, c.state);
  }
  // Back while paused leaves; pause and back together pause and leave.
  start_play();
  auto ev = tick(P | B);
  EXPECT_EQ(game.core.state, Zuvoman::PAUSED);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::leave());
}

TEST_F(ZuvomanTest, PopupsAgeInEveryState) {
  start_play();
  game.popups = {{10, 10, 200, 2}, {20, 20, 400, 3}};
  tick(P);
  EXPECT_EQ(game.core.state, Zuvoman::PAUSED);
  ASSERT_EQ(game.popups.size(), 2u);
  EXPECT_EQ(game.popups[0].timer, 1);
  tick();
  ASSERT_EQ(game.popups.size(), 1u);
  EXPECT_EQ(game.popups[0].points, 400u);
  game.core.state = Zuvoman::OVER;
  tick();
  EXPECT_TRUE(game.popups.empty());
}

TEST_F(ZuvomanTest, HouseTimersRunOnlyInPlay) {
  start_play();
  game.core.state = Zuvoman::READY;
  game.state_timer = 1000;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.ghosts[1].house_timer, 60);
  game.core.state = Zuvoman::PLAY;
  game.fright_timer = 100;  // they run during a fright
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.ghosts[1].house_timer, 50);
  game.core.state = Zuvoman::DYING;
  game.state_timer = 1000;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.ghosts[1].house_timer, 50);
}

TEST_F(ZuvomanTest, LoadMazeRestoresEverything) {
  start_play();
  one_pellet_left(1, 1);
  game.pellets_eaten = 215;
  game.fruit = {1, 100};
  game.load_maze();
  EXPECT_EQ(game.pellets_left, 216);
  EXPECT_EQ(game.pellets_eaten, 0);
  EXPECT_EQ(game.fruit.on, 0u);
  EXPECT_EQ(game.maze, zuvoman::fresh_maze());
}

// ---- Drawing ----

class ZuvomanDrawTest : public ZuvomanTest {
 protected:
  Canvas canvas = game_test::viewport();

  // Renders over a background of the colour (black by default).
  void draw(Colour background = 0) {
    canvas.clear();
    canvas.fill_rect(0, 0, 224, 256, background);
    game.render(canvas, theme, false);
  }
  Colour at(std::int32_t x, std::int32_t y) const { return canvas.get_pixel(x, y); }
  int lit(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c) const {
    return game_test::count(canvas, x, y, w, h, c);
  }
};

TEST_F(ZuvomanDrawTest, WallsPelletsAndDoor) {
  start_play();
  shut_ghosts();
  game.player.pos = centre(6, 4);
  draw();
  const Colour wall = 0x3A5AFF, fill = 0x06091C;  // 28 / 255 of each channel
  EXPECT_EQ(at(3, 27), fill);       // (0, 0): walls all round, no outline
  EXPECT_EQ(at(9, 31), wall);       // (1, 0): the corridor below, its bottom row
  EXPECT_EQ(at(9, 30), fill);
  EXPECT_EQ(at(7, 35), wall);       // (0, 1): the corridor to its right, its right column
  EXPECT_EQ(at(11, 35), 0xFFB8AEu);  // the pellet of (1, 1)
  EXPECT_EQ(at(12, 36), 0xFFB8AEu);
  EXPECT_EQ(at(10, 35), 0u);
  // The power pellet of (1, 3): a cut-corner blob.
  EXPECT_EQ(at(9, 49), 0u);
  EXPECT_EQ(at(10, 49), 0xFFB8AEu);
  EXPECT_EQ(at(9, 50), 0xFFB8AEu);
  EXPECT_EQ(lit(8, 48, 8, 8, 0xFFB8AE), 32);
  // The door: rows 3 and 4 of (13, 10) and (14, 10).
  EXPECT_EQ(lit(104, 104, 16, 8, 0xFFB8FF), 32);
  EXPECT_EQ(at(104, 107), 0xFFB8FFu);
  // The tunnel's end cells are open, the edge cells beside them have their outline.
  EXPECT_EQ(at(0, 24 + 8 * 12 + 3), 0u);
}

TEST_F(ZuvomanDrawTest, PowerPelletsBlinkOnlyInPlay) {
  start_play();
  const auto power_shown = [&] {
    draw();
    return at(10, 49) == 0xFFB8AEu;
  };
  game.core.frame = 12;
  EXPECT_FALSE(power_shown());
  game.core.frame = 24;
  EXPECT_TRUE(power_shown());
  game.core.state = Zuvoman::READY;
  game.core.frame = 12;
  EXPECT_TRUE(power_shown());
}

TEST_F(ZuvomanDrawTest, SeasonWallsAndGhostColours) {
  theme = Theme::for_season(Season::halloween);
  start_play();
  draw();
  EXPECT_EQ(at(9, 31), theme.colours[3]);
  EXPECT_EQ(at(3, 27), arcade::scale_colour(theme.colours[3], 28));
  // Ghost 0 in the season's first palette colour; ghost 1 in the house in the second.
  ASSERT_TRUE(theme.piece_colours);
  EXPECT_EQ(at(108, 94), (*theme.piece_colours)[0]);  // (1728, 1216) -> (108, 100); body row 0
  // Without a palette the default colours stay.
  theme.piece_colours.reset();
  draw();
  EXPECT_EQ(at(108, 100 - 6), 0xFF3B3Bu);
}

TEST_F(ZuvomanDrawTest, GhostFiguresByMode) {
  start_play();
  shut_ghosts();
  game.player.pos = centre(1, 24);
  Ghost& g = game.ghosts[0];
  g = Ghost{centre(6, 4), RIGHT, 0, GhostMode::active, false};  // drawn at (52, 60)
  game.core.frame = 0;
  draw();
  EXPECT_EQ(at(52, 54), 0xFF3B3Bu);  // body row 0
  EXPECT_EQ(at(48, 57), 0xF0F2F7u);  // white of the left eye
  EXPECT_EQ(at(50, 58), 0x2121FFu);  // pupil pushed right, rows y - 2..y - 1
  EXPECT_EQ(at(50, 59), 0x2121FFu);
  EXPECT_EQ(at(48, 58), 0xF0F2F7u);
  // Frightened: blue with a pale face, flashing white and red for the last 120 ticks.
  struct Case {
    std::int32_t fright;
    Colour body, face;
  };
  g.frightened = true;
  for (const Case& c : {Case{400, 0x2121FF, 0xFFB8AE}, Case{120, 0x2121FF, 0xFFB8AE}, Case{119, 0x2121FF, 0xFFB8AE},
                        Case{109, 0xF0F2F7, 0xFF3B3B}, Case{100, 0xF0F2F7, 0xFF3B3B}, Case{99, 0x2121FF, 0xFFB8AE}}) {
    game.fright_timer = c.fright;
    draw();
    EXPECT_EQ(at(52, 54), c.body) << c.fright;
    EXPECT_EQ(at(49, 58), c.face) << c.fright;   // left eye, columns x-3..x-2
    EXPECT_EQ(at(48, 62), c.face) << c.fright;   // zigzag (x-4, y+2)
    EXPECT_EQ(at(49, 62), c.body) << c.fright;
  }
  // Eyes and entering ghosts show their eyes alone, whatever their frightened flag.
  for (GhostMode mode : {GhostMode::eyes, GhostMode::entering}) {
    g.mode = mode;
    draw();
    EXPECT_EQ(at(52, 54), 0u);
    EXPECT_EQ(at(48, 57), 0xF0F2F7u);
  }
  // House ghosts bob: ghost 1 at (108, 124) one row down on even half-seconds of 8 ticks.
  game.ghosts[1] = Ghost{{1728, 1600}, UP, 100, GhostMode::house, false};
  game.ghosts[2].pos = game.ghosts[3].pos = centre(26, 24);
  g.pos = centre(1, 24);
  g.mode = GhostMode::house;
  game.core.frame = 0;
  draw();
  EXPECT_EQ(at(108, 124 - 6 + 1), 0xFFB8FFu);
  EXPECT_EQ(at(108, 124 - 6), 0u);
  game.core.frame = 8;
  draw();
  EXPECT_EQ(at(108, 124 - 6 - 1), 0xFFB8FFu);
}

TEST_F(ZuvomanDrawTest, PlayerDiscMouthAndEye) {
  constexpr Colour bg = 0x123456;
  Canvas c = game_test::viewport();
  c.fill_rect(0, 0, 224, 256, bg);
  Zuvoman::draw_player(c, 50, 50, 1, 0, 0.5f);
  EXPECT_EQ(c.get_pixel(50, 50), 0xFFE14Au);  // the centre always shows
  EXPECT_EQ(c.get_pixel(55, 50), bg);        // the mouth towards the right
  EXPECT_EQ(c.get_pixel(55, 52), bg);        // atan(2/5) < 0.5: still the mouth
  EXPECT_EQ(c.get_pixel(55, 53), 0xFFE14Au);  // atan(3/5) > 0.5
  EXPECT_EQ(c.get_pixel(44, 50), 0xFFE14Au);
  EXPECT_EQ(c.get_pixel(51, 47), 0u);        // the eye, (cx + dx, cy - 3)
  EXPECT_EQ(c.get_pixel(50, 43), bg);        // 49 > 40: outside the disc
  EXPECT_EQ(c.get_pixel(50, 44), 0xFFE14Au);
  EXPECT_EQ(c.get_pixel(52, 56), 0xFFE14Au);  // 4 + 36 = 40: on the rim
  // Facing up: the eye at (cx - 3, cy + dy), the mouth above.
  Canvas up = game_test::viewport();
  up.fill_rect(0, 0, 224, 256, bg);
  Zuvoman::draw_player(up, 50, 50, 0, -1, 0.5f);
  EXPECT_EQ(up.get_pixel(47, 49), 0u);
  EXPECT_EQ(up.get_pixel(50, 45), bg);
  EXPECT_EQ(up.get_pixel(50, 55), 0xFFE14Au);
  // Wide open at pi: only the centre pixel, no eye.
  Canvas open = game_test::viewport();
  open.fill_rect(0, 0, 224, 256, bg);
  Zuvoman::draw_player(open, 50, 50, 0, -1, 3.14159274f);
  EXPECT_EQ(game_test::count(open, 40, 40, 21, 21, 0xFFE14A), 1);
  EXPECT_EQ(game_test::count(open, 40, 40, 21, 21, 0), 0);
}

TEST_F(ZuvomanDrawTest, DyingAndCleared) {
  start_play();
  game.player.pos = centre(6, 4);     // (52, 60)
  game.ghosts[0].pos = centre(20, 4);  // (164, 60)
  game.core.state = Zuvoman::DYING;
  struct Case {
    std::int32_t t;
    bool player, ghosts, eye;
  };
  for (const Case& c : {Case{100, true, true, true}, Case{81, true, true, true}, Case{80, true, false, true},
                        Case{30, true, false, false}, Case{21, true, false, false}, Case{20, false, false, false}}) {
    game.state_timer = c.t;
    draw(0x101010);
    EXPECT_EQ(at(52, 60) == 0xFFE14Au, c.player) << c.t;
    EXPECT_EQ(lit(158, 54, 12, 12, 0xFF3B3B) > 0, c.ghosts) << c.t;
    EXPECT_EQ(at(49, 59) == 0u && c.player, c.eye) << c.t;  // facing up: the eye at (x - 3, y - 1)
  }
  // Level cleared: walls white while (timer / 15) is even, no actors.
  game.core.state = Zuvoman::CLEARED;
  for (auto [t, white] : {std::pair{150, true}, {149, false}, {135, false}, {134, true}, {120, true}, {119, false}}) {
    game.state_timer = t;
    draw();
    EXPECT_EQ(at(9, 31), white ? 0xF0F2F7u : 0x3A5AFFu) << t;
    EXPECT_EQ(lit(46, 54, 13, 13, 0xFFE14A), 0) << t;
    EXPECT_EQ(lit(158, 54, 12, 12, 0xFF3B3B), 0) << t;
  }
}

TEST_F(ZuvomanDrawTest, SpareLivesLevelAndMessages) {
  start_play();
  // Spare lives: the disc centres at (14 + 15 i, 245).
  for (auto [lives, shown] : {std::pair{0u, 0}, {1u, 0}, {2u, 1}, {3u, 2}, {7u, 6}, {9u, 6}, {0xFFFFFFFFu, 6}}) {
    game.lives = lives;
    draw();
    int n = 0;
    for (int i = 0; i < 8; ++i) n += at(14 + 15 * i - 4, 245) == 0xFFE14Au;
    EXPECT_EQ(n, shown) << lives;
  }
  EXPECT_GT(lit(150, 242, 67, 7, 0xF0F2F7), 0);  // NIVEAU 1, right-aligned at 216
  game.core.state = Zuvoman::READY;
  draw();
  EXPECT_GT(lit(90, 144, 44, 7, 0xFFE14A), 0);  // PRÊT !
  game.core.state = Zuvoman::PLAY;
  draw();
  EXPECT_EQ(lit(90, 144, 44, 7, 0xFFE14A), 0);
  // The game-over panel: dimmed rows 110..163, a red title.
  game.core.state = Zuvoman::OVER;
  draw();
  EXPECT_GT(lit(16, 118, 192, 14, 0xFF4554), 0);
  game.core.state = Zuvoman::PAUSED;
  draw();
  EXPECT_EQ(lit(16, 118, 192, 14, 0xFF4554), 0);
  EXPECT_GT(lit(16, 118, 192, 14, 0xF0F2F7), 0);
  // Pop-ups in their colour, 3 rows above their centre.
  game.core.state = Zuvoman::PLAY;
  game.popups = {{100, 200, 1600, 10}};
  draw();
  EXPECT_GT(lit(88, 197, 24, 7, 0x00E5FF), 0);
  EXPECT_EQ(lit(88, 204, 24, 3, 0x00E5FF), 0);
}

TEST_F(ZuvomanDrawTest, TitleScreen) {
  draw();
  EXPECT_EQ(lit(0, 24, 224, 208, 0x06091C), 0);  // no maze
  EXPECT_GT(lit(30, 44, 164, 21, 0xB5F23A), 0);   // the title, scale 3
  // The roll call: ghost i at (36, 95 + 16 i), its text in its colour.
  const Colour colours[] = {0xFF3B3B, 0xFFB8FF, 0x00E5FF, 0xFFB852};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(at(36, 89 + 16 * i), colours[i]) << i;
    EXPECT_GT(lit(50, 92 + 16 * i, 150, 7, colours[i]), 0) << i;
  }
  // Legends: the pellet, the power pellet and the cherries at (82, 174).
  EXPECT_EQ(lit(77, 163, 2, 2, 0xFFB8AE), 4);
  EXPECT_EQ(lit(130, 160, 6, 6, 0xFFB8AE), 32);
  EXPECT_EQ(at(86, 174), 0x2EE84Au);  // the stem's top
  EXPECT_EQ(at(82, 178), 0xFFB0B0u);  // the shine
  EXPECT_EQ(at(83, 178), 0xFF3B3Bu);
  // The chase at frame 0: the player's centre at (-40, 196) is off screen; at frame 200, u = 100.
  game.core.frame = 200;
  draw();
  EXPECT_EQ(at(60, 196), 0xFFE14Au);
  EXPECT_EQ(at(40, 190), 0xFF3B3Bu);
  // ESPACE POUR JOUER blinks every 30 ticks.
  game.core.frame = 0;
  draw();
  EXPECT_GT(lit(50, 216, 124, 7, 0xB5F23A), 0);
  game.core.frame = 30;
  draw();
  EXPECT_EQ(lit(50, 216, 124, 7, 0xB5F23A), 0);
}

TEST_F(ZuvomanDrawTest, SeasonFruit) {
  theme = Theme::for_season(Season::christmas);
  ASSERT_FALSE(theme.sprites_small.empty());
  start_play();
  game.level = 3;
  game.fruit = {1, 100};
  game.core.frame = 0;
  draw();
  const SeasonSprite& item = theme.sprites_small[3 % theme.sprites_small.size()];
  int checked = 0;
  for (std::size_t r = 0; r < item.frame_a.size(); ++r)
    for (std::size_t i = 0; i < item.frame_a[r].size(); ++i)
      if (item.frame_a[r][i] == '#') {
        EXPECT_EQ(at(104 + int(i), 144 + int(r)), item.colour);
        ++checked;
      }
  EXPECT_GT(checked, 0);
}

// ---- The self-test ----

TEST(ZuvomanSelftest, ReachesGameOverInBothSeasons) {
  Sound sound = Sound::silent();
  for (Season s : {Season::none, Season::halloween}) {
    rng::seed(5);
    const SelftestRun run = run_selftest_game(GameId::zuvoman, s, sound);
    ASSERT_TRUE(run.game_over) << season_key(s);
    EXPECT_LT(run.ticks, SELFTEST_TICK_LIMIT);
  }
}

}  // namespace
