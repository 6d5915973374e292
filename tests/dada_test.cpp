// DADA: the board's geometry, the move rules, the threat test, the computer's rating, the turn
// phases and rounds, online replay of the service's log, and the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <variant>

#include "app/app.h"
#include "base/channel.h"
#include "base/rng.h"
#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/png.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/dada/board.h"
#include "games/dada/dada.h"
#include "support/buttons.h"
#include "support/child_process.h"
#include "support/game_fixture.h"
#include "support/match_states.h"
#include "support/png_read.h"
#include "support/temp_folder.h"
#include "support/text_probe.h"

using dada::Cell;
using dada::Horses;

namespace {

constexpr std::uint8_t S = dada::STABLE;

// A table from four rows of positions.
Horses table(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b = {S, S, S, S},
             std::array<std::uint8_t, 4> c = {S, S, S, S}, std::array<std::uint8_t, 4> d = {S, S, S, S}) {
  return Horses{a, b, c, d};
}

const std::vector<std::size_t> FOUR = {0, 1, 2, 3};

}  // namespace

// ---- geometry ----

TEST(DadaBoard, TrackIsAClosedLoopOfKingSteps) {
  std::set<std::pair<int, int>> cells;
  for (std::uint32_t sq = 0; sq < 52; ++sq) {
    const Cell c = dada::track_cell(sq);
    cells.insert({c.x, c.y});
    const Cell n = dada::track_cell((sq + 1) % 52);
    const int dx = std::abs(n.x - c.x), dy = std::abs(n.y - c.y);
    EXPECT_EQ(std::max(dx, dy), 1) << sq;
    const bool diagonal = dx == 1 && dy == 1;
    EXPECT_EQ(diagonal, sq == 4 || sq == 17 || sq == 30 || sq == 43) << sq;
  }
  EXPECT_EQ(cells.size(), 52u);
  EXPECT_EQ(dada::track_cell(0), (Cell{1, 6}));
  EXPECT_EQ(dada::track_cell(13), (Cell{8, 1}));
  EXPECT_EQ(dada::track_cell(26), (Cell{13, 8}));
  EXPECT_EQ(dada::track_cell(39), (Cell{6, 13}));
  EXPECT_EQ(dada::track_cell(51), (Cell{0, 6}));
}

TEST(DadaBoard, HomeColumnsJoinTheirEntryAndEveryCellIsDistinct) {
  std::set<std::pair<int, int>> all;
  const std::array<Cell, 4> entries = {{{0, 7}, {7, 0}, {14, 7}, {7, 14}}};
  const std::array<Cell, 4> first_home = {{{1, 7}, {7, 1}, {13, 7}, {7, 13}}};
  for (std::uint32_t sq = 0; sq < 52; ++sq) all.insert({dada::track_cell(sq).x, dada::track_cell(sq).y});
  for (std::size_t k = 0; k < 4; ++k) {
    const Cell entry = *dada::position_cell(k, 0, 50);
    EXPECT_EQ(entry, entries[k]) << k;
    EXPECT_EQ(dada::home_cell(k, 51), first_home[k]) << k;
    for (std::uint8_t p = 51; p <= 55; ++p) {
      const Cell a = dada::home_cell(k, p);
      const Cell prev = p == 51 ? entry : dada::home_cell(k, std::uint8_t(p - 1));
      EXPECT_EQ(std::abs(a.x - prev.x) + std::abs(a.y - prev.y), 1) << k << " " << int(p);
      all.insert({a.x, a.y});
    }
    const Cell centre = dada::centre_cell(k);
    const Cell last = dada::home_cell(k, 55);
    EXPECT_EQ(std::abs(centre.x - last.x) + std::abs(centre.y - last.y), 1) << k;
    all.insert({centre.x, centre.y});
    for (std::size_t h = 0; h < 4; ++h) {
      const Cell s = dada::stable_slot(k, h);
      const Cell o = dada::STABLE_ORIGINS[k];
      EXPECT_TRUE(s.x >= o.x && s.x < o.x + 6 && s.y >= o.y && s.y < o.y + 6) << k << " " << h;
      all.insert({s.x, s.y});
    }
  }
  EXPECT_EQ(all.size(), 92u);
  EXPECT_EQ(dada::stable_slot(1, 0), (Cell{13, 1}));
  EXPECT_EQ(dada::stable_slot(2, 3), (Cell{10, 10}));
  EXPECT_EQ(dada::stable_slot(3, 1), (Cell{1, 10}));
  EXPECT_EQ(dada::position_cell(0, 0, 57), std::nullopt);
  EXPECT_EQ(dada::position_cell(0, 0, 254), std::nullopt);
}

// ---- rules ----

