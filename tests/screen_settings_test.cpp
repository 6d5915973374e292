// The settings screen: the cursor, the volume steps with unmuting, the toggles and their saving,
// the season row, the update check row, leaving, and the lit segments of the volume bar.
#include "app/screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/screens_fixture.h"

using namespace screens_fixture;

namespace {

// The cursor has eight rows, 0 to 7. Up from 0 wraps to 7, and down from 7 wraps to 0.
TEST_F(ScreensTest, SettingsCursorWraps) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->settings_cursor, 7u);
  app->screen_input(press({Button::down}));
  EXPECT_EQ(app->settings_cursor, 0u);
  // Up and down pressed together leave the cursor where it was.
  app->screen_input(press({Button::up, Button::down}));
  EXPECT_EQ(app->settings_cursor, 0u);
}

TEST_F(ScreensTest, VolumeStepsAndUnmutes) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  // One step right adds 0.1 to the fixture's volume. The new value reaches the sound, the settings
  // and the stored file, with a tick.
  app->screen_input(press({Button::right}));
  EXPECT_FLOAT_EQ(app->sound.volume, 0.4f);
  EXPECT_FLOAT_EQ(app->settings.volume, 0.4f);
  EXPECT_FLOAT_EQ(stored_settings(dir).volume, 0.4f);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});

  app->sound.set_muted(true);
  app->settings.muted = true;
  // Stepping the volume while muted also unmutes, and the unmuted state is saved.
  app->screen_input(press({Button::left}));
  EXPECT_FLOAT_EQ(app->settings.volume, 0.3f);
  EXPECT_FALSE(app->sound.muted);
  EXPECT_FALSE(stored_settings(dir).muted);

  // From 0.3, three steps reach 0.0 and the last two are held at zero.
  for (int i = 0; i < 5; ++i) app->screen_input(press({Button::left}));
  EXPECT_FLOAT_EQ(app->settings.volume, 0.0f);
  app->sound.set_muted(true);
  app->screen_input(press({Button::left}));  // stays at 0: still muted
  EXPECT_TRUE(app->sound.muted);
}

TEST_F(ScreensTest, TogglesTakeEffectAndAreSaved) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  // On the sound row, confirm and a side key both flip the mute.
  app->settings_cursor = ROW_SOUND;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->sound.muted);
  EXPECT_TRUE(stored_settings(dir).muted);
  app->screen_input(press({Button::left}));
  EXPECT_FALSE(app->sound.muted);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  app->settings_cursor = ROW_MUSIC;
  // The music, CRT and fullscreen rows each flip on a side key or action and are saved at once.
  app->screen_input(press({Button::right}));
  EXPECT_FALSE(stored_settings(dir).music);
  app->settings_cursor = ROW_CRT;
  app->screen_input(press({Button::action}));
  EXPECT_FALSE(stored_settings(dir).crt);
  app->settings_cursor = ROW_FULLSCREEN;
  app->screen_input(press({Button::left}));
  EXPECT_TRUE(stored_settings(dir).fullscreen);
  // Fullscreen is not applied here but left in pending_fullscreen as true or false. Each flip
  // replaces it, and the screen stays on settings.
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(true));
  app->screen_input(press({Button::left}));
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(false));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
}

TEST_F(ScreensTest, SeasonRowWrapsAndAppliesTheSeason) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  // Season choices form a ring in which auto follows christmas. Each step sets app->season and
  // stores the choice.
  app->settings_cursor = ROW_SEASON;
  app->settings.season = "christmas";
  app->screen_input(press({Button::right}));
  EXPECT_EQ(app->settings.season, "auto");
  app->screen_input(press({Button::left}));
  EXPECT_EQ(app->settings.season, "christmas");
  EXPECT_EQ(app->season, Season::christmas);
  EXPECT_EQ(stored_settings(dir).season, "christmas");
  app->screen_input(press({Button::left}));
  EXPECT_EQ(app->settings.season, "halloween");
  EXPECT_EQ(app->season, Season::halloween);

  // From an unknown choice, treated as auto, one step right lands on none.
  app->settings.season = "summer";  // not a choice: counts as auto
  app->screen_input(press({Button::right}));
  EXPECT_EQ(app->settings.season, "none");
  EXPECT_EQ(app->season, Season::none);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});
}

TEST(SeasonChoices, StepWrapsBothWays) {
  EXPECT_EQ(step_season_choice("christmas", 1), "auto");
  EXPECT_EQ(step_season_choice("auto", -1), "christmas");
  // A choice outside the ring steps as if it were auto, so left gives christmas.
  EXPECT_EQ(step_season_choice("", -1), "christmas");
  EXPECT_EQ(step_season_choice("easter", 1), "musicday");
}

TEST_F(ScreensTest, UpdatesRowOpensThePopupOnConfirmOnly) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_UPDATES;
  // Side keys do nothing on the updates row: no check and no sound.
  app->screen_input(press({Button::right}));
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_TRUE(take_sounds(*app).empty());
  // Confirm starts a manual update check and opens the popup. The settings screen is kept in
  // saved_screen to come back to.
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(app->updater.manual);
  ASSERT_TRUE(app->screen.is<Screen::UpdatePopup>());
  EXPECT_TRUE(app->saved_screen.is<Screen::Settings>());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});
}

TEST_F(ScreensTest, BackRowAndBackButton) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_BACK;
  // On the back row a side key stays on settings yet still plays the confirm sound. Only confirm
  // leaves for the title.
  app->screen_input(press({Button::left}));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());

  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_CRT;
  // Back is handled before the row's change, so the CRT setting is left on.
  app->screen_input(press({Button::back, Button::right}));  // back wins over the change
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_TRUE(app->settings.crt);
}

// ---- Drawing ----

TEST_F(ScreensTest, VolumeBarLightsTenths) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_BACK;
  // Draws, then counts the ten segments, 9 pixels apart from x 280 on row 57, that differ from the
  // unlit colour 0x2A2E33.
  auto lit = [&] {
    app->draw();
    int n = 0;
    for (int i = 0; i < 10; ++i) n += app->canvas.get_pixel(280 + 9 * i, 57) != 0x2A2E33;
    return n;
  };
  app->settings.volume = 0.3f;
  EXPECT_EQ(lit(), 3);
  app->settings.volume = 1.0f;
  EXPECT_EQ(lit(), 10);
  app->settings.volume = 0.0f;
  EXPECT_EQ(lit(), 0);
  // A NaN volume lights no segment.
  app->settings.volume = std::nanf("");
  EXPECT_EQ(lit(), 0);
  app->settings.volume = 0.5f;
  // When muted, the first segment takes the grey 0x4A4F57 even at half volume.
  app->sound.set_muted(true);
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(280, 57), 0x4A4F57u);
}

}  // namespace
