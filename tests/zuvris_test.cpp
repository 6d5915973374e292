#include "games/zuvris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/season.h"
#include "support/text_probe.h"
#include "engine/sound.h"
#include "support/game_fixture.h"

namespace {

using zuvris::Offset;
using zuvris::Piece;

constexpr std::uint8_t I = 0, O = 1, T = 2;

// Fills row r of the well except the listed columns.
void fill_row(Zuvris& g, std::int32_t r, std::initializer_list<std::int32_t> holes = {}) {
  for (std::int32_t c = 0; c < zuvris::COLUMNS; ++c)
    g.well[std::size_t(r)][std::size_t(c)] =
        zuvris::Cell{std::find(holes.begin(), holes.end(), c) == holes.end(), 5};
}

// A seeded game already in play, with a silent Sound and the plain theme.
class ZuvrisTest : public game_test::GameFixture<Zuvris, 1984> {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    tick(bit(Button::action));  // title -> new game
    hush();
  }

  // Puts a piece in play and clears the per-piece counters.
  void place(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint32_t rotation = 0) {
    game.piece = Piece{kind, rotation, x, y};
    game.gravity_counter = game.lock_timer = game.lock_resets = 0;
  }
};

}  // namespace

TEST(ZuvrisPieces, RotationsFollowTheBox) {
  // The I piece turns inside its 4x4 box: row 1, column 2, row 2, column 1.
  const auto cells = [](std::uint8_t kind, std::uint32_t r) { return Piece{kind, r, 0, 0}.cells(); };
  const std::array<Offset, 4> r0 = cells(I, 0), r1 = cells(I, 1), r2 = cells(I, 2), r3 = cells(I, 3);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r0[i].y, 1);
    EXPECT_EQ(r1[i].x, 2);
    EXPECT_EQ(r2[i].y, 2);
    EXPECT_EQ(r3[i].x, 1);
  }
  // T: r = 1 maps (cx, cy) to (n - cy, cx).
  const auto t1 = cells(T, 1);
  EXPECT_EQ(t1[0].x, 2);
  EXPECT_EQ(t1[0].y, 1);  // (1,0) -> (2,1)
  EXPECT_EQ(t1[1].x, 1);
  EXPECT_EQ(t1[1].y, 0);  // (0,1) -> (1,0)
  // Four turns come back; the rotation count is used modulo 4 even where it wraps.
  for (std::uint8_t k = 0; k < zuvris::KINDS; ++k) {
    const auto a = cells(k, 0), b = cells(k, 4), c = cells(k, 0xFFFFFFFCu);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(a[i].x, b[i].x);
      EXPECT_EQ(a[i].y, c[i].y);
    }
  }
  // O ignores its rotation.
  const auto o0 = cells(O, 0), o1 = cells(O, 1);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(o0[i].x, o1[i].x);
}

TEST(ZuvrisPieces, FitsWallsFloorCellsAndAboveTheWell) {
  zuvris::Well well{};
  EXPECT_TRUE(zuvris::fits(well, Piece{T, 0, 0, 0}));
  EXPECT_FALSE(zuvris::fits(well, Piece{T, 0, -1, 0}));  // column -1
  EXPECT_TRUE(zuvris::fits(well, Piece{T, 0, 7, 18}));
  EXPECT_FALSE(zuvris::fits(well, Piece{T, 0, 8, 0}));   // column 10
  EXPECT_FALSE(zuvris::fits(well, Piece{T, 0, 0, 19}));  // row 20
  EXPECT_TRUE(zuvris::fits(well, Piece{T, 0, 0, -2}));   // wholly above the well
  well[1][1].filled = true;
  EXPECT_FALSE(zuvris::fits(well, Piece{T, 0, 0, 0}));
  EXPECT_TRUE(zuvris::fits(well, Piece{T, 0, 0, -1}));   // (1,1) above, the others clear of (1,1)
}

TEST(ZuvrisPieces, EachBagHoldsTheSevenKinds) {
  rng::seed(7);
  Zuvris g;
  for (int round = 0; round < 5; ++round) {
    std::set<std::uint8_t> kinds;
    for (int i = 0; i < 7; ++i) kinds.insert(g.next_piece());
    EXPECT_EQ(kinds.size(), 7u);
    EXPECT_TRUE(g.bag.empty());
  }
  // A new game throws away what is left of the bag: the piece in play and the next piece are
  // the first two kinds of a fresh bag.
  g.next_piece();
  Sound sound = Sound::silent();
  g.new_game(sound);
  EXPECT_EQ(g.bag.size(), 5u);
  std::set<std::uint8_t> kinds(g.bag.begin(), g.bag.end());
  kinds.insert(g.piece.kind);
  kinds.insert(g.next);
  EXPECT_EQ(kinds.size(), 7u);
}