TEST(DadaRules, MovableHorses) {
  struct Case {
    const char* what;
    Horses horses;
    std::size_t seat;
    std::uint8_t die;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {"all in stable, 6", table({S, S, S, S}), 0, 6, {0, 1, 2, 3}},
      {"all in stable, 5", table({S, S, S, S}), 0, 5, {}},
      {"own horse on the start square keeps the stable shut", table({0, S, S, S}), 0, 6, {0}},
      {"50 + 6 reaches the centre", table({50, 56, 56, 56}), 0, 6, {0}},
      {"52 + 5 is blocked", table({52, S, S, S}), 0, 5, {}},
      {"52 + 4 arrives", table({52, S, S, S}), 0, 4, {0}},
      {"two at the centre do not block", table({56, 52, S, S}), 0, 4, {1}},
      {"53 + 2 blocked by own 55", table({53, 55, S, S}), 0, 2, {}},
      {"56 never moves", table({56, 56, 56, 56}), 0, 6, {}},
      {"own horse blocks on the track", table({10, 13, 20, S}), 0, 3, {1, 2}},
      {"opponents never block", table({10, S, S, S}, {S, S, S, S}, {S, S, S, S}, {S, S, S, S}), 0, 3, {0}},
      {"seat 2: own 9 blocks 4 + 5", table({S, S, S, S}, {S, S, S, S}, {S, 4, 9, 55}), 2, 5, {2}},
      {"a 6 with no movable horse", table({56, 56, 56, 53}), 0, 6, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dada::movable_horses(c.horses, c.seat, c.die), c.expected) << c.what;
}

TEST(DadaRules, ApplyMove) {
  struct Case {
    const char* what;
    Horses before;
    std::size_t seat, horse;
    std::uint8_t die;
    std::uint32_t captured;
    Horses after;
  };
  const std::vector<Case> cases = {
      {"leaves the stable", table({S, S, S, S}), 0, 1, 6, 0, table({S, 0, S, S})},
      {"stable needs a 6", table({S, S, S, S}), 0, 1, 5, 0, table({S, S, S, S})},
      {"50 + 6 to the centre", table({50, S, S, S}), 0, 0, 6, 0, table({56, S, S, S})},
      {"52 + 5 changes nothing", table({52, S, S, S}), 0, 0, 5, 0, table({52, S, S, S})},
      {"56 changes nothing", table({56, S, S, S}), 0, 0, 1, 0, table({56, S, S, S})},
      // Absolute square 20: seat 1 at 7, seat 3 at 33; seat 0 lands on 20 from 17.
      {"double capture", table({17, S, S, S}, {7, S, S, S}, {S, S, S, S}, {33, S, S, S}), 0, 0, 3, 2,
       table({20, S, S, S})},
      // Seat 2 at 24 and seat 0 at 50 share absolute square 50.
      {"seat 2 arrives on seat 0", table({50, S, S, S}, {S, S, S, S}, {20, S, S, S}), 2, 0, 4, 1,
       table({S, S, S, S}, {S, S, S, S}, {24, S, S, S})},
      {"seat 0 arrives on seat 2", table({46, S, S, S}, {S, S, S, S}, {24, S, S, S}), 0, 0, 4, 1,
       table({50, S, S, S})},
      // Seat 1's start square is absolute 13 = seat 0's relative 13.
      {"leaving the stable captures on the start square", table({13, S, S, S}, {S, S, S, S}), 1, 2, 6, 1,
       table({S, S, S, S}, {S, S, 0, S})},
      {"into the home column captures nothing", table({S, S, S, S}, {S, S, S, S}, {S, S, S, S}, {S, S, S, S}), 0,
       0, 6, 0, table({0, S, S, S})},
      {"home column entry does not touch the track", table({48, S, S, S}, {S, S, S, S}, {S, S, S, S}, {S, S, S, S}),
       0, 0, 5, 0, table({53, S, S, S})},
      {"a hostile position 100 does not move", table({100, S, S, S}), 0, 0, 3, 0, table({100, S, S, S})},
  };
  for (const Case& c : cases) {
    Horses h = c.before;
    EXPECT_EQ(dada::apply_move(h, c.seat, c.horse, c.die), c.captured) << c.what;
    EXPECT_EQ(h, c.after) << c.what;
  }
  // With two seats in play the other two keep their stables.
  Horses two = table({10, S, S, S}, {S, S, S, S}, {35, S, S, S}, {S, S, S, S});
  EXPECT_EQ(dada::apply_move(two, 2, 0, 1), 1u);
  EXPECT_EQ(two, table({S, S, S, S}, {S, S, S, S}, {36, S, S, S}, {S, S, S, S}));
}

TEST(DadaRules, IsThreatened) {
  struct Case {
    const char* what;
    Horses horses;
    std::vector<std::size_t> seats;
    std::uint32_t square;
    bool expected;
  };
  // Seat 1 at relative 47 stands on absolute 8.
  const std::vector<Case> cases = {
      {"five ahead of 47 leaves the track", table({S, S, S, S}, {47, 56, 56, 56}), FOUR, 13, false},
      {"four ahead of 47 is reachable", table({S, S, S, S}, {47, 56, 56, 56}), FOUR, 12, false},
      {"three ahead of 47 is reachable", table({S, S, S, S}, {47, 56, 56, 56}), FOUR, 11, true},
      {"own start square while a horse is in the stable", table({S, S, S, S}, {47, S, 56, 56}), FOUR, 13, true},
      {"seat 2 at 10 reaches three ahead", table({S, S, S, S}, {56, 56, 56, 56}, {10, 56, 56, 56}), FOUR, 39, true},
      {"seven ahead is out of reach", table({S, S, S, S}, {56, 56, 56, 56}, {10, 56, 56, 56}), FOUR, 43, false},
      {"its own square is not threatened", table({S, S, S, S}, {56, 56, 56, 56}, {10, 56, 56, 56}), FOUR, 36, false},
      {"seats not in play never threaten", table({S, S, S, S}, {S, S, S, S}, {10, 56, 56, 56}), {0, 1}, 39, false},
      {"own horses never threaten", table({10, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56}),
       FOUR, 12, false},
      {"home columns never threaten", table({S, S, S, S}, {52, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56}), FOUR,
       14, false},
  };
  for (const Case& c : cases) EXPECT_EQ(dada::is_threatened(c.horses, 0, c.square, c.seats), c.expected) << c.what;
}

TEST(DadaRules, RollDieCoversOneToSix) {
  rng::seed(11);
  std::set<int> seen;
  for (int i = 0; i < 600; ++i) {
    const int d = dada::roll_die();
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 6);
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 6u);
}

// ---- computer ----

TEST(DadaComputer, RatingTerms) {
  struct Case {
    const char* what;
    Horses horses;
    std::size_t horse;
    std::uint8_t die;
    std::int32_t without_random;
  };
  const std::vector<Case> cases = {
      {"50 + 6: square, centre, home", table({50, S, S, S}), 0, 6, 4 * 56 + 1000 + 400},
      // Seat 3 at relative 8 (absolute 47) reaches absolute 50, seat 0's 50.
      {"50 + 6 leaving a threatened square", table({50, S, S, S}, {56, 56, 56, 56}, {56, 56, 56, 56}, {8, 56, 56, 56}),
       0, 6, 4 * 56 + 1000 + 400 + 300},
      {"leaves the stable", table({S, S, S, S}), 0, 6, 600},
      // Seat 3 at relative 23 stands on absolute 10: 10 -> 11 lands one ahead of it.
      {"short move onto a threatened square", table({10, S, S, S}, {56, 56, 56, 56}, {56, 56, 56, 56}, {23, 56, 56, 56}),
       0, 1, 4 * 11 - 500},
      // Seat 1 at relative 49 stands on absolute 10.
      {"a capture", table({S, 4, S, S}, {49, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56}), 1, 6, 4 * 10 + 800},
      // From absolute 13, seat 1's start square, onto seat 1's horse at absolute 16: after the move
      // that horse is back in its stable, from where a 6 would reach 13; before it, nothing
      // threatens 13, so the escape term reads the table before the move and adds nothing.
      {"a capture from an opponent's start square", table({13, S, S, S}, {3, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56}),
       0, 3, 4 * 16 + 800},
  };
  for (const Case& c : cases) {
    rng::seed(99);
    const std::int32_t r = std::int32_t(rng::below(0, 20));
    rng::seed(99);
    const auto [rating, horse] = dada::rate_move(c.horses, 0, c.die, FOUR, c.horse);
    EXPECT_EQ(rating - r, c.without_random) << c.what;
    EXPECT_EQ(horse, c.horse) << c.what;
  }
}

