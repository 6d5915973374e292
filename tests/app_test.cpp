// The App with a fake game, a silent Sound and workers that only record what they were asked:
// construction from the data folder, the online and update news of a tick, the global keys, the
// music switch, the identity and the road of a game result.
#include "app/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/stored.h"
#include "engine/i18n.h"
#include "platform/language.h"
#include "support/environment.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What the fake game saw and what it will report.
struct Probe {
  // Counts make_game calls; every FakeGame shares this probe, so the count spans each game the App
  // builds.
  int made = 0;
  int updates = 0;
  int pauses = 0;
  // Every value passed to set_best, in call order, so a test can tell one call per tick from
  // several.
  std::vector<std::uint32_t> bests;
  bool wants_text = false;
  std::vector<std::vector<GameEvent>> script;  // events of the next updates, one list per update
};

class FakeGame : public Minigame {
 public:
  explicit FakeGame(Probe& p) : probe_(p) {}
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>& events) override {
    ++probe_.updates;
    // With the script empty, events is left as the App passed it; otherwise the front list becomes
    // this update's events and is removed.
    if (probe_.script.empty()) return;
    events = probe_.script.front();
    probe_.script.erase(probe_.script.begin());
  }
  // Fills a 224×256 block from the canvas origin; DrawShowsTheGameInItsViewport expects this
  // colour to start at VIEWPORT_X, VIEWPORT_Y.
  void render(Canvas& canvas, const Theme&, bool) const override { canvas.fill_rect(0, 0, 224, 256, 0x123456); }
  void pause(Sound&) override { ++probe_.pauses; }
  void set_best(std::uint32_t best) override { probe_.bests.push_back(best); }
  bool wants_text_input() const override { return probe_.wants_text; }

 private:
  Probe& probe_;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

Input press(Button b) {
  Input in;
  in.pressed = bit(b);
  // Pressed and held together, as for a key that went down on this tick.
  in.held = bit(b);
  return in;
}

Game result(std::uint32_t score, std::uint32_t wave, std::string key = "invaders") {
  // A fixed timestamp so the result does not depend on the clock.
  return Game{std::move(key), score, wave, UtcTime::from_civil(2025, 1, 2, 3, 4, 5, 0)};
}

// Only rank and score matter to these tests; the other fields are filler.
Entry row(std::uint32_t rank, std::uint32_t score) { return Entry{rank, "x", score, 1, 1, "zuvo", false, ""}; }

class AppTest : public ::testing::Test, protected test_support::RecordingServices {
 protected:
  test_support::TempFolder tmp{"app"};
  const fs::path dir = tmp.path();
  Probe probe;
  test_support::EnvScope env;

  // ZUVO_SEASON is unset so the process environment chooses no season for the App under test.
  void SetUp() override { env.unset("ZUVO_SEASON"); }
  void TearDown() override {
    // IDENTITY is process-wide, so the identity a test writes is cleared before the next one.
    IDENTITY.set(std::nullopt);
  }

  AppServices services() {
    AppServices s = recording_services();
    // Whatever GameId is asked for, the App gets a FakeGame bound to the probe, and each call is
    // counted.
    s.make_game = [this](GameId) -> std::unique_ptr<Minigame> {
      ++probe.made;
      return std::make_unique<FakeGame>(probe);
    };
    return s;
  }

  std::unique_ptr<App> make() { return std::make_unique<App>(dir, services()); }

  // An App whose profile has a nickname (so it starts on the title screen) and whose first sync ended.
  std::unique_ptr<App> make_on_title(bool synced = true) {
    Stored s;
    s.player = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    s.nickname = "Bob";
    s.nickname_synced = synced;
    s.known = {"Bob"};
    EXPECT_TRUE(save_stored(s, dir / "arcade.json"));
    auto app = make();
    // The start-up sync is marked finished and the recorded syncs cleared, so each test counts
    // only the syncs it causes.
    app->online.sync_running = false;
    app->online.hall_status = HallStatus::idle;
    syncs.clear();
    return app;
  }

