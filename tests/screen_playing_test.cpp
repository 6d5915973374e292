// The game screen: the game kept inside its viewport (panels untouched, clip reset after), the
// player lines and their rows, record and count, last result, controls, season, and the side
// panel's board with its colours, its cut at twenty rows and the player's own rank.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/flags.h"
#include "engine/i18n.h"
#include "games/registry.h"
#include "support/screen_frame_fixture.h"

using namespace screen_test;

namespace {

constexpr Colour PANEL = 0x0B0D0A;
constexpr Colour RULE = 0x26301A;
constexpr Colour GAME = 0x123456;
constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour GREY = 0x8A9099;

class PlayingScreen : public ScreenTest {};

TEST_F(PlayingScreen, GameStaysInsideItsViewport) {
  game->paint = [](Canvas& c) {
    c.fill_rect(-50, -50, 400, 400, GAME);  // everything it can reach
    c.put_pixel(-1, 0, 0xFF0000);
    c.put_pixel(224, 0, 0xFF0000);
    c.put_pixel(0, -1, 0xFF0000);
    c.put_pixel(0, 256, 0xFF0000);
  };
  draw_playing();
  const Canvas& c = app->canvas;
  EXPECT_EQ(game->renders, 1);
  EXPECT_EQ(game->seen.clip_x0, 128);
  EXPECT_EQ(game->seen.clip_y0, 7);
  EXPECT_EQ(game->seen.clip_x1, 352);
  EXPECT_EQ(game->seen.clip_y1, 263);
  EXPECT_EQ(game->seen.origin_x, 128);
  EXPECT_EQ(game->seen.origin_y, 7);
  // Unclipped, origin back at the corner.
  EXPECT_EQ(c.clip_x0, 0);
  EXPECT_EQ(c.clip_y0, 0);
  EXPECT_EQ(c.clip_x1, 480);
  EXPECT_EQ(c.clip_y1, 270);
  EXPECT_EQ(c.origin_x, 0);
  EXPECT_EQ(c.origin_y, 0);
  // The viewport is the game's, to its last pixel; the rules and the strips around it are not.
  EXPECT_TRUE(all_pixels(c, 128, 7, 224, 256, GAME));
  EXPECT_TRUE(all_pixels(c, 127, 0, 1, 270, RULE));
  EXPECT_TRUE(all_pixels(c, 352, 0, 1, 270, RULE));
  EXPECT_TRUE(all_pixels(c, 128, 0, 224, 7, 0));
  EXPECT_TRUE(all_pixels(c, 128, 263, 224, 7, 0));
  EXPECT_EQ(c.pixels[std::size_t(7) * 480 + 100], PANEL);
  EXPECT_EQ(c.pixels[std::size_t(7) * 480 + 400], PANEL);
}

// The game screen does not clear the canvas first: it covers every pixel itself, so whatever the
// canvas held before gives the same picture.
TEST_F(PlayingScreen, EveryPixelIsPaintedWhateverTheCanvasHeld) {
  game->paint = [](Canvas& c) { c.fill_rect(10, 20, 30, 40, GAME); };
  app->screen = Screen::playing();
  app->canvas.clear();
  app->draw();
  const std::vector<Colour> from_black = app->canvas.pixels;
  std::fill(app->canvas.pixels.begin(), app->canvas.pixels.end(), 0xFFFFFFFFu);
  app->canvas.set_viewport(5, 5, 10, 10);
  app->draw();
  EXPECT_TRUE(app->canvas.pixels == from_black);
  EXPECT_TRUE(all_pixels(app->canvas, 128, 0, 224, 7, 0));
}

TEST_F(PlayingScreen, ViewportLeftAloneKeepsTheClearBlack) {
  draw_playing();
  EXPECT_TRUE(all_pixels(app->canvas, 128, 0, 224, 270, 0));
  EXPECT_TRUE(all_pixels(app->canvas, 0, 260, 127, 10, PANEL));
}

TEST_F(PlayingScreen, NoGameStillDrawsThePanels) {
  app->game.reset();
  game = nullptr;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr("JOUEUR"), 8, 10, sc()));
  EXPECT_TRUE(all_pixels(app->canvas, 128, 7, 224, 256, 0));
}

struct PlayerCase {
  const char* nickname;
  bool synced;
  bool offline_line;
  std::int32_t rows_y;
};