TEST_F(ZuvrisTest, NewGameStartsAtTheTop) {
  EXPECT_EQ(game.core.state, Zuvris::PLAY);
  EXPECT_EQ(game.piece.x, 3);
  EXPECT_EQ(game.piece.y, 0);
  EXPECT_EQ(game.piece.rotation, 0u);
  EXPECT_EQ(game.core.frame, 0u);  // the starting tick is not counted
}

TEST_F(ZuvrisTest, VerticalIAtTheRightWallKicksLeft) {
  place(I, 7, 5, 1);  // column 9
  for (const Offset c : game.piece.cells()) EXPECT_EQ(c.x, 9);
  tick(bit(Button::up));
  EXPECT_EQ(game.piece.rotation, 2u);
  EXPECT_EQ(game.piece.x, 6);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
}

TEST_F(ZuvrisTest, RotationKicksUpWhenNothingSidewaysFits) {
  // A T resting flat side down in a slot three columns wide: its turned form reaches one row
  // lower, so only the try one row up fits.
  for (std::int32_t r = 10; r < 20; ++r) fill_row(game, r, {});
  for (std::int32_t r = 0; r < 10; ++r)
    for (std::int32_t c : {0, 1, 2, 6, 7, 8, 9}) game.well[std::size_t(r)][std::size_t(c)].filled = true;
  place(T, 3, 8);
  ASSERT_TRUE(game.fits(game.piece));
  tick(bit(Button::up));
  EXPECT_EQ(game.piece.rotation, 1u);
  EXPECT_EQ(game.piece.x, 3);
  EXPECT_EQ(game.piece.y, 7);
  EXPECT_TRUE(sound.is_playing(Sfx::tick));
}

TEST_F(ZuvrisTest, RotationWithoutRoomDoesNothing) {
  for (std::int32_t r = 10; r < 20; ++r) fill_row(game, r, {});
  for (std::int32_t r = 0; r < 10; ++r)
    for (std::int32_t c : {0, 1, 2, 7, 8, 9}) game.well[std::size_t(r)][std::size_t(c)].filled = true;
  place(I, 3, 8);  // flat on row 9, columns 3..6
  tick(bit(Button::up));
  EXPECT_EQ(game.piece.rotation, 0u);
  EXPECT_EQ(game.piece.y, 8);
  EXPECT_FALSE(sound.is_playing(Sfx::tick));
}

TEST_F(ZuvrisTest, OPieceNeverRotates) {
  place(O, 3, 5);
  tick(bit(Button::up));
  EXPECT_EQ(game.piece.rotation, 0u);
  EXPECT_FALSE(sound.is_playing(Sfx::tick));
}

TEST_F(ZuvrisTest, HeldLeftMovesAtOnceThenAfterElevenTicksThenEveryOther) {
  place(I, 5, 5);
  game.piece.x = 6;  // room for 6 moves
  std::vector<int> moved_at;
  for (int t = 1; t <= 16; ++t) {
    const std::int32_t before = game.piece.x;
    game.piece.y = 5;  // keep gravity out of the way
    tick(0, bit(Button::left));
    if (game.piece.x != before) moved_at.push_back(t);
  }
  EXPECT_EQ(moved_at, (std::vector<int>{1, 12, 14, 16}));
  tick(0, 0);
  EXPECT_EQ(game.left_repeat, 0);
}

TEST_F(ZuvrisTest, OnlyFifteenMovesGiveTheLockTimerBack) {
  place(I, 3, 18);  // flat on the floor
  int resets = 0;
  for (int m = 0; m < 16; ++m) {
    game.lock_timer = 5;
    game.left_repeat = game.right_repeat = 0;
    tick(0, bit(m % 2 == 0 ? Button::right : Button::left));
    if (game.lock_timer == 1) ++resets;  // back to 0, then one resting tick
  }
  EXPECT_EQ(resets, 15);
  EXPECT_EQ(game.lock_resets, 15);
}

