// The screens' input and drawing: the title cursor on every entry, the menu's choices, the hall's
// game cycling, nickname typing, the settings rows, the update pop-up's answers, the progress bar,
// and pixel probes of the drawn screens. The App runs with a fake game, a silent Sound and workers
// that only record what they were asked.
#include "app/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "engine/i18n.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr Colour GREEN = 0xB5F23A;

struct Probe {
  int made = 0;
  int pauses = 0;
  std::vector<std::uint32_t> bests;
  std::vector<GameId> kinds;
};

class FakeGame : public Minigame {
 public:
  explicit FakeGame(Probe& p) : probe_(p) {}
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>&) override {}
  void render(Canvas& canvas, const Theme&, bool) const override { canvas.fill_rect(-50, -50, 400, 400, 0x123456); }
  void pause(Sound&) override { ++probe_.pauses; }
  void set_best(std::uint32_t best) override { probe_.bests.push_back(best); }
  bool wants_text_input() const override { return false; }

 private:
  Probe& probe_;
};

Input press(std::initializer_list<Button> buttons, std::string text = {}) {
  Input in;
  for (Button b : buttons) in.pressed |= bit(b);
  in.held = in.pressed;
  in.text = std::move(text);
  return in;
}

Input typed(std::string text) { return press({}, std::move(text)); }

class ScreensTest : public ::testing::Test {
 protected:
  test_support::TempFolder tmp{"screens"};
  const fs::path dir = tmp.path();
  Probe probe;
  std::vector<SyncRequest> syncs;
  std::vector<RegisterRequest> registrations;
  std::vector<std::string> urls;
  int checks = 0;
  int downloads = 0;
  bool game_available = true;

  void SetUp() override {
    unsetenv("ZUVO_SEASON");
  }

  AppServices services() {
    AppServices s;
    s.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
    s.online.start_sync = [this](SyncRequest r) { syncs.push_back(std::move(r)); };
    s.online.start_registration = [this](RegisterRequest r) { registrations.push_back(std::move(r)); };
    s.update.start_check = [this](Sender<UpdateMsg>) { ++checks; };
    s.update.start_download = [this](Sender<UpdateMsg>, UpdateOffer, CancelFlag) { ++downloads; };
    s.open_url = [this](std::string_view u) { urls.emplace_back(u); };
    s.make_game = [this](GameId id) -> std::unique_ptr<Minigame> {
      if (!game_available) return nullptr;
      ++probe.made;
      probe.kinds.push_back(id);
      return std::make_unique<FakeGame>(probe);
    };
    return s;
  }

  // An App on the title screen with the nickname Bob, no sync running, nothing played yet.
  std::unique_ptr<App> make(std::vector<Game> games = {}) {
    Stored s;
    s.player = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    s.nickname = "Bob";
    s.nickname_synced = true;
    s.known = {"Bob"};
    s.games = std::move(games);
    EXPECT_TRUE(save_stored(s, dir / "arcade.json"));
    Settings settings;  // no season, whatever today's date
    settings.season = "none";
    settings.file = dir / "settings.json";
    EXPECT_TRUE(settings.save());
    auto app = std::make_unique<App>(dir, services());
    app->online.sync_running = false;
    syncs.clear();
    probe = Probe{};
    take_sounds(*app);
    return app;
  }

  // The sounds started since the last call, then forgets them.
  static std::vector<Sfx> take_sounds(App& app) {
    std::vector<Sfx> played = app.sound.playing();
    const bool muted = app.sound.muted;
    app.sound.set_muted(true);  // muting drops every voice
    app.sound.set_muted(muted);
    return played;
  }

  static Settings stored_settings(const fs::path& d) {
    Settings s = Settings::load(d);
    s.file.clear();
    return s;
  }

  static UpdateOffer offer(std::uint32_t build = 18) { return UpdateOffer{"1.3.0", "https://x/y.msi", "ab", "", build}; }

  // Puts the App on the pop-up over `under` with the given state.
  static void open_popup(App& app, UpdateState::Value state, bool manual, Screen under = Screen::title()) {
    app.screen = std::move(under);
    app.updater.state.value = std::move(state);
    app.updater.manual = manual;
    app.open_update_popup();
  }
};

// ---- Title menu ----

// Where each direction takes the cursor from each entry; -1: it stays.
struct TitleMoves {
  int cursor, up, down, left, right;
};