TEST(DadaComputer, Choice) {
  // A capture (840) outweighs leaving the stable (600).
  const Horses capture = table({S, 4, S, S}, {49, 56, 56, 56}, {56, 56, 56, 56}, {56, 56, 56, 56});
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    rng::seed(seed);
    EXPECT_EQ(dada::computer_choice(capture, 0, 6, FOUR), std::optional<std::size_t>(1));
  }
  // Unless the capture lands on a threatened square (seat 2 at relative 34, absolute 8).
  const Horses watched = table({S, 4, S, S}, {49, 56, 56, 56}, {34, 56, 56, 56}, {56, 56, 56, 56});
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    rng::seed(seed);
    const auto pick = dada::computer_choice(watched, 0, 6, FOUR);
    ASSERT_TRUE(pick.has_value());
    EXPECT_NE(*pick, 1u);
  }
  // No movable horse: none, and nothing drawn.
  rng::seed(5);
  EXPECT_EQ(dada::computer_choice(table({S, S, S, S}), 0, 3, FOUR), std::nullopt);
  const std::uint64_t untouched = rng::next_u64();
  rng::seed(5);
  EXPECT_EQ(rng::next_u64(), untouched);
  // One movable horse: that horse, and one number drawn.
  rng::seed(5);
  EXPECT_EQ(dada::computer_choice(table({10, S, S, S}), 0, 3, FOUR), std::optional<std::size_t>(0));
  const std::uint64_t after_choice = rng::next_u64();
  rng::seed(5);
  (void)rng::below(0, 20);
  EXPECT_EQ(rng::next_u64(), after_choice);
}

TEST(DadaComputer, TiesGoToTheLaterHorse) {
  // Horses at 20 and 21 with a 3: 92 + r0 against 96 + r1, equal when r0 = r1 + 4.
  const Horses h = table({20, 21, S, S});
  int ties = 0;
  for (std::uint64_t seed = 1; seed < 400; ++seed) {
    rng::seed(seed);
    const std::int64_t r0 = rng::below(0, 20), r1 = rng::below(0, 20);
    if (r0 != r1 + 4) continue;
    ++ties;
    rng::seed(seed);
    EXPECT_EQ(dada::computer_choice(h, 0, 3, FOUR), std::optional<std::size_t>(1)) << seed;
  }
  EXPECT_GT(ties, 0);
}

// ---- game flow ----

namespace {

using namespace buttons;

// A game driven tick by tick with a muted sound engine.
struct Play : game_test::Harness<Dada> {
  Play() { sound = Sound::silent(0.0f, true); }
  // One tick with these buttons pressed, its events added to the earlier ones.
  void tick(std::uint32_t pressed = 0) { run(game_test::pressing(pressed)); }
  // n ticks with nothing pressed.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // The turn's seat choosing among `movable` with that die.
  void choosing(std::size_t seat, std::uint8_t die, std::vector<std::size_t> movable) {
    game.turn = seat;
    game.die = die;
    game.movable = std::move(movable);
    game.cursor = 0;
    game.phase = Dada::CHOOSING;
    game.ai_delay = 1;
  }
};

}  // namespace

TEST(DadaFlow, LobbyStartsEachKindOfGame) {
  Play p;
  p.tick(A);  // "CONTRE L'ORDINATEUR"
  EXPECT_EQ(p.game.state, Dada::PLAYING);
  EXPECT_EQ(p.game.mode, Dada::VS_COMPUTER);
  EXPECT_EQ(p.game.seats, FOUR);
  EXPECT_EQ(p.game.local, (std::array<bool, 4>{true, false, false, false}));

  struct Case {
    int lefts;
    std::vector<std::size_t> seats;
  };
  for (const Case& c : std::vector<Case>{{0, {0, 1, 2, 3}}, {1, {0, 1, 2}}, {2, {0, 2}}, {3, {0, 2}}}) {
    Play q;
    q.tick(D);
    for (int i = 0; i < c.lefts; ++i) q.tick(L);
    q.tick(A);
    EXPECT_EQ(q.game.state, Dada::PLAYING);
    EXPECT_EQ(q.game.mode, Dada::LOCAL_MULTI);
    EXPECT_EQ(q.game.seats, c.seats) << c.lefts;
    EXPECT_EQ(q.game.local, (std::array<bool, 4>{true, true, true, true}));
  }
}

TEST(DadaFlow, BackInTheLobbyMenuLeavesAndGameOverReturnsToTheLobby) {
  Play p;
  p.tick(B);
  EXPECT_EQ(p.events, (std::vector<GameEvent>{GameEvent::leave()}));
  p.events.clear();
  p.game.start_vs_computer();
  p.game.state = Dada::OVER;
  p.tick(B);
  EXPECT_EQ(p.game.state, Dada::LOBBY);
  EXPECT_TRUE(p.events.empty());
}

TEST(DadaFlow, RollingThenChoosing) {
  Play p;
  p.game.start_vs_computer();
  rng::seed(4);
  p.tick(A);
  EXPECT_EQ(p.game.phase, Dada::ROLLING);
  const std::uint8_t die = p.game.die;
  EXPECT_GE(die, 1);
  EXPECT_LE(die, 6);
  p.ticks(21);
  EXPECT_EQ(p.game.phase, Dada::ROLLING);
  p.tick();
  EXPECT_EQ(p.game.shown_die, die);
  EXPECT_EQ(p.game.phase, die == 6 ? Dada::CHOOSING : Dada::NO_MOVE);
}

