// Starts the real program under an X server, finds its window, closes it; switches it to
// fullscreen and back and reads what the window shows; times its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/loop.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/temp_folder.h"

extern char** environ;

TEST(WindowE2E, OpensTitledAtMonitorScaleAndClosesCleanly) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under Xvfb)";
  if (child::shell_output("command -v xwininfo").empty()) GTEST_SKIP() << "xwininfo is not installed";

  const std::string root = child::shell_output("xwininfo -root");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(root, m, std::regex(R"(Width: (\d+)[\s\S]*Height: (\d+))")));
  const std::uint32_t k = window_scale(std::stod(m[1]), std::stod(m[2]));

  const test_support::TempFolder tmp("e2e");
  const std::filesystem::path data = tmp / "data";
  test_support::EnvScope env("ZUVO_DATA", data.c_str());
  env.set("SDL_AUDIODRIVER", "dummy");
  // Only the X server under test: were it unreachable, SDL would otherwise go on with a driver
  // whose window nobody sees, and the program would run on, windowless, until the deadline.
  env.set("SDL_VIDEODRIVER", "x11");
  // The program's own choice of framebuffer: SDL's accelerated one loads a GL driver, slow to
  // start under load and, once unloaded at the end, a source of leak reports without a module.
  env.unset("SDL_FRAMEBUFFER_ACCELERATION");
  char* argv[] = {const_cast<char*>(ZUVO_BINARY), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZUVO_BINARY, nullptr, nullptr, argv, environ), 0);
  env.restore();

  const std::regex line(R"re("Zuvo": \([^)]*\)\s+(\d+)x(\d+)\+)re");
  std::string tree;
  bool found = false;
  int status = 0;
  bool ended = false;
  // A loaded machine and a sanitized build can take long to open the window: the deadline is
  // generous, and a program that ends early is seen at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!found && !ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tree = child::shell_output("xwininfo -root -tree");
    found = std::regex_search(tree, m, line);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  ASSERT_FALSE(ended) << "the program ended before its window showed, status " << status;
  if (found) {
    EXPECT_EQ(std::stoul(m[1]), 480 * k);
    EXPECT_EQ(std::stoul(m[2]), 270 * k);
  }
  EXPECT_TRUE(found) << tree;

  kill(pid, SIGTERM);  // SDL turns it into a quit request, as a window close would be
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_TRUE(std::filesystem::exists(data / "settings.json"));  // saved at the normal end
}