TEST_F(PlayingScreen, PlayerLinesMoveTheRows) {
  const PlayerCase cases[] = {{"", false, false, 36}, {"", true, false, 36}, {"Bob", true, false, 36},
                              {"Bob", false, true, 46}};
  for (const PlayerCase& pc : cases) {
    app->online.profile.nickname = pc.nickname;
    app->online.profile.nickname_synced = pc.synced;
    draw_playing();
    const Canvas& c = app->canvas;
    const std::string name = *pc.nickname ? pc.nickname : tr("ANONYME");
    EXPECT_TRUE(shows_text(c, name, 8, 22, WHITE)) << pc.nickname << pc.synced;
    EXPECT_EQ(shows_text(c, tr("HORS LIGNE"), 8, 32, GREY), pc.offline_line) << pc.nickname << pc.synced;
    EXPECT_TRUE(shows_text(c, tr("RECORD"), 8, pc.rows_y, GREY)) << pc.nickname << pc.synced;
    EXPECT_TRUE(shows_text(c, tr("PARTIES"), 8, pc.rows_y + 10, GREY));
    EXPECT_TRUE(shows_text(c, tr("RANG"), 8, pc.rows_y + 20, GREY));
  }
}

TEST_F(PlayingScreen, RecordCountAndRankOfTheHallGameOnly) {
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, "0", 118, 36, WHITE, Align::right));
  EXPECT_TRUE(shows_text(app->canvas, "0", 118, 46, WHITE, Align::right));
  EXPECT_TRUE(shows_text(app->canvas, "-", 118, 56, WHITE, Align::right));

  const UtcTime t = UtcTime::from_civil(2025, 3, 7, 12, 0, 0, 0);
  app->online.profile.games = {Game{"invaders", 300, 2, t}, Game{"ping", 9000, 1, t},
                               Game{"invaders", 1250, 4, t}, Game{"invaders", 40, 1, t}};
  app->online.rank = 7;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, "1250", 118, 36, WHITE, Align::right));
  EXPECT_TRUE(shows_text(app->canvas, "3", 118, 46, WHITE, Align::right));
  EXPECT_TRUE(shows_text(app->canvas, "#7", 118, 56, WHITE, Align::right));
}

TEST_F(PlayingScreen, LastResultAndItsRank) {
  draw_playing();
  EXPECT_FALSE(shows_text(app->canvas, tr_fmt("DERNIÈRE : {}", 0), 8, 70, sc()));

  app->online.last_result = LastResult{4200, std::nullopt};
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr_fmt("DERNIÈRE : {}", 4200), 8, 70, sc()));
  EXPECT_TRUE(all_pixels(app->canvas, 0, 80, 127, 7, PANEL));

  app->online.last_result->rank = 12;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr_fmt("DERNIÈRE : {}", 4200), 8, 70, sc()));
  EXPECT_TRUE(shows_text(app->canvas, tr_fmt("N° {} AU CLASSEMENT", 12), 8, 80, sc()));
}

// Every game's title shows beside the heading exactly when both fit in 110 pixels (in French,
// BATAILLE NAVALE does not); the controls still follow the game.
TEST_F(PlayingScreen, TitleBesideTheHeadingOnlyWhenItFits) {
  const std::string heading = tr("JOUEUR");
  for (GameId id : ALL_GAMES) {
    app->game_id = id;
    draw_playing();
    const std::string title = game_title(id);
    const bool fits = text_width(heading) + text_width(title) + 6 <= 110;
    EXPECT_EQ(shows_text(app->canvas, title, 118, 10, 0x4A4F57, Align::right), fits) << title;
    if (!fits) {
      EXPECT_TRUE(all_pixels(app->canvas, 8 + text_width(heading), 10, 110 - text_width(heading), 7, PANEL));
    }
  }
  app->game_id = GameId::battleship;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr("ESPACE TIRER"), 8, 172, GREY));
  EXPECT_TRUE(shows_text(app->canvas, tr("ENTRÉE PLACEMENT"), 8, 182, GREY));
}

TEST_F(PlayingScreen, ControlsOfTheGameAndTheSeason) {
  app->game_id = GameId::snake;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr("COMMANDES"), 8, 150, sc()));
  EXPECT_TRUE(shows_text(app->canvas, tr("← → ↑ ↓ DIRIGER"), 8, 162, GREY));
  EXPECT_TRUE(shows_text(app->canvas, tr("ÉCHAP RETOUR"), 8, 202, GREY));
  EXPECT_TRUE(all_pixels(app->canvas, 0, 210, 127, 60, PANEL));  // five lines, no season

  set_season(Season::halloween);
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, tr("Halloween"), 8, 252, app->theme.title()));
}

TEST_F(PlayingScreen, EmptyBoardStatusLines) {
  const std::pair<HallStatus, const char*> cases[] = {
      {HallStatus::idle, "CHARGEMENT…"},       {HallStatus::loading, "CHARGEMENT…"},
      {HallStatus::loaded, "PERSONNE N'A ENCORE JOUÉ"}, {HallStatus::unreachable, "HORS LIGNE"},
      {HallStatus::closed, "BIENTÔT EN LIGNE"}};
  for (const auto& [status, text] : cases) {
    app->online.hall_status = status;
    draw_playing();
    EXPECT_TRUE(shows_text(app->canvas, tr("HALL OF FAME"), 360, 10, sc()));
    EXPECT_TRUE(shows_text(app->canvas, tr(text), 360, 26, GREY)) << text;
  }
  app->online.hall = {entry(1, "ANA", 10)};
  draw_playing();
  EXPECT_FALSE(shows_text(app->canvas, tr("CHARGEMENT…"), 360, 26, GREY));
}

