// The nickname entry: typed text capped in characters, refused characters, an invalid nickname,
// erasing an error away, a registration from start to success, a taken nickname, leaving, and the
// blinking cursor.
#include "app/screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/i18n.h"
#include "support/screens_fixture.h"

using namespace screens_fixture;

namespace {

// Each test starts on a fresh nickname screen from the shared fixture's app. text() and
// submitted() read the live screen, so call them only while it is still the nickname screen.
class NicknameTest : public ScreensTest {
 protected:
  std::unique_ptr<App> app;
  void SetUp() override {
    ScreensTest::SetUp();
    app = make();
    app->screen = Screen::nickname();
  }
  std::string text() const { return app->screen.get<Screen::Nickname>()->text; }
  bool submitted() const { return app->screen.get<Screen::Nickname>()->submitted; }
};

// Sixteen one-byte letters fill the field, and the seventeenth is dropped. The second half shows
// the cap counts characters, not bytes.
TEST_F(NicknameTest, TypedTextIsCappedAtSixteenCharacters) {
  app->screen_input(typed("abcdefghijklmnop"));
  EXPECT_EQ(text(), "abcdefghijklmnop");
  app->screen_input(typed("q"));
  EXPECT_EQ(text(), "abcdefghijklmnop");

  app->screen = Screen::nickname();
  app->screen_input(typed("ééééééééééééééé"));  // fifteen characters, thirty bytes
  // With fifteen characters in, only the é of "éxy" fits, making sixteen characters in thirty-two
  // bytes. The x and y fall past the cap.
  app->screen_input(typed("éxy"));
  EXPECT_EQ(text(), "éééééééééééééééé");
  EXPECT_EQ(char_count(text()), 16u);
}

// Space, dot, hyphen and underscore pass along with letters, while ! and the stray bytes before g
// and at the end are left out.
TEST_F(NicknameTest, RefusedCharactersAreDropped) {
  app->screen_input(typed("a!b c.d-e_f\xFFg\xE2\x82"));
  EXPECT_EQ(text(), "ab c.d-e_fg");
}

// One character is too short, so confirm shows the invalid-nickname error instead of registering
// anything. The screen is not marked submitted.
TEST_F(NicknameTest, ConfirmWithOneCharacterIsInvalid) {
  app->screen_input(typed("x"));
  app->screen_input(press({Button::confirm}));
  ASSERT_NE(app->online.nickname_status.error_text(), nullptr);
  EXPECT_EQ(*app->online.nickname_status.error_text(), tr("PSEUDO INVALIDE"));
  EXPECT_TRUE(registrations.empty());
  EXPECT_FALSE(submitted());

  // The erase takes back only the é, leaving x, and the error shown is cleared back to idle.
  app->screen_input(typed("é"));
  app->screen_input(press({Button::erase}));
  EXPECT_EQ(text(), "x");
  EXPECT_TRUE(app->online.nickname_status.is_idle());
}

TEST_F(NicknameTest, ErasingWhileAnErrorShowsClearsIt) {
  // A single q fails the same length check. The erase then removes it and clears the error in one
  // press.
  app->screen_input(typed("q"));
  app->screen_input(press({Button::confirm}));
  ASSERT_NE(app->online.nickname_status.error_text(), nullptr);
  app->screen_input(press({Button::erase}));
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(app->online.nickname_status.is_idle());
  app->screen_input(press({Button::erase}));  // nothing left to erase
  EXPECT_EQ(text(), "");
}

// The registered nickname is trimmed and its double space collapsed, while the field keeps the
// text exactly as typed.
TEST_F(NicknameTest, RegistrationRunsThenSucceeds) {
  app->screen_input(typed(" Zoé  la Reine "));
  app->screen_input(press({Button::confirm}));
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].nickname, "Zoé la Reine");
  EXPECT_TRUE(submitted());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  app->screen_input(press({Button::erase}, "zz"));  // checking: input is ignored
  EXPECT_EQ(text(), " Zoé  la Reine ");
  EXPECT_TRUE(submitted());

  app->online.nickname_status = NicknameStatus::idle();  // the outcome arrived
  // An empty press lets the screen see the idle outcome after submitting and return to the title.
  app->screen_input(press({}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(NicknameTest, ATakenNicknameKeepsTheScreen) {
  app->screen_input(typed("Bobby"));
  app->screen_input(press({Button::confirm}));
  // With the submitted name reported taken, the idle outcome keeps the nickname screen and clears
  // submitted so another name can be tried.
  app->online.taken = "Bobby";
  app->online.nickname_status = NicknameStatus::idle();
  app->screen_input(press({}));
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_FALSE(submitted());
}

TEST_F(NicknameTest, BackDropsTheTypedText) {
  app->screen_input(typed("Alice"));
  app->online.nickname_status = NicknameStatus::error("E");
  // Back leaves for the title and resets the error. The profile keeps the fixture's "Bob" rather
  // than the typed Alice.
  app->screen_input(press({Button::back}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_TRUE(app->online.nickname_status.is_idle());
  EXPECT_EQ(app->online.profile.nickname, "Bob");
}

TEST(NicknameText, HelpersCountCharactersNotBytes) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("aé€😀"), 4u);
  std::string s = "aé😀";
  EXPECT_TRUE(erase_last_char(s));
  EXPECT_EQ(s, "aé");
  EXPECT_TRUE(erase_last_char(s));
  EXPECT_EQ(s, "a");
  std::string empty;
  EXPECT_FALSE(erase_last_char(empty));
  std::string t;
  // append_nickname_text returns false when it accepts nothing, and here t stays empty.
  EXPECT_FALSE(append_nickname_text(t, "!?"));
  EXPECT_TRUE(append_nickname_text(t, "٣漢"));  // other scripts' digits and letters
  EXPECT_EQ(t, "٣漢");
}

// ---- Drawing ----

TEST_F(ScreensTest, NicknameCursorBlinksAndHidesWhileChecking) {
  auto app = make();
  app->screen = Screen::nickname();
  app->frame = 0;
  app->draw();
  // At frame 0 the idle cursor is five green pixels, x 168 to 172, on row 133.
  for (std::int32_t x = 168; x <= 172; ++x) EXPECT_EQ(app->canvas.get_pixel(x, 133), GREEN) << x;
  EXPECT_NE(app->canvas.get_pixel(173, 133), GREEN);
  app->online.nickname_status = NicknameStatus::checking();
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(170, 133), 0u);  // the black input box
  app->online.nickname_status = NicknameStatus::idle();
  // Frame 20 falls in the blink's off phase, so the box shows black again once idle.
  app->frame = 20;
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(170, 133), 0u);
}

}  // namespace
