#include "app/shot.h"

#include <gtest/gtest.h>
#include <libpng16/png.h>  // libpng, not the program's own writer

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "app/app.h"
#include "engine/season.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Decodes a PNG file with libpng into 0x00RRGGBB pixels.
bool decode(const fs::path& file, std::uint32_t& w, std::uint32_t& h, std::vector<std::uint32_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  w = image.width;
  h = image.height;
  out.resize(std::size_t(w) * h);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = (std::uint32_t(rgb[3 * i]) << 16) | (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return true;
}

// Runs the program's screenshot mode with the given environment and arguments.
int run_program(const std::string& env, const std::string& args) {
  // A closed loopback port: the first sync fails at once instead of waiting on a network.
  const std::string cmd = "ZUVO_API=http://127.0.0.1:9 SDL_AUDIODRIVER=dummy " + env + " " + ZUVO_BINARY + " --shot " + args +
                          " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  setenv("ZUVO_FAKE_HALL", "1", 1);
  App app(data);
  for (Season season : {Season::none, Season::halloween, Season::christmas}) {
    for (const char* name : {"menu", "settings", "hall"}) {
      app.setup_screenshot(name, season);
      app.draw();
      std::uint32_t w = 0, h = 0;
      std::vector<std::uint32_t> px;
      const auto file = out / (std::string(season_key(season)) + "-" + name + ".png");
      ASSERT_TRUE(decode(file, w, h, px)) << file;
      ASSERT_EQ(w, 960u);
      ASSERT_EQ(h, 540u);
      for (auto [x, y] : {std::pair{0, 0}, {240, 40}, {100, 135}, {479, 269}, {300, 200}, {412, 22}}) {
        const std::uint32_t want = app.canvas.pixels[std::size_t(y) * 480 + x];
        EXPECT_EQ(px[std::size_t(2 * y) * w + 2 * x], want) << name << " " << x << "," << y;
        EXPECT_EQ(px[std::size_t(2 * y + 1) * w + 2 * x + 1], want) << name << " " << x << "," << y;
      }
    }
  }
  unsetenv("ZUVO_FAKE_HALL");
}