TEST(DadaFlow, MovePhaseLastsFiveTicksPerSquare) {
  struct Case {
    const char* what;
    std::uint8_t from, die;
    int ticks;
    std::uint8_t to;
    std::size_t next_seat;
  };
  const std::vector<Case> cases = {
      {"stable horse with a 6", S, 6, 5, 0, 0},
      {"four squares", 10, 4, 20, 14, 1},
      {"two to the centre", 54, 2, 10, 56, 1},
  };
  for (const Case& c : cases) {
    Play p;
    p.game.start_vs_computer();
    p.game.horses[0][0] = c.from;
    p.choosing(0, c.die, {0});
    p.tick(A);
    ASSERT_EQ(p.game.phase, Dada::MOVING) << c.what;
    p.ticks(c.ticks - 1);
    EXPECT_EQ(p.game.horses[0][0], c.from) << c.what;
    EXPECT_EQ(p.game.phase, Dada::MOVING) << c.what;
    p.tick();
    EXPECT_EQ(p.game.horses[0][0], c.to) << c.what;
    EXPECT_EQ(p.game.phase, Dada::WAIT_ROLL) << c.what;
    EXPECT_EQ(p.game.turn, c.next_seat) << c.what;
  }
}

TEST(DadaFlow, ScoreCountsSquaresCapturesAndArrival) {
  Play p;
  p.game.start_vs_computer();
  // Leaving the stable onto seat 1's horse at relative 39 (absolute 0): no squares, one capture.
  p.game.horses[1][0] = 39;
  p.choosing(0, 6, {0});
  p.tick(A);
  p.ticks(5);
  EXPECT_EQ(p.game.score, 50u);
  EXPECT_EQ(p.game.horses[1][0], S);
  EXPECT_EQ(p.game.message, std::optional<std::string>("CHEVAL RENVOYÉ À L'ÉCURIE !"));
  p.ticks(80);
  EXPECT_EQ(p.game.message, std::nullopt);
  p.game.horses[0][0] = 52;
  p.choosing(0, 4, {0});
  p.tick(A);
  p.ticks(20);
  EXPECT_EQ(p.game.score, 50u + 4u + 100u);
}

TEST(DadaFlow, SixWithNoMovableHorseReplays) {
  Play p;
  p.game.start_vs_computer();
  p.game.horses[0] = {56, 56, 56, 53};
  p.game.die = 6;
  p.game.phase = Dada::ROLLING;
  p.game.phase_timer = 1;
  p.tick();
  EXPECT_EQ(p.game.phase, Dada::NO_MOVE);
  p.ticks(44);
  EXPECT_EQ(p.game.phase, Dada::NO_MOVE);
  p.tick();
  EXPECT_EQ(p.game.phase, Dada::WAIT_ROLL);
  EXPECT_EQ(p.game.turn, 0u);
}

TEST(DadaFlow, TurnOrderFollowsTheSeats) {
  struct Case {
    std::vector<std::size_t> seats;
    std::vector<std::size_t> turns;
  };
  for (const Case& c : std::vector<Case>{{{0, 2}, {2, 0, 2}}, {{0, 1, 2}, {1, 2, 0}}}) {
    Play p;
    p.game.new_round(c.seats, Dada::LOCAL_MULTI, {true, true, true, true});
    for (std::size_t expected : c.turns) {
      p.game.die = 3;
      p.game.phase = Dada::NO_MOVE;
      p.game.phase_timer = 1;
      p.tick();
      EXPECT_EQ(p.game.turn, expected);
    }
  }
}

TEST(DadaFlow, CursorWrapsAndOpposingKeysCancel) {
  Play p;
  p.game.start_vs_computer();
  p.choosing(0, 6, {0, 1, 2});
  p.tick(L);
  EXPECT_EQ(p.game.cursor, 2u);
  p.tick(R);
  EXPECT_EQ(p.game.cursor, 0u);
  p.tick(L | R);
  EXPECT_EQ(p.game.cursor, 0u);
  p.tick(D);
  p.tick(A);
  EXPECT_EQ(p.game.phase, Dada::MOVING);
  EXPECT_EQ(p.game.moving_horse, 1u);
}

TEST(DadaFlow, RoundWonAddsTheBonusAndTheNextRoundFollows) {
  Play p;
  p.game.start_vs_computer();
  p.game.horses[0] = {56, 56, 56, 55};
  p.choosing(0, 1, {3});
  p.tick(A);
  p.ticks(5);
  EXPECT_EQ(p.game.state, Dada::ROUND_WON);
  EXPECT_EQ(p.game.bonus, 500u);
  EXPECT_EQ(p.game.score, 1u + 100u + 500u);
  Sound sound = Sound::silent(0.0f, true);
  p.game.pause(sound);  // not paused in this state
  EXPECT_EQ(p.game.state, Dada::ROUND_WON);
  p.ticks(179);
  EXPECT_EQ(p.game.state, Dada::ROUND_WON);
  p.tick();
  EXPECT_EQ(p.game.state, Dada::PLAYING);
  EXPECT_EQ(p.game.round, 2u);
  EXPECT_EQ(p.game.score, 601u);
  EXPECT_EQ(p.game.horses, dada::all_in_stables());
  p.game.horses[0] = {56, 56, 56, 55};
  p.choosing(0, 1, {3});
  p.tick(A);
  p.ticks(5);
  EXPECT_EQ(p.game.bonus, 1000u);
  EXPECT_TRUE(p.events.empty());
}

TEST(DadaFlow, AComputerWinEndsTheGame) {
  Play p;
  p.game.start_vs_computer();
  p.game.score = 321;
  p.game.horses[2] = {56, 56, 55, 56};
  p.choosing(2, 1, {2});
  p.tick();  // the computer's delay runs out: it plays
  EXPECT_EQ(p.game.phase, Dada::MOVING);
  p.ticks(5);
  EXPECT_EQ(p.game.state, Dada::OVER);
  EXPECT_EQ(p.game.winner, std::optional<std::size_t>(2));
  EXPECT_EQ(p.events, (std::vector<GameEvent>{GameEvent::game_over(321, 1)}));
  p.tick(A);
  EXPECT_EQ(p.game.state, Dada::PLAYING);
  EXPECT_EQ(p.game.score, 0u);
}