TEST_F(PlayingScreen, BoardRowsColoursAndCut) {
  for (std::uint32_t r = 1; r <= 25; ++r) app->online.hall.push_back(entry(r, "PLAYER" + std::to_string(r), 1000 - r));
  app->online.hall[0].country = "JP";
  app->online.hall[1].country = "";
  app->online.hall[2].country = "fr";
  app->online.hall[3].nickname = "ABCDEFGHIJ";
  app->online.hall[20].me = true;  // 21st: below the shown rows
  app->online.rank = 21;
  draw_playing();
  const Canvas& c = app->canvas;
  EXPECT_TRUE(shows_text(c, " 1", 360, 26, 0xFFD140));
  EXPECT_TRUE(shows_text(c, "999", 472, 26, 0xFFD140, Align::right));
  EXPECT_TRUE(shows_text(c, "998", 472, 37, 0xC7C7C7, Align::right));
  EXPECT_TRUE(shows_text(c, " 3", 360, 48, 0xDB8C4D));
  EXPECT_TRUE(shows_text(c, " 4", 360, 59, WHITE));
  EXPECT_TRUE(shows_text(c, "PLAYER1", 388, 26, WHITE));
  EXPECT_TRUE(shows_text(c, "ABCDEFGH…", 388, 59, WHITE));
  EXPECT_TRUE(shows_text(c, "20", 360, 235, WHITE));
  // Flags: a picture, nothing for an empty code, grey text for a lower-case one.
  EXPECT_EQ(c.pixels[std::size_t(27) * 480 + 374], 0xF4F4F4u);
  EXPECT_EQ(c.pixels[std::size_t(29) * 480 + 378], 0xBC002Du);
  EXPECT_TRUE(all_pixels(c, 374, 38, 9, 6, PANEL));
  EXPECT_TRUE(shows_text(c, "fr", 374, 48, GREY));
  // Nothing below the twentieth row but the player's rank.
  EXPECT_TRUE(all_pixels(c, 353, 243, 127, 9, PANEL));
  EXPECT_TRUE(shows_text(c, tr_fmt("VOUS : N° {}", 21), 360, 252, sc()));

  app->online.hall[20].me = false;
  app->online.hall[4].me = true;
  app->online.rank = 5;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, " 5", 360, 70, sc()));
  EXPECT_TRUE(shows_text(app->canvas, "PLAYER5", 388, 70, sc()));
  EXPECT_TRUE(shows_text(app->canvas, "995", 472, 70, sc(), Align::right));
  EXPECT_TRUE(all_pixels(app->canvas, 353, 243, 127, 27, PANEL));
}

TEST_F(PlayingScreen, OwnTopRankStaysInTheScreenColour) {
  app->online.hall = {entry(1, "Bob", 500, true)};
  app->online.rank = 1;
  draw_playing();
  EXPECT_TRUE(shows_text(app->canvas, " 1", 360, 26, sc()));
  EXPECT_TRUE(shows_text(app->canvas, "500", 472, 26, sc(), Align::right));
}

constexpr Language LANGUAGES[] = {Language::french, Language::english, Language::spanish};

// Every control line of every game, in each language, ends left of the panel's rule at x 127.
TEST(PlayingScreenTexts, ControlLinesEndLeftOfTheRule) {
  for (const GameRow& row : game_rows())
    for (std::string_view line : row.controls) {
      if (line.empty()) continue;
      for (Language lang : LANGUAGES) {
        const std::string text = translate(line, lang);
        EXPECT_LE(8 + text_width(text) - 1, 126) << row.key << ": " << text;
      }
    }
}

// The right panel's texts, drawn from x 360, end inside the canvas in each language, all but the
// French empty-board line, whose wording is fixed.
TEST(PlayingScreenTexts, RightPanelTextsEndInsideTheCanvas) {
  for (Language lang : LANGUAGES) {
    std::vector<std::string> texts = {tr_fmt_as(lang, "VOUS : N° {}", 99999)};
    for (std::string_view key : {"HALL OF FAME", "PERSONNE N'A ENCORE JOUÉ", "HORS LIGNE", "BIENTÔT EN LIGNE", "CHARGEMENT…"})
      if (lang != Language::french || key != "PERSONNE N'A ENCORE JOUÉ") texts.push_back(translate(key, lang));
    for (const std::string& text : texts) EXPECT_LE(360 + text_width(text) - 1, 479) << text;
  }
}

}  // namespace