TEST(TitleCursor, EveryEntryAndDirection) {
  const TitleMoves table[] = {
      {0, 21, 4, 16, 1},   {1, 21, 5, 0, 2},    {2, 21, 6, 1, 3},    {3, 21, 7, 2, 4},    {4, 0, 8, 3, 5},
      {5, 1, 9, 4, 6},     {6, 2, 10, 5, 7},    {7, 3, 11, 6, 8},    {8, 4, 12, 7, 9},    {9, 5, 13, 8, 10},
      {10, 6, 14, 9, 11},  {11, 7, 15, 10, 12}, {12, 8, 16, 11, 13}, {13, 9, 17, 12, 14}, {14, 10, 17, 13, 15},
      {15, 11, 17, 14, 16}, {16, 12, 17, 15, 0}, {17, 16, 18, -1, -1}, {18, 17, 19, -1, -1}, {19, 18, 20, -1, -1},
      {20, 19, 21, -1, -1}, {21, 20, 0, -1, -1},
  };
  ASSERT_EQ(std::size(table), TITLE_ENTRIES);
  auto move = [](unsigned c, Button b) -> int {
    const auto m = title_cursor_move(c, bit(b));
    return m ? int(*m) : -1;
  };
  for (const TitleMoves& t : table) {
    SCOPED_TRACE("cursor " + std::to_string(t.cursor));
    const auto c = unsigned(t.cursor);
    EXPECT_EQ(move(c, Button::up), t.up);
    EXPECT_EQ(move(c, Button::down), t.down);
    EXPECT_EQ(move(c, Button::left), t.left);
    EXPECT_EQ(move(c, Button::right), t.right);
    EXPECT_FALSE(title_cursor_move(c, bit(Button::action)));
  }
}

TEST(TitleCursor, FirstDirectionWinsAndSideKeysOnFixedEntriesDoNothing) {
  EXPECT_EQ(title_cursor_move(5, bit(Button::up) | bit(Button::down)), 1u);
  EXPECT_EQ(title_cursor_move(5, bit(Button::left) | bit(Button::right)), 4u);
  EXPECT_EQ(title_cursor_move(17, bit(Button::left) | bit(Button::down)), 18u);
  EXPECT_FALSE(title_cursor_move(17, bit(Button::left) | bit(Button::right)));
}

TEST_F(ScreensTest, MovesTickAndBackGoesToQuitOnce) {
  auto app = make();
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->menu_cursor, 21u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});
  app->screen_input(press({Button::left}));  // nothing moves on QUITTER
  EXPECT_TRUE(take_sounds(*app).empty());

  app->menu_cursor = 7;
  app->screen_input(press({Button::back}));
  EXPECT_EQ(app->menu_cursor, 21u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});
  app->screen_input(press({Button::back}));  // already there: silent, and never quits
  EXPECT_TRUE(take_sounds(*app).empty());
  EXPECT_FALSE(app->quit);
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(ScreensTest, ChoosingAGameStartsAFreshOneWithTheBestScore) {
  auto app = make({Game{"zuvonoid", 700, 2, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)},
                   Game{"zuvonoid", 900, 3, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)},
                   Game{"invaders", 5000, 3, UtcTime::from_civil(2025, 1, 1, 0, 0, 0, 0)}});
  app->online.hall = {Entry{1, "x", 99999, 1, 1, "zuvo", false, "FR"}};
  app->menu_cursor = 1;  // ZUVONOID
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Playing>());
  EXPECT_EQ(app->game_id, GameId::zuvonoid);
  EXPECT_EQ(app->online.hall_key, "zuvonoid");
  EXPECT_TRUE(app->online.hall.empty());  // the old game's board went with the key
  ASSERT_EQ(probe.kinds, std::vector<GameId>{GameId::zuvonoid});
  EXPECT_EQ(probe.bests, std::vector<std::uint32_t>{900});
  EXPECT_EQ(syncs.size(), 1u);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  // The same game again from the menu is a new object.
  app->screen = Screen::title();
  app->screen_input(press({Button::action}));
  EXPECT_EQ(probe.made, 2);
}

TEST_F(ScreensTest, AGameMissingFromTheBuildStartsNothing) {
  auto app = make();
  game_available = false;
  Minigame* before = app->game.get();
  app->menu_cursor = 4;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(app->game.get(), before);
  EXPECT_EQ(app->game_id, GameId::invaders);
}