TEST_F(ZuvrisTest, RestingPieceLocksOnItsThirtiethTickOrEighthWithDown) {
  place(T, 3, 18);
  for (int t = 1; t < 30; ++t) tick();
  EXPECT_EQ(game.piece.y, 18);
  EXPECT_EQ(game.lock_timer, 29);
  tick();
  EXPECT_TRUE(game.well[19][4].filled);
  EXPECT_EQ(game.piece.y, 0);  // the next piece
  EXPECT_TRUE(sound.is_playing(Sfx::bump));

  place(T, 3, 16);  // rests on the locked T
  for (int t = 1; t < 8; ++t) tick(0, bit(Button::down));
  EXPECT_EQ(game.lock_timer, 7);
  tick(0, bit(Button::down));
  EXPECT_TRUE(game.well[17][4].filled);
}

TEST_F(ZuvrisTest, HardDropOfSeventeenRowsScoresThirtyFourAndLocks) {
  place(I, 3, 1);  // flat in row 2, lands in row 19
  tick(bit(Button::action));
  EXPECT_EQ(game.core.score, 34u);
  for (std::int32_t c = 3; c < 7; ++c) EXPECT_TRUE(game.well[19][std::size_t(c)].filled);
  EXPECT_EQ(game.piece.y, 0);
}

TEST_F(ZuvrisTest, GravityFollowsTheLevelAndSoftDropScores) {
  place(T, 3, 0);
  for (int t = 0; t < 47; ++t) tick();
  EXPECT_EQ(game.piece.y, 0);
  tick();
  EXPECT_EQ(game.piece.y, 1);

  game.level = 1;  // 10 lines
  place(T, 3, 0);
  for (int t = 0; t < 42; ++t) tick();
  EXPECT_EQ(game.piece.y, 0);
  tick();
  EXPECT_EQ(game.piece.y, 1);

  game.level = 250;  // beyond level 19: two ticks per row
  place(T, 3, 0);
  tick();
  tick();
  EXPECT_EQ(game.piece.y, 1);

  game.level = 0;
  place(T, 3, 0);
  const std::uint32_t before = game.core.score;
  tick(0, bit(Button::down));
  tick(0, bit(Button::down));
  EXPECT_EQ(game.piece.y, 1);
  EXPECT_EQ(game.core.score, before + 1);
}

struct ClearCase {
  int rows;
  std::uint32_t level;
  bool saucer;
  std::uint32_t points;
};

class ZuvrisClearTest : public ZuvrisTest, public testing::WithParamInterface<ClearCase> {};

TEST_P(ZuvrisClearTest, RowsScoreByCountAndLevel) {
  const ClearCase c = GetParam();
  game.level = c.level;
  game.lines = c.level * 10;
  for (int r = 0; r < c.rows; ++r) fill_row(game, 19 - r, {0});
  fill_row(game, 19 - c.rows, {0, 1});  // a row left over, with two holes
  place(I, -2, 20 - c.rows - 4, 1);     // vertical I in column 0, bottom cell on row 19 - rows + 1... dropped
  game.flyer.active = c.saucer;
  game.flyer.x = 100;
  tick(bit(Button::action));
  ASSERT_EQ(game.core.state, Zuvris::CLEARING);
  ASSERT_EQ(game.clearing.size(), std::size_t(c.rows));
  EXPECT_TRUE(sound.is_playing(c.rows == 4 ? Sfx::fanfare : Sfx::pop));
  const std::uint32_t before = game.core.score;
  for (int t = 0; t < 19; ++t) tick();
  EXPECT_EQ(game.core.state, Zuvris::CLEARING);
  tick();
  EXPECT_EQ(game.core.state, Zuvris::PLAY);
  EXPECT_EQ(game.core.score - before, c.points);
  EXPECT_EQ(game.lines, c.level * 10 + std::uint32_t(c.rows));
  EXPECT_EQ(game.popup.on, c.saucer);
  if (c.saucer) {
    EXPECT_EQ(game.popup.points, c.points / 2);
    EXPECT_EQ(game.popup.timer, 90);
    EXPECT_TRUE(sound.is_playing(Sfx::bonus));
  }
  // The leftover row came down to the bottom, its holes where they were.
  EXPECT_FALSE(game.well[19][1].filled);
  EXPECT_TRUE(game.well[19][2].filled);
  for (std::int32_t r = 0; r < 19; ++r) EXPECT_FALSE(game.well[std::size_t(r)][5].filled);
}

INSTANTIATE_TEST_SUITE_P(Table, ZuvrisClearTest,
                         testing::Values(ClearCase{1, 0, false, 40}, ClearCase{2, 0, false, 100},
                                         ClearCase{3, 2, false, 900}, ClearCase{4, 0, false, 1200},
                                         ClearCase{4, 9, false, 12000}, ClearCase{4, 9, true, 24000}),
                         [](const auto& param_info) {
                           const ClearCase& c = param_info.param;
                           return std::to_string(c.rows) + "rows_level" + std::to_string(c.level) +
                                  (c.saucer ? "_saucer" : "");
                         });