  // Messages go through the App's own channel senders, as a worker would send them; the App reads
  // them on its next update.
  static void send(App& app, OnlineMsg::Value v) { app.online.channel.sender.send(OnlineMsg{std::move(v)}); }
  static void send(App& app, UpdateMsg::Value v) { app.updater.channel.sender.send(UpdateMsg{std::move(v)}); }
};

}  // namespace

TEST_F(AppTest, FirstStartInAnEmptyFolder) {
  auto app = make();
  // An empty folder gets a fresh player file written at once, but no settings file.
  EXPECT_TRUE(fs::exists(dir / "arcade.json"));
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  auto stored = load_stored(dir / "arcade.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->player, app->online.profile.player);
  EXPECT_EQ(stored->nickname, "");
  EXPECT_TRUE(stored->games.empty() && stored->pending.empty() && stored->known.empty());
  // Without a nickname the App opens on the nickname screen and keeps the title screen to return
  // to.
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_EQ(app->screen.get<Screen::Nickname>()->text, "");
  EXPECT_TRUE(app->saved_screen.is<Screen::Title>());
  EXPECT_EQ(probe.made, 1);
  EXPECT_EQ(app->game_id, GameId::invaders);
  EXPECT_EQ(app->online.hall_key, "invaders");
  // The first sync starts in the constructor, with the hall loading for the default game.
  ASSERT_EQ(syncs.size(), 1u);  // the first sync
  EXPECT_EQ(app->online.hall_status, HallStatus::loading);
  EXPECT_TRUE(app->online.sync_running);
  EXPECT_FALSE(app->pending_fullscreen);
  EXPECT_EQ(app->canvas.width, 480);
  EXPECT_EQ(app->canvas.height, 270);
  EXPECT_EQ(app->frame, 0u);
  EXPECT_TRUE(app->updater.state.is<UpdateState::Idle>());
  EXPECT_FLOAT_EQ(app->sound.volume, 0.3f);
}

TEST_F(AppTest, StartUpRewritesThePlayerFile) {
  // A player file that is not JSON is replaced by a new, readable profile instead of stopping
  // start-up.
  write(dir / "arcade.json", "{ not json");
  auto first = make();
  const Uuid id = first->online.profile.player;
  first.reset();
  EXPECT_TRUE(load_stored(dir / "arcade.json"));  // replaced by a fresh, readable profile

  // A stored nickname with an empty known list: the list gets it, and the file is written with it.
  write(dir / "arcade.json", "{\"player\":\"" + id.to_string() + "\",\"nickname\":\"Zoé\"}");
  auto app = make();
  EXPECT_EQ(app->online.profile.player, id);
  EXPECT_EQ(app->online.profile.known, std::vector<std::string>{"Zoé"});
  EXPECT_EQ(load_stored(dir / "arcade.json")->known, std::vector<std::string>{"Zoé"});
  EXPECT_TRUE(app->screen.is<Screen::Title>());
}

TEST_F(AppTest, FullscreenSettingAsksTheWindowLoop) {
  write(dir / "settings.json", "{\"fullscreen\": true, \"volume\": 0.7, \"muted\": true}");
  auto app = make();
  // The stored fullscreen flag is not applied here; it is left in pending_fullscreen for the
  // window loop.
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(true));
  EXPECT_FLOAT_EQ(app->sound.volume, 0.7f);
  EXPECT_TRUE(app->sound.muted);
}

TEST_F(AppTest, FullscreenToggleIsSavedAndHandedToTheWindowLoop) {
  auto app = make_on_title();
  app->toggle_fullscreen();
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(true));
  EXPECT_TRUE(Settings::load(dir).fullscreen);
  // Clearing the request stands in for the window loop acting on it; the second toggle then asks
  // for windowed.
  app->pending_fullscreen.reset();
  app->toggle_fullscreen();
  EXPECT_EQ(app->pending_fullscreen, std::optional<bool>(false));
  EXPECT_FALSE(Settings::load(dir).fullscreen);
}

