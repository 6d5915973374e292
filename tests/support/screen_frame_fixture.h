// A small App for drawing tests of the game screen and the hall of fame: silent sound, workers
// that start nothing, a game that draws what the test asks for, and text probes on the canvas.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/stored.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace screen_test {

namespace fs = std::filesystem;

// A game whose render runs the test's drawing and notes the clip and origin it was given.
class ScriptedGame : public Minigame {
 public:
  std::function<void(Canvas&)> paint;
  mutable Canvas seen{0, 0};  // clip and origin at render time (pixels left empty)
  mutable int renders = 0;

  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>&) override {}
  void render(Canvas& canvas, const Theme&, bool) const override {
    ++renders;
    seen.clip_x0 = canvas.clip_x0, seen.clip_y0 = canvas.clip_y0;
    seen.clip_x1 = canvas.clip_x1, seen.clip_y1 = canvas.clip_y1;
    seen.origin_x = canvas.origin_x, seen.origin_y = canvas.origin_y;
    if (paint) paint(canvas);
  }
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }
};

class ScreenTest : public ::testing::Test {
 protected:
  test_support::TempFolder tmp{"screen"};
  const fs::path dir = tmp.path();
  std::unique_ptr<App> app;
  ScriptedGame* game = nullptr;  // owned by the App

  void SetUp() override {
    test_support::unset_env("ZUVO_SEASON");
    Stored s;
    s.player = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    s.nickname = "Bob";
    s.nickname_synced = true;
    ASSERT_TRUE(save_stored(s, dir / "arcade.json"));
    AppServices services;
    services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
    services.online = OnlineWorkers::none();
    services.update = UpdateWorkers::none();
    services.make_game = [](GameId) -> std::unique_ptr<Minigame> { return std::make_unique<ScriptedGame>(); };
    app = std::make_unique<App>(dir, services);
    game = dynamic_cast<ScriptedGame*>(app->game.get());
    ASSERT_NE(game, nullptr);
    app->online.frozen = true;  // nothing the tests change reaches the disk
    app->online.hall_status = HallStatus::idle;
    app->online.hall.clear();
    app->online.rank.reset();
    set_season(Season::none);
  }
  void TearDown() override { app.reset(); }

  void set_season(Season s) {
    app->season = s;
    app->theme = Theme::for_season(s);
  }
  // The screen colour as the screens compute it.
  Colour sc() const { return app->season == Season::none ? 0xB5F23A : app->theme.title(); }

  // A black, unclipped canvas, as the screen dispatch hands it over.
  void fresh_canvas() {
    app->canvas.reset_viewport();
    app->canvas.clear();
  }
  void draw_playing() {
    fresh_canvas();
    app->draw_playing();
  }
  void draw_hall() {
    fresh_canvas();
    app->draw_hall();
  }
};

inline Entry entry(std::uint32_t rank, std::string nickname, std::uint32_t score, bool me = false,
                   std::string country = "FR", std::uint32_t wave = 3) {
  return Entry{rank, std::move(nickname), score, wave, 1, "zuvo", me, std::move(country)};
}

// True when every pixel of the text, drawn alone, shows on the canvas in that colour.
inline bool shows_text(const Canvas& c, std::string_view text, std::int32_t x, std::int32_t y, Colour colour,
                       Align align = Align::left, std::int32_t scale = 1) {
  const Colour paper = colour ^ 0x010101;
  Canvas ref(c.width, c.height);
  ref.fill_rect(0, 0, c.width, c.height, paper);
  ref.draw_text(text, x, y, scale, colour, align);
  int lit = 0;
  for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
    if (ref.pixels[i] == paper) continue;
    ++lit;
    if (c.pixels[i] != colour) return false;
  }
  return lit > 0;
}

// True when every pixel of the rectangle has the colour.
inline bool all_pixels(const Canvas& c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                       Colour colour) {
  for (std::int32_t j = y; j < y + h; ++j)
    for (std::int32_t i = x; i < x + w; ++i)
      if (c.pixels[std::size_t(j) * std::size_t(c.width) + std::size_t(i)] != colour) return false;
  return true;
}

}  // namespace screen_test