TEST_F(ZuvrisTest, TenLinesRaiseTheLevel) {
  game.lines = 9;
  fill_row(game, 19, {0});
  place(I, -2, 10, 1);
  tick(bit(Button::action));
  for (int t = 0; t < 20; ++t) tick();
  EXPECT_EQ(game.lines, 10u);
  EXPECT_EQ(game.level, 1u);
  EXPECT_TRUE(sound.is_playing(Sfx::powerup));
}

TEST_F(ZuvrisTest, LockAboveTheTopEndsTheRunEvenOverFullRows) {
  for (std::int32_t r = 1; r < 20; ++r) fill_row(game, r, {});
  fill_row(game, 0, {3, 4, 5, 6});
  game.level = 2;
  place(T, 3, -1);  // cell (4,-1) above, (3,0) (4,0) (5,0) inside
  const auto ev = tick(bit(Button::action));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::game_over(game.core.score, 3));
  EXPECT_EQ(game.core.state, Zuvris::OVER);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
  EXPECT_TRUE(game.clearing.empty());
}

TEST_F(ZuvrisTest, NoRoomForTheNextPieceEndsTheRun) {
  for (std::int32_t r = 2; r < 20; ++r) fill_row(game, r, {0});
  for (std::int32_t c = 3; c < 7; ++c) game.well[1][std::size_t(c)].filled = true;  // every kind spawns into row 1 here
  place(O, 7, -5);  // columns 8 and 9, lands in rows 0 and 1 without a full row
  const auto ev = tick(bit(Button::action));
  EXPECT_TRUE(game.well[0][9].filled);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, GameEvent::Kind::game_over);
  EXPECT_EQ(ev[0].wave, 1u);
  EXPECT_EQ(game.core.state, Zuvris::OVER);
  EXPECT_TRUE(sound.is_playing(Sfx::explode));
}

TEST_F(ZuvrisTest, AHardDropThatEndsTheRunRaisesTheRecordAtOnce) {
  for (std::int32_t r = 2; r < 20; ++r) fill_row(game, r, {0});
  for (std::int32_t c = 3; c < 7; ++c) game.well[1][std::size_t(c)].filled = true;
  game.core.score = 100;
  game.core.best = 100;
  place(O, 7, -5);  // drops 5 rows: 10 points, then nothing fits for the next piece
  const auto ev = tick(bit(Button::action));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].score, 110u);
  EXPECT_EQ(game.core.best, 110u);
}

TEST_F(ZuvrisTest, PauseAndResumeReturnToTheRowRemoval) {
  fill_row(game, 19, {0});
  place(I, -2, 10, 1);
  tick(bit(Button::action));
  ASSERT_EQ(game.core.state, Zuvris::CLEARING);
  const std::int32_t timer = game.clear_timer;
  tick(bit(Button::pause));
  EXPECT_EQ(game.core.state, Zuvris::PAUSED);
  EXPECT_EQ(game.clear_timer, timer);
  tick();
  EXPECT_EQ(game.clear_timer, timer);
  tick(bit(Button::action));
  EXPECT_EQ(game.core.state, Zuvris::CLEARING);

  // Minigame::pause from play, resuming into play.
  for (int t = 0; t < 25; ++t) tick();
  ASSERT_EQ(game.core.state, Zuvris::PLAY);
  game.pause(sound);
  EXPECT_EQ(game.core.state, Zuvris::PAUSED);
  tick(bit(Button::pause));
  EXPECT_EQ(game.core.state, Zuvris::PLAY);
}

TEST_F(ZuvrisTest, BackAtGameOverLeaves) {
  game.core.state = Zuvris::OVER;
  const auto ev = tick(bit(Button::back));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], GameEvent::leave());
  EXPECT_EQ(game.core.state, Zuvris::OVER);
  // Back while playing pauses.
  tick(bit(Button::action));
  EXPECT_EQ(game.core.state, Zuvris::PLAY);
  EXPECT_TRUE(tick(bit(Button::back)).empty());
  EXPECT_EQ(game.core.state, Zuvris::PAUSED);
}

TEST_F(ZuvrisTest, DoubleScorePopupRunsInEveryState) {
  game.popup = {true, 100, 2};
  game.core.state = Zuvris::OVER;
  tick();
  EXPECT_TRUE(game.popup.on);
  tick();
  EXPECT_FALSE(game.popup.on);
}