TEST_F(AppTest, TeardownClosesTheChannelsForLateWorkers) {
  auto app = make();
  ASSERT_EQ(syncs.size(), 1u);
  Sender<OnlineMsg> worker = syncs[0].sender;
  Sender<UpdateMsg> updater = app->updater.channel.sender;
  app.reset();
  // After the App is destroyed both senders return false, so a worker finishing late has nowhere
  // to deliver its news.
  EXPECT_FALSE(worker.send(OnlineMsg{OnlineMsg::Board{"invaders", std::nullopt, std::nullopt, false}}));
  EXPECT_FALSE(updater.send(UpdateMsg{UpdateMsg::UpToDate{}}));
}

TEST_F(AppTest, OnlineNewsSetTheBestOnceAfterTheDrain) {
  auto app = make_on_title();
  app->online.profile.games = {result(300, 1), result(900, 1, "snake")};
  app->online.start_sync();
  // Two messages drained in one tick give one set_best call: the higher of own invaders results
  // (300; the snake 900 is another game) and the board's top score (250) is 300.
  send(*app, OnlineMsg::Synced{{}, 0, true, false, std::nullopt, "Bob", {}});
  send(*app, OnlineMsg::Board{"invaders", std::vector<Entry>{row(1, 250)}, 4u, false});
  app->update({});
  EXPECT_EQ(probe.bests, std::vector<std::uint32_t>{300});
  app->online.start_sync();
  // A later board with a top score of 500, above the stored 300, sets the best to 500.
  send(*app, OnlineMsg::Board{"invaders", std::vector<Entry>{row(1, 500)}, 4u, false});
  app->update({});
  EXPECT_EQ(probe.bests, (std::vector<std::uint32_t>{300, 500}));
  app->update({});  // no news, no call
  EXPECT_EQ(probe.bests.size(), 2u);
}

TEST_F(AppTest, BoardForAnotherGameStartsASyncForTheShownGame) {
  auto app = make_on_title();
  app->online.start_sync();
  app->online.select_game("zuvris");
  // A board for invaders arriving while zuvris is shown is dropped, and a new sync is asked for
  // the shown game.
  send(*app, OnlineMsg::Board{"invaders", std::vector<Entry>{row(1, 10)}, 1u, false});
  app->update({});
  EXPECT_TRUE(app->online.hall.empty());
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[1].key, "zuvris");
  EXPECT_EQ(app->online.hall_status, HallStatus::loading);
}

TEST_F(AppTest, TakenNicknameOpensTheNicknameScreenOutsideTheGame) {
  auto app = make_on_title();
  app->screen = Screen::playing();
  // The nickname is reported taken while a game runs; the game is not interrupted.
  send(*app, OnlineMsg::Synced{{}, 0, false, true, std::nullopt, "Bob", {}});
  app->update({});
  EXPECT_EQ(app->online.taken, std::optional<std::string>("Bob"));
  EXPECT_TRUE(app->screen.is<Screen::Playing>());  // the game goes on
  app->screen = Screen::title();
  app->update({});
  EXPECT_TRUE(app->screen.is<Screen::Title>());  // waits for a tick with news
  // Only a tick that drains news moves the title screen to an empty nickname screen.
  send(*app, OnlineMsg::Board{"invaders", std::nullopt, std::nullopt, false});
  app->update({});
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_EQ(app->screen.get<Screen::Nickname>()->text, "");
}

TEST_F(AppTest, AutomaticUpdateCheckAtFrame600AndEveryDay) {
  auto app = make_on_title();
  // From frame 598 the first update does not check and the second does, at the frame named in the
  // test.
  app->frame = 598;
  app->update({});
  EXPECT_EQ(checks, 0);
  app->update({});
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(app->updater.manual);
  // Back to Idle so the next check is not held off by the Checking state; the frame is then placed
  // one tick before the first daily repeat.
  app->updater.state = UpdateState{};
  app->frame = UPDATE_CHECK_PERIOD + UPDATE_CHECK_FIRST - 1;
  app->update({});
  EXPECT_EQ(checks, 2);
}

