/*
 * Checks the Mines game through the seeded GameFixture: board geometry and mine counts, the first
 * reveal, flags, floods and scoring, chords, the exploding, cleared and paused states, cursor
 * moves and the drawn screen. Each test drives the game one tick at a time with pressed buttons,
 * then reads its public fields, sounds and canvas. Most tests stage a board by writing placed,
 * mines, cells and the cursor directly, so the usual order is stage, then cursor, then tick. quiet
 * runs after staging so that sound checks see only the effects of the ticks under test.
 */
#include "games/mines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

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

// The index of cell (x, y).
constexpr std::size_t at(std::int32_t x, std::int32_t y) { return std::size_t(y * Mines::COLUMNS + x); }

// A seeded game with a silent Sound, the plain theme and helpers to stage boards.
class MinesTest : public game_test::GameFixture<Mines, 77> {
 protected:
  // Runs one tick with these buttons pressed and held; returns that tick's events.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0) { return play(game_test::pressing(pressed, pressed)); }
  // Forgets every effect that played so far.
  void quiet() {
    sound.set_muted(true);
    // Unmuting right away keeps the sounds of later ticks audible, so tests can still check them
    // with is_playing.
    sound.set_muted(false);
  }
  // A run in progress on a placed board with mines at the given cells, plus three mines walling
  // in the safe cell (0, 15) so that no flood clears the grid.
  void stage(std::initializer_list<std::size_t> mine_cells) {
    game.new_game(sound);
    // With placed already set, the next reveal does not place mines, so the board holds only the
    // mines written here.
    game.placed = true;
    for (std::size_t c : mine_cells) game.mines[c] = 1;
    // (0, 15) is a corner whose three neighbours are exactly these cells. No zero cell touches it,
    // so no flood can open it and a staged grid never counts as cleared by accident.
    for (std::size_t c : {at(0, 14), at(1, 14), at(1, 15)}) game.mines[c] = 1;
    quiet();
  }
  // Moves the cursor directly.
  void cursor(std::int32_t x, std::int32_t y) {
    game.cursor_x = x;
    game.cursor_y = y;
  }
  // Counts cells holding a mine, stored as 1.
  std::size_t mines_on_board() const { return std::size_t(std::count(game.mines.begin(), game.mines.end(), 1)); }
  std::size_t open_cells() const {
    return std::size_t(std::count(game.cells.begin(), game.cells.end(), Mines::OPEN));
  }
};

}  // namespace

// ---- Board ----

TEST(MinesBoard, NeighbourCountsAndReadingOrder) {
  // A corner has 3 neighbours, an edge cell 5 and an inner cell 8.
  EXPECT_EQ(Mines::neighbours(at(0, 0)).size(), 3u);
  EXPECT_EQ(Mines::neighbours(at(13, 15)).size(), 3u);
  EXPECT_EQ(Mines::neighbours(at(5, 0)).size(), 5u);
  EXPECT_EQ(Mines::neighbours(at(0, 7)).size(), 5u);
  EXPECT_EQ(Mines::neighbours(at(13, 7)).size(), 5u);  // no wrap to the next row
  const CellList inner = Mines::neighbours(at(4, 6));
  // Neighbours come row by row, left to right, with the cell itself skipped.
  const std::vector<std::size_t> expect = {at(3, 5), at(4, 5), at(5, 5), at(3, 6), at(5, 6), at(3, 7), at(4, 7), at(5, 7)};
  EXPECT_EQ(std::vector<std::size_t>(inner.begin(), inner.end()), expect);
  // The safe zone is the cell plus its neighbours: 1 + 3 = 4 in a corner, 1 + 5 = 6 on an edge and
  // 1 + 8 = 9 inside.
  EXPECT_EQ(Mines::safe_zone(at(0, 0)).size(), 4u);
  EXPECT_EQ(Mines::safe_zone(at(0, 9)).size(), 6u);
  EXPECT_EQ(Mines::safe_zone(at(6, 9)).size(), 9u);
}

TEST(MinesBoard, MineCountPerGrid) {
  // The count grows with the grid and stays at 70 from grid 12 on, even for the largest grid
  // number.
  const std::pair<std::uint32_t, std::uint32_t> table[] = {{1, 18}, {2, 23}, {11, 68}, {12, 70}, {500, 70}, {0xFFFFFFFFu, 70}};
  for (auto [g, m] : table) EXPECT_EQ(Mines::mine_count(g), m) << "grid " << g;
}