TEST(DadaFlow, PauseKeepsTheMessageCounting) {
  Play p;
  p.game.start_vs_computer();
  p.game.message = "CHEVAL RENVOYÉ À L'ÉCURIE !";
  p.game.message_timer = 3;
  p.tick(P);
  EXPECT_EQ(p.game.state, Dada::PAUSED);
  p.ticks(2);
  EXPECT_EQ(p.game.message, std::nullopt);
  p.tick(B);
  EXPECT_EQ(p.events, (std::vector<GameEvent>{GameEvent::leave()}));
  p.tick(A);
  EXPECT_EQ(p.game.state, Dada::PLAYING);
}

// ---- drawing ----

namespace {

// The viewport of a rendered game (224 x 256 at the canvas origin).
Canvas rendered(const Dada& game, const Theme& theme) {
  Canvas c(224, 256);
  game.render(c, theme, false);
  return c;
}

// Writes the canvas as a PNG into the folder named by DADA_FRAMES, when it is set.
void keep_frame(const Canvas& c, const std::string& name) {
  const char* dir = std::getenv("DADA_FRAMES");
  if (!dir) return;
  const auto png = encode_png(c.pixels, c.width, c.height);
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&png)) {
    std::ofstream out(std::filesystem::path(dir) / (name + ".png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
}

}  // namespace

// ---- online ----

namespace {

// A game over a handle whose other channel ends the test keeps.
struct OnlineGame : Play {
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> match_events = Channel<MatchEvent>::make();

  explicit OnlineGame(std::uint8_t seat = 1) {
    game.session = OnlineSession::over_channels(commands.sender, std::move(match_events.receiver));
    game.state = Dada::WAITING;
    match_events.sender.send(MatchEvent{MatchEvent::Started{seat, std::nullopt}});
  }
  // Queues a state object for the next tick.
  void state(const char* text) { match_events.sender.send(test_support::state_event(text)); }
  // The moves sent so far.
  std::vector<MatchMove> sent() {
    std::vector<MatchMove> out;
    while (auto c = commands.receiver.try_recv())
      if (*c) out.push_back(**c);
    return out;
  }
  // Ticks until phase 0 or 1 with an empty queue (at most n ticks).
  void settle(int n = 400) {
    for (int i = 0; i < n; ++i) {
      tick();
      if (game.phase <= Dada::WAIT_SERVER && game.log_queue.empty()) return;
    }
  }
};

}  // namespace

TEST(DadaOnline, LogEntriesSkipMalformedElements) {
  const MatchState state = test_support::match_state(
      R"({"dada":{"log":[[2,3], "x", [-1,3,0], [1,-3,0], [2,3,1.5], [2,4,-1], [1,6,300], [7,2,1,9]]}})");
  std::vector<dada::LogEntry> got;
  for (const DadaLogEntry& turn : state.dada.log) got.push_back(dada::log_entry(turn));
  EXPECT_EQ(got, (std::vector<dada::LogEntry>{{2, 4, -1}, {0, 6, 44}, {0, 2, 1}}));
}

TEST(DadaOnline, StartsAsRedOrYellow) {
  OnlineGame red(1);
  red.state(R"({"status":"playing","opponent":"Ana","turn":1,"dada":{"die":null,"log":[]}})");
  red.tick();
  EXPECT_EQ(red.game.state, Dada::PLAYING);
  EXPECT_EQ(red.game.mode, Dada::ONLINE);
  EXPECT_EQ(red.game.seats, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(red.game.local, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(red.game.player_name(0), tr("VOUS"));
  EXPECT_EQ(red.game.player_name(2), "Ana");

  OnlineGame yellow(2);
  yellow.state(R"({"status":"playing","opponent":"","turn":1,"dada":{"die":null,"log":[]}})");
  yellow.tick();
  EXPECT_EQ(yellow.game.local, (std::array<bool, 4>{false, false, true, false}));
  EXPECT_EQ(yellow.game.player_name(2), tr("VOUS"));
  EXPECT_EQ(yellow.game.player_name(0), tr("ROUGE"));
  keep_frame(rendered(red.game, red.theme), "online-start");
}

TEST(DadaOnline, RollRequestAndTheServedDie) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[]}})");
  o.tick();
  o.tick(A);
  EXPECT_EQ(o.sent(), (std::vector<MatchMove>{DadaRoll{}}));
  EXPECT_EQ(o.game.phase, Dada::WAIT_SERVER);
  o.tick(A);  // pending: nothing more is sent
  EXPECT_TRUE(o.sent().empty());
  o.state(R"({"status":"playing","turn":1,"dada":{"die":6,"log":[],"horses":{"1":[255,255,255,255],"2":[-1,-1,-1,-1]}}})");
  o.tick();
  EXPECT_EQ(o.game.phase, Dada::ROLLING);
  EXPECT_EQ(o.game.die, 6);
  o.ticks(22);
  ASSERT_EQ(o.game.phase, Dada::CHOOSING);
  EXPECT_EQ(o.game.movable, (std::vector<std::size_t>{0, 1, 2, 3}));
  o.tick(R);
  o.tick(A);
  EXPECT_EQ(o.sent(), (std::vector<MatchMove>{DadaHorse{1, 0}}));
  EXPECT_EQ(o.game.log_seen, 1u);
  o.ticks(5);
  EXPECT_EQ(o.game.horses[0][1], 0);
  // The service logs the move; it is not replayed again.
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[[1,6,1]],"horses":{"1":[255,0,255,255],"2":[255,255,255,255]}}})");
  o.tick();
  EXPECT_TRUE(o.game.log_queue.empty());
  EXPECT_EQ(o.game.phase, Dada::WAIT_ROLL);
  EXPECT_EQ(o.game.turn, 0u);
}

TEST(DadaOnline, ARefusedRollLetsThePlayerAskAgain) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[]}})");
  o.tick();
  o.tick(A);
  ASSERT_EQ(o.sent().size(), 1u);
  o.tick();
  EXPECT_EQ(o.game.phase, Dada::WAIT_SERVER);
  o.match_events.sender.send(MatchEvent{MatchEvent::Error{"REFUSÉ", false}});
  o.tick();
  EXPECT_EQ(o.game.phase, Dada::WAIT_ROLL);
  EXPECT_TRUE(o.sent().empty());  // no resend of its own
  o.tick(A);
  EXPECT_EQ(o.sent(), (std::vector<MatchMove>{DadaRoll{}}));
}