TEST_F(ScreensTest, FixedEntries) {
  auto app = make();
  app->game_id = GameId::chess;
  app->menu_cursor = ENTRY_HALL;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Hall>());
  EXPECT_EQ(app->online.hall_key, "chess");

  app->screen = Screen::title();
  app->online.nickname_status = NicknameStatus::error("X");
  app->menu_cursor = ENTRY_NICKNAME;
  app->screen_input(press({Button::confirm}));
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_EQ(app->screen.get<Screen::Nickname>()->text, "Bob");
  EXPECT_FALSE(app->screen.get<Screen::Nickname>()->submitted);
  EXPECT_TRUE(app->online.nickname_status.is_idle());

  app->screen = Screen::title();
  app->settings_cursor = 5;
  app->menu_cursor = ENTRY_SETTINGS;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_EQ(app->settings_cursor, 5u);  // kept from the last visit

  app->screen = Screen::title();
  app->menu_cursor = ENTRY_DONATION;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(urls, std::vector<std::string>{std::string(DONATION_PAGE_URL)});

  app->menu_cursor = ENTRY_QUIT;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->quit);
}

// ---- Hall of fame ----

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
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

// ---- Nickname ----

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

TEST_F(NicknameTest, TypedTextIsCappedAtSixteenCharacters) {
  app->screen_input(typed("abcdefghijklmnop"));
  EXPECT_EQ(text(), "abcdefghijklmnop");
  app->screen_input(typed("q"));
  EXPECT_EQ(text(), "abcdefghijklmnop");

  app->screen = Screen::nickname();
  app->screen_input(typed("ééééééééééééééé"));  // fifteen characters, thirty bytes
  app->screen_input(typed("éxy"));
  EXPECT_EQ(text(), "éééééééééééééééé");
  EXPECT_EQ(char_count(text()), 16u);
}

TEST_F(NicknameTest, RefusedCharactersAreDropped) {
  app->screen_input(typed("a!b c.d-e_f\xFFg\xE2\x82"));
  EXPECT_EQ(text(), "ab c.d-e_fg");
}

TEST_F(NicknameTest, ConfirmWithOneCharacterIsInvalid) {
  app->screen_input(typed("x"));
  app->screen_input(press({Button::confirm}));
  ASSERT_NE(app->online.nickname_status.error_text(), nullptr);
  EXPECT_EQ(*app->online.nickname_status.error_text(), tr("PSEUDO INVALIDE"));
  EXPECT_TRUE(registrations.empty());
  EXPECT_FALSE(submitted());

  app->screen_input(typed("é"));
  app->screen_input(press({Button::erase}));
  EXPECT_EQ(text(), "x");
  EXPECT_TRUE(app->online.nickname_status.is_idle());
}

TEST_F(NicknameTest, ErasingWhileAnErrorShowsClearsIt) {
  app->screen_input(typed("q"));
  app->screen_input(press({Button::confirm}));
  ASSERT_NE(app->online.nickname_status.error_text(), nullptr);
  app->screen_input(press({Button::erase}));
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(app->online.nickname_status.is_idle());
  app->screen_input(press({Button::erase}));  // nothing left to erase
  EXPECT_EQ(text(), "");
}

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
  app->screen_input(press({}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(NicknameTest, ATakenNicknameKeepsTheScreen) {
  app->screen_input(typed("Bobby"));
  app->screen_input(press({Button::confirm}));
  app->online.taken = "Bobby";
  app->online.nickname_status = NicknameStatus::idle();
  app->screen_input(press({}));
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_FALSE(submitted());
}

TEST_F(NicknameTest, BackDropsTheTypedText) {
  app->screen_input(typed("Alice"));
  app->online.nickname_status = NicknameStatus::error("E");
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
  EXPECT_FALSE(append_nickname_text(t, "!?"));
  EXPECT_TRUE(append_nickname_text(t, "٣漢"));  // other scripts' digits and letters
  EXPECT_EQ(t, "٣漢");
}

// ---- Settings ----

TEST_F(ScreensTest, SettingsCursorWraps) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->settings_cursor, 7u);
  app->screen_input(press({Button::down}));
  EXPECT_EQ(app->settings_cursor, 0u);
  app->screen_input(press({Button::up, Button::down}));
  EXPECT_EQ(app->settings_cursor, 0u);
}

TEST_F(ScreensTest, VolumeStepsAndUnmutes) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->screen_input(press({Button::right}));
  EXPECT_FLOAT_EQ(app->sound.volume, 0.4f);
  EXPECT_FLOAT_EQ(app->settings.volume, 0.4f);
  EXPECT_FLOAT_EQ(stored_settings(dir).volume, 0.4f);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::tick});

  app->sound.set_muted(true);
  app->settings.muted = true;
  app->screen_input(press({Button::left}));
  EXPECT_FLOAT_EQ(app->settings.volume, 0.3f);
  EXPECT_FALSE(app->sound.muted);
  EXPECT_FALSE(stored_settings(dir).muted);

  for (int i = 0; i < 5; ++i) app->screen_input(press({Button::left}));
  EXPECT_FLOAT_EQ(app->settings.volume, 0.0f);
  app->sound.set_muted(true);
  app->screen_input(press({Button::left}));  // stays at 0: still muted
  EXPECT_TRUE(app->sound.muted);
}