TEST_F(MinesTest, FreshRecord) {
  // A fresh record waits on the title with the cursor at (7, 8) and no mines placed yet.
  EXPECT_EQ(game.core.state, Mines::TITLE);
  EXPECT_EQ(game.cursor_x, 7);
  EXPECT_EQ(game.cursor_y, 8);
  EXPECT_EQ(game.grid, 1u);
  EXPECT_FALSE(game.placed);
  EXPECT_FALSE(game.exploded.has_value());
  EXPECT_EQ(mines_on_board(), 0u);
}

// ---- First reveal ----

TEST_F(MinesTest, FirstRevealIsSafeAndOpensTheWholeSafeZone) {
  struct Case {
    std::int32_t x, y;
    std::size_t zone;
  };
  // Forty seeds times five start cells, each in a freshly reset game. The first A leaves the title
  // and the second is the first reveal.
  for (std::uint64_t seed = 1; seed <= 40; ++seed)
    for (Case c : {Case{0, 0, 4}, Case{13, 15, 4}, Case{6, 0, 6}, Case{13, 4, 6}, Case{7, 8, 9}}) {
      rng::seed(seed);
      tick(A);
      cursor(c.x, c.y);
      tick(A);
      ASSERT_EQ(game.core.state, Mines::PLAYING) << "seed " << seed;
      // 18 is mine_count(1), the first grid's count.
      EXPECT_EQ(mines_on_board(), 18u);
      for (std::size_t z : Mines::safe_zone(game.cursor_cell())) {
        EXPECT_EQ(game.mines[z], 0);
        EXPECT_EQ(game.cells[z], Mines::OPEN);
      }
      EXPECT_GE(open_cells(), c.zone);
      EXPECT_EQ(game.core.score, open_cells());  // grid 1: one point per opened cell
      // Resets the game so the next case starts again from the title.
      game = Mines{};
    }
}

// The same seed gives the same layout, and seeds 5 and 6 give different layouts.
TEST_F(MinesTest, PlacementFollowsTheSeededShuffle) {
  rng::seed(5);
  Mines a;
  a.place_mines(at(0, 0));
  rng::seed(5);
  Mines b;
  b.place_mines(at(0, 0));
  EXPECT_EQ(a.mines, b.mines);
  rng::seed(6);
  Mines c;
  c.place_mines(at(0, 0));
  EXPECT_NE(a.mines, c.mines);
}

TEST_F(MinesTest, FlagsBeforeTheFirstRevealStopTheFlood) {
  // A starts the run. C then flags (7, 7), which lies in the safe zone of (7, 8) where the reveal
  // happens.
  tick(A);
  cursor(7, 7);
  tick(C);
  EXPECT_EQ(game.cells[at(7, 7)], Mines::FLAGGED);
  cursor(7, 8);
  tick(A);
  EXPECT_EQ(game.cells[at(7, 7)], Mines::FLAGGED);  // flagged cells are never opened
  EXPECT_EQ(game.mines[at(7, 7)], 0);               // but still in the safe zone
}

// ---- Flags ----

TEST_F(MinesTest, EnterTogglesFlagsAndIgnoresSpaceInTheSameTick) {
  tick(A);
  quiet();
  // With C and A in the same tick, only the flag is applied: no mines are placed. Flagging plays
  // confirm and unflagging plays tick.
  tick(C | A);
  EXPECT_EQ(game.cells[game.cursor_cell()], Mines::FLAGGED);
  EXPECT_FALSE(game.placed);
  EXPECT_TRUE(sound.is_playing(Sfx::confirm));
  quiet();
  tick(C);
  EXPECT_EQ(game.cells[game.cursor_cell()], Mines::HIDDEN);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
  quiet();
  // A reveal on the hidden cell places the mines and opens the start cell, so the next C lands on
  // an open cell.
  tick(A);
  const std::vector<std::uint8_t> before(game.cells.begin(), game.cells.end());
  quiet();
  tick(C);  // on an open cell: nothing
  EXPECT_EQ(std::vector<std::uint8_t>(game.cells.begin(), game.cells.end()), before);
  EXPECT_TRUE(sound.playing().empty());
}