TEST(DadaOnline, AGrowingLogIsReplayedEntryByEntry) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[]}})");
  o.tick();
  EXPECT_EQ(o.game.turn, 2u);
  o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[[2,6,0],[2,2,0],[2,3,-1]],
      "horses":{"1":[255,255,255,255],"2":[2,255,255,255]}}})");
  o.tick();
  EXPECT_EQ(o.game.log_seen, 3u);
  EXPECT_EQ(o.game.log_queue.size(), 2u);  // the first is being rolled
  EXPECT_EQ(o.game.phase, Dada::ROLLING);
  o.ticks(22 + 5);  // roll, one square out of the stable
  EXPECT_EQ(o.game.horses[2][0], 0);
  EXPECT_EQ(o.game.turn, 2u);  // a 6 keeps the seat
  o.tick();
  EXPECT_EQ(o.game.phase, Dada::ROLLING);  // the next entry has a roll of its own
  o.ticks(22 + 10);
  EXPECT_EQ(o.game.horses[2][0], 2);
  o.settle();
  EXPECT_EQ(o.game.turn, 0u);
  EXPECT_EQ(o.game.log_seen, 3u);
}

TEST(DadaOnline, AShrinkingLogResynchronises) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[[2,3,-1],[2,5,-1]]}})");
  o.tick();
  EXPECT_EQ(o.game.log_seen, 2u);
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[],
      "horses":{"1":[5,255,255,255],"2":[255,30]}}})");
  o.tick();
  EXPECT_EQ(o.game.log_seen, 0u);
  EXPECT_TRUE(o.game.log_queue.empty());
  EXPECT_EQ(o.game.phase, Dada::WAIT_ROLL);
  EXPECT_EQ(o.game.turn, 0u);
  EXPECT_EQ(o.game.horses, table({5, S, S, S}, {S, S, S, S}, {S, 30, S, S}));
  // A state without "dada" is an empty log too.
  o.state(R"({"status":"playing","turn":1})");
  o.tick();
  EXPECT_EQ(o.game.log_seen, 0u);
}

TEST(DadaOnline, ADifferingTableResynchronises) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[]}})");
  o.tick();
  o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[],"horses":{"1":[10,255,255,255],"2":[255,255,255,255]}}})");
  o.tick();
  EXPECT_EQ(o.game.horses[0][0], 10);
  EXPECT_EQ(o.game.turn, 2u);
  EXPECT_EQ(o.game.phase, Dada::WAIT_ROLL);
  // Unusable tables are ignored: a string, a fraction, a missing colour.
  for (const char* bad : {R"({"1":[1,"x",3,4],"2":[]})", R"({"1":[1.5],"2":[]})", R"({"1":[1,2,3,4]})"}) {
    o.state((std::string(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[],"horses":)") + bad + "}}").c_str());
    o.tick();
    EXPECT_EQ(o.game.horses[0][0], 10) << bad;
  }
}

TEST(DadaOnline, HostileEntriesAndPositionsNeverStopTheGame) {
  OnlineGame o;
  o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[]}})");
  o.tick();
  // Horse 7 cannot be replayed: a turn without a move, still counted.
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[[2,3,7]],"horses":{"1":[255,255,255,255],"2":[100,255,255,255]}}})");
  o.tick();
  EXPECT_EQ(o.game.log_seen, 1u);
  o.ticks(22);
  EXPECT_EQ(o.game.phase, Dada::NO_MOVE);
  o.settle();
  EXPECT_EQ(o.game.turn, 0u);
  // A position the board has no cell for is not drawn.
  o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[[2,3,7]],"horses":{"1":[255,255,255,255],"2":[100,255,255,255]}}})");
  o.tick();
  EXPECT_EQ(o.game.horses[2][0], 100);
  Canvas c(224, 256);
  o.game.render(c, o.theme, false);
}

TEST(DadaOnline, MatchEnd) {
  // The opponent leaves: over at once, whatever is animated.
  OnlineGame left;
  left.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[]}})");
  left.tick();
  left.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[[2,6,0]]}})");
  left.tick();
  left.state(R"({"status":"over","winner":1,"reason":"left","turn":2,"dada":{"die":null,"log":[[2,6,0]]}})");
  left.tick();
  EXPECT_EQ(left.game.state, Dada::OVER);
  EXPECT_TRUE(left.events.empty());
  keep_frame(rendered(left.game, left.theme), "online-over");
  left.tick(A);
  EXPECT_EQ(left.game.state, Dada::LOBBY);
  EXPECT_FALSE(left.game.session.is_online());

  // Arrival: the queued winning move is played out first.
  OnlineGame home;
  home.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[],"horses":{"1":[1,1,1,1],"2":[56,56,56,55]}}})");
  home.tick();
  home.state(R"({"status":"over","winner":2,"reason":"dada","turn":2,"dada":{"die":null,"log":[[2,1,3]],"horses":{"1":[1,1,1,1],"2":[56,56,56,56]}}})");
  home.tick();
  EXPECT_EQ(home.game.state, Dada::PLAYING);
  home.ticks(22 + 5);
  EXPECT_EQ(home.game.winner, std::optional<std::size_t>(2));
  home.tick();
  EXPECT_EQ(home.game.state, Dada::OVER);
}

// The die of "dada"."die" is a non-negative integer cut to its low 8 bits; any other value is no
// die, and only null or no member at all waits for the player's roll.
TEST(DadaOnline, TheServedDieAndTheRollRequest) {
  struct Case {
    const char* die;  // the member's text, or none
    bool may_roll;
    std::optional<std::uint8_t> served;
  };
  const Case cases[] = {
      {nullptr, true, std::nullopt}, {"null", true, std::nullopt}, {"262", false, 6}, {"3", false, 3},
      {R"("3")", false, std::nullopt}, {"3.0", false, std::nullopt}, {"-3", false, std::nullopt},
      {"[3]", false, std::nullopt},
  };
  for (const Case& c : cases) {
    OnlineGame o;
    const std::string die = c.die ? std::string(R"("die":)") + c.die + "," : std::string();
    o.state((R"({"status":"playing","turn":1,"dada":{)" + die + R"("log":[]}})").c_str());
    o.tick();
    EXPECT_EQ(o.game.phase, c.served ? Dada::ROLLING : Dada::WAIT_ROLL) << c.die;
    if (c.served) {
      EXPECT_EQ(o.game.die, *c.served) << c.die;
      continue;
    }
    o.tick(A);
    EXPECT_EQ(o.sent().size(), c.may_roll ? 1u : 0u) << (c.die ? c.die : "none");
  }
  // Without "dada", or with a "dada" that is no object, nobody has rolled.
  for (const char* text : {R"({"status":"playing","turn":1})", R"({"status":"playing","turn":1,"dada":7})"}) {
    OnlineGame o;
    o.state(text);
    o.tick();
    o.tick(A);
    EXPECT_EQ(o.sent().size(), 1u) << text;
  }
}

