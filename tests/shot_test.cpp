#include "app/shot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/app.h"
#include "engine/season.h"
#include "games/game.h"
#include "platform/language.h"
#include "support/environment.h"
#include "support/png_read.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the program's screenshot mode with the given environment and arguments.
int run_program(const std::string& env, const std::string& args) {
  // A closed loopback port: nothing the run might ask of the web service waits on a network.
  const std::string cmd = "ZUVO_API=http://127.0.0.1:9 SDL_AUDIODRIVER=dummy " + env + " " + ZUVO_BINARY + " --shot " + args +
                          " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A sanitizer reserves terabytes of address space for its shadow memory: under one, a limit on
// the address space stops the program before main.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The program's screenshot mode run with its address space limited to `limit_kib` KiB: the exit
// status (128 + the signal for one that ended it), and what it wrote to stderr in `err`. One malloc
// arena serves every thread: each further arena reserves 64 MiB of address space when a thread
// first allocates, which would make what a run takes depend on the timing of its threads.
int run_limited(std::uint64_t limit_kib, const std::string& env, const std::string& args, const fs::path& err) {
  const std::string cmd = "ulimit -v " + std::to_string(limit_kib) +
                          " && MALLOC_ARENA_MAX=1 ZUVO_API=http://127.0.0.1:9 SDL_AUDIODRIVER=dummy " + env + " exec " +
                          ZUVO_BINARY + " --shot " + args + " >/dev/null 2>" + err.string();
  const int status = std::system(cmd.c_str());
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Shot, ScaleFromEnvironment) {
  struct Case {
    const char* text;
    std::int32_t scale;
  } cases[] = {
      {nullptr, 3}, {"", 3},  {"abc", 3},         {"99999999999", 3}, {"2x", 3}, {"+", 3},  {" 2", 3},
      {"0", 1},     {"-5", 1}, {"-2147483648", 1}, {"1", 1},           {"+2", 2}, {"7", 7}, {"2147483647", 2147483647},
      {"2147483648", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(shot_scale(c.text), c.scale) << (c.text ? c.text : "(unset)");
}

TEST(Shot, LargestScaleFitsOnePngChunk) {
  const std::int64_t s = max_shot_scale();
  auto zlib_len = [](std::int64_t k) {
    const std::int64_t raw = (1 + 1440 * k) * 270 * k;
    return 2 + raw + 5 * ((raw + 65534) / 65535) + 4;
  };
  EXPECT_LE(zlib_len(s), std::numeric_limits<std::int32_t>::max());
  EXPECT_GT(zlib_len(s + 1), std::numeric_limits<std::int32_t>::max());
}

TEST(Shot, ScreenNamesWithPathSeparatorsAreRefused) {
  EXPECT_TRUE(bad_screen_name("../x"));
  EXPECT_TRUE(bad_screen_name("a\\b"));
  EXPECT_FALSE(bad_screen_name(".."));
  EXPECT_FALSE(bad_screen_name("title-invaders"));

  const test_support::TempFolder tmp("shot");
  const fs::path out = tmp / "out", data = tmp / "data";
  EXPECT_NE(run_program("ZUVO_DATA=" + data.string(), out.string() + " menu ../escape"), 0);
  EXPECT_FALSE(fs::exists(out / "none-menu.png"));  // refused before any image is written
  EXPECT_FALSE(fs::exists(out.parent_path() / "escape.png"));
  EXPECT_NE(run_program("ZUVO_DATA=" + data.string(), ""), 0);  // no folder
  EXPECT_NE(run_program("ZUVO_DATA=" + data.string() + " ZUVO_SHOT_SCALE=1000", out.string() + " menu"), 0);
}

// A file that cannot be written stops the run with its name: the images before it are there,
// none after it (each file is written while the next image is made).
TEST(Shot, AFileThatCannotBeWrittenStopsTheRunAfterTheImagesBeforeIt) {
  const test_support::TempFolder tmp("shot");
  const fs::path out = tmp / "out", data = tmp / "data";
  fs::create_directories(out / "none-title.png");  // a folder where the second image goes
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online = OnlineWorkers::none();
  services.update = UpdateWorkers::none();
  services.env = platform::read_env;
  test_support::EnvScope env("ZUVO_SHOT_SCALE", "1");
  const auto error = run_screenshots({out.string(), "menu", "title", "hall", "settings"}, data, services);
  env.restore();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("none-title.png"), std::string::npos) << *error;
  EXPECT_TRUE(fs::exists(out / "none-menu.png"));
  EXPECT_FALSE(fs::exists(out / "none-hall.png"));
  EXPECT_FALSE(fs::exists(out / "none-settings.png"));
  EXPECT_FALSE(fs::exists(out / "halloween-menu.png"));
}

// The files the program writes decode with libpng to exactly what the App draws.
TEST(Shot, ProgramWritesEverySeasonAndTheImagesMatchTheCanvas) {
  const test_support::TempFolder tmp("shot");
  const fs::path out = tmp / "out", data = tmp / "data";
  ASSERT_EQ(run_program("ZUVO_DATA=" + data.string() + " ZUVO_SHOT_SCALE=2 ZUVO_FAKE_HALL=1",
                        out.string() + " menu settings hall .. title-invaders"),
            0);
  for (Season season : ALL_SEASONS)
    for (const char* name : {"menu", "settings", "hall", "..", "title-invaders"})
      EXPECT_TRUE(fs::exists(out / (std::string(season_key(season)) + "-" + name + ".png"))) << name;

  // The same screens drawn in this process, from the same (demonstration) state.
  const test_support::EnvScope env("ZUVO_FAKE_HALL", "1");
  AppServices services;
  services.env = platform::read_env;
  App app(data, std::move(services));
  for (Season season : {Season::none, Season::halloween, Season::christmas}) {
    for (const char* name : {"menu", "settings", "hall"}) {
      app.setup_screenshot(name, season);
      app.draw();
      std::uint32_t w = 0, h = 0;
      std::vector<std::uint32_t> px;
      const auto file = out / (std::string(season_key(season)) + "-" + name + ".png");
      ASSERT_TRUE(test_support::decode_png(file, w, h, px)) << file;
      ASSERT_EQ(w, 960u);
      ASSERT_EQ(h, 540u);
      for (auto [x, y] : {std::pair{0, 0}, {240, 40}, {100, 135}, {479, 269}, {300, 200}, {412, 22}}) {
        const std::uint32_t want = app.canvas.pixels[std::size_t(y) * 480 + x];
        EXPECT_EQ(px[std::size_t(2 * y) * w + 2 * x], want) << name << " " << x << "," << y;
        EXPECT_EQ(px[std::size_t(2 * y + 1) * w + 2 * x + 1], want) << name << " " << x << "," << y;
      }
    }
  }
}

namespace {

// An App with a silent sound and no worker threads, for the screenshot set-up.
struct ShotSetup : testing::Test {
  test_support::TempFolder folder{"shot-setup"};
  fs::path data = folder.path();
  std::unique_ptr<App> app;

  void SetUp() override {
    AppServices s;
    s.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
    s.online = OnlineWorkers::none();
    s.update = UpdateWorkers::none();
    s.env = platform::read_env;
    app = std::make_unique<App>(data, std::move(s));
  }
  void TearDown() override { app.reset(); }
  // The canvas after drawing the current screen.
  std::vector<std::uint32_t> drawn() {
    app->draw();
    return app->canvas.pixels;
  }
};

}  // namespace

TEST_F(ShotSetup, TheUpdatePopUpCoversTheSavedScreenNotThePreviousImage) {
  for (const char* before : {"settings", "hall", "invaders", "menu"}) {
    app->setup_screenshot(before, Season::none);
    app->setup_screenshot("update", Season::none);
    EXPECT_TRUE(app->screen.is<Screen::UpdatePopup>()) << before;
    EXPECT_TRUE(app->saved_screen.is<Screen::Title>()) << before;
    EXPECT_TRUE(std::holds_alternative<UpdateState::Available>(app->updater.state.value));
  }
  // The same picture whatever was shown before it.
  app->setup_screenshot("menu", Season::none);
  app->setup_screenshot("update", Season::none);
  const std::vector<std::uint32_t> after_menu = drawn();
  app->setup_screenshot("settings", Season::none);
  app->setup_screenshot("update", Season::none);
  EXPECT_EQ(drawn(), after_menu);
  // "update" then "menu": the title menu, the offer still standing.
  app->setup_screenshot("menu", Season::none);
  EXPECT_TRUE(app->screen.is<Screen::Title>());
  EXPECT_TRUE(std::holds_alternative<UpdateState::Available>(app->updater.state.value));
}

TEST_F(ShotSetup, FrameSeasonGameAndTitlePrefix) {
  app->frame = 12345;
  app->setup_screenshot("snake", Season::halloween);
  EXPECT_EQ(app->frame, 200u);
  EXPECT_EQ(app->season, Season::halloween);
  EXPECT_EQ(app->game_id, GameId::snake);
  EXPECT_EQ(app->online.hall_key, "snake");
  EXPECT_TRUE(app->screen.is<Screen::Playing>());
  const std::vector<std::uint32_t> pre_run = drawn();

  // "title-" shows the game fresh, not pre-run: the same pixels as a brand-new game.
  app->setup_screenshot("title-snake", Season::halloween);
  EXPECT_EQ(app->game_id, GameId::snake);
  const std::vector<std::uint32_t> title = drawn();
  EXPECT_NE(title, pre_run);
  app->game = make_game(GameId::snake);
  EXPECT_EQ(drawn(), title);

  // Unknown names, "title" and "game" among them, show INVADERS.
  for (const char* name : {"title", "game", "nope", "title-nope"}) {
    app->setup_screenshot("snake", Season::none);
    app->setup_screenshot(name, Season::none);
    EXPECT_EQ(app->game_id, GameId::invaders) << name;
    EXPECT_EQ(app->online.hall_key, "invaders") << name;
  }
}

TEST_F(ShotSetup, DemonstrationHallIsFrozen) {
  test_support::EnvScope env("ZUVO_FAKE_HALL", "1");
  app->setup_screenshot("hall", Season::none);
  env.restore();
  EXPECT_TRUE(app->screen.is<Screen::Hall>());
  EXPECT_EQ(app->online.hall.size(), 18u);
  EXPECT_EQ(app->online.hall_status, HallStatus::loaded);
  EXPECT_TRUE(app->online.frozen);
  EXPECT_EQ(app->online.profile.nickname, "ZuvoFan");
  EXPECT_TRUE(app->online.profile.nickname_synced);
  EXPECT_EQ(app->online.rank, std::optional<std::uint32_t>(1));
  EXPECT_EQ(app->online.profile.games.size(), 34u);
  // Frozen: the demonstration never reaches arcade.json.
  const std::string before = [&] {
    std::ifstream in(data / "arcade.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  app->online.save();
  std::ifstream in(data / "arcade.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(before.find("ZuvoFan"), std::string::npos);
}

namespace {

// The ZUVO_FAKE_HALL of a fake environment.
std::optional<std::string> g_fake_hall;
std::optional<std::string> fake_hall_env(const char* name) {
  return std::string_view(name) == "ZUVO_FAKE_HALL" ? g_fake_hall : std::nullopt;
}

}  // namespace

// The demonstration hall follows ZUVO_FAKE_HALL as the App's environment gives it, at each set-up
// (the empty text counts); an App given no environment never sees this process's variable.
TEST_F(ShotSetup, DemonstrationHallFollowsTheEnvironmentGiven) {
  app->env = nullptr;
  test_support::EnvScope env("ZUVO_FAKE_HALL", "1");
  app->setup_screenshot("hall", Season::none);
  env.restore();
  EXPECT_FALSE(app->online.frozen);
  EXPECT_TRUE(app->online.hall.empty());

  app->env = fake_hall_env;
  g_fake_hall.reset();
  app->setup_screenshot("hall", Season::none);
  EXPECT_FALSE(app->online.frozen);
  g_fake_hall = "";
  app->setup_screenshot("hall", Season::none);
  EXPECT_TRUE(app->online.frozen);
  EXPECT_EQ(app->online.hall.size(), 18u);
  g_fake_hall.reset();
}

// The run under an address-space limit, set so that the allocation that fails is in turn one of
// the App's (its music), the picture's, the first file's bytes and the second's (after the first
// file is written): each stops the run with the same message and status 1, never an abort. The
// limits are counted from what a run at scale 1 takes, found by halving, with half a file or more
// on either side for what a larger run takes besides (some 25 MiB: the threads' stacks, among
// others).
TEST(Shot, RunningOutOfMemoryStopsTheRunWithTheMessage) {
  if (SANITIZED) GTEST_SKIP() << "a sanitized program cannot run under an address-space limit (its shadow memory)";
  const test_support::TempFolder tmp("shot-memory");
  const fs::path out = tmp / "out", data = tmp / "data", err = tmp / "stderr";
  const std::string env = "ZUVO_DATA=" + data.string();

  // The smallest limit, to 4 MiB, under which the run at scale 1 writes its images.
  std::uint64_t low = 64 * 1024, high = 1024 * 1024;  // KiB
  ASSERT_EQ(run_limited(high, env + " ZUVO_SHOT_SCALE=1", out.string() + " menu", err), 0) << file_text(err);
  while (high - low > 4096) {
    const std::uint64_t mid = (low + high) / 2;
    (run_limited(mid, env + " ZUVO_SHOT_SCALE=1", out.string() + " menu", err) == 0 ? high : low) = mid;
  }
  const std::uint64_t base = high;

  // At scale 24: a picture of 11520 x 6480 pixels (291,600 KiB), files of 218,724 KiB.
  constexpr std::int64_t picture = 291'600, file = 218'724;
  struct Case {
    const char* fails;
    std::int64_t room;  // KiB above the base
    std::size_t files;  // files written before the stop
  };
  const Case cases[] = {
      // Some 25 MiB below the base the libraries no longer load; 12 MiB below it the App's
      // construction runs out of memory (the run starts no sync thread that could fail first).
      {"the App's", -12 * 1024, 0},
      {"the picture", picture / 2, 0},
      {"the first file's bytes", picture + file / 2, 0},
      {"the second file's bytes", picture + file + file / 2, 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(out);
    const std::uint64_t limit = std::uint64_t(std::int64_t(base) + c.room);
    EXPECT_EQ(run_limited(limit, env + " ZUVO_SHOT_SCALE=24", out.string() + " menu title", err), 1) << c.fails;
    EXPECT_NE(file_text(err).find("mémoire insuffisante"), std::string::npos) << c.fails << ": " << file_text(err);
    std::size_t files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) ++files;
    EXPECT_EQ(files, c.files) << c.fails;
  }
}