TEST_F(MinesTest, SpaceOnAFlagDoesNothing) {
  tick(A);
  tick(C);
  quiet();
  // A reveal on a flagged cell neither places mines, opens a cell nor plays a sound.
  tick(A);
  EXPECT_FALSE(game.placed);
  EXPECT_EQ(mines_on_board(), 0u);
  EXPECT_EQ(open_cells(), 0u);
  EXPECT_TRUE(sound.playing().empty());
}

// ---- Flood and scoring ----

TEST_F(MinesTest, FloodOpensUpToTheNumbersAndScoresGridTimesCells) {
  // A wall of mines down column 3: everything right of it floods, column 2 shows numbers.
  std::vector<std::size_t> wall;
  for (std::int32_t y = 0; y < 16; ++y) wall.push_back(at(3, y));
  // C starts the run from the title. The test then places a full column of mines at x 3 by hand,
  // on grid 3.
  tick(C);
  game.placed = true;
  for (std::size_t c : wall) game.mines[c] = 1;
  game.grid = 3;
  quiet();
  cursor(10, 10);
  tick(A);
  // Columns 4 to 13 are 10 columns of 16 rows: 160 cells.
  EXPECT_EQ(open_cells(), 10u * 16u);  // columns 4..13
  EXPECT_EQ(game.cells[at(2, 5)], Mines::HIDDEN);
  EXPECT_EQ(game.cells[at(4, 5)], Mines::OPEN);
  // (4, 5) touches the mines at (3, 4), (3, 5) and (3, 6).
  EXPECT_EQ(game.count_adjacent(at(4, 5)), 3u);
  // The score is grid times opened cells: 3 x 160 = 480.
  EXPECT_EQ(game.core.score, 3u * 160u);
  EXPECT_EQ(game.core.best, game.core.score);
  EXPECT_TRUE(sound.is_playing(Sfx::pop));
}

TEST_F(MinesTest, ANumberedCellOpensAloneWithABlip) {
  // (1, 1) touches the mine at (0, 0), so it shows 1 and opens alone. That scores 1 x 1 = 1.
  stage({at(0, 0)});
  cursor(1, 1);
  tick(A);
  EXPECT_EQ(open_cells(), 1u);
  EXPECT_EQ(game.core.score, 1u);
  EXPECT_TRUE(sound.is_playing(Sfx::blip));
  quiet();
  tick(A);  // an open cell without flags around: a chord that does nothing
  EXPECT_EQ(game.core.score, 1u);
  EXPECT_TRUE(sound.playing().empty());
}

TEST_F(MinesTest, FloodDoesNotCrossFlags) {
  stage({at(0, 0)});
  // A column of flags at x 6 stops the flood from (10, 5): flagged cells are neither opened nor
  // passed through.
  for (std::int32_t y = 0; y < 16; ++y) game.cells[at(6, y)] = Mines::FLAGGED;
  cursor(10, 5);
  tick(A);
  EXPECT_EQ(open_cells(), 7u * 16u);  // columns 7..13 only
  EXPECT_EQ(game.cells[at(5, 5)], Mines::HIDDEN);
}

// ---- Chords ----

TEST_F(MinesTest, ChordNeedsExactlyAsManyFlagsAsItsNumber) {
  // (5, 5) touches both mines, so it shows 2 and opens without a flood.
  stage({at(4, 4), at(6, 4)});
  cursor(5, 5);
  tick(A);  // shows 2
  ASSERT_EQ(game.count_adjacent(at(5, 5)), 2u);
  const std::uint32_t score = game.core.score;
  game.cells[at(4, 4)] = Mines::FLAGGED;  // one flag for a 2: nothing
  quiet();
  tick(A);
  EXPECT_EQ(game.core.score, score);
  EXPECT_EQ(open_cells(), 1u);
  EXPECT_TRUE(sound.playing().empty());
  // With two flags for the 2, the chord opens the six other neighbours. The flags sit on the real
  // mines, so the run goes on.
  game.cells[at(6, 4)] = Mines::FLAGGED;
  tick(A);
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  EXPECT_EQ(game.cells[at(5, 4)], Mines::OPEN);
  EXPECT_EQ(game.cells[at(4, 6)], Mines::OPEN);
  EXPECT_GT(game.core.score, score);
}