// Horse positions are integers from the most negative to the largest signed 64-bit value, kept as
// their low 8 bits; elements after the fourth are not read, and a short array ends in stables.
TEST(DadaOnline, HorsePositionsAreTheLowBitsOfSignedIntegers) {
  struct Case {
    const char* horses;
    std::optional<Horses> table;  // none: the table is not used
  };
  const Case cases[] = {
      {R"({"1":[256,-2,7,8,"x"],"2":[]})", table({0, 254, 7, 8})},
      {R"({"1":[9223372036854775807,-9223372036854775808,1,1],"2":[3]})", table({255, 0, 1, 1}, {S, S, S, S}, {3, S, S, S})},
      {R"({"1":[9223372036854775808,1,1,1],"2":[]})", std::nullopt},
      {R"({"1":[1,1,1,1],"2":[null]})", std::nullopt},
      {R"({"1":[1,1,1,1],"2":{"0":1}})", std::nullopt},
      {R"({"1":[1,1,1,1]})", std::nullopt},
      {R"([[1,1,1,1],[1]])", std::nullopt},
      {R"({"1":[1,1,1,1],"1":[2,2,2,2],"2":[]})", table({2, 2, 2, 2})},
  };
  for (const Case& c : cases) {
    OnlineGame o;
    o.state(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[]}})");
    o.tick();
    ASSERT_EQ(o.game.horses, dada::all_in_stables());
    o.state((std::string(R"({"status":"playing","turn":2,"dada":{"die":null,"log":[],"horses":)") + c.horses + "}}").c_str());
    o.tick();
    EXPECT_EQ(o.game.horses, c.table ? *c.table : dada::all_in_stables()) << c.horses;
  }
}

// The end panel's title is red when another seat won, and when "winner" is a negative integer; the
// fanfare plays only for the player's own seat.
TEST(DadaOnline, TheEndPanelOfAFinishedMatch) {
  const std::pair<const char*, bool> cases[] = {
      {"1", false}, {"2", true}, {"258", true}, {"0", false}, {"-1", true}, {"1.5", false}, {R"("2")", false},
      {"null", false},
  };
  for (const auto& [winner, lost] : cases) {
    OnlineGame o(1);
    o.sound = Sound::silent();  // not muted: the voices are listed
    o.state(R"({"status":"playing","turn":1,"dada":{"die":null,"log":[]}})");
    o.tick();
    o.state((std::string(R"({"status":"over","reason":"left","winner":)") + winner + "}").c_str());
    o.tick();
    ASSERT_EQ(o.game.state, Dada::OVER) << winner;
    EXPECT_EQ(o.sound.is_playing(Sfx::fanfare), std::string(winner) == "1") << winner;
    const Canvas c = rendered(o.game, o.theme);
    EXPECT_EQ(game_test::any_in(c, 16, 98, 207, 125, 0xFF4554), lost) << winner;
    EXPECT_EQ(game_test::any_in(c, 16, 98, 207, 125, 0xF0F2F7), !lost) << winner;
  }
}

TEST(DadaDrawing, BoardColours) {
  Play p;
  p.game.new_round({0, 2}, Dada::LOCAL_MULTI, {true, true, true, true});
  const Canvas c = rendered(p.game, p.theme);
  EXPECT_EQ(c.get_pixel(36, 110), 0xD9DEE6u);           // track square 1
  EXPECT_EQ(c.get_pixel(22, 110), 0xE37A74u);           // seat 0's start square, red mix 170
  EXPECT_EQ(c.get_pixel(91 + 5, 109 + 20), 0xE8483Cu);  // left triangle
  EXPECT_EQ(c.get_pixel(91 + 20, 109 + 5), 0x3DBE5Bu);  // top triangle
  EXPECT_EQ(c.get_pixel(91 + 40, 109 + 21), 0xF2C230u); // right triangle
  EXPECT_EQ(c.get_pixel(91 + 21, 109 + 40), 0x3D88E8u); // bottom triangle
  EXPECT_EQ(c.get_pixel(133, 25), 0x0B2511u);           // seat 1 not in play: dim stable
  EXPECT_EQ(c.get_pixel(7, 25), 0x882A23u);              // seat 0 in play: red × 150
}

TEST(DadaDrawing, ArrivedHorsesShowOnceWithTheirCount) {
  Play p;
  p.game.start_vs_computer();
  p.game.horses[0] = {56, 56, 56, 10};
  const Canvas c = rendered(p.game, p.theme);
  // One horse on seat 0's centre cell (6, 7), the digit 3 beside it.
  EXPECT_TRUE(game_test::any_in(c, 14 * 6 + 9, 14 * 7 + 27, 14 * 6 + 18, 14 * 7 + 36, 0xE8483C));
  EXPECT_GT(game_test::count(c, 104, 131, 5, 7, 0xF0F2F7), 0);
}

TEST(DadaDrawing, ChoosingHighlightsTheSelectedHorseAndItsTarget) {
  Play p;
  p.game.start_vs_computer();
  p.game.horses[0] = {S, 8, 30, 53};
  p.choosing(0, 6, {0, 1, 2});
  p.game.cursor = 2;
  p.game.frame = 12;  // (frame / 12) odd: the blink colour is the title colour
  const Canvas c = rendered(p.game, p.theme);
  const Colour T = 0xB5F23A;
  // Horse 2 at relative 30 (absolute 30) is filled, its target 36 outlined.
  const Cell from = dada::track_cell(30), to = dada::track_cell(36);
  EXPECT_EQ(c.get_pixel(14 * from.x + 7, 14 * from.y + 25), T);
  EXPECT_EQ(c.get_pixel(14 * to.x + 7, 14 * to.y + 25), T);
  EXPECT_EQ(c.get_pixel(14 * to.x + 8, 14 * to.y + 26), 0xD9DEE6u);  // an outline only
  // The die of seat 0 shows 6 in its place beside the stable.
  EXPECT_EQ(c.get_pixel(38 + 4, 56 + 4), 0x1C2027u);
}