TEST_F(ScreensTest, TogglesTakeEffectAndAreSaved) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_SOUND;
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->sound.muted);
  EXPECT_TRUE(stored_settings(dir).muted);
  app->screen_input(press({Button::left}));
  EXPECT_FALSE(app->sound.muted);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

  app->settings_cursor = ROW_MUSIC;
  app->screen_input(press({Button::right}));
  EXPECT_FALSE(stored_settings(dir).music);
  app->settings_cursor = ROW_CRT;
  app->screen_input(press({Button::action}));
  EXPECT_FALSE(stored_settings(dir).crt);
  app->settings_cursor = ROW_FULLSCREEN;
  app->screen_input(press({Button::left}));
  EXPECT_TRUE(stored_settings(dir).fullscreen);
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(true));
  app->screen_input(press({Button::left}));
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(false));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
}

TEST_F(ScreensTest, SeasonRowWrapsAndAppliesTheSeason) {
  auto app = make();
  app->screen.value = Screen::Settings{};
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

  app->settings.season = "summer";  // not a choice: counts as auto
  app->screen_input(press({Button::right}));
  EXPECT_EQ(app->settings.season, "none");
  EXPECT_EQ(app->season, Season::none);
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});
}

TEST(SeasonChoices, StepWrapsBothWays) {
  EXPECT_EQ(step_season_choice("christmas", 1), "auto");
  EXPECT_EQ(step_season_choice("auto", -1), "christmas");
  EXPECT_EQ(step_season_choice("", -1), "christmas");
  EXPECT_EQ(step_season_choice("easter", 1), "musicday");
}

TEST_F(ScreensTest, UpdatesRowOpensThePopupOnConfirmOnly) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_UPDATES;
  app->screen_input(press({Button::right}));
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_TRUE(take_sounds(*app).empty());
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
  app->screen_input(press({Button::left}));
  EXPECT_TRUE(app->screen.is<Screen::Settings>());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});
  app->screen_input(press({Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());

  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_CRT;
  app->screen_input(press({Button::back, Button::right}));  // back wins over the change
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_TRUE(app->settings.crt);
}

// ---- Update pop-up ----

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

TEST_F(ScreensTest, ManualOfferHasTwoAnswersAndALargeChoiceMeansLater) {
  auto app = make();
  open_popup(*app, UpdateState::Available{offer()}, true, Screen{Screen::Settings{}});
  app->screen_input(press({Button::up}));
  EXPECT_EQ(app->screen.get<Screen::UpdatePopup>()->choice, 1u);
  app->screen_input(press({Button::down}));
  EXPECT_EQ(app->screen.get<Screen::UpdatePopup>()->choice, 0u);

  app->screen.get<Screen::UpdatePopup>()->choice = 7;
  app->screen_input(press({Button::action}));
  EXPECT_EQ(app->settings.skipped_build, 0u);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
  EXPECT_TRUE(app->screen.is<Screen::Settings>());  // back where it opened
  EXPECT_TRUE(app->saved_screen.is<Screen::Title>());
}

TEST_F(ScreensTest, InstallStartsTheDownloadAndEscapeCancelsIt) {
  auto app = make();
  open_popup(*app, UpdateState::Available{offer()}, false);
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(downloads, 1);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Downloading>());
  ASSERT_TRUE(app->screen.is<Screen::UpdatePopup>());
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
  app->screen_input(press({Button::up}));
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());
  app->screen_input(press({Button::confirm}));
  EXPECT_EQ(urls, std::vector<std::string>{std::string(PRODUCT_PAGE_URL)});
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_EQ(take_sounds(*app), std::vector<Sfx>{Sfx::confirm});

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
  app->screen_input(press({Button::back, Button::confirm}));
  EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>());

  app->updater.state = UpdateState{};
  app->screen_input(press({}));
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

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

TEST(PopupAnswers, CountAndClamp) {
  EXPECT_EQ(popup_answer_count(false), 3u);
  EXPECT_EQ(popup_answer_count(true), 2u);
  EXPECT_EQ(popup_answer(2, 2), 1u);
  EXPECT_EQ(popup_answer(4000000000u, 3), 2u);
  EXPECT_EQ(popup_answer(0, 2), 0u);
}

// ---- Drawing ----

