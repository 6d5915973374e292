// The hall-of-fame screen: cycling through the games in menu order, the header and caption of each
// game, the two columns of the board with the player's translucent bar, rank padding, the
// empty-board lines, the player's rank, the best six local results (stable order, dates in local
// time, an unshowable date skipped) and the footer.
#include <gtest/gtest.h>

#include <time.h>

#include <limits>
#include <string>

#include "app/flags.h"
#include "engine/i18n.h"
#include "support/environment.h"
#include "support/screen_frame_fixture.h"
#include "support/screens_fixture.h"

using namespace screen_test;

namespace {

constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour GREY = 0x8A9099;
constexpr Colour DARK_GREY = 0x4A4F57;

// Sets TZ for one scope and puts the old value back.
class TimeZone {
 public:
  // tzset is called after TZ changes so the C library's local-time conversions see the new zone.
  explicit TimeZone(const char* tz) : tz_("TZ", tz) { tzset(); }
  ~TimeZone() {
    tz_.restore();
    // tzset is called again after restoring TZ, or later tests would keep converting in this
    // scope's zone.
    tzset();
  }

 private:
  test_support::EnvScope tz_;
};

// ---- Input ----

using screens_fixture::press;
using screens_fixture::ScreensTest;

// Invaders is place 1 of 17, so left wraps round to dada. Pressing both buttons together moves
// left. Cycling changes game_id and hall_key but keeps the running minigame object.
TEST_F(ScreensTest, HallCyclesThroughTheMenuOrder) {
  auto app = make();
  app->screen.value = Screen::Hall{};
  Minigame* before = app->game.get();
  app->screen_input(press({Button::left}));
  EXPECT_EQ(app->game_id, GameId::dada);
  EXPECT_EQ(app->online.hall_key, "dada");
  app->screen_input(press({Button::right}));
  EXPECT_EQ(app->game_id, GameId::invaders);
  app->screen_input(press({Button::right, Button::left}));  // left wins
  EXPECT_EQ(app->game_id, GameId::dada);
  app->game_id = GameId::lander;  // menu place 9
  app->screen_input(press({Button::right}));
  EXPECT_EQ(app->game_id, GameId::zuvotron);
  EXPECT_EQ(app->game.get(), before);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});
  EXPECT_TRUE(app->screen.is<Screen::Hall>());
  app->screen_input(press({Button::back}));
  // Back leaves the hall for the title screen.
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

// ---- Drawing ----

class HallScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Every drawing test starts on the hall screen, after the base fixture's own setup.
    app->screen.value = Screen::Hall{};
  }
};

TEST_F(HallScreen, HeaderCounterAndCaptionFollowTheGame) {
  draw_hall();
  // The heading is drawn at scale 2 in the screen colour. The game's name sits between arrows at y
  // 26, and its menu place out of 17 is right-aligned at x 444.
  EXPECT_TRUE(shows_text(app->canvas, tr("HALL OF FAME"), 240, 8, sc(), Align::centre, 2));
  EXPECT_TRUE(shows_text(app->canvas, "◀ INVADERS ▶", 240, 26, WHITE, Align::centre));
  EXPECT_TRUE(shows_text(app->canvas, "1/17", 444, 26, DARK_GREY, Align::right));
  EXPECT_TRUE(
      shows_text(app->canvas, tr("TOUS LES JOUEURS DE ZUVO ET BRAMBLO DU MONDE ENTIER"), 240, 38, GREY, Align::centre));

  // Both the game and its hall key are set, as cycling does, because the header follows game_id
  // while the board belongs to hall_key.
  app->game_id = GameId::ping;
  app->online.hall_key = "ping";
  draw_hall();
  EXPECT_TRUE(shows_text(app->canvas, "◀ PING ▶", 240, 26, WHITE, Align::centre));
  EXPECT_TRUE(shows_text(app->canvas, "12/17", 444, 26, DARK_GREY, Align::right));
  EXPECT_TRUE(shows_text(app->canvas, tr("TOUS LES JOUEURS DE ZUVO DU MONDE ENTIER"), 240, 38, GREY, Align::centre));
  // The footer joins three hints with three spaces, centred at y 256.
  EXPECT_TRUE(shows_text(app->canvas, tr("← → JEU") + "   " + tr("R ACTUALISER") + "   " + tr("ÉCHAP RETOUR"), 240, 256,
                         DARK_GREY, Align::centre));
}