TEST_F(AppTest, UpdateTransitions) {
  // Build 21 equals the skipped_build set for every case below.
  const UpdateOffer skipped{"1.4.0", "https://h/z.msi", "ab", "", 21};
  struct Case {
    const char* name;
    bool manual;
    UpdateState::Value before;
    std::vector<UpdateMsg::Value> msgs;
    UpdateState::Value after;
    bool popup;
    bool quit;
  };
  // A skipped build is dropped when the check was automatic but shown when asked by hand; a failed
  // automatic check returns to Idle silently; messages that do not fit the current state leave it
  // unchanged; only Launched sets quit.
  const Case cases[] = {
      {"skipped build, automatic", false, UpdateState::Checking{}, {UpdateMsg::Available{skipped}},
       UpdateState::Idle{}, false, false},
      {"skipped build, manual", true, UpdateState::Checking{}, {UpdateMsg::Available{skipped}},
       UpdateState::Available{skipped}, true, false},
      {"new build, automatic", false, UpdateState::Checking{}, {UpdateMsg::Available{{"2", "u", "s", "", 22}}},
       UpdateState::Available{{"2", "u", "s", "", 22}}, true, false},
      {"automatic failure", false, UpdateState::Checking{}, {UpdateMsg::CheckFailed{"E"}}, UpdateState::Idle{}, false,
       false},
      {"verifying while idle", false, UpdateState::Idle{}, {UpdateMsg::Verifying{}}, UpdateState::Idle{}, false,
       false},
      {"progress while not downloading", true, UpdateState::Verifying{}, {UpdateMsg::Progress{true, 0.5f}},
       UpdateState::Verifying{}, false, false},
      {"progress while downloading", true, UpdateState::Downloading{}, {UpdateMsg::Progress{true, 0.5f}},
       UpdateState::Downloading{true, 0.5f}, false, false},
      {"installer started", false, UpdateState::Verifying{}, {UpdateMsg::Launched{}}, UpdateState::Restarting{},
       false, true},
  };
  for (const Case& c : cases) {
    auto app = make_on_title();
    // Each case starts from a fresh App with the given state and manual flag, then drains its
    // messages in one update.
    app->settings.skipped_build = 21;
    app->updater.manual = c.manual;
    app->updater.state.value = c.before;
    for (const auto& m : c.msgs) send(*app, m);
    app->update({});
    EXPECT_TRUE(UpdateState::eq(app->updater.state, UpdateState{c.after})) << c.name;
    EXPECT_EQ(app->screen.is<Screen::UpdatePopup>(), c.popup) << c.name;
    EXPECT_EQ(app->quit, c.quit) << c.name;
  }
}

TEST_F(AppTest, OfferDuringAGameWaitsForTheTitleScreen) {
  auto app = make_on_title();
  app->screen = Screen::playing();
  // The offer is stored while the game runs, but no pop-up opens over the game.
  send(*app, UpdateMsg::Available{{"2", "u", "s", "", 30}});
  app->update({});
  EXPECT_TRUE(app->screen.is<Screen::Playing>());
  EXPECT_TRUE(app->updater.state.is<UpdateState::Available>());
  // A leave event ends the game; the pop-up opens only on the following tick, from the title
  // screen.
  probe.script = {{GameEvent::leave()}};
  app->update({});
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  const int pauses = probe.pauses;
  app->update({});
  ASSERT_TRUE(app->screen.is<Screen::UpdatePopup>());
  EXPECT_EQ(probe.pauses, pauses + 1);  // the pop-up pauses the game
  EXPECT_TRUE(app->saved_screen.is<Screen::Title>());
  // Closing the pop-up returns to the saved title screen.
  app->close_popup();
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_TRUE(app->saved_screen.is<Screen::Title>());
}