TEST_F(ScreensTest, TitleHighlightsFollowTheSeason) {
  auto app = make();
  app->frame = 0;
  app->menu_cursor = 16;  // the lone game of the fifth row, at (72, 144)
  app->draw();
  // The arrow sits 11 pixels left of the label; its cells are in the screen colour.
  const std::int32_t left = 72 - text_width(game_title(MENU_ORDER[16])) / 2;
  bool arrow = false;
  for (std::int32_t y = 144; y < 151; ++y)
    for (std::int32_t x = left - 11; x < left - 6; ++x) arrow |= app->canvas.get_pixel(x, y) == GREEN;
  EXPECT_TRUE(arrow);
  EXPECT_EQ(app->canvas.get_pixel(left - 13, 141), mix_colour(GREEN, 0, 40));  // the highlight bar

  app->settings.season = "halloween";
  app->apply_season();
  ASSERT_EQ(app->season, Season::halloween);
  app->frame = 15;  // the arrow's dark half
  app->draw();
  const Colour sc = app->theme.title();
  EXPECT_NE(sc, GREEN);
  bool any_arrow = false;
  for (std::int32_t y = 144; y < 151; ++y)
    for (std::int32_t x = left - 11; x < left - 6; ++x) any_arrow |= app->canvas.get_pixel(x, y) == sc;
  EXPECT_FALSE(any_arrow);
}

TEST_F(ScreensTest, NicknameCursorBlinksAndHidesWhileChecking) {
  auto app = make();
  app->screen = Screen::nickname();
  app->frame = 0;
  app->draw();
  for (std::int32_t x = 168; x <= 172; ++x) EXPECT_EQ(app->canvas.get_pixel(x, 133), GREEN) << x;
  EXPECT_NE(app->canvas.get_pixel(173, 133), GREEN);
  app->online.nickname_status = NicknameStatus::checking();
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(170, 133), 0u);  // the black input box
  app->online.nickname_status = NicknameStatus::idle();
  app->frame = 20;
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(170, 133), 0u);
}

TEST_F(ScreensTest, VolumeBarLightsTenths) {
  auto app = make();
  app->screen.value = Screen::Settings{};
  app->settings_cursor = ROW_BACK;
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
  app->settings.volume = std::nanf("");
  EXPECT_EQ(lit(), 0);
  app->settings.volume = 0.5f;
  app->sound.set_muted(true);
  app->draw();
  EXPECT_EQ(app->canvas.get_pixel(280, 57), 0x4A4F57u);
}

TEST_F(ScreensTest, ProgressBarPixels) {
  auto app = make();
  open_popup(*app, UpdateState::Downloading{true, 1.0f}, false);
  app->draw();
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
  EXPECT_EQ(app->canvas.get_pixel(182, 148), GREEN);
  EXPECT_EQ(app->canvas.get_pixel(201, 148), GREEN);
  EXPECT_NE(app->canvas.get_pixel(202, 148), GREEN);
}

TEST(ScreenColour, DimmedChannels) {
  EXPECT_EQ(dimmed_colour(0xFFFFFF), 0x8C8C8Cu);
  EXPECT_EQ(dimmed_colour(0xB5F23A), (0xB5u * 140 / 255) << 16 | (0xF2u * 140 / 255) << 8 | (0x3Au * 140 / 255));
  const Theme t = Theme::for_season(Season::christmas);
  EXPECT_EQ(screen_colour(Season::none, t), GREEN);
  EXPECT_EQ(screen_colour(Season::christmas, t), t.title());
}

}  // namespace

// The pixels of one colour in rows y - 3 .. y + 8 of the canvas (a text row with its accents).
static std::vector<std::pair<int, int>> text_band(const Canvas& c, std::int32_t y, Colour colour) {
  std::vector<std::pair<int, int>> out;
  for (int row = y - 3; row <= y + 8; ++row)
    for (int x = 0; x < 480; ++x)
      if (c.get_pixel(x, row) == colour) out.emplace_back(x, row);
  return out;
}

// The same, for a text drawn alone, centred on x = 240.
static std::vector<std::pair<int, int>> lone_text(std::string_view text, std::int32_t y, Colour colour) {
  Canvas c(480, 270);
  c.draw_text(text, 240, y, 1, colour, Align::centre);
  return text_band(c, y, colour);
}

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
    if (c.hint.empty())
      EXPECT_TRUE(text_band(app->canvas, 196, HINT).empty()) << what;
    else
      EXPECT_EQ(text_band(app->canvas, 196, HINT), lone_text(c.hint, 196, HINT)) << what;
    // The version line shows under an offer only.
    const bool offered = std::holds_alternative<UpdateState::Available>(c.state);
    EXPECT_EQ(text_band(app->canvas, 136, GREY) == lone_text(version, 136, GREY), offered) << what;
    app->close_popup();
  }
}
