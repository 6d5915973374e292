/*
 * Tests a 2048 game at three levels. First the pure slide function and the static grid helpers are
 * checked on hand-built 4x4 grids. Then the fixture drives a Game2048 one tick at a time with
 * pressed buttons and reads its fields and returned events, covering spawning, move timing,
 * direction priority, the score-doubling saucer, the 2048 interlude, game over, pause and leave.
 * Last, rendering is checked pixel by pixel, either by counting exact colours in rectangles placed
 * with cx and cy or by comparing against a reference canvas drawn with draw_tile or draw_text.
 */
#include "games/game2048.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "support/buttons.h"
#include "support/game_fixture.h"

namespace {

using namespace buttons;

// Expected pixel colours for tiles 2, 4 and 2048 and for an empty cell under the plain theme, used
// by the drawing tests.
constexpr Colour TILE_2 = 0xEEE4DA, TILE_4 = 0xEDE0C8, TILE_2048 = 0xEDC22E, EMPTY = 0x1C2026;

using Line = std::array<std::uint32_t, 4>;

// A grid whose every line, read from the side the tiles move to, is `line`.
Grid2048 grid_of_lines(const std::array<Line, 4>& lines, Slide d) {
  // Index k counts from the edge the tiles move toward, so one Line describes every direction. For
  // Slide::right, lines[0][0] lands at (0, 3); for Slide::down, lines[2][0] lands at (3, 2).
  Grid2048 g{};
  for (std::size_t l = 0; l < 4; ++l)
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint32_t v = lines[l][k];
      switch (d) {
        case Slide::left: g[l][k] = v; break;
        case Slide::right: g[l][3 - k] = v; break;
        case Slide::up: g[k][l] = v; break;
        case Slide::down: g[3 - k][l] = v; break;
      }
    }
  return g;
}

// A full grid without any move but one: the bottom row slides left into (3, 3).
Grid2048 nearly_stuck(std::uint32_t big) {
  // No two neighbours are equal, and (3, 0) is the only empty cell. Sliding left gives a bottom
  // row of {8, 16, big, 0}, and the spawn fills (3, 3) with a 2 or 4 beside an 8 and big. For the
  // values used here (128, 2048, 4096) that spawn leaves a full board with no merge.
  return Grid2048{{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 8}, {0, 8, 16, big}}};
}

// A game with a silent Sound, the plain theme and tick helpers.
class Game2048Test : public game_test::GameFixture<Game2048, 9> {
 protected:
  // Runs one tick with these buttons pressed and held and returns its events.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // Toggling the mute is what lets the later sound checks see only what was played after stage, as
  // the empty check after an ignored move relies on.
  void quiet() {
    sound.set_muted(true);
    sound.set_muted(false);
  }
  // A run in progress on this grid, the saucer kept away.
  void stage(const Grid2048& g) {
    // C starts a run from the title; the grid it deals is then overwritten.
    tick(C);
    game.grid = g;
    // Pushes the saucer's countdown far past any tick count used in these tests.
    game.flyer.countdown = 1 << 30;
    quiet();
  }
  // Number of non-zero cells.
  std::size_t tiles() const { return 16 - Game2048::empty_cells(game.grid).size(); }
};

}  // namespace

// ---- Slides ----