TEST_F(MinesTest, ChordWithWrongFlagsExplodesAtTheFirstMineInReadingOrder) {
  // The 2 at (5, 5) counts the mines at (4, 6) and (6, 6); its two flags sit on safe cells.
  stage({at(6, 6), at(4, 6)});
  ASSERT_EQ(game.count_adjacent(at(5, 5)), 2u);
  game.cells[at(4, 4)] = Mines::FLAGGED;
  game.cells[at(5, 4)] = Mines::FLAGGED;
  cursor(5, 5);
  // Opens the 2 directly, so the tick below is a chord and not a first reveal.
  game.cells[at(5, 5)] = Mines::OPEN;
  const std::uint32_t score = game.core.score;
  quiet();
  tick(A);
  // Reading order: (6,4) floods, (4,5) and (6,5) are open by then, (4,6) explodes; (5,6) is never reached.
  EXPECT_EQ(game.core.state, Mines::EXPLODING);
  EXPECT_EQ(game.exploded, at(4, 6));
  EXPECT_EQ(game.cells[at(6, 4)], Mines::OPEN);
  EXPECT_EQ(game.cells[at(4, 5)], Mines::OPEN);
  EXPECT_EQ(game.cells[at(6, 5)], Mines::OPEN);
  EXPECT_EQ(game.cells[at(5, 6)], Mines::HIDDEN);
  EXPECT_EQ(game.core.score, score);  // opened before the blast, worth nothing
  // 100 is the countdown to game over that the next test ticks through.
  EXPECT_EQ(game.timer, 100);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
}

// ---- Explosion, clearing, grids ----

TEST_F(MinesTest, ExplosionEndsTheRunAfterAHundredTicks) {
  // Placed is set, so a reveal on the mine under the start cursor explodes at once, with no safe
  // first reveal. Grid 4 is checked again in the game_over event.
  stage({at(7, 8)});
  game.grid = 4;
  tick(A);
  ASSERT_EQ(game.core.state, Mines::EXPLODING);
  // While exploding, held A does nothing, and no event comes for 99 ticks.
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(tick(A).empty()) << i;
  const std::vector<GameEvent> ev = tick();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::game_over(game.core.score, 4));
  EXPECT_EQ(game.core.state, Mines::OVER);
  const std::uint32_t frame = game.core.frame;
  // B on the game-over screen goes to the title and counts the frame. B on the title leaves
  // without counting it.
  tick(B);
  EXPECT_EQ(game.core.state, Mines::TITLE);
  EXPECT_EQ(game.core.frame, frame + 1);
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_EQ(game.core.frame, frame + 1);
}

TEST_F(MinesTest, EscWhileExplodingPausesAndResumesOnTheSameGrid) {
  stage({at(7, 8)});
  tick(A);
  // B during the explosion pauses. A then resumes in PLAYING, not EXPLODING, so no game-over event
  // ever comes.
  tick(B);
  EXPECT_EQ(game.core.state, Mines::PAUSED);
  tick(A);
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  EXPECT_EQ(game.grid, 1u);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(tick().empty());
  EXPECT_EQ(game.core.state, Mines::PLAYING);
}

TEST_F(MinesTest, ClearingAGridGivesTheBonusAndLeadsToTheNext) {
  struct Case {
    std::uint32_t grid, time, bonus;
  };
  // grid x (20 x M(grid) + 5 x max(0, 240 - seconds)).
  for (Case c : {Case{1, 1800, 1410}, Case{1, 240 * 60, 360}, Case{1, 1000 * 60, 360}, Case{2, 59, 2 * (460 + 1200)}}) {
    game = Mines{};
    tick(A);
    game.grid = c.grid;
    game.placed = true;
    // Every cell is open except (13, 15). Mine cells left OPEN still count as cleared, so only the
    // safe cells are checked.
    for (std::size_t i = 0; i < Mines::CELLS; ++i) game.cells[i] = Mines::OPEN;
    game.cells[at(0, 0)] = Mines::FLAGGED;  // flags are not looked at
    game.mines[at(0, 0)] = 1;
    game.cells[at(13, 15)] = Mines::HIDDEN;
    game.mines[at(12, 15)] = 1;  // (13, 15) shows 1 and opens alone
    game.time = c.time - 1;      // the tick adds one
    quiet();
    cursor(13, 15);
    tick(A);
    EXPECT_EQ(game.core.state, Mines::CLEARED);
    EXPECT_EQ(game.bonus, c.bonus) << "grid " << c.grid << " time " << c.time;
    // One opened cell is worth the grid number, and the bonus is added on top.
    EXPECT_EQ(game.core.score, c.grid + c.bonus);
    EXPECT_TRUE(sound.is_playing(Sfx::fanfare));
    // CLEARED lasts 150 ticks. The next grid then starts unplaced and empty, with time reset and
    // the score kept.
    for (int i = 0; i < 149; ++i) tick();
    EXPECT_EQ(game.core.state, Mines::CLEARED);
    tick();
    EXPECT_EQ(game.core.state, Mines::PLAYING);
    EXPECT_EQ(game.grid, c.grid + 1);
    EXPECT_FALSE(game.placed);
    EXPECT_EQ(open_cells(), 0u);
    EXPECT_EQ(mines_on_board(), 0u);
    EXPECT_EQ(game.time, 0u);
    EXPECT_EQ(game.core.score, c.grid + c.bonus);
  }
}