TEST_F(AppTest, VolumeAndMuteKeys) {
  struct Case {
    const char* name;
    float volume;
    bool muted;
    Button key;
    float after_volume;
    bool after_muted;
  };
  // Volume moves in steps of 0.1 within 0 and 1; volume_up clears mute even at the top,
  // volume_down never changes it, and a stored 0.33 lands on the step grid at 0.4 after one step
  // up.
  const Case cases[] = {
      {"mute", 0.5f, false, Button::mute, 0.5f, true},
      {"unmute", 0.5f, true, Button::mute, 0.5f, false},
      {"down", 0.5f, false, Button::volume_down, 0.4f, false},
      {"down to zero while muted stays muted", 0.1f, true, Button::volume_down, 0.0f, true},
      {"down at zero", 0.0f, false, Button::volume_down, 0.0f, false},
      {"up while muted unmutes", 0.3f, true, Button::volume_up, 0.4f, false},
      {"up at the top while muted unmutes", 1.0f, true, Button::volume_up, 1.0f, false},
      {"stored odd volume is rounded", 0.33f, false, Button::volume_up, 0.4f, false},
  };
  for (const Case& c : cases) {
    write(dir / "settings.json",
          "{\"volume\": " + std::to_string(c.volume) + ", \"muted\": " + (c.muted ? "true" : "false") + "}");
    auto app = make_on_title();
    app->update(press(c.key));
    EXPECT_FLOAT_EQ(app->sound.volume, c.after_volume) << c.name;
    EXPECT_EQ(app->sound.muted, c.after_muted) << c.name;
    EXPECT_FLOAT_EQ(app->settings.volume, c.after_volume) << c.name;
    EXPECT_EQ(app->settings.muted, c.after_muted) << c.name;
    // The new volume and mute are written to the settings file as well as applied.
    const Settings saved = Settings::load(dir);
    EXPECT_FLOAT_EQ(saved.volume, c.after_volume) << c.name;
    EXPECT_EQ(saved.muted, c.after_muted) << c.name;
  }
}

TEST_F(AppTest, GlobalKeysStayOffWhileTextIsTyped) {
  auto app = make();  // no nickname: the nickname screen
  ASSERT_TRUE(app->screen.is<Screen::Nickname>());
  EXPECT_TRUE(app->takes_text());
  // On the nickname screen the mute key does nothing, and no settings file is written.
  app->update(press(Button::mute));
  EXPECT_FALSE(app->sound.muted);
  EXPECT_FALSE(fs::exists(dir / "settings.json"));

  app->screen = Screen::playing();
  EXPECT_FALSE(app->takes_text());
  probe.wants_text = true;
  // A game that asks for text input turns the global keys off too.
  EXPECT_TRUE(app->takes_text());
  app->online.sync_running = false;
  syncs.clear();
  // Mute, volume up and refresh pressed together must all be ignored while text is taken.
  Input all;
  all.pressed = bit(Button::mute) | bit(Button::volume_up) | bit(Button::refresh);
  app->update(all);
  EXPECT_FALSE(app->sound.muted);
  EXPECT_FLOAT_EQ(app->sound.volume, 0.3f);
  probe.wants_text = false;
  app->update(press(Button::refresh));  // refresh never acts during a game
  EXPECT_TRUE(syncs.empty());
  app->screen = Screen::title();
  app->update(press(Button::refresh));
  EXPECT_EQ(syncs.size(), 1u);
  // A second refresh while the first sync is still marked running starts nothing.
  app->update(press(Button::refresh));  // one sync at a time
  EXPECT_EQ(syncs.size(), 1u);
}

TEST_F(AppTest, MusicPlaysOutsideTheGameOnly) {
  auto app = make_on_title();
  app->update({});
  // On the title screen with music enabled the Sound plays music.
  EXPECT_TRUE(app->sound.music_on);
  app->screen = Screen::playing();
  app->update({});
  EXPECT_FALSE(app->sound.music_on);
  app->open_update_popup();
  app->update({});
  EXPECT_FALSE(app->sound.music_on);  // the pop-up over the game keeps it quiet
  app->close_popup();
  app->screen = Screen::title();
  app->settings.music = false;
  // The music setting and the mute key each silence it on the title screen too.
  app->update({});
  EXPECT_FALSE(app->sound.music_on);
  app->settings.music = true;
  app->update(press(Button::mute));
  EXPECT_FALSE(app->sound.music_on);
}