TEST_F(ZuvrisTest, NewGameKeepsTheBest) {
  game.core.score = 500;
  game.set_best(300);
  EXPECT_EQ(game.core.best, 300u);
  place(T, 3, 5);
  tick();
  EXPECT_EQ(game.core.best, 500u);
  game.core.state = Zuvris::OVER;
  tick(bit(Button::action));
  EXPECT_EQ(game.core.score, 0u);
  EXPECT_EQ(game.core.best, 500u);
}

// ---- Drawing ----

namespace {

constexpr Colour CYAN = 0x00E5FF, PURPLE = 0xB45CFF, WHITE = 0xF0F2F7;

// Each channel times k / 255.
Colour scaled(Colour c, std::uint32_t k) {
  return ((((c >> 16) & 255) * k / 255) << 16) | ((((c >> 8) & 255) * k / 255) << 8) | ((c & 255) * k / 255);
}

// The pixel of the centre of well cell (i, j).
Colour well_centre(const Canvas& c, std::int32_t i, std::int32_t j) { return c.get_pixel(12 + 10 * i + 4, 34 + 10 * j + 4); }

class ZuvrisDrawTest : public ZuvrisTest {
 protected:
  Canvas canvas{224, 256};
  void draw(bool muted = false) {
    canvas.clear();
    game.render(canvas, theme, muted);
  }
};

}  // namespace

TEST(ZuvrisDraw, CellIsBevelled) {
  Canvas c(20, 20);
  Zuvris::draw_cell(c, 2, 3, 0x808080);
  EXPECT_EQ(c.get_pixel(6, 7), 0x808080u);                    // inside
  const std::uint32_t top = (135 * 0x80 + 120 * 255) / 255;   // 187
  const std::uint32_t left = (175 * 0x80 + 80 * 255) / 255;   // 167
  const std::uint32_t dark = 0x80 * 155 / 255;                // 77
  EXPECT_EQ(c.get_pixel(5, 3), top * 0x010101u);
  EXPECT_EQ(c.get_pixel(2, 3), left * 0x010101u);             // the left column is drawn after the top row
  EXPECT_EQ(c.get_pixel(2, 6), left * 0x010101u);
  EXPECT_EQ(c.get_pixel(5, 11), dark * 0x010101u);
  EXPECT_EQ(c.get_pixel(10, 3), top * 0x010101u);              // the right column starts one row down
  EXPECT_EQ(c.get_pixel(10, 6), dark * 0x010101u);
  EXPECT_EQ(c.get_pixel(11, 6), 0u);                           // 9 wide
}

TEST_F(ZuvrisDrawTest, TitleShowsTheSevenPieces) {
  Zuvris fresh;
  canvas.clear();
  fresh.render(canvas, theme, false);
  // I at (16, 100): its cells are on box row 1, so y 110..118.
  EXPECT_EQ(canvas.get_pixel(16 + 4, 110 + 4), CYAN);
  // T (kind 2) at (116, 100): cell (1,0) -> (126, 100).
  EXPECT_EQ(canvas.get_pixel(126 + 4, 104), PURPLE);
  // L (kind 6) on the second line at (116, 132): cell (2,0).
  EXPECT_EQ(canvas.get_pixel(136 + 4, 132 + 4), 0xFF8C00u);
}

TEST_F(ZuvrisDrawTest, PieceShadowAndWell) {
  place(T, 3, 5);
  draw();
  EXPECT_EQ(well_centre(canvas, 4, 5), PURPLE);               // the piece
  EXPECT_EQ(canvas.get_pixel(12 + 40, 34 + 190), scaled(PURPLE, 110));  // shadow outline on row 19
  EXPECT_EQ(well_centre(canvas, 4, 19), 0u);                  // the shadow is hollow
  EXPECT_EQ(canvas.get_pixel(10, 32), scaled(0xB5F23A, 150));  // the frame
  // The well's inside is a third of what lay under it.
  canvas.clear();
  canvas.fill_rect(0, 0, 224, 256, 0x909090);
  game.render(canvas, theme, false);
  EXPECT_EQ(canvas.get_pixel(14, 200), 0x303030u);
}

TEST_F(ZuvrisDrawTest, CellsAboveTheWellAreNotDrawn) {
  place(I, 3, -1, 1);  // vertical I: rows -1..2 in column 5
  draw();
  EXPECT_EQ(well_centre(canvas, 5, 0), CYAN);
  // Row -1 would be y 24..32: nothing cyan there.
  for (std::int32_t y = 20; y < 32; ++y) EXPECT_NE(canvas.get_pixel(12 + 50 + 4, y), CYAN);
}