TEST(Game2048Slide, LinesMergeOncePerTileInEveryDirection) {
  struct Case {
    Line in, out;
    std::uint32_t points;
  };
  // A tile merges at most once per slide. {2,2,2,2} gives {4,4} for 4 + 4 = 8 points, and
  // {4,4,8,0} gives {8,8} because the new 8 does not merge again. {8,8,16,16} scores 16 + 32 = 48.
  const Case cases[] = {
      {{2, 2, 2, 2}, {4, 4, 0, 0}, 8},     {{2, 2, 2, 0}, {4, 2, 0, 0}, 4},   {{4, 0, 4, 8}, {8, 8, 0, 0}, 8},
      {{0, 0, 0, 2}, {2, 0, 0, 0}, 0},     {{2, 4, 8, 16}, {2, 4, 8, 16}, 0}, {{8, 8, 16, 16}, {16, 32, 0, 0}, 48},
      {{0, 2, 0, 2}, {4, 0, 0, 0}, 4},     {{4, 4, 8, 0}, {8, 8, 0, 0}, 8},   {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  for (Slide d : {Slide::left, Slide::right, Slide::up, Slide::down})
    for (const Case& c : cases) {
      // Four lines: the case, and three lines that do not move.
      const std::array<Line, 4> in = {c.in, Line{2, 4, 2, 4}, Line{0, 0, 0, 0}, Line{8, 16, 0, 0}};
      // The three extra lines are already packed with no equal neighbours, so they must come out
      // unchanged in every direction.
      const std::array<Line, 4> out = {c.out, Line{2, 4, 2, 4}, Line{0, 0, 0, 0}, Line{8, 16, 0, 0}};
      const Grid2048 before = grid_of_lines(in, d);
      const SlideResult r = game2048_slide(before, d);
      EXPECT_EQ(r.grid, grid_of_lines(out, d)) << "direction " << int(d) << " line " << c.in[0] << c.in[1] << c.in[2]
                                               << c.in[3];
      EXPECT_EQ(r.points, c.points);
    }
}

// In every case below, a TileMove reads as from-row, from-column, to-row, to-column, value. Tiles
// are listed in the order they are taken from the target edge, and a tile that stays put is still
// listed.
TEST(Game2048Slide, MovesAndMergedCellsFollowTheTiles) {
  const Grid2048 g{{{0, 0, 0, 0}, {2, 2, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  const SlideResult r = game2048_slide(g, Slide::left);
  const std::vector<TileMove> expect = {{1, 0, 1, 0, 2}, {1, 1, 1, 0, 2}, {1, 2, 1, 1, 2}};
  EXPECT_EQ(r.moves, expect);
  EXPECT_EQ(r.merged, (std::vector<Cell2048>{{1, 0}}));
  const SlideResult down = game2048_slide(g, Slide::down);
  const std::vector<TileMove> expect_down = {{1, 0, 3, 0, 2}, {1, 1, 3, 1, 2}, {1, 2, 3, 2, 2}};
  EXPECT_EQ(down.moves, expect_down);  // a tile that moves alone is listed, none merged
  EXPECT_TRUE(down.merged.empty());
  const SlideResult right = game2048_slide(g, Slide::right);  // from the right: (1,2)+(1,1) merge at (1,3)
  const std::vector<TileMove> expect_right = {{1, 2, 1, 3, 2}, {1, 1, 1, 3, 2}, {1, 0, 1, 2, 2}};
  EXPECT_EQ(right.moves, expect_right);
  EXPECT_EQ(right.merged, (std::vector<Cell2048>{{1, 3}}));
}

// Empty cells come back in row-major order, so (0, 1) precedes (2, 2). A grid with empty cells can
// move, while a full alternating grid cannot.
TEST(Game2048Slide, EmptyCellsInRowMajorOrderAndStuckGrids) {
  const Grid2048 g{{{2, 0, 2, 2}, {2, 2, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, 2}}};
  EXPECT_EQ(Game2048::empty_cells(g), (std::vector<Cell2048>{{0, 1}, {2, 2}}));
  EXPECT_TRUE(Game2048::can_move(g));
  EXPECT_FALSE(Game2048::can_move(Grid2048{{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}}));
  EXPECT_EQ(Game2048::largest_tile(nearly_stuck(128)), 128u);
}

// ---- Spawning and starting ----

TEST_F(Game2048Test, SpawnPlacesATwoOrRarelyAFour) {
  // 400 rounds of 5 spawns give 2000 tiles, and the number of fours must fall strictly between 100
  // and 300, that is between 5% and 15%.
  int fours = 0, total = 0;
  for (int i = 0; i < 400; ++i) {
    game.grid = Grid2048{};
    for (int k = 0; k < 5; ++k) {
      game.spawn_tile();
      // spawned holds the cell of the most recent spawn.
      const Cell2048 c = *game.spawned;
      const std::uint32_t v = game.grid[c.first][c.second];
      ASSERT_TRUE(v == 2 || v == 4);
      fours += v == 4;
      ++total;
    }
  }
  EXPECT_GT(fours, total / 20);
  EXPECT_LT(fours, total * 3 / 20);
  // Each spawn sets the grow timer to 8.
  EXPECT_EQ(game.spawn_timer, 8);
  Grid2048 full{};
  for (auto& row : full) row.fill(2);
  game.grid = full;
  game.spawned.reset();
  game.spawn_timer = 0;
  // On a full grid spawn_tile leaves the grid, spawned and the timer untouched.
  game.spawn_tile();
  EXPECT_EQ(game.grid, full);
  EXPECT_FALSE(game.spawned.has_value());
  EXPECT_EQ(game.spawn_timer, 0);
}

TEST_F(Game2048Test, NewGamePlacesTwoTilesAndKeepsBest) {
  EXPECT_EQ(game.core.state, Game2048::TITLE);
  EXPECT_EQ(tiles(), 0u);
  // On the title no tiles are dealt, the saucer waits at y 25, and its countdown is drawn from 600
  // to 1199.
  EXPECT_EQ(game.flyer.y, 25.0f);
  EXPECT_GE(game.flyer.countdown, 600);
  EXPECT_LE(game.flyer.countdown, 1199);
  game.set_best(300);
  // Starting a run deals two tiles, keeps the best score, resets frame and redraws the countdown
  // from 900 to 1499.
  tick(A);
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
  EXPECT_EQ(tiles(), 2u);
  EXPECT_EQ(game.core.best, 300u);
  EXPECT_EQ(game.core.frame, 0u);
  EXPECT_EQ(game.spawn_timer, 8);
  EXPECT_GE(game.flyer.countdown, 900);
  EXPECT_LE(game.flyer.countdown, 1499);
}

// ---- Moves ----

TEST_F(Game2048Test, AMoveThatChangesNothingIsIgnored) {
  // Sliding left leaves {2, 4} where it is, so nothing spawns, no slide timer starts and no sound
  // plays. Sliding right moves both tiles, so a third tile spawns, the slide timer is set to 6 and
  // the tick sound plays, with no score because nothing merged.
  stage(Grid2048{{{2, 4, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  game.spawn_timer = 0;
  tick(L);
  EXPECT_EQ(tiles(), 2u);
  EXPECT_EQ(game.slide_timer, 0);
  EXPECT_TRUE(sound.playing().empty());
  tick(R);
  EXPECT_EQ(tiles(), 3u);
  EXPECT_EQ(game.slide_timer, 6);
  EXPECT_EQ(game.spawn_timer, 8);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
  EXPECT_EQ(game.core.score, 0u);
}

TEST_F(Game2048Test, KeysWaitForTheSlideToEnd) {
  stage(Grid2048{{{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  // The move sets slide_timer to 6. Five held ticks count it down to 1 without reading keys, and
  // the key is taken on the sixth tick, which restarts the timer at 6.
  tick(R);
  for (int i = 1; i <= 5; ++i) {
    const Grid2048 before = game.grid;
    tick(L);  // would move the tile now standing at (1, 3)
    ASSERT_EQ(game.grid, before) << "tick " << i;
    ASSERT_EQ(game.slide_timer, 6 - i);
  }
  const Grid2048 before = game.grid;
  tick(L);
  EXPECT_NE(game.grid, before);
  EXPECT_EQ(game.slide_timer, 6);
}

// Priority is left, then right, then up, then down. Each case drops the highest key still present
// and checks that the next one wins, by comparing the game's moves with the pure slide in that
// direction.
TEST_F(Game2048Test, DirectionPriority) {
  struct Case {
    std::uint32_t keys;
    Slide wins;
  };
  const Grid2048 g{{{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  for (Case c : {Case{L | R | U | D, Slide::left}, Case{R | U | D, Slide::right},
                 Case{U | D, Slide::up}, Case{D, Slide::down}}) {
    // A fresh game per case, so no slide timer from the previous case blocks the keys.
    game = Game2048{};
    stage(g);
    tick(c.keys);
    EXPECT_EQ(game.moves, game2048_slide(g, c.wins).moves) << c.keys;
  }
}

TEST_F(Game2048Test, SaucerDoublesMergePoints) {
  // With the saucer active, 2+2 and 4+4 merge for 4 + 8 = 12 points, doubled to 24. The pop-up is
  // then held for 60 ticks.
  stage(Grid2048{{{2, 2, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  game.flyer.active = true;
  game.flyer.x = 100;
  tick(L);
  EXPECT_EQ(game.core.score, 24u);
  EXPECT_EQ(game.double_on, 1u);
  EXPECT_EQ(game.double_points, 24u);
  EXPECT_EQ(game.double_timer, 60);
  EXPECT_TRUE(sound.is_playing(Sfx::pop));
  // Six ticks wait out the slide timer before the next key.
  for (int i = 0; i < 6; ++i) tick();
  game.grid = Grid2048{{{2, 4, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  tick(D);  // no merge: nothing doubled, the pop-up goes on
  EXPECT_EQ(game.core.score, 24u);
  EXPECT_EQ(game.double_points, 24u);
  // After 6 + 1 + 52 = 59 ticks the pop-up timer is at 1 and still on; the 60th tick turns it off.
  for (int i = 0; i < 52; ++i) tick();
  EXPECT_EQ(game.double_on, 1u);
  tick();
  EXPECT_EQ(game.double_on, 0u);
}

TEST_F(Game2048Test, WithoutASeasonTheSaucerStaysAway) {
  // With the fixture's plain theme the countdown never moves in 3000 ticks and the saucer never
  // appears.
  tick(A);
  const std::int32_t countdown = game.flyer.countdown;
  for (int i = 0; i < 3000; ++i) tick();
  EXPECT_FALSE(game.flyer.active);
  EXPECT_EQ(game.flyer.countdown, countdown);
}

TEST_F(Game2048Test, ReachingTwoThousandFortyEightInterruptsOnce) {
  // Both rows merge 1024 + 1024, so the first 2048 switches to the REACHED interlude and sets
  // reached.
  stage(Grid2048{{{1024, 1024, 0, 0}, {1024, 1024, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}}});
  tick(L);
  EXPECT_EQ(game.core.state, Game2048::REACHED);
  EXPECT_TRUE(game.reached);
  EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
  // pause() does not change the REACHED state, but B moves it to PAUSED and A resumes play.
  game.pause(sound);
  EXPECT_EQ(game.core.state, Game2048::REACHED);
  tick(B);
  EXPECT_EQ(game.core.state, Game2048::PAUSED);
  tick(A);
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
  for (int i = 0; i < 6; ++i) tick();
  game.grid = Grid2048{{{1024, 1024, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  quiet();
  tick(L);  // the second 2048 does not interrupt
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
  EXPECT_EQ(Game2048::largest_tile(game.grid), 2048u);
  EXPECT_FALSE(sound.is_playing(Sfx::fanfare));
  // State forced back to REACHED to check that C also leaves the interlude.
  game.core.state = Game2048::REACHED;
  tick(C);
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
}

TEST_F(Game2048Test, NoMoveLeftEndsTheRunWithTheLargestTileAsWave) {
  struct Case {
    std::uint32_t big, wave;
    bool reached;
  };
  // wave is the base-2 logarithm of the largest tile: 128 gives 7, 2048 gives 11, 4096 gives 12.
  // The score is 0 because the left slide merges nothing. reached is set for the large tiles so
  // that the single event is game over.
  for (Case c : {Case{128, 7, false}, Case{2048, 11, true}, Case{4096, 12, true}}) {
    game = Game2048{};
    stage(nearly_stuck(c.big));
    game.reached = c.reached;
    const std::vector<GameEvent> ev = tick(L);
    ASSERT_EQ(ev.size(), 1u) << c.big;
    EXPECT_EQ(ev[0], GameEvent::game_over(0, c.wave));
    EXPECT_EQ(game.core.state, Game2048::OVER);
    EXPECT_TRUE(sound.is_playing(Sfx::explode));
  }
  // From OVER, B returns to the title, and B on the title emits leave.
  tick(B);
  EXPECT_EQ(game.core.state, Game2048::TITLE);
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
}

TEST_F(Game2048Test, LeavingTheInterludeOnAStuckBoardEndsTheRun) {
  // The last possible move makes the first 2048 and fills the board without a move left; the
  // interlude is left directly (Space), or through a pause taken with Esc and then resumed.
  for (const std::vector<std::uint32_t>& keys : {std::vector<std::uint32_t>{A}, std::vector<std::uint32_t>{B, A},
                                                 std::vector<std::uint32_t>{B, P}}) {
    game = Game2048{};
    // The bottom row {1024,1024,8,16} slides to {2048,8,16,0}, scoring 2048. The spawn at (3, 3)
    // then sits beside an 8 and a 16, so the board is stuck, but the interlude comes first and
    // this tick emits no event.
    stage(Grid2048{{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 8}, {1024, 1024, 8, 16}}});
    EXPECT_TRUE(tick(L).empty());
    ASSERT_EQ(game.core.state, Game2048::REACHED);
    ASSERT_FALSE(Game2048::can_move(game.grid));
    std::vector<GameEvent> ev;
    for (std::uint32_t k : keys) {
      const std::vector<GameEvent> e = tick(k);
      ev.insert(ev.end(), e.begin(), e.end());
    }
    // Each way of leaving the interlude yields exactly one game_over, with score 2048 and wave 11.
    ASSERT_EQ(ev.size(), 1u) << keys.size();
    EXPECT_EQ(ev[0], GameEvent::game_over(2048, 11));
    EXPECT_EQ(game.core.state, Game2048::OVER);
    EXPECT_TRUE(sound.is_playing(Sfx::explode));
  }
}

TEST_F(Game2048Test, PauseResumeAndLeave) {
  // B on the title leaves, and P on the title starts a run.
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  tick(P);
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
  tick(P);
  EXPECT_EQ(game.core.state, Game2048::PAUSED);
  // Neither the paused tick nor the resuming tick advances frame.
  const std::uint32_t frame = game.core.frame;
  tick(P);
  EXPECT_EQ(game.core.state, Game2048::PLAYING);
  EXPECT_EQ(game.core.frame, frame);
  game.pause(sound);
  EXPECT_EQ(game.core.state, Game2048::PAUSED);
  // B from PAUSED leaves without advancing frame either.
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_EQ(game.core.frame, frame);
}

// ---- Drawing ----

namespace {

constexpr Colour BOARD = 0x2A380D;  // 0xB5F23A x 60 / 255
constexpr Colour DARK_DIGITS = 0x3A332C, LIGHT_DIGITS = 0xF0F2F7, ACCENT = 0xFF4554;

// Counts pixels exactly equal to c in the w x h rectangle at (x, y).
int count(const Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c) {
  int n = 0;
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i) n += canvas.get_pixel(i, j) == c;
  return n;
}

// True when the two canvases agree on every pixel of the rectangle.
bool same(const Canvas& a, const Canvas& b, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i)
      if (a.get_pixel(i, j) != b.get_pixel(i, j)) return false;
  return true;
}

// The top-left pixel of board cell (row, column).
constexpr std::int32_t cx(std::int32_t c) { return 18 + 48 * c; }
// Cells are 48 pixels apart from (18, 40). Tiles are 44 wide, so a 4-pixel gap of board colour
// separates them; for example, cx(3) is 162.
constexpr std::int32_t cy(std::int32_t r) { return 40 + 48 * r; }

}  // namespace

TEST(Game2048Draw, TileShapeColoursAndDigits) {
  const Theme theme = Theme::for_season(Season::none);
  struct Case {
    std::uint32_t value;
    Colour colour, digits;
  };
  for (Case c : {Case{2, TILE_2, DARK_DIGITS}, Case{4, TILE_4, DARK_DIGITS}, Case{8, 0xF2B179, LIGHT_DIGITS},
                 Case{2048, TILE_2048, LIGHT_DIGITS}, Case{8192, TILE_2048, LIGHT_DIGITS}}) {
    Canvas canvas(224, 256);
    // A 44 x 44 tile at (50, 60) with the two rounded corners at (50, 60) and (93, 103) left
    // blank. Row 61 is fully the tile colour.
    Game2048::draw_tile(canvas, theme, 50, 60, c.value, 0, 0);
    EXPECT_EQ(canvas.get_pixel(50, 60), 0u) << "corners are left out";
    EXPECT_EQ(canvas.get_pixel(93, 103), 0u);
    EXPECT_EQ(canvas.get_pixel(50, 61), c.colour) << c.value;
    EXPECT_EQ(count(canvas, 50, 61, 44, 1, c.colour), 44);
    // The top row is lightened per channel as (c x 11 + 1530) / 17, a mix with 6/17 white, since 6
    // x 255 = 1530. A channel of 0 becomes 90 and 255 stays 255. Its corners are blank, which
    // leaves 42 light pixels.
    const Colour light = (((((c.colour >> 16) & 0xFF) * 11 + 1530) / 17) << 16) |
                         (((((c.colour >> 8) & 0xFF) * 11 + 1530) / 17) << 8) | (((c.colour & 0xFF) * 11 + 1530) / 17);
    EXPECT_EQ(canvas.get_pixel(51, 60), light);
    EXPECT_EQ(count(canvas, 50, 60, 44, 1, light), 42);
    EXPECT_EQ(count(canvas, 50, 103, 44, 1, 0u), 2);
    EXPECT_GT(count(canvas, 50, 60, 44, 44, c.digits), 0) << c.value;
  }
  // Scale by digit count: 1024's digits are one pixel high per row (scale 1), 7 rows centred.
  Canvas small(224, 256);
  // (44 - 7) / 2 rounds to 18, so the digit rows of 1024 are 18 to 24 and every other row of the
  // tile has no digit pixels.
  Game2048::draw_tile(small, theme, 0, 0, 1024, 0, 0);
  EXPECT_GT(count(small, 0, 18, 44, 7, LIGHT_DIGITS), 0);
  EXPECT_EQ(count(small, 0, 0, 44, 18, LIGHT_DIGITS), 0);
  EXPECT_EQ(count(small, 0, 25, 44, 19, LIGHT_DIGITS), 0);
  // Insets: d = -6 gives 32 pixels; below -21 nothing at all.
  Canvas inset(224, 256);
  // An inset of -6 shrinks each side by 6: 44 - 12 = 32. At -22 the width reaches 0 and the canvas
  // stays blank.
  Game2048::draw_tile(inset, theme, 50, 60, 2, -6, 0);
  EXPECT_EQ(count(inset, 40, 67, 70, 1, TILE_2), 32);
  Canvas none(224, 256);
  Game2048::draw_tile(none, theme, 50, 60, 2, -22, 0);
  EXPECT_EQ(count(none, 0, 0, 224, 256, 0u), 224 * 256);
}

TEST_F(Game2048Test, SlideAnimationThenTheNewTileGrows) {
  stage(Grid2048{{{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  // The move has just started, so the tile is still drawn in its old cell (1, 1) while the target
  // cell (1, 3) shows as empty.
  tick(R);
  ASSERT_TRUE(game.spawned.has_value());
  Canvas at_move(224, 256);
  game.render(at_move, theme, false);
  EXPECT_EQ(at_move.get_pixel(cx(1), cy(1) + 1), TILE_2);  // S = 0: still at its old cell
  EXPECT_EQ(at_move.get_pixel(cx(3), cy(1) + 1), EMPTY);
  for (int i = 0; i < 5; ++i) tick();
  Canvas late(224, 256);
  game.render(late, theme, false);  // five sixths: x = 96 x 5/6 + 66 = 146
  EXPECT_EQ(late.get_pixel(145, cy(1) + 1), EMPTY);
  EXPECT_EQ(late.get_pixel(146, cy(1) + 1), TILE_2);
  // The 44-wide tile spans x 146 to 146 + 43 = 189.
  EXPECT_EQ(late.get_pixel(189, cy(1) + 1), TILE_2);
  // Still board from the sixth tick: the new tile at 34, 40 and 44 pixels.
  const Cell2048 at = *game.spawned;
  const std::uint32_t value = game.grid[at.first][at.second];
  // Each later tick the spawned tile grows, and the frame is matched against the board without it
  // plus the tile drawn with inset -(44 - width) / 2: -5, -2, then 0.
  for (std::int32_t width : {34, 40, 44}) {
    tick();
    Canvas canvas(224, 256);
    game.render(canvas, theme, false);
    EXPECT_EQ(canvas.get_pixel(cx(3), cy(1) + 1), TILE_2);
    Game2048 without = game;
    without.grid[at.first][at.second] = 0;
    Canvas ref(224, 256);
    without.render(ref, theme, false);
    Game2048::draw_tile(ref, theme, cx(std::int32_t(at.second)), cy(std::int32_t(at.first)), value, -(44 - width) / 2, 0);
    EXPECT_TRUE(same(canvas, ref, 0, 0, 224, 256)) << width;
  }
}

TEST_F(Game2048Test, TheSecondStartingTileGrowsFromNothing) {
  tick(A);
  const Cell2048 second = *game.spawned;
  std::vector<std::int32_t> widths;
  // Ticks 0 to 8 of the grow timer, matching each frame against every candidate width. Width 0 is
  // the board without the tile, and found keeps the last width that matches.
  for (int t = 0; t <= 8; ++t) {
    if (t > 0) tick();
    Canvas canvas(224, 256);
    game.render(canvas, theme, false);
    Game2048 without = game;
    const std::uint32_t value = game.grid[second.first][second.second];
    without.grid[second.first][second.second] = 0;
    std::int32_t found = -1;
    for (std::int32_t w : {0, 6, 12, 18, 22, 28, 34, 40, 44}) {
      Canvas ref(224, 256);
      without.render(ref, theme, false);
      if (w > 0)
        Game2048::draw_tile(ref, theme, cx(std::int32_t(second.second)), cy(std::int32_t(second.first)), value,
                            -(44 - w) / 2, 0);
      if (same(canvas, ref, 0, 0, 224, 256)) found = w;
    }
    widths.push_back(found);
  }
  EXPECT_EQ(widths, (std::vector<std::int32_t>{0, 6, 12, 18, 22, 28, 34, 40, 44}));
}

TEST_F(Game2048Test, FooterShowsTheSaucerHintThenTheDoubledPoints) {
  stage(Grid2048{{{2, 2, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  game.flyer.active = true;
  game.flyer.x = 100;
  tick(L);
  // The footer is right-aligned at x 216, y 244 in the accent colour, and only the 104 x 8 strip
  // from x 120 is compared.
  auto footer = [&](std::string_view text) {
    Canvas canvas(224, 256), ref(224, 256);
    game.render(canvas, theme, false);
    ref.draw_text(text, 216, 244, 1, ACCENT, Align::right);
    return same(canvas, ref, 120, 244, 104, 8);
  };
  EXPECT_TRUE(footer(tr("FUSIONS X2")));
  game.flyer.active = false;
  // With the saucer gone, the footer shows the doubled points instead of the hint, and once
  // double_on is cleared it stays blank.
  EXPECT_TRUE(footer("+24"));
  game.double_on = 0;
  EXPECT_TRUE(footer(""));
  Canvas canvas(224, 256), ref(224, 256);
  game.core.state = Game2048::PAUSED;
  game.render(canvas, theme, false);
  // The paused footer shows the best tile at the left: {2,2,4,4} slid left holds an 8 plus a
  // spawned 2 or 4, so 8.
  ref.draw_text(tr_fmt("MEILLEURE TUILE {}", 8), 8, 244, 1, 0x8A9099);
  EXPECT_TRUE(same(canvas, ref, 0, 244, 112, 8));
}

TEST_F(Game2048Test, BoardTitleAndPanels) {
  Canvas title(224, 256);
  game.render(title, theme, false);
  // The title screen shows the large title text in rows 50 to 70 and a 32-wide demo tile.
  EXPECT_GT(count(title, 0, 50, 224, 21, 0xB5F23A), 0);                // "2048" at scale 3
  EXPECT_EQ(count(title, 26, 105, 32, 1, TILE_2), 32);  // the first demo tile, 32 wide
  // The saucer area stays free of the accent colour under the plain theme but shows the legend
  // under a seasonal theme.
  EXPECT_EQ(count(title, 0, 178, 224, 7, ACCENT), 0);                   // no saucer line without a season
  const Theme halloween = Theme::for_season(Season::halloween);
  Canvas seasonal(224, 256);
  game.render(seasonal, halloween, false);
  EXPECT_GT(count(seasonal, 52, 178, 16, 7, halloween.accent()), 0);  // the saucer legend
  stage(Grid2048{});
  Canvas board(224, 256);
  game.render(board, theme, false);
  // On an empty board, (14, 36) is board colour, each cell's corner pixel is the empty colour, and
  // the pixel just left of a cell is board colour.
  EXPECT_EQ(board.get_pixel(14, 36), BOARD);
  EXPECT_EQ(board.get_pixel(cx(2), cy(3)), EMPTY);
  EXPECT_EQ(board.get_pixel(cx(2) - 1, cy(3)), BOARD);
  for (std::uint8_t state : {Game2048::REACHED, Game2048::PAUSED, Game2048::OVER}) {
    game.core.state = state;
    Canvas panel(224, 256);
    game.render(panel, theme, false);
    // Accent pixels appear only on the OVER panel, while the two other panel colours appear on all
    // three panels.
    EXPECT_EQ(count(panel, 16, 118, 192, 14, 0xFF4554) > 0, state == Game2048::OVER) << int(state);
    EXPECT_GT(count(panel, 16, 140, 192, 7, 0x52F266), 0);
    EXPECT_GT(count(panel, 16, 152, 192, 7, 0x8A9099), 0);
  }
}