namespace {

using Clock = std::chrono::steady_clock;

// The colour of the border around the presented canvas.
constexpr std::uint32_t BORDER = 0x050604;
// The canvas that the window shows, scaled.
constexpr int CANVAS_W = 480;
constexpr int CANVAS_H = 270;
// The size of the test's own X screen, as a 1920×1080 monitor: the window opens at 1440×810
// (factor 3) and its fullscreen picture is at factor 4.
constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;
// Generous limits for a loaded machine and a sanitized build: reached only when something is wrong.
constexpr auto START_LIMIT = std::chrono::seconds(240);
constexpr auto CHANGE_LIMIT = std::chrono::seconds(30);

// True when the tool is on the PATH.
bool installed(const std::string& tool) { return !child::shell_output("command -v " + tool).empty(); }

// Ends a child with SIGTERM and reaps it.
void end_child(child::Process& p) {
  if (p.pid <= 0) return;
  kill(p.pid, SIGTERM);
  int status = 0;
  waitpid(p.pid, &status, 0);
  if (p.out >= 0) close(p.out);
  p = {};
}

// Every child of these tests runs under setpriv, which has the kernel kill it when the test
// process ends, so that a test that dies half-way leaves no server or program behind holding the
// test runner's output open.
constexpr const char* SETPRIV = "/usr/bin/setpriv";

// A shell command line that runs `command` in the shell's place, killed with the test process.
std::string guarded(const std::string& command) {
  return std::string("exec ") + SETPRIV + " --pdeathsig KILL " + command;
}

// An X server of the test's own, so that the keys it types reach no other test's window, managed
// by openbox when asked. `name` is empty when it could not start.
class OwnDisplay {
 public:
  explicit OwnDisplay(bool window_manager) {
    const std::string size = std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24";
    // -displayfd: the server picks a free display number and writes it on its standard output.
    auto server =
        child::spawn({"/bin/sh", "-c", guarded("Xvfb -displayfd 1 -screen 0 " + size + " -nolisten tcp -noreset 2>/dev/null")},
                     {}, true);
    if (!server) return;
    server_ = *server;
    const std::optional<std::string> number = child::read_line(server_, START_LIMIT);
    if (!number || number->empty()) return;
    name_ = ":" + *number;
    if (!window_manager) return;
    auto wm = child::spawn({"/bin/sh", "-c", guarded("openbox >/dev/null 2>&1")}, {"DISPLAY=" + name_});
    if (!wm) {
      name_.clear();
      return;
    }
    wm_ = *wm;
    // openbox announces itself on the root window once it manages the screen.
    const auto deadline = Clock::now() + START_LIMIT;
    while (run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos) {
      if (Clock::now() > deadline) {
        name_.clear();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~OwnDisplay() {
    end_child(wm_);
    end_child(server_);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  const std::string& name() const { return name_; }
  // The output of an X client command run on this display.
  std::string run(const std::string& command) const { return child::shell_output("DISPLAY=" + name_ + " " + command); }

 private:
  child::Process server_;
  child::Process wm_;
  std::string name_;
};

// The program's window on a display: its X id and client size.
struct ProgramWindow {
  std::string id;
  int width = 0;
  int height = 0;
};

// The program's window, when the display shows one.
std::optional<ProgramWindow> find_window(const OwnDisplay& display) {
  static const std::regex line(R"re((0x[0-9a-f]+) "Zuvo": \([^)]*\)\s+(\d+)x(\d+)\+)re");
  const std::string tree = display.run("xwininfo -root -tree");
  std::smatch m;
  if (!std::regex_search(tree, m, line)) return std::nullopt;
  return ProgramWindow{m[1], std::stoi(m[2]), std::stoi(m[3])};
}

// The real program started on a display with its data folder; ended and reaped with the object.
struct Program {
  child::Process process;
  ~Program() { end_child(process); }
};

// Starts the program on the display, for the data folder.
std::optional<child::Process> start_program(const OwnDisplay& display, const std::filesystem::path& data,
                                            std::vector<std::string> env = {}) {
  env.insert(env.end(), {"DISPLAY=" + display.name(), "ZUVO_DATA=" + data.string(), "SDL_AUDIODRIVER=dummy",
                         "SDL_VIDEODRIVER=x11", "SDL_FRAMEBUFFER_ACCELERATION=0"});
  return child::spawn({SETPRIV, "--pdeathsig", "KILL", ZUVO_BINARY}, env);
}

// Waits for the program's window; none when the program ended first or the limit passed.
std::optional<ProgramWindow> await_window(const OwnDisplay& display, child::Process& p) {
  const auto deadline = Clock::now() + START_LIMIT;
  while (Clock::now() < deadline) {
    if (auto w = find_window(display)) return w;
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
      p = {};
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// What a window shows, as 0x00RRGGBB pixels.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The big-endian 32-bit field `i` of an X window dump's header.
std::uint32_t xwd_field(const std::string& d, std::size_t i) {
  const auto b = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(d[4 * i + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The pixels of an xwd dump of a true-colour window (24 or 32 bits a pixel); none for anything else.
std::optional<Image> read_xwd(const std::string& d) {
  constexpr std::size_t HEADER_FIELDS = 25;
  if (d.size() < 4 * HEADER_FIELDS) return std::nullopt;
  const std::uint32_t header = xwd_field(d, 0), format = xwd_field(d, 2), width = xwd_field(d, 4),
                      height = xwd_field(d, 5), byte_order = xwd_field(d, 7), bits = xwd_field(d, 11),
                      line = xwd_field(d, 12), red = xwd_field(d, 14), green = xwd_field(d, 15),
                      blue = xwd_field(d, 16), colours = xwd_field(d, 19);
  constexpr std::uint32_t Z_PIXMAP = 2;
  constexpr std::size_t COLOUR_ENTRY_BYTES = 12;  // the colour map entries between header and pixels
  if (format != Z_PIXMAP || (bits != 24 && bits != 32)) return std::nullopt;
  if (red != 0xFF0000 || green != 0xFF00 || blue != 0xFF) return std::nullopt;
  const std::size_t start = std::size_t(header) + std::size_t(colours) * COLOUR_ENTRY_BYTES;
  if (width == 0 || height == 0 || line < width * (bits / 8)) return std::nullopt;
  if (d.size() < start + std::size_t(line) * height) return std::nullopt;
  Image img{int(width), int(height), std::vector<std::uint32_t>(std::size_t(width) * height)};
  const std::size_t bytes = bits / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + std::size_t(y) * line + x * bytes;
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < bytes; ++k) {
        const std::uint32_t byte = static_cast<unsigned char>(d[at + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (bytes - 1 - k));  // 0: least significant first
      }
      img.pixels[std::size_t(y) * width + x] = v & 0xFFFFFF;
    }
  return img;
}

// What the window shows now.
std::optional<Image> capture(const OwnDisplay& display, const ProgramWindow& w) {
  return read_xwd(display.run("xwd -silent -id " + w.id));
}

// Whether the image is the canvas enlarged n times with its top left corner at (ox, oy): every
// canvas pixel an n×n block of one colour, the border colour around the picture, and not a
// picture of one colour (which any factor would fit). The picture may run past the image's edges.
bool shows_canvas(const Image& img, int n, int ox, int oy) {
  constexpr std::size_t DETAIL_COLOURS = 3;  // the least a screen with text on it shows
  std::set<std::uint32_t> colours;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= ox && x < ox + CANVAS_W * n && y >= oy && y < oy + CANVAS_H * n;
      if (!inside) {
        if (img.at(x, y) != BORDER) return false;
        continue;
      }
      // The block's first pixel in the image (a block can start left of or above the image).
      const int bx = std::max(0, ox + (x - ox) / n * n), by = std::max(0, oy + (y - oy) / n * n);
      if (img.at(x, y) != img.at(bx, by)) return false;
      if (bx == x && by == y && colours.size() < DETAIL_COLOURS) colours.insert(img.at(x, y));
    }
  return colours.size() >= DETAIL_COLOURS;
}

// The factor and corner the window presents the canvas at for a client area of w × h.
struct Placement {
  int n, ox, oy;
};
Placement placement(int w, int h) {
  const int n = std::max(1, std::min(w / CANVAS_W, h / CANVAS_H));
  return {n, (w - CANVAS_W * n) / 2, (h - CANVAS_H * n) / 2};
}

// Which factor, from the top left corner or centred, the image shows: for a failure message.
std::string describe(const Image& img) {
  constexpr int LARGEST_FACTOR = 8;
  for (int n = 1; n <= LARGEST_FACTOR; ++n) {
    const std::pair<int, int> corner{0, 0}, centred{(img.width - CANVAS_W * n) / 2, (img.height - CANVAS_H * n) / 2};
    for (const auto& [ox, oy] : {corner, centred})
      if (shows_canvas(img, n, ox, oy))
        return "the canvas at factor " + std::to_string(n) + " from (" + std::to_string(ox) + ", " + std::to_string(oy) + ")";
  }
  return "no canvas at a whole factor";
}

// Waits until the window shows the canvas at factor n from (ox, oy); the last image otherwise.
bool await_picture(const OwnDisplay& display, const ProgramWindow& w, int n, int ox, int oy, std::string& seen) {
  const auto deadline = Clock::now() + CHANGE_LIMIT;
  do {
    if (const std::optional<Image> img = capture(display, w)) {
      if (shows_canvas(*img, n, ox, oy)) return true;
      seen = std::to_string(img->width) + "x" + std::to_string(img->height) + " window showing " + describe(*img);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  return false;
}

// Writes settings.json without the scan-line effect, so that each canvas pixel is one flat block.
void write_plain_settings(const std::filesystem::path& data) {
  std::filesystem::create_directories(data);
  std::ofstream(data / "settings.json") << "{\"crt\": false}\n";
}

}  // namespace

// F11 twice brings the picture back to the scale of the restored window, whether a window manager
// restores the window's size (and SDL hears of it) or, with none, the window never changed size.
class FullscreenE2E : public ::testing::TestWithParam<bool> {};

TEST_P(FullscreenE2E, F11TwiceShowsTheWholeCanvasAtTheWindowsScale) {
  for (const char* tool : {"setpriv", "Xvfb", "xdotool", "xwd", "xwininfo", "xprop"})
    if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
  if (GetParam() && !installed("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/deps installs it)";
  const OwnDisplay display(GetParam());
  ASSERT_FALSE(display.name().empty()) << "the test's X server did not start";
  const test_support::TempFolder tmp("fullscreen");
  write_plain_settings(tmp / "data");
  auto started = start_program(display, tmp / "data");
  ASSERT_TRUE(started);
  Program program{*started};
  const std::optional<ProgramWindow> window = await_window(display, program.process);
  ASSERT_TRUE(window) << "the program's window did not show";
  ASSERT_EQ(window->width, 3 * CANVAS_W);
  ASSERT_EQ(window->height, 3 * CANVAS_H);
  // A first frame shown: the window is mapped and the program reads its keys.
  const Placement windowed = placement(window->width, window->height);
  std::string seen;
  ASSERT_TRUE(await_picture(display, *window, windowed.n, windowed.ox, windowed.oy, seen)) << seen;

  // Fullscreen: the frame is drawn for the 1920×1080 monitor, at factor 4.
  display.run("xdotool key F11");
  ASSERT_TRUE(await_picture(display, *window, 4, 0, 0, seen)) << "after F11: " << seen;

  display.run("xdotool key F11");
  const auto deadline = Clock::now() + CHANGE_LIMIT;
  std::optional<ProgramWindow> restored;
  while (Clock::now() < deadline) {
    restored = find_window(display);
    if (restored && restored->width == window->width && restored->height == window->height) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->width, window->width);
  EXPECT_EQ(restored->height, window->height);
  const Placement fits = placement(restored->width, restored->height);
  EXPECT_TRUE(await_picture(display, *restored, fits.n, fits.ox, fits.oy, seen))
      << "after F11, F11 the " << seen << ", not the canvas at factor " << fits.n;
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FullscreenE2E, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Openbox" : "None"; });

// Ctrl+Q: the settings are saved and the process ends promptly after it. What is timed runs from
// the rename that completes settings.json, seen through inotify, to the child's end, polled every
// 2 ms: the release of the App and its audio stream (SDL's audio thread plays out about three
// 21 ms buffers), then of the window, SDL's teardown and the end of the process. The window
// disappears after the save, so this bounds the time after the window closes as well, and no X
// client's own delay enters the measure. It came to 35 to 80 ms, plain or sanitized, idle or on
// two loaded cores. The bound, 0.6 s, leaves several times that for a loaded 2-core machine and is
// still well below the 1.4 to 2 s the process once lingered. LeakSanitizer's scan at the end is
// the sanitizer's time, not the program's (0.1 s idle, 0.7 s and more on a loaded small machine):
// it is off for this one run; the first test of this file keeps it on.
TEST(WindowE2E, EndsPromptlyAfterTheSettingsSave) {
  for (const char* tool : {"setpriv", "Xvfb", "xdotool", "xwininfo"})
    if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
  constexpr auto BOUND = std::chrono::milliseconds(600);
  const OwnDisplay display(false);
  ASSERT_FALSE(display.name().empty()) << "the test's X server did not start";
  const test_support::TempFolder tmp("exit");
  const std::filesystem::path data = tmp / "data";
  write_plain_settings(data);
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto started = start_program(display, data, {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
  ASSERT_TRUE(started);
  Program program{*started};
  const std::optional<ProgramWindow> window = await_window(display, program.process);
  ASSERT_TRUE(window) << "the program's window did not show";
  // A first frame shown: the window is mapped and the program reads its keys.
  const Placement windowed = placement(window->width, window->height);
  std::string seen;
  ASSERT_TRUE(await_picture(display, *window, windowed.n, windowed.ox, windowed.oy, seen)) << seen;

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_MOVED_TO), 0);
  display.run("xdotool key ctrl+q");
  std::optional<Clock::time_point> saved;
  int status = 0;
  bool ended = false;
  const auto deadline = Clock::now() + START_LIMIT;
  while (!ended && Clock::now() < deadline) {
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
      for (char* at = events; at < events + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if (e->len && std::string(e->name) == "settings.json" && !saved) saved = Clock::now();
        at += sizeof(inotify_event) + e->len;
      }
    ended = waitpid(program.process.pid, &status, WNOHANG) == program.process.pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto end = Clock::now();
  close(watch);
  ASSERT_TRUE(ended) << "the program did not end after Ctrl+Q";
  program.process = {};
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(saved) << "the program ended without saving settings.json";
  const auto lingered = std::chrono::duration_cast<std::chrono::milliseconds>(end - *saved);
  EXPECT_LT(lingered, BOUND) << "the process lingered " << lingered.count() << " ms after saving the settings";
  std::ifstream in(data / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  // Written whole by the program, with the setting it was started with.
  EXPECT_NE(text.str().find("\"skipped_build\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"crt\": false"), std::string::npos) << text.str();
}