TEST_F(HallScreen, EmptyBoardLinesByStatus) {
  struct Case {
    HallStatus status;
    const char* line;
    bool later;
  };
  // Idle and loading show the same line. The second line at y 104, saying games will be sent
  // later, appears only for unreachable and closed.
  const Case cases[] = {
      {HallStatus::idle, "CHARGEMENT…", false},
      {HallStatus::loading, "CHARGEMENT…", false},
      {HallStatus::loaded, "PERSONNE N'A ENCORE JOUÉ", false},
      {HallStatus::unreachable, "HALL OF FAME INJOIGNABLE", true},
      {HallStatus::closed, "CLASSEMENT EN LIGNE BIENTÔT OUVERT POUR CE JEU", true},
  };
  for (const Case& k : cases) {
    app->online.hall_status = k.status;
    draw_hall();
    EXPECT_TRUE(shows_text(app->canvas, tr(k.line), 240, 90, WHITE, Align::centre)) << k.line;
    EXPECT_EQ(shows_text(app->canvas, tr("VOS PARTIES SERONT ENVOYÉES PLUS TARD"), 240, 104, GREY, Align::centre),
              k.later)
        << k.line;
  }
  // Rows kept from an earlier fetch: no status line even when the service is now out of reach.
  app->online.hall = {entry(1, "ANA", 10)};
  app->online.hall_status = HallStatus::unreachable;
  draw_hall();
  EXPECT_TRUE(all_pixels(app->canvas, 0, 88, 480, 24, 0));
}

// The left column shows ranks 1 to 10 at x 36 and the right column ranks 11 to 20 at x 256. Rows
// start at y 54 and step 12, so rank 10 sits at 54 + 9 × 12 = 162. Names go at x + 31, waves are
// right-aligned at x + 152, and scores at x + 188. Rows past 20 are dropped.
TEST_F(HallScreen, TwoColumnsOfTenAndNoMore) {
  for (std::uint32_t r = 1; r <= 25; ++r)
    app->online.hall.push_back(entry(r, "P" + std::to_string(r), 10000 - r, false, "FR", r));
  // An unknown country code is written as grey text where the flag would go.
  app->online.hall[9].country = "XX";
  draw_hall();
  const Canvas& c = app->canvas;
  // The first three ranks each get their own colour, and single-digit ranks are padded to two
  // characters.
  EXPECT_TRUE(shows_text(c, " 1", 36, 54, 0xFFD140));
  EXPECT_TRUE(shows_text(c, "9999", 224, 54, 0xFFD140, Align::right));
  EXPECT_TRUE(shows_text(c, tr_fmt("V{}", 1), 188, 54, DARK_GREY, Align::right));
  EXPECT_TRUE(shows_text(c, "P1", 67, 54, WHITE));
  EXPECT_EQ(c.pixels[std::size_t(55) * 480 + 52], 0x0055A4u);  // the flag at (x + 16, y + 1)
  EXPECT_TRUE(shows_text(c, " 2", 36, 66, 0xC7C7C7));
  EXPECT_TRUE(shows_text(c, " 3", 36, 78, 0xDB8C4D));
  EXPECT_TRUE(shows_text(c, "10", 36, 162, WHITE));
  EXPECT_TRUE(shows_text(c, "XX", 52, 162, GREY));
  EXPECT_TRUE(shows_text(c, "11", 256, 54, WHITE));
  EXPECT_TRUE(shows_text(c, "P11", 287, 54, WHITE));
  EXPECT_TRUE(shows_text(c, "9989", 444, 54, WHITE, Align::right));
  EXPECT_TRUE(shows_text(c, "20", 256, 162, WHITE));
  EXPECT_FALSE(shows_text(c, "P21", 67, 54, WHITE));
  // Between the last row and the local heading nothing is drawn.
  EXPECT_TRUE(all_pixels(c, 0, 170, 480, 13, 0));
}

