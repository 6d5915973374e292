// The online hall of fame end to end: a host of the embedding library, started with ZUVO_API at a
// fake service, uploads the pending result of its arcade.json in the start-up sync and shows the
// fake's board on the hall-of-fame screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hall_rows.h"
#include "app/stored.h"
#include "engine/gfx.h"
#include "support/fake_service.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using fake::Reply;

constexpr std::int32_t WIDTH = 480;
constexpr std::int32_t HEIGHT = 270;
const char* const NICKNAME = "ZUVOTESTEUR";

// The canvas file the host writes, when it is whole.
std::vector<std::uint32_t> read_canvas(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint32_t> pixels(std::size_t(WIDTH * HEIGHT));
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size() * sizeof(std::uint32_t)));
  if (in.gcount() != std::streamsize(pixels.size() * sizeof(std::uint32_t))) return {};
  return pixels;
}

// The lit pixels of a text drawn in a colour, as offsets from its top-left corner.
std::vector<std::pair<std::int32_t, std::int32_t>> text_mask(const std::string& text, Colour colour) {
  Canvas c(200, 12);
  c.draw_text(text, 0, 0, 1, colour);
  std::vector<std::pair<std::int32_t, std::int32_t>> mask;
  for (std::int32_t y = 0; y < c.height; ++y)
    for (std::int32_t x = 0; x < c.width; ++x)
      if (c.pixels[std::size_t(y * c.width + x)] == colour) mask.emplace_back(x, y);
  return mask;
}

// True when every lit pixel of the mask shows in the canvas in the colour, somewhere.
bool shows(const std::vector<std::uint32_t>& canvas, const std::vector<std::pair<std::int32_t, std::int32_t>>& mask,
           Colour colour) {
  if (canvas.empty() || mask.empty()) return false;
  for (std::int32_t oy = 0; oy + 12 <= HEIGHT; ++oy)
    for (std::int32_t ox = 0; ox + 200 <= WIDTH; ++ox) {
      bool all = true;
      for (const auto& [x, y] : mask)
        if ((canvas[std::size_t((oy + y) * WIDTH + ox + x)] & 0xFFFFFF) != colour) {
          all = false;
          break;
        }
      if (all) return true;
    }
  return false;
}

TEST(OnlineE2E, TheStartUpSyncUploadsAndTheBoardReachesTheHall) {
  fake::FakeService service;
  service.route("POST", "/api/score", Reply::json(200, R"({"ok":true})"));
  service.route("GET", "/api/scores",
                Reply::json(200, std::string(R"({"ok":true,"scores":[{"rank":1,"nickname":")") + NICKNAME +
                                     R"(","app":"zuvo","score":123456,"wave":9,"games":3,"me":false,"country":"FR"}],"me":{"rank":4}})"));

  const test_support::TempFolder tmp{"online-e2e"};
  const fs::path dir = tmp.path();
  Stored profile;
  profile.player = *Uuid::parse("0f1e2d3c-4b5a-4697-8877-665544332211");
  profile.nickname = "bob";
  profile.nickname_synced = true;
  const Game pending{"invaders", 4321, 2, UtcTime::from_civil(2025, 3, 1, 12, 0, 0, 0)};
  profile.games = {pending};
  profile.pending = {pending};
  profile.known = {"bob"};
  ASSERT_TRUE(save_stored(profile, dir / "arcade.json"));

  // The host's whole environment: the service address, a closed local proxy for every other
  // address (the update host), a silent audio device.
  const fs::path canvas_file = dir / "canvas.bin";
  std::vector<std::string> env_text = {"ZUVO_API=" + service.origin() + "/api", "https_proxy=http://127.0.0.1:1",
                                       "http_proxy=http://127.0.0.1:1", "no_proxy=127.0.0.1", "SDL_AUDIODRIVER=dummy",
                                       "HOME=" + dir.string(), "PATH=/usr/bin:/bin", "ZUVO_SEASON=none"};
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string host = ZUVO_EMBED_HOST, data = dir.string(), out = canvas_file.string(), seconds = "300";
  std::vector<char*> argv = {host.data(), data.data(), out.data(), seconds.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

  const auto mask = text_mask(NICKNAME, hall_rows::WHITE);
  bool found = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  int status = 0;
  while (!found && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    found = shows(read_canvas(canvas_file), mask, hall_rows::WHITE);
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(found) << "the board's nickname never showed on the hall screen";

  const auto uploads = service.requests_to("/api/score");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].body,
            R"({"app":"zuvo","game":"invaders","player":"0f1e2d3c-4b5a-4697-8877-665544332211","score":4321,"wave":2})");
  const auto fetches = service.requests_to("/api/scores");
  ASSERT_GE(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].target, "/api/scores?game=invaders&limit=50&player=0f1e2d3c-4b5a-4697-8877-665544332211");

  const std::optional<Stored> after = load_stored(dir / "arcade.json");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->pending.empty());
  EXPECT_EQ(after->games, std::vector<Game>{pending});
}

}  // namespace
