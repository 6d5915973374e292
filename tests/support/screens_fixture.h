// A small App for the tests of the screens' input and drawing: the title menu, the nickname entry,
// the settings and the update pop-up. It runs with a fake game, a silent Sound and workers that
// only record what they were asked.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "support/environment.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

namespace screens_fixture {

// The screens' colour without a season.
inline constexpr Colour GREEN = 0xB5F23A;

// What the fake games noted: how many were made, their pauses, best scores and kinds.
struct Probe {
  int made = 0;
  int pauses = 0;
  std::vector<std::uint32_t> bests;
  std::vector<GameId> kinds;
};

// A game that paints a block of one colour and notes its pauses and best scores.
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

// An input with the buttons pressed (and held) and the typed text.
inline Input press(std::initializer_list<Button> buttons, std::string text = {}) {
  Input in;
  for (Button b : buttons) in.pressed |= bit(b);
  in.held = in.pressed;
  in.text = std::move(text);
  return in;
}

// An input with typed text only.
inline Input typed(std::string text) { return press({}, std::move(text)); }

// An App in a temporary data folder, with the fake game and recording workers.
class ScreensTest : public ::testing::Test, protected test_support::RecordingServices {
 protected:
  test_support::TempFolder tmp{"screens"};
  const std::filesystem::path dir = tmp.path();
  Probe probe;
  bool game_available = true;  // false: the factory makes no game

  void SetUp() override {
    test_support::unset_env("ZUVO_SEASON");
  }

  AppServices services() {
    AppServices s = recording_services();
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

  static Settings stored_settings(const std::filesystem::path& d) {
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

}  // namespace screens_fixture