TEST_F(AppTest, IdentityIsWrittenWhileAGameRuns) {
  auto app = make_on_title(true);
  IDENTITY.set(std::nullopt);
  app->update({});
  // The identity is published only on the game screen, and only while the nickname is synced;
  // turning that off clears it.
  EXPECT_FALSE(current_identity());  // not on the game screen
  app->screen = Screen::playing();
  app->update({});
  auto id = current_identity();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->nickname, "Bob");
  EXPECT_EQ(id->player, app->online.profile.player);
  app->online.profile.nickname_synced = false;
  app->update({});
  EXPECT_FALSE(current_identity());
  app->online.profile.nickname_synced = true;
  app->update({});
  app->screen = Screen::title();
  app->update({});
  EXPECT_TRUE(current_identity());  // keeps its last value on other screens
}

TEST_F(AppTest, GameOverStoresTheResultAndSyncs) {
  auto app = make_on_title();
  app->screen = Screen::playing();
  // One update carries two results around a leave; both are stored, the last sets last_result, and
  // the sync already running keeps the second from starting another.
  probe.script = {{GameEvent::game_over(1200, 7), GameEvent::leave(), GameEvent::game_over(50, 1)}};
  app->update({});
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  auto& p = app->online.profile;
  ASSERT_EQ(p.games.size(), 2u);  // events after the leave are still handled
  EXPECT_EQ(p.games[0].score, 1200u);
  EXPECT_EQ(p.games[0].wave, 7u);
  EXPECT_EQ(p.games[0].game, "invaders");
  EXPECT_EQ(p.pending.size(), 2u);
  ASSERT_TRUE(app->online.last_result);
  EXPECT_EQ(app->online.last_result->score, 50u);
  EXPECT_EQ(syncs.size(), 1u);  // the second start finds the first still running
  // Both pending results are also in the saved player file.
  EXPECT_EQ(load_stored(dir / "arcade.json")->pending.size(), 2u);
}

TEST_F(AppTest, ScoreZeroLeavesThePlayerFileAlone) {
  auto app = make_on_title();
  // A valid file whose text differs from what a save would write, to see any write.
  const std::string text = "[\"11111111-2222-4333-8444-555555555555\",\"Bob\",true,[],[],[\"Bob\"]]";
  write(dir / "arcade.json", text);
  // A previous result with rank 3 is replaced by score 0 without a rank; nothing is stored, no
  // sync starts and the file keeps its text.
  app->online.last_result = LastResult{99, 3u};
  app->screen = Screen::playing();
  probe.script = {{GameEvent::game_over(0, 4)}};
  app->update({});
  EXPECT_EQ(read(dir / "arcade.json"), text);
  EXPECT_TRUE(syncs.empty());
  EXPECT_TRUE(app->online.profile.games.empty());
  EXPECT_TRUE(app->online.profile.pending.empty());
  ASSERT_TRUE(app->online.last_result);
  EXPECT_EQ(app->online.last_result->score, 0u);
  EXPECT_FALSE(app->online.last_result->rank);
}

TEST_F(AppTest, TwoHundredEqualScoresAreCutStably) {
  auto app = make_on_title();
  auto& games = app->online.profile.games;
  // 199 results plus the new one make 200: the list is cut only when it grows beyond that.
  for (std::uint32_t i = 0; i < 199; ++i) games.push_back(result(5, i));
  app->screen = Screen::playing();
  probe.script = {{GameEvent::game_over(5, 199)}};
  app->update({});
  EXPECT_EQ(games.size(), 200u);  // 199 before the append: no cut yet

  // Pending is emptied so that after the cut it holds only the newest result.
  app->online.profile.pending.clear();
  probe.script = {{GameEvent::game_over(5, 200)}};
  app->update({});
  ASSERT_EQ(games.size(), 100u);
  // All 201 scores are equal, so the 100 kept are the first 100 stored, waves 0 to 99.
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(games[i].wave, i);  // equal scores keep their order
  ASSERT_EQ(app->online.profile.pending.size(), 1u);  // pending keeps the new result
  EXPECT_EQ(app->online.profile.pending[0].wave, 200u);
}