TEST_F(HallScreen, OwnRowHasATranslucentBarAndTheScreenColour) {
  for (std::uint32_t r = 1; r <= 12; ++r) app->online.hall.push_back(entry(r, "P" + std::to_string(r), 500 - r));
  app->online.hall[11] = entry(12, "Bob", 488, true, "");
  app->online.rank = 12;
  draw_hall();
  const Canvas& c = app->canvas;
  // The own row's bar is the screen colour mixed with black at 40. It covers the row from x − 4 to
  // x + 191 and from y − 2 to y + 8, and the pixels just outside are checked as untouched.
  const Colour bar = mix_colour(sc(), 0, 40);
  // Row 12 is the right column's second row: x 256, y 66; the bar spans (252, 64)-(447, 74).
  EXPECT_EQ(c.pixels[std::size_t(64) * 480 + 252], bar);
  EXPECT_EQ(c.pixels[std::size_t(74) * 480 + 447], bar);
  EXPECT_EQ(c.pixels[std::size_t(64) * 480 + 251], 0u);
  EXPECT_EQ(c.pixels[std::size_t(63) * 480 + 252], 0u);
  EXPECT_EQ(c.pixels[std::size_t(75) * 480 + 447], 0u);
  EXPECT_EQ(c.pixels[std::size_t(74) * 480 + 448], 0u);
  EXPECT_TRUE(shows_text(c, "12", 256, 66, sc()));
  // The own row is drawn in the screen colour, and its name is shown in upper case.
  EXPECT_TRUE(shows_text(c, "BOB", 287, 66, sc()));
  EXPECT_TRUE(shows_text(c, "488", 444, 66, sc(), Align::right));
  // The rank line is right-aligned at x 444, y 184, level with the local heading, and its number
  // comes from online.rank.
  EXPECT_TRUE(shows_text(c, tr_fmt("VOUS : N° {}", 12), 444, 184, sc(), Align::right));
  EXPECT_TRUE(shows_text(c, tr("MES MEILLEURES PARTIES"), 36, 184, sc()));
}

TEST_F(HallScreen, RanksAndNamesKeepTheirFields) {
  app->online.hall = {entry(7, "ABCDEFGHIJKLMNOPQ", 1), entry(123, "ABCDEFGHIJKLMNOP", 2, false, "")};
  draw_hall();
  // A 17-character name is cut to 15 plus an ellipsis, while one of exactly 16 stays whole. A
  // three-digit rank takes its full width with no padding.
  EXPECT_TRUE(shows_text(app->canvas, " 7", 36, 54, WHITE));
  EXPECT_TRUE(shows_text(app->canvas, "ABCDEFGHIJKLMNO…", 67, 54, WHITE));
  EXPECT_TRUE(shows_text(app->canvas, "123", 36, 66, WHITE));
  EXPECT_TRUE(shows_text(app->canvas, "ABCDEFGHIJKLMNOP", 67, 66, WHITE));
}

TEST_F(HallScreen, LocalDatesInTheMachinesTimeZone) {
  {
    TimeZone utc("UTC");
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(2025, 3, 7, 12, 0, 0, 0)), "07/03/2025");
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(2025, 12, 31, 23, 59, 59, 0)), "31/12/2025");
    // Dates are written day/month/year with a four-digit zero-padded year.
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(999, 1, 2, 0, 0, 0, 0)), "02/01/0999");
  }
  {
    // In a POSIX TZ string the sign is west-positive, so -14 means ahead of UTC.
    TimeZone east("ZZZ-14");  // fourteen hours ahead of UTC
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(2025, 3, 6, 12, 0, 0, 0)), "07/03/2025");
    // Late on the last day of year 9999 is already year 10000 here: not shown.
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(9999, 12, 31, 23, 0, 0, 0)), std::nullopt);
  }
  {
    // Twelve hours behind, 01:00 on 1 January of year 0 falls into the year before 0, which cannot
    // be shown.
    TimeZone west("ZZZ+12");
    EXPECT_EQ(App::local_date_text(UtcTime::from_civil(0, 1, 1, 1, 0, 0, 0)), std::nullopt);
  }
  EXPECT_EQ(App::local_date_text(UtcTime{std::numeric_limits<std::int64_t>::max(), 0}), std::nullopt);
  // The extreme second counts must give no date, not an overflowed one.
  EXPECT_EQ(App::local_date_text(UtcTime{std::numeric_limits<std::int64_t>::min(), 0}), std::nullopt);
}