TEST_F(MinesTest, EscOnTheClearedPanelResumesThereAndTheNextGridStillComes) {
  tick(A);
  game.placed = true;
  for (std::size_t i = 0; i < Mines::CELLS; ++i) game.cells[i] = Mines::OPEN;
  game.mines[at(0, 0)] = 1;
  game.cells[at(0, 0)] = Mines::HIDDEN;
  game.cells[at(13, 15)] = Mines::HIDDEN;
  game.mines[at(12, 15)] = 1;
  // Here the mine cells stay hidden, and clearing still happens.
  game.cells[at(12, 15)] = Mines::HIDDEN;
  cursor(13, 15);
  tick(A);
  ASSERT_EQ(game.core.state, Mines::CLEARED);
  const std::uint32_t score = game.core.score;
  // 100 of the 150 cleared ticks pass before the pause, so 50 remain after resuming.
  for (int i = 0; i < 100; ++i) tick();
  tick(B);
  ASSERT_EQ(game.core.state, Mines::PAUSED);
  for (int i = 0; i < 500; ++i) tick();  // the countdown waits while paused
  tick(A);
  EXPECT_EQ(game.core.state, Mines::CLEARED);
  EXPECT_EQ(game.core.score, score);  // the bonus is not paid twice
  for (int i = 0; i < 49; ++i) tick();
  EXPECT_EQ(game.core.state, Mines::CLEARED);
  tick();
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  EXPECT_EQ(game.grid, 2u);
  EXPECT_EQ(open_cells(), 0u);
}

TEST_F(MinesTest, TimeCountsOnlyWhilePlayingAPlacedGrid) {
  tick(A);
  // The clock stays at zero until the first reveal places the mines.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.time, 0u);  // before the first reveal
  tick(A);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.time, 10u);
  tick(P);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(game.time, 10u);
  // The tick in which P resumes adds no time. Only the plain tick after it does, giving 11.
  tick(P);
  tick();
  EXPECT_EQ(game.time, 11u);
}

// ---- Cursor and frame ----

TEST_F(MinesTest, CursorRunsInReadingOrderAndStopsVertically) {
  tick(A);
  struct Case {
    std::int32_t x, y;
    std::uint32_t key;
    std::int32_t to_x, to_y;
  };
  // Left from the first cell wraps to the last and right from the last wraps to the first.
  // Horizontal moves run on across rows, vertical moves stop at the edges, and L | D applies both
  // moves in one tick.
  for (Case c : {Case{0, 0, L, 13, 15}, Case{13, 15, R, 0, 0}, Case{0, 5, L, 13, 4}, Case{13, 5, R, 0, 6},
                 Case{4, 0, U, 4, 0}, Case{4, 15, D, 4, 15}, Case{4, 3, U, 4, 2}, Case{4, 3, L | D, 3, 4}}) {
    cursor(c.x, c.y);
    tick(c.key);
    EXPECT_EQ(game.cursor_x, c.to_x);
    EXPECT_EQ(game.cursor_y, c.to_y);
  }
}