TEST_F(AppTest, CutKeepsTheBestScores) {
  auto app = make_on_title();
  auto& games = app->online.profile.games;
  // Scores 1 to 200 plus a new 150 make 201; keeping 100 keeps 200 down to 102 (99 results) and
  // the new 150, dropping 101 and below.
  for (std::uint32_t i = 0; i < 200; ++i) games.push_back(result(i + 1, i));
  app->screen = Screen::playing();
  probe.script = {{GameEvent::game_over(150, 999)}};
  app->update({});
  ASSERT_EQ(games.size(), 100u);
  EXPECT_EQ(games.front().score, 200u);
  EXPECT_EQ(games.back().score, 102u);  // the extra 150 pushed 101 out
  // The stored 150 sits at index 200 − 150 = 50, and the equal new one is placed after it at 51.
  EXPECT_EQ(games[50].score, 150u);  // the new 150 follows the stored 150
  EXPECT_EQ(games[51].score, 150u);
  EXPECT_EQ(games[51].wave, 999u);
}

TEST_F(AppTest, SeasonChangeHandsNewBeatNotesToTheSound) {
  write(dir / "settings.json", "{\"season\": \"valentine\"}");
  auto app = make_on_title();
  EXPECT_EQ(app->season, Season::valentine);
  // Valentine's music has four beat notes; the Christmas set below has eleven.
  EXPECT_EQ(app->sound.beats.size(), 4u);
  app->settings.season = "christmas";
  // The season is checked only on every SEASON_CHECK_FRAMES-th frame, so the first update passes
  // without a change and the second switches.
  app->frame = SEASON_CHECK_FRAMES - 2;
  app->update({});
  EXPECT_EQ(app->season, Season::valentine);  // not a check frame
  app->update({});
  EXPECT_EQ(app->season, Season::christmas);
  EXPECT_EQ(app->theme.caption, Theme::for_season(Season::christmas).caption);
  ASSERT_EQ(app->sound.beats.size(), 11u);
  // Beat 7 of the Christmas set equals synth_beat(196.0) at the Sound's sample rate.
  EXPECT_EQ(*app->sound.beats[7], *synth_beat(196.0, app->sound.sample_rate));

  // The same season again changes nothing; the environment wins over the settings.
  const Samples before = app->sound.beats[0];
  app->frame = 2 * SEASON_CHECK_FRAMES - 1;
  app->update({});
  // Same season, so the beats are not rebuilt: the first sample set compares equal to the one held
  // before.
  EXPECT_EQ(app->sound.beats[0], before);
  app->env = platform::read_env;  // the process environment, as the program gives it
  {
    const test_support::EnvScope halloween("ZUVO_SEASON", "halloween");
    app->frame = 3 * SEASON_CHECK_FRAMES - 1;
    // ZUVO_SEASON set in the process is read through read_env and overrides the christmas setting
    // on the next check frame.
    app->update({});
  }
  EXPECT_EQ(app->season, Season::halloween);
  EXPECT_TRUE(app->theme.halloween);
  EXPECT_EQ(app->sound.beats.size(), 4u);
}

TEST_F(AppTest, DrawShowsTheGameInItsViewport) {
  auto app = make_on_title();
  app->screen = Screen::playing();
  app->draw();
  // The game fills 224×256 pixels, so its corners sit at the viewport origin and at offset 223,
  // 255.
  EXPECT_EQ(app->canvas.get_pixel(VIEWPORT_X, VIEWPORT_Y), 0x123456u);
  EXPECT_EQ(app->canvas.get_pixel(VIEWPORT_X + 223, VIEWPORT_Y + 255), 0x123456u);
  // The game's fill stops at its viewport; the side panels around it are the frame's.
  EXPECT_NE(app->canvas.get_pixel(VIEWPORT_X - 1, VIEWPORT_Y), 0x123456u);
  // One pixel past the far corner is outside the game's block.
  EXPECT_NE(app->canvas.get_pixel(VIEWPORT_X + 224, VIEWPORT_Y + 256), 0x123456u);
}