TEST(DadaDrawing, AHorseOnItsWayShowsWhereItHasGotToWhenPaused) {
  Play p;
  p.game.start_vs_computer();
  p.game.horses[0][0] = 6;
  p.choosing(0, 4, {0});
  p.tick(A);
  p.ticks(10);  // two squares on: shown on 8, stored on 6 until the move ends on 10
  p.tick(P);
  ASSERT_EQ(p.game.state, Dada::PAUSED);
  ASSERT_EQ(p.game.phase, Dada::MOVING);
  const Canvas c = rendered(p.game, p.theme);
  // Track squares 6 to 10 run up column 6 above the pause panel.
  const auto horse_on = [&c](std::uint32_t square) {
    const Cell at = dada::track_cell(square);
    return game_test::any_in(c, 14 * at.x + 8, 14 * at.y + 26, 14 * at.x + 20, 14 * at.y + 38, 0xE8483C);
  };
  EXPECT_TRUE(horse_on(8));
  EXPECT_FALSE(horse_on(6));
  EXPECT_FALSE(horse_on(10));
}

TEST(DadaDrawing, TitleRaisesRedBlueYellowGreenInTurn) {
  constexpr std::array<std::int32_t, 4> HORSE_X = {68, 92, 116, 140};  // red, green, yellow, blue
  const std::pair<std::uint32_t, std::size_t> raised_at[] = {{0, 0}, {10, 3}, {20, 2}, {30, 1}, {49, 0}, {59, 3}};
  for (auto [frame, raised] : raised_at) {
    Play p;
    p.game.frame = frame;
    const Canvas c = rendered(p.game, p.theme);
    // The ears' pixel, at the top row of a raised horse (y 76) and above the others (y 78).
    for (std::size_t s = 0; s < 4; ++s)
      EXPECT_EQ(c.get_pixel(HORSE_X[s] + 4, 76) == dada::DADA_COLOURS[s], s == raised) << frame << " " << s;
  }
}

// The title screen names the game as the menu does, in each language: the program's screenshot
// of it under each ZUVO_LANG.
TEST(DadaDrawing, TitleIsTheTranslatedName) {
  const test_support::TempFolder tmp("dada-title");
  const std::pair<const char*, Language> languages[] = {
      {"fr", Language::french}, {"en", Language::english}, {"es", Language::spanish}};
  for (auto [tag, lang] : languages) {
    const std::filesystem::path out = tmp / tag;
    int status = -1;
    child::shell_output("ZUVO_API=http://127.0.0.1:9 SDL_AUDIODRIVER=dummy ZUVO_SHOT_SCALE=1 ZUVO_LANG=" +
                            std::string(tag) + " ZUVO_DATA=" + (tmp / "data").string() + " " + ZUVO_BINARY +
                            " --shot " + out.string() + " title-dada 2>&1",
                        &status);
    ASSERT_EQ(status, 0) << tag;
    Canvas shot(480, 270);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(test_support::decode_png(out / "none-title-dada.png", w, h, shot.pixels)) << tag;
    ASSERT_EQ(w, 480u);
    ASSERT_EQ(h, 270u);
    // The title, scale 3 in the title colour, centred at (112, 36) of the viewport at (128, 7).
    const std::string title = translate("DADA", lang);
    EXPECT_EQ(probe::text_band(shot, 43, 0xB5F23A, 128, 351, 3),
              probe::lone_text(title, 240, 43, 0xB5F23A, Align::centre, 480, 270, 128, 351, 3))
        << tag << " " << title;
  }
}

TEST(DadaDrawing, ScriptedGamesRenderEveryPhase) {
  // Four players at one keyboard, every one pressing Space, and a game against the computer.
  struct Case {
    const char* name;
    bool vs_computer;
  };
  for (const Case& k : std::vector<Case>{{"four", false}, {"computer", true}}) {
    Play p;
    rng::seed(2024);
    if (k.vs_computer) {
      p.game.start_vs_computer();
    } else {
      p.game.new_round({0, 1, 2, 3}, Dada::LOCAL_MULTI, {true, true, true, true});
    }
    std::set<std::uint32_t> phases;
    for (int t = 0; t < 6000 && p.game.state == Dada::PLAYING; ++t) {
      p.tick(t % 2 == 0 ? A : 0);
      phases.insert(p.game.phase);
      if (t % 300 == 0) keep_frame(rendered(p.game, p.theme), std::string(k.name) + "-" + std::to_string(t));
    }
    for (std::uint32_t ph : {Dada::WAIT_ROLL, Dada::ROLLING, Dada::CHOOSING, Dada::MOVING})
      EXPECT_EQ(phases.count(ph), 1u) << k.name << " " << ph;
    keep_frame(rendered(p.game, Theme::for_season(Season::halloween)), std::string(k.name) + "-halloween");
  }
  Play title;
  title.game.frame = 25;
  keep_frame(rendered(title.game, title.theme), "title");
}

TEST(DadaDrawing, ScreenshotStagesSeatZeroChoosingWithASix) {
  const test_support::TempFolder tmp{"dada-shot"};
  const auto data = tmp / "data";
  {
    App app(data);
    app.setup_screenshot("dada", Season::none);
    const auto* d = dynamic_cast<const Dada*>(app.game.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state, Dada::PLAYING);
    EXPECT_EQ(d->phase, Dada::CHOOSING);
    EXPECT_EQ(d->die, 6);
    EXPECT_EQ(d->shown_die, 6);
    EXPECT_EQ(d->movable, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(d->cursor, 2u);
    EXPECT_EQ(d->horses, table({S, 8, 30, 53}, {23, 40, S, 56}, {5, 18, S, S}, {12, 47, 52, S}));
    EXPECT_EQ(d->score, 1240u);
    EXPECT_EQ(d->round, 2u);
    EXPECT_EQ(d->frame, 12u);
    app.setup_screenshot("title-dada", Season::none);
    const auto* fresh = dynamic_cast<const Dada*>(app.game.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->state, Dada::LOBBY);
  }
}