TEST_F(MinesTest, PauseAndLeave) {
  // B on the title leaves at once and the frame stays 0. pause on the title changes nothing.
  EXPECT_EQ(tick(B), std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_EQ(game.core.frame, 0u);
  game.pause(sound);
  EXPECT_EQ(game.core.state, Mines::TITLE);
  game.set_best(500);
  // P on the title starts a run, and the best set before it is kept.
  tick(P);
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  EXPECT_EQ(game.core.best, 500u);
  game.pause(sound);
  EXPECT_EQ(game.core.state, Mines::PAUSED);
  tick(C);
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  // P pauses and B on the same tick then leaves from the pause, so the state stays PAUSED.
  EXPECT_EQ(tick(P | B), std::vector<GameEvent>{GameEvent::leave()});  // pauses, then leaves
  EXPECT_EQ(game.core.state, Mines::PAUSED);
  tick(P);
  stage({at(7, 8)});
  tick(A);
  game.pause(sound);  // exploding is not paused by the operation
  EXPECT_EQ(game.core.state, Mines::EXPLODING);
}

TEST_F(MinesTest, NewGameKeepsBestAndResetsTheRun) {
  // Grid 5 makes the flood from (10, 10) score enough to raise best above zero. Revealing the mine
  // at (0, 0) then ends the run after 100 ticks.
  stage({at(0, 0)});
  game.grid = 5;
  cursor(10, 10);
  tick(A);
  const std::uint32_t best = game.core.best;
  ASSERT_GT(best, 0u);
  cursor(0, 0);
  tick(A);
  for (int i = 0; i < 100; ++i) tick();
  ASSERT_EQ(game.core.state, Mines::OVER);
  // A on the game-over screen starts a new run that keeps only best.
  tick(A);
  EXPECT_EQ(game.core.state, Mines::PLAYING);
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.core.best, best);
  EXPECT_EQ(game.grid, 1u);
  EXPECT_FALSE(game.exploded.has_value());
  EXPECT_EQ(game.cursor_x, 7);
}

// ---- Drawing ----

namespace {

// Colours the plain theme is expected to draw for the board and its texts.
constexpr Colour OPEN_CELL = 0x1C2026, RED = 0xFF4554, GREY = 0x8A9099, WHITE = 0xF0F2F7, TITLE_DRAWN = 0xB5F23A;
constexpr Colour COVER = 0x5A6270, COVER_TOP = 0xA1A5AD, COVER_LEFT = 0x8D939C, COVER_DARK = 0x363B44;
constexpr Colour MINE_BODY = 0xC7CDD6;

// The top-left pixel of board cell (x, y).
constexpr std::int32_t px(std::int32_t x) { return 21 + 13 * x; }
// The board starts at (21, 30) and cells sit 13 pixels apart. Tests read 12 x 12 boxes, so px(1)
// is 34 and the 1-pixel gap before it holds the cursor outline.
constexpr std::int32_t py(std::int32_t y) { return 30 + 13 * y; }

// The number of pixels of colour c in the rectangle.
int count(const Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c) {
  int n = 0;
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i) n += canvas.get_pixel(i, j) == c;
  return n;
}

// Whether the rectangle reads the same in both canvases.
bool same(const Canvas& a, const Canvas& b, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i)
      if (a.get_pixel(i, j) != b.get_pixel(i, j)) return false;
  return true;
}

}  // namespace

TEST_F(MinesTest, TitleShowsTheSampleBoard) {
  Canvas canvas(224, 256);
  game.render(canvas, theme, false);
  EXPECT_EQ(canvas.get_pixel(92, 92), OPEN_CELL);           // open 1
  EXPECT_GT(count(canvas, 92, 92, 12, 12, 0x5E9BFF), 0);    // its blue 1
  EXPECT_GT(count(canvas, 118, 92, 12, 12, 0x52F266), 0);   // the green 2
  // A hidden cell's bevel has its top row in COVER_TOP, except the corner, which takes the left
  // colour. The bottom row (105 + 11) and right column (92 + 11) are COVER_DARK, and the inside is
  // COVER.
  EXPECT_EQ(canvas.get_pixel(92, 105), COVER_LEFT);         // hidden: the corner takes the left colour
  EXPECT_EQ(canvas.get_pixel(93, 105), COVER_TOP);
  EXPECT_EQ(canvas.get_pixel(93, 116), COVER_DARK);
  EXPECT_EQ(canvas.get_pixel(103, 105 + 5), COVER_DARK);    // right column
  EXPECT_EQ(canvas.get_pixel(97, 110), COVER);
  EXPECT_EQ(canvas.get_pixel(105 + 5, 105 + 3), RED);       // the flag's first row, no season
  EXPECT_EQ(canvas.get_pixel(118 + 6, 105 + 3), MINE_BODY); // the default mine
  EXPECT_EQ(canvas.get_pixel(118 + 5, 105 + 5), WHITE);     // and its shine
  EXPECT_GT(count(canvas, 0, 52, 224, 14, TITLE_DRAWN), 0); // the title at scale 2
  EXPECT_GT(count(canvas, 0, 210, 224, 7, TITLE_DRAWN), 0); // blinking prompt, frame 0
  // At frame 30 the blinking prompt is in its off phase.
  game.core.frame = 30;
  Canvas later(224, 256);
  game.render(later, theme, false);
  EXPECT_EQ(count(later, 0, 210, 224, 7, TITLE_DRAWN), 0);
}

