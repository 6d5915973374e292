// The update pop-up: the answers to an automatic and a manual offer, install and cancel, the
// pop-up over the game, a failure's product page, the other states, the progress bar's width and
// pixels, and the title, line and hint drawn for each state.
#include "app/screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.h"
#include "engine/i18n.h"
#include "support/screens_fixture.h"

using namespace screens_fixture;

namespace {

// With the automatic offer (false), up from the first answer lands on the third, index 2;
// confirming it records build 21 both in memory and in the stored settings, sets the updater to
// Idle and returns to the title.
TEST_F(ScreensTest, AutomaticOfferHasThreeAnswersAndIgnoreSkipsTheBuild) {
  auto app = make();
  open_popup(*app, UpdateState::Available{offer(21)}, false);
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->screen.get<Screen::UpdatePopup>()->choice, 2u);
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(app->settings.skipped_build, 21u);
  EXPECT_EQ(stored_settings(dir).skipped_build, 21u);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

// A manual offer (true) opened from the settings screen has two answers, so up and down only move
// between 0 and 1.
TEST_F(ScreensTest, ManualOfferHasTwoAnswersAndALargeChoiceMeansLater) {
  auto app = make();
  open_popup(*app, UpdateState::Available{offer()}, true, Screen{Screen::Settings{}});
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->screen.get<Screen::UpdatePopup>()->choice, 1u);
  app->screen_input(press({Button::down}));
  EXPECT_EQ(app->screen.get<Screen::UpdatePopup>()->choice, 0u);

  // An out-of-range choice is clamped when the answer is taken: popup_answer(7, 2) gives 1, the
  // last answer, which leaves skipped_build at 0.
  app->screen.get<Screen::UpdatePopup>()->choice = 7;
  app->screen_input(press({Button::action}));
  EXPECT_EQ(app->settings.skipped_build, 0u);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
  EXPECT_TRUE(app->screen.is<Screen::Settings>());  // back where it opened
  // Closing returns to the screen that opened the popup without touching saved_screen.
  EXPECT_TRUE(app->saved_screen.is<Screen::Title>());
}

TEST_F(ScreensTest, InstallStartsTheDownloadAndEscapeCancelsIt) {
  auto app = make();
  open_popup(*app, UpdateState::Available{offer()}, false);
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(downloads, 1);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Downloading>());
  ASSERT_TRUE(app->screen.is<Screen::UpdatePopup>());
  // The flag is copied before back, so it can still be checked once the cancel has returned the
  // updater to Idle.
  const CancelFlag flag = app->updater.cancel;
  app->screen_input(press({Button::confirm, Button::up}));  // nothing but back acts now
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());
  app->screen_input(press({Button::back}));
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(ScreensTest, PopupOverTheGamePausesItAndGoesBack) {
  auto app = make();
  // Checking ignores confirm; over the game, the popup pauses it once on opening and back returns
  // to Playing.
  open_popup(*app, UpdateState::Checking{}, false, Screen::playing());
  EXPECT_EQ(probe.pauses, 1);
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());
  app->screen_input(press({Button::back}));
  EXPECT_TRUE(app->screen.is<Screen::Playing>());
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
}