TEST_F(HallScreen, BestSixLocalResultsInStableOrder) {
  TimeZone utc("UTC");
  // The wave of each game is its day number, so the wave column identifies which game each row is.
  // Only the current game's results count, so the ping result is never listed.
  const std::uint32_t scores[] = {50, 900, 300, 300, 10, 300, 700};
  int day = 1;
  for (std::uint32_t s : scores)
    app->online.profile.games.push_back(Game{"invaders", s, std::uint32_t(day), UtcTime::from_civil(2025, 1, day++, 9, 0, 0, 0)});
  app->online.profile.games.push_back(Game{"ping", 99999, 1, UtcTime::from_civil(2025, 2, 1, 9, 0, 0, 0)});
  draw_hall();
  const Canvas& c = app->canvas;
  // Order: 900 (day 2), 700 (day 7), 300 (days 3, 4, 6), 50 (day 1); 10 is the seventh and hidden.
  struct Row {
    std::int32_t x, y;
    const char* date;
    std::uint32_t wave, score;
  };
  // Six results are laid out three per column at y 196, 207 and 218. Equal scores keep the order
  // they were added.
  const Row rows[] = {{36, 196, "02/01/2025", 2, 900},  {36, 207, "07/01/2025", 7, 700},
                      {36, 218, "03/01/2025", 3, 300},  {256, 196, "04/01/2025", 4, 300},
                      {256, 207, "06/01/2025", 6, 300}, {256, 218, "01/01/2025", 1, 50}};
  for (const Row& r : rows) {
    EXPECT_TRUE(shows_text(c, r.date, r.x, r.y, GREY)) << r.date;
    EXPECT_TRUE(shows_text(c, tr_fmt("V{}", r.wave), r.x + 140, r.y, DARK_GREY, Align::right)) << r.date;
    EXPECT_TRUE(shows_text(c, std::to_string(r.score), r.x + 188, r.y, WHITE, Align::right)) << r.date;
  }
  // Nothing is drawn below the sixth result.
  EXPECT_TRUE(all_pixels(c, 0, 228, 480, 24, 0));
  EXPECT_FALSE(shows_text(c, tr("AUCUNE PARTIE"), 36, 196, GREY));
}

TEST_F(HallScreen, NoLocalResultAndAnUnshowableDate) {
  draw_hall();
  EXPECT_TRUE(shows_text(app->canvas, tr("AUCUNE PARTIE"), 36, 196, GREY));

  // A game whose time cannot be shown as a date still shows its wave at x 176 (36 + 140) and its
  // score at x 224.
  app->online.profile.games = {Game{"invaders", 4321, 5, UtcTime{std::numeric_limits<std::int64_t>::max(), 0}}};
  draw_hall();
  const Canvas& c = app->canvas;
  EXPECT_TRUE(all_pixels(c, 36, 196, 100, 7, 0));  // no date rather than a wrong one
  EXPECT_TRUE(shows_text(c, tr_fmt("V{}", 5), 176, 196, DARK_GREY, Align::right));
  EXPECT_TRUE(shows_text(c, "4321", 224, 196, WHITE, Align::right));
}

TEST_F(HallScreen, SeasonBackgroundAndColour) {
  // Frame 120 is set so the seasonal background animates, and the heading then uses the theme's
  // title colour instead of sc().
  set_season(Season::halloween);
  app->frame = 120;
  draw_hall();
  EXPECT_TRUE(shows_text(app->canvas, tr("HALL OF FAME"), 240, 8, app->theme.title(), Align::centre, 2));
  int lit = 0;  // the moon and the bats leave something on the black outside the texts
  for (Colour p : app->canvas.pixels) lit += p != 0;
  EXPECT_GT(lit, 0);
}

}  // namespace