TEST_F(MinesTest, BoardShowsNumbersCursorAndFooter) {
  stage({at(0, 0), at(2, 0)});
  cursor(1, 1);
  // (1, 1) touches both mines, and (1, 2) touches none, so it floods.
  tick(A);  // a 2
  cursor(1, 2);
  tick(A);  // a 0 floods
  game.core.frame = 15;  // cursor in the title colour
  Canvas canvas(224, 256);
  game.render(canvas, theme, false);
  EXPECT_GT(count(canvas, px(1), py(1), 12, 12, 0x52F266), 0);
  EXPECT_EQ(canvas.get_pixel(px(1), py(1)), OPEN_CELL);
  EXPECT_EQ(canvas.get_pixel(px(0), py(0) + 5), COVER_LEFT);  // the mine stays covered while playing
  EXPECT_EQ(canvas.get_pixel(20 + 13, 29 + 26), TITLE_DRAWN);  // the cursor outline at (1, 2)
  EXPECT_EQ(canvas.get_pixel(19, 100), 0x6A8E22u);  // frame: 0xB5F23A x 150 / 255
  game.core.frame = 0;
  Canvas white(224, 256);
  game.render(white, theme, false);
  // At frame 0 the cursor outline is drawn white.
  EXPECT_EQ(white.get_pixel(20 + 13, 29 + 26), WHITE);
}

TEST_F(MinesTest, FooterCountsDownFlagsAndStopsTheClockAt999) {
  stage({});
  // The mines counter is mine_count(grid) minus flags, not the number of mines on the board.
  for (std::size_t c = 0; c < 20; ++c) game.cells[c] = Mines::FLAGGED;
  game.time = 5000 * 60;
  game.grid = 3;
  Canvas canvas(224, 256);
  game.render(canvas, theme, false);
  // Grid 3 has 28 mines: 8 left; the same board with 31 flags reads -3.
  Canvas ref(224, 256);
  // Builds the expected footer on a blank canvas with the same text calls, then compares only the
  // footer rows.
  ref.draw_text(tr_fmt("MINES {}", 8), 8, 244, 1, WHITE);
  ref.draw_text("999", 112, 244, 1, GREY, Align::centre);
  ref.draw_text(tr_fmt("GRILLE {}", 3), 216, 244, 1, WHITE, Align::right);
  EXPECT_TRUE(same(canvas, ref, 0, 244, 224, 8));
  for (std::size_t c = 20; c < 31; ++c) game.cells[c] = Mines::FLAGGED;
  Canvas negative(224, 256), ref_negative(224, 256);
  game.render(negative, theme, false);
  ref_negative.draw_text(tr_fmt("MINES {}", -3), 8, 244, 1, WHITE);
  // Only the left 90 pixels are compared, since only the counter changed.
  EXPECT_TRUE(same(negative, ref_negative, 0, 244, 90, 8));
  EXPECT_NE(tr_fmt("MINES {}", -3).find('-'), std::string::npos);
}