TEST_F(ScreensTest, FailedOpensTheProductPageOnConfirm) {
  auto app = make();
  open_popup(*app, UpdateState::Failed{"RATÉ"}, true);
  // In the failed state, up neither moves nor closes anything; only confirm and back act.
  app->screen_input(press({Button::up}));
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(urls, std::vector<std::string>{std::string(PRODUCT_PAGE_URL)});
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  // Back closes the failed popup without opening the page and without a sound.
  open_popup(*app, UpdateState::Failed{"RATÉ"}, true);
  app->screen_input(press({Button::back}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(urls.size(), 1u);
  EXPECT_TRUE(take_sounds(*app).empty());
}

TEST_F(ScreensTest, UpToDateIdleAndRestarting) {
  auto app = make();
  open_popup(*app, UpdateState::UpToDate{}, true);
  app->screen_input(press({Button::action}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());

  open_popup(*app, UpdateState::Restarting{}, true);
  // While restarting, neither back nor confirm closes the popup.
  app->screen_input(press({Button::back, Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());

  // Once the updater's state is reset, the popup closes on the next input even with no button
  // pressed.
  app->updater.state = UpdateState{};
  app->screen_input(press({}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

// The full width is 156 and the fraction is truncated: 0.01 × 156 = 1.56 gives 1, and 0.005 × 156
// = 0.78 gives 0. NaN and anything below 0 give 0, and anything above 1 gives 156.
TEST(ProgressBar, WidthIsClampedForAnyFraction) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float fraction;
    std::int32_t width;
  } cases[] = {
      {0.0f, 0},    {0.005f, 0},  {0.01f, 1},   {0.5f, 78},         {1.0f, 156},
      {-0.5f, 0},   {-inf, 0},    {1.5f, 156},  {inf, 156},          {1e30f, 156},
      {std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_fill_width(c.fraction), c.width) << c.fraction;
}

// The automatic popup has three answers and the manual one two. popup_answer clamps the choice to
// count − 1, so even 4000000000 against 3 gives 2.
TEST(PopupAnswers, CountAndClamp) {
  EXPECT_EQ(popup_answer_count(false), 3u);
  EXPECT_EQ(popup_answer_count(true), 2u);
  EXPECT_EQ(popup_answer(2, 2), 1u);
  EXPECT_EQ(popup_answer(4000000000u, 3), 2u);
  EXPECT_EQ(popup_answer(0, 2), 0u);
}

// ---- Drawing ----

TEST_F(ScreensTest, ProgressBarPixels) {
  auto app = make();
  open_popup(*app, UpdateState::Downloading{true, 1.0f}, false);
  app->draw();
  // A full bar fills x = 162 to 317, the 156 pixels that progress_fill_width(1.0) gives.
  EXPECT_EQ(app->canvas.get_pixel(162, 148), GREEN);
  EXPECT_EQ(app->canvas.get_pixel(317, 148), GREEN);
  EXPECT_NE(app->canvas.get_pixel(318, 148), GREEN);

  app->updater.state.value = UpdateState::Downloading{true, 0.0f};
  app->draw();
  EXPECT_NE(app->canvas.get_pixel(162, 148), GREEN);
  EXPECT_EQ(app->canvas.get_pixel(160, 148), dimmed_colour(GREEN));  // the outline stays

  app->updater.state.value = UpdateState::Downloading{false, 0.0f};
  app->frame = 10;  // the block starts 20 pixels in
  app->draw();
  EXPECT_NE(app->canvas.get_pixel(181, 148), GREEN);
  // In the indeterminate bar the block is 20 pixels wide, from 182 = 162 + 20 to 201.
  EXPECT_EQ(app->canvas.get_pixel(182, 148), GREEN);
  EXPECT_EQ(app->canvas.get_pixel(201, 148), GREEN);
  EXPECT_NE(app->canvas.get_pixel(202, 148), GREEN);
}

// The pixels of one colour in rows y - 3 .. y + 8 of the canvas (a text row with its accents).
std::vector<std::pair<int, int>> text_band(const Canvas& c, std::int32_t y, Colour colour) {
  std::vector<std::pair<int, int>> out;
  // Twelve rows, from three above y to eight below, take in accents and descenders; the pixels are
  // listed row by row, left to right, so two bands compare equal only if their pixel sets match
  // exactly.
  for (int row = y - 3; row <= y + 8; ++row)
    for (int x = 0; x < 480; ++x)
      if (c.get_pixel(x, row) == colour) out.emplace_back(x, row);
  return out;
}

// The same, for a text drawn alone, centred on x = 240.
std::vector<std::pair<int, int>> lone_text(std::string_view text, std::int32_t y, Colour colour) {
  // A fresh canvas holds only this text, so comparing its band with the popup's shows the text is
  // centred on 240 in that colour, with no other pixel of that colour in the band.
  Canvas c(480, 270);
  c.draw_text(text, 240, y, 1, colour, Align::centre);
  return text_band(c, y, colour);
}

// The dots after a line follow (frame / 20) % 4: frame 20 gives one dot, 45 gives two, 60 and 79
// give three, and 80 starts over with none.
TEST_F(ScreensTest, PopupTitleLineAndHintForEachState) {
  constexpr Colour SC = 0xB5F23A, WHITE = 0xF0F2F7, RED = 0xFF4554, HINT = 0x4A4F57, GREY = 0x8A9099;
  UpdateOffer offer;
  offer.version = "1.1.0";
  offer.build = 18;
  const std::string version = tr_fmt("VOUS AVEZ LA VERSION {} ({})", "1.2.3", "17");
  struct Case {
    UpdateState::Value state;
    std::uint32_t frame;
    std::string title, line, hint;
    Colour line_colour;
  };
  const Case cases[] = {
      {UpdateState::Idle{}, 0, tr("MISES À JOUR"), tr("RECHERCHE"), tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::Checking{}, 20, tr("MISES À JOUR"), tr("RECHERCHE") + ".", tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::Checking{}, 79, tr("MISES À JOUR"), tr("RECHERCHE") + "...", tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::Checking{}, 80, tr("MISES À JOUR"), tr("RECHERCHE"), tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::UpToDate{}, 0, tr("ZUVO EST À JOUR"), version, tr("ENTRÉE OK"), WHITE},
      {UpdateState::Available{offer}, 40, tr("NOUVELLE VERSION DISPONIBLE"), tr_fmt("ZUVO {} ({})", "1.1.0", 18),
       tr("↑↓ CHOISIR   ENTRÉE VALIDER"), WHITE},
      {UpdateState::Downloading{true, 0.5f}, 45, tr("MISE À JOUR"), tr("TÉLÉCHARGEMENT") + "..", tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::Verifying{}, 60, tr("MISE À JOUR"), tr("VÉRIFICATION") + "...", tr("ÉCHAP ANNULER"), WHITE},
      {UpdateState::Restarting{}, 20, tr("MISE À JOUR"), tr("ZUVO REDÉMARRE") + ".", "", WHITE},
      {UpdateState::Failed{"TÉLÉCHARGEMENT INTERROMPU"}, 20, tr("MISE À JOUR IMPOSSIBLE"), "TÉLÉCHARGEMENT INTERROMPU",
       tr("ENTRÉE OUVRIR LE SITE   ÉCHAP FERMER"), RED},
  };
  auto app = make();
  for (const Case& c : cases) {
    open_popup(*app, c.state, true);
    app->frame = c.frame;
    app->draw();
    const std::string what = c.title + " / " + c.line;
    EXPECT_EQ(text_band(app->canvas, 108, SC), lone_text(c.title, 108, SC)) << what;
    EXPECT_EQ(text_band(app->canvas, 124, c.line_colour), lone_text(c.line, 124, c.line_colour)) << what;
    // The restarting state has no hint, so no hint-coloured pixel may appear in the hint band.
    if (c.hint.empty())
      EXPECT_TRUE(text_band(app->canvas, 196, HINT).empty()) << what;
    else
      EXPECT_EQ(text_band(app->canvas, 196, HINT), lone_text(c.hint, 196, HINT)) << what;
    // The version line shows under an offer only.
    const bool offered = std::holds_alternative<UpdateState::Available>(c.state);
    // The comparison with == must give false for every other state, so the version line must be
    // absent there, not merely allowed.
    EXPECT_EQ(text_band(app->canvas, 136, GREY) == lone_text(version, 136, GREY), offered) << what;
    // Each case opens a fresh popup, so nothing drawn for one state carries over to the next.
    app->close_popup();
  }
}

}  // namespace