TEST_F(ZuvrisDrawTest, RemovedRowsFlashWhiteFirstAndHideThePiece) {
  fill_row(game, 19, {0});
  place(I, -2, 10, 1);
  tick(bit(Button::action));  // timer 20
  ASSERT_EQ(game.core.state, Zuvris::CLEARING);
  draw();
  EXPECT_EQ(well_centre(canvas, 5, 19), WHITE);
  tick();  // 19
  draw();
  EXPECT_EQ(well_centre(canvas, 5, 19), WHITE);
  tick();  // 18
  draw();
  EXPECT_EQ(well_centre(canvas, 5, 19), WHITE);
  tick();  // 17
  draw();
  EXPECT_NE(well_centre(canvas, 5, 19), WHITE);
  EXPECT_EQ(well_centre(canvas, 5, 19), 0x2F6BFFu);  // the filled test rows are kind 5 (J)
  // The next piece waits: nothing drawn at the spawn place.
  EXPECT_EQ(well_centre(canvas, 4, 1), 0u);
}

TEST_F(ZuvrisDrawTest, PausedKeepsThePieceUnderThePanel) {
  place(T, 3, 2);
  game.well[8][0] = zuvris::Cell{true, 5};  // y 114..122, under the panel (rows 110..163)
  tick(bit(Button::pause));
  draw();
  EXPECT_EQ(well_centre(canvas, 4, 2), PURPLE);  // row 2 is above the panel
  EXPECT_EQ(well_centre(canvas, 0, 8), scaled(0x2F6BFF, 25));
}

TEST_F(ZuvrisDrawTest, SeasonalPaletteColoursEverything) {
  theme = Theme::for_season(Season::halloween);
  ASSERT_TRUE(theme.piece_colours.has_value());
  const auto& pal = *theme.piece_colours;
  place(T, 3, 5);
  game.next = I;
  draw();
  EXPECT_EQ(well_centre(canvas, 4, 5), pal[T]);
  EXPECT_EQ(canvas.get_pixel(12 + 40, 34 + 190), scaled(pal[T], 110));
  // Next piece I: its cells at (132 + 10cx, 48 + 10) for cy 1.
  EXPECT_EQ(canvas.get_pixel(132 + 4, 58 + 4), pal[I]);
}

TEST_F(ZuvrisDrawTest, QuatreShowsDuringAFourRowRemoval) {
  for (int r = 16; r < 20; ++r) fill_row(game, r, {0});
  place(I, -2, 5, 1);
  tick(bit(Button::action));
  ASSERT_EQ(game.clearing.size(), 4u);
  tick();
  tick();
  tick();  // rows back to their colours so the text stands out
  draw();
  bool found = false;
  for (std::int32_t y = 120; y < 134 && !found; ++y)
    for (std::int32_t x = 20; x < 104 && !found; ++x) found = canvas.get_pixel(x, y) == 0xFFD140u;
  EXPECT_TRUE(found);
}

TEST_F(ZuvrisDrawTest, SideColumnTexts) {
  const Colour t = arcade::title_colour(theme), white = 0xF0F2F7;
  game.lines = 23;
  game.level = 2;
  for (const bool flying : {false, true}) {
    game.flyer.active = flying;
    game.flyer.x = 40;
    draw();
    const auto band = [&](std::int32_t y, Colour c) { return probe::text_band(canvas, y, c, 120, 223); };
    const auto lone = [&](std::string_view text, std::int32_t y, Colour c) {
      return probe::lone_text(text, 124, y, c, Align::left, 224, 256, 120, 223);
    };
    EXPECT_EQ(band(34, t), lone(tr("SUIVANTE"), 34, t));
    EXPECT_EQ(band(94, t), lone(tr("LIGNES"), 94, t));
    EXPECT_EQ(band(106, white), lone("23", 106, white));
    EXPECT_EQ(band(126, t), lone(tr("NIVEAU"), 126, t));
    EXPECT_EQ(band(138, white), lone("3", 138, white));  // the level counts from 1 on screen
    const Colour accent = arcade::accent(theme);
    EXPECT_EQ(band(158, accent) == lone(tr("LIGNES X2"), 158, accent), flying);
    if (!flying) {
      EXPECT_TRUE(band(158, accent).empty());
    }
  }
}