TEST_F(MinesTest, AfterTheBlastEveryMineShowsAndWrongFlagsTurnGrey) {
  // All above the game-over panel (rows 110 and below).
  stage({at(5, 5), at(9, 2), at(3, 3)});
  game.cells[at(9, 2)] = Mines::FLAGGED;  // right flag: drawn as the mine
  game.cells[at(7, 1)] = Mines::FLAGGED;  // wrong flag: grey
  cursor(5, 5);
  tick(A);
  ASSERT_EQ(game.core.state, Mines::EXPLODING);
  // The first round draws in EXPLODING. After its 100 ticks, the second draws the same board in
  // OVER.
  for (int round = 0; round < 2; ++round) {
    Canvas canvas(224, 256);
    game.render(canvas, theme, false);
    // The exploded cell has a red background under its mine, while other mines show on the open
    // background.
    EXPECT_EQ(canvas.get_pixel(px(5), py(5)), RED);  // the exploded cell
    EXPECT_EQ(canvas.get_pixel(px(5) + 6, py(5) + 3), MINE_BODY);
    EXPECT_EQ(canvas.get_pixel(px(3), py(3)), OPEN_CELL);
    EXPECT_EQ(canvas.get_pixel(px(3) + 6, py(3) + 3), MINE_BODY);
    EXPECT_EQ(canvas.get_pixel(px(9), py(2)), OPEN_CELL);
    EXPECT_EQ(count(canvas, px(9), py(2), 12, 12, RED), 0);
    EXPECT_EQ(canvas.get_pixel(px(7) + 5, py(1) + 3), GREY);
    for (int i = 0; i < 100; ++i) tick();  // then the same in the game-over state
    ASSERT_EQ(game.core.state, Mines::OVER);
  }
  // Paused over an exploded grid: covered again, no mines.
  game = Mines{};
  stage({at(5, 5)});
  cursor(5, 5);
  tick(A);
  tick(B);
  Canvas paused(224, 256);
  game.render(paused, theme, false);
  EXPECT_EQ(paused.get_pixel(px(5), py(5) + 5), COVER_LEFT);
  EXPECT_EQ(count(paused, px(5), py(5), 12, 12, MINE_BODY), 0);
}

TEST_F(MinesTest, SeasonMinesUseTheSpriteOfTheirCell) {
  const Theme halloween = Theme::for_season(Season::halloween);
  ASSERT_FALSE(halloween.sprites_small.empty());
  stage({at(4, 4), at(10, 12)});
  cursor(4, 4);
  // Revealing the mine at (4, 4) explodes the run, so every mine is drawn.
  tick(A);
  for (std::uint32_t frame : {0u, 20u}) {
    game.core.frame = frame;
    Canvas canvas(224, 256);
    game.render(canvas, halloween, false);
    for (std::size_t cell : {at(4, 4), at(10, 12)}) {
      // The sprite is picked by cell index modulo the sprite count. Frame 0 draws frame_a and
      // frame 20 frame_b, placed 2 pixels inside the cell.
      const SeasonSprite& item = halloween.sprites_small[cell % halloween.sprites_small.size()];
      const auto& rows = frame == 0 ? item.frame_a : item.frame_b;
      // With 14 columns, cell % 14 is x and cell / 14 is y.
      const std::int32_t x = px(std::int32_t(cell % 14)) + 2, y = py(std::int32_t(cell / 14)) + 2;
      int lit = 0;
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i)
          if (rows[r][i] == '#') {
            ++lit;
            EXPECT_EQ(canvas.get_pixel(x + std::int32_t(i), y + std::int32_t(r)), item.colour) << cell << " " << frame;
          }
      EXPECT_GT(lit, 0);
    }
  }
}

TEST_F(MinesTest, PanelsByState) {
  stage({at(0, 0)});
  // Sets the state directly, so the panel is drawn without a real clear.
  game.core.state = Mines::CLEARED;
  game.bonus = 1410;
  Canvas cleared(224, 256);
  game.render(cleared, theme, false);
  EXPECT_GT(count(cleared, 16, 140, 192, 7, 0x52F266), 0);  // the bonus line
  EXPECT_EQ(count(cleared, 16, 152, 192, 7, GREY), 0);      // no hint
  game.core.state = Mines::OVER;
  Canvas over(224, 256);
  game.render(over, theme, false);
  // The game-over panel has a red title and shows the grey hint that the cleared panel lacks.
  EXPECT_GT(count(over, 16, 118, 192, 14, RED), 0);          // red title
  EXPECT_GT(count(over, 16, 152, 192, 7, GREY), 0);          // the hint
}
