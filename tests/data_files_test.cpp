// The two data files against other programs and a hostile data folder: saves of several processes
// at once, saves killed half-way, links, FIFOs, folders in a file's place, an unreadable profile
// (also on file systems that refuse some ways of keeping a copy of it), and the memory the program
// takes to read big files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/save_record.h"
#include "app/settings.h"
#include "app/stored.h"
#include "app/stored_merge.h"
#include "base/file_io.h"
#include "base/rng.h"
#include "support/child_process.h"
#include "support/failures.h"
#include "support/player_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::kept_copies;

// A fresh empty folder under the temporary folder, removed afterwards.
class DataFolder : public ::testing::Test {
 protected:
  void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string text_of(const fs::path& path) { return file_io::read_file(path).value_or("<unreadable>"); }
  test_support::TempFolder tmp{"data-files"};
  const fs::path dir = tmp.path();
};

// An App started on the folder as the program starts one (reading both files, the profile saved at
// once), without a sound device and without worker threads.
std::unique_ptr<App> start_app(const fs::path& folder) {
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online = OnlineWorkers::none();
  services.update = UpdateWorkers::none();
  return std::make_unique<App>(folder, std::move(services));
}

// The lines of a text.
std::ptrdiff_t lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// One of the two data files, saved with one of two contents of different lengths.
struct DataFile {
  const char* name;
  std::function<std::string(int which)> text;                   // the written text of content 0 or 1
  std::function<bool(const fs::path& folder, int which)> save;  // saves content 0 or 1 into the folder
};

Settings settings_content(int which) {
  Settings s;
  if (which == 1) {
    s.volume = 0.7f;
    s.season = std::string(3000, 's');
  }
  return s;
}

Stored stored_content(int which) {
  Stored s;
  s.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  s.nickname = which == 0 ? "A" : "BEE";
  for (int i = 0; i < (which == 0 ? 3 : 80); ++i)
    s.games.push_back(Game{"ping", std::uint32_t(i), 1, *parse_rfc3339("2025-01-01T00:00:00Z")});
  return s;
}

const DataFile data_files[] = {
    {"settings.json", [](int which) { return *serialize_settings(settings_content(which)); },
     [](const fs::path& folder, int which) {
       Settings s = settings_content(which);
       s.file = folder / settings_file_name;
       return s.save();
     }},
    {"arcade.json", [](int which) { return *serialize_stored(stored_content(which)); },
     [](const fs::path& folder, int which) { return save_stored(stored_content(which), arcade_path(folder)); }},
};

// A forked child's end, awaited for at most `limit`: its wait status, or nullopt when it still ran
// (it is then killed and reaped), so that a child that hangs fails its test instead of holding up
// the whole run.
std::optional<int> child_end(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
  return child::wait_for(pid, limit);
}

// Forks a process that saves the file `saves` times, alternating the two contents, then ends.
pid_t start_saver(const DataFile& f, const fs::path& folder, int saves, int first) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i < saves; ++i) f.save(folder, (first + i) % 2);
    _exit(0);
  }
  return pid;
}

TEST_F(DataFolder, TwoProgramsSavingWhileAThirdReadsNeverShowATornFile) {
  for (const DataFile& f : data_files) {
    const fs::path file = dir / f.name;
    const std::string texts[2] = {f.text(0), f.text(1)};
    ASSERT_TRUE(f.save(dir, 0)) << f.name;
    const pid_t a = start_saver(f, dir, 400, 0);
    const pid_t b = start_saver(f, dir, 400, 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int reads = 0, torn = 0;
    std::string example;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool a_ended = false, b_ended = false;
    while (!(a_ended && b_ended) && std::chrono::steady_clock::now() < deadline) {
      const auto text = file_io::read_file(file);
      ++reads;
      if (!text || (*text != texts[0] && *text != texts[1])) {
        if (torn++ == 0) example = text.value_or("<missing>").substr(0, 200);
      }
      int status = 0;
      a_ended = a_ended || waitpid(a, &status, WNOHANG) == a;
      b_ended = b_ended || waitpid(b, &status, WNOHANG) == b;
    }
    if (!a_ended) (void)child_end(a, std::chrono::seconds(0));
    if (!b_ended) (void)child_end(b, std::chrono::seconds(0));
    EXPECT_TRUE(a_ended && b_ended) << f.name << ": a saver still ran after two minutes";
    EXPECT_EQ(torn, 0) << f.name << ": " << torn << " of " << reads << " reads, such as: " << example;
    EXPECT_TRUE(text_of(file) == texts[0] || text_of(file) == texts[1]) << f.name;
  }
}

TEST_F(DataFolder, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewWholeFile) {
  rng::seed(12);
  for (const DataFile& f : data_files) {
    const fs::path file = dir / f.name;
    const std::string texts[2] = {f.text(0), f.text(1)};
    ASSERT_TRUE(f.save(dir, 0)) << f.name;
    int broken = 0;
    for (int trial = 0; trial < 100; ++trial) {
      const pid_t pid = start_saver(f, dir, 1000000, trial);
      std::this_thread::sleep_for(std::chrono::microseconds(rng::range(0, 4000)));
      kill(pid, SIGKILL);
      ASSERT_TRUE(child_end(pid)) << f.name;
      const std::string now = text_of(file);
      if (now != texts[0] && now != texts[1]) ++broken;
    }
    EXPECT_EQ(broken, 0) << f.name << ": broken after " << broken << " of 100 kills";
    // The next save mends whatever a killed one left behind.
    ASSERT_TRUE(f.save(dir, 1)) << f.name;
    EXPECT_EQ(text_of(file), texts[1]) << f.name;
  }
}

TEST_F(DataFolder, SavesNeverWriteThroughALink) {
  const fs::path victim = dir / "victim";
  put(victim, "keep me");
  struct stat before {};
  ASSERT_EQ(stat(victim.c_str(), &before), 0);
  // A link to an ordinary file in each data file's place and in each temporary file's place.
  for (const char* name : {"settings.json", "arcade.json", "settings.tmp", "arcade.tmp"}) {
    fs::remove(dir / name);
    fs::create_symlink(victim, dir / name);
  }
  for (const DataFile& f : data_files) ASSERT_TRUE(f.save(dir, 1)) << f.name;
  EXPECT_EQ(text_of(victim), "keep me");
  struct stat st {};
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, before.st_mode);
  for (const DataFile& f : data_files) {
    ASSERT_EQ(lstat((dir / f.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f.name << " is still a link";
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f.name;
    EXPECT_EQ(text_of(dir / f.name), f.text(1)) << f.name;
  }
}

TEST_F(DataFolder, SavesLeaveADeviceNodeAsItWas) {
  // A null device of the test's own: CI runs as root, where a save through a link to the real one
  // used to change its mode.
  const fs::path node = dir / "null";
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
  ASSERT_EQ(chmod(node.c_str(), 0666), 0);
  for (const DataFile& f : data_files) {
    fs::create_symlink(node, dir / f.name);
    ASSERT_TRUE(f.save(dir, 0)) << f.name;
    EXPECT_EQ(text_of(dir / f.name), f.text(0)) << f.name;
  }
  struct stat st {};
  ASSERT_EQ(lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(DataFolder, AFifoInAFilesPlaceIsUnreadableAndNeverWaitedFor) {
  for (const char* name : {"settings.json", "arcade.json"}) ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
  auto loaded = std::async(std::launch::async, [this] {
    const Settings s = Settings::load(dir);
    const auto p = load_stored(arcade_path(dir));
    return s.volume == 0.3f && p && p->nickname.empty();
  });
  if (loaded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Opening the writing ends lets a reader that waits in its open go on.
    for (const char* name : {"settings.json", "arcade.json"}) close(open((dir / name).c_str(), O_WRONLY | O_NONBLOCK));
    loaded.wait();
    FAIL() << "reading a FIFO waited for a writer";
  }
  EXPECT_TRUE(loaded.get());
  // Nothing was kept aside: a FIFO holds nothing to keep.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST_F(DataFolder, AFolderInAFilesPlaceIsReportedOnceAtStart) {
  for (const char* name : {"settings.json", "arcade.json"}) fs::create_directory(dir / name);
  testing::internal::CaptureStderr();
  const std::unique_ptr<App> app = start_app(dir);
  EXPECT_FALSE(app->settings.save());
  app->online.save();
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* name : {"settings.json", "arcade.json"}) {
    const std::string path = (dir / name).string();
    const std::size_t at = err.find(path + " : ");
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(path + " : ", at + 1), std::string::npos) << err;
  }
  EXPECT_EQ(lines(err), 2) << err;
}

TEST_F(DataFolder, AnUnreadableProfileIsKeptAsideBeforeTheFreshOneReplacesIt) {
  const fs::path file = arcade_path(dir);
  // Old copies, one for each way of being unreadable, all kept.
  const std::string bad[] = {"{\"nickname\": \"x\", \"nickname\": \"y\"}", "\xEF\xBB\xBF{}", "{\"games\": [1]}"};
  for (const std::string& text : bad) {
    put(file, text);
    testing::internal::CaptureStderr();
    const std::unique_ptr<App> app = start_app(dir);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_EQ(load_stored(file)->player, app->online.profile.player);  // the fresh profile is the file now
    EXPECT_NE(err.find(file.string() + " : profil illisible, gardé sous " + file.string() + ".unreadable-"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" ; un nouveau profil le remplace"), std::string::npos) << err;
  }
  const std::vector<fs::path> copies = kept_copies(dir);
  ASSERT_EQ(copies.size(), 3u);
  std::vector<std::string> kept;
  for (const fs::path& c : copies) {
    kept.push_back(text_of(c));
    const std::string stamp = c.filename().string().substr(std::string("arcade.json.unreadable-").size());
    EXPECT_GE(stamp.size(), 16u);
    EXPECT_EQ(stamp[8], 'T') << stamp;
    EXPECT_EQ(stamp[15], 'Z') << stamp;
  }
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> expected(std::begin(bad), std::end(bad));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
}

TEST_F(DataFolder, NothingIsKeptAsideOfAMissingOrEmptyProfile) {
  testing::internal::CaptureStderr();
  (void)start_app(dir);
  put(arcade_path(dir), "");
  (void)start_app(dir);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"arcade.json", "arcade.saves"}));
}

// A file of `size` bytes that takes no room on the disk: a hole, read as zeros.
bool make_sparse(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && ok;
}

TEST_F(DataFolder, AFileBeyondTheReadLimitIsUnreadableWithoutBeingRead) {
  const fs::path file = dir / "big";
  ASSERT_TRUE(make_sparse(file, off_t(file_io::max_read_size)));
  const file_io::ReadResult at_limit = file_io::read_whole(file);
  ASSERT_TRUE(at_limit.text);
  EXPECT_EQ(at_limit.text->size(), file_io::max_read_size);
  for (const off_t size : {off_t(file_io::max_read_size) + 1, off_t(64) << 30}) {
    ASSERT_TRUE(make_sparse(file, size));
    const file_io::ReadResult beyond = file_io::read_whole(file);
    EXPECT_FALSE(beyond.text) << size;
    EXPECT_EQ(beyond.why, file_io::Unreadable::too_big) << size;
  }
}

TEST_F(DataFolder, HugeDataFilesGiveTheDefaultsAndTheProfileIsKeptAside) {
  constexpr off_t huge = off_t(64) << 30;
  ASSERT_TRUE(make_sparse(dir / settings_file_name, huge));
  ASSERT_TRUE(make_sparse(arcade_path(dir), huge));
  testing::internal::CaptureStderr();
  const std::unique_ptr<App> app = start_app(dir);
  const std::string err = testing::internal::GetCapturedStderr();
  Settings defaults;
  defaults.file = dir / settings_file_name;
  EXPECT_EQ(app->settings, defaults);
  EXPECT_TRUE(app->online.profile.games.empty());
  EXPECT_EQ(load_stored(arcade_path(dir))->player, app->online.profile.player);  // the fresh profile is the file now
  const std::vector<fs::path> copies = kept_copies(dir);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fs::file_size(copies[0]), std::uintmax_t(huge));
  EXPECT_NE(err.find("profil trop gros pour être lu, gardé sous " + copies[0].string()), std::string::npos) << err;
  EXPECT_EQ(lines(err), 1) << err;
}

// However many saves find a damaged profile, it is kept aside and said once: at the start the first
// save keeps it; when the file cannot be replaced (a folder named arcade.tmp), neither the saves
// that follow nor another program started on the folder keep it again, and the one message says
// that the new profile could not be saved.
TEST_F(DataFolder, ADamagedProfileIsKeptAsideAndSaidOnce) {
  struct Damage {
    const char* name;
    std::function<bool(const fs::path&)> make;
    const char* what;
  };
  const Damage damages[] = {
      {"garbage", [this](const fs::path& f) { put(f, "{ not json"); return true; }, "profil illisible"},
      {"a score beyond 64 bits",
       [this](const fs::path& f) {
         put(f, R"({"games": [{"score": 18446744073709551616, "wave": 1, "date": "2025-03-01T12:00:00Z"}]})");
         return true;
       },
       "profil illisible"},
      {"beyond the read limit", [](const fs::path& f) { return make_sparse(f, off_t(file_io::max_read_size) + 1); },
       "profil trop gros pour être lu"},
  };
  int folder = 0;
  for (const Damage& d : damages) {
    for (const bool replaceable : {true, false}) {
      const std::string name = std::string(d.name) + (replaceable ? "" : ", not replaceable");
      const fs::path data = dir / std::to_string(folder++);
      fs::create_directory(data);
      const fs::path file = arcade_path(data);
      ASSERT_TRUE(d.make(file)) << name;
      const std::uintmax_t size = fs::file_size(file);
      if (!replaceable) fs::create_directory(data / "arcade.tmp");
      testing::internal::CaptureStderr();
      {
        const std::unique_ptr<App> app = start_app(data);
        for (std::uint32_t k = 1; k <= 30; ++k) {
          app->online.profile.pending.push_back(Game{"ping", k, 1, *parse_rfc3339("2025-01-01T00:00:00Z")});
          app->online.save();
        }
        const std::unique_ptr<App> other = start_app(data);
        other->online.save();
      }
      const std::string err = testing::internal::GetCapturedStderr();
      const std::vector<fs::path> copies = kept_copies(data);
      ASSERT_EQ(copies.size(), 1u) << name;
      EXPECT_EQ(fs::file_size(copies[0]), size) << name;
      EXPECT_EQ(lines(err), 1) << name << ": " << err;
      const std::string said = file.string() + " : " + d.what + ", gardé sous " + copies[0].string() +
                               (replaceable ? " ; un nouveau profil le remplace\n"
                                            : " ; le nouveau profil n'a pas pu être enregistré\n");
      EXPECT_EQ(err, said) << name;
      // The fresh profile, or the damaged file still.
      EXPECT_EQ(parse_stored(file_io::read_whole(file).text.value_or(""), Uuid{}).has_value(), replaceable) << name;
    }
  }
}

TEST_F(DataFolder, TheProgramStartsOnHugeDataFilesAndAgainAfterwards) {
  // A file of 64 GiB once ended the start with an allocation failure, at every start.
  ASSERT_TRUE(make_sparse(dir / settings_file_name, off_t(64) << 30));
  ASSERT_TRUE(make_sparse(arcade_path(dir), off_t(64) << 30));
  for (int start = 0; start < 2; ++start) {
    auto p = child::spawn({ZUVO_BINARY, "--shot", (dir / "shots").string(), "title"},
                          {"ZUVO_DATA=" + dir.string(), "ZUVO_SHOT_SCALE=1", "SDL_AUDIODRIVER=dummy",
                           "ZUVO_API=http://127.0.0.1:9"});
    ASSERT_TRUE(p);
    const auto status = child::wait_for(*p, std::chrono::seconds(600));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "start " << start << ": status " << *status;
  }
  EXPECT_LT(fs::file_size(arcade_path(dir)), 4096u);
}

TEST_F(DataFolder, ALinkToAFolderInAFilesPlaceIsReplacedAtTheFirstSave) {
  fs::create_directory(dir / "elsewhere");
  for (const char* name : {"settings.json", "arcade.json"}) fs::create_directory_symlink(dir / "elsewhere", dir / name);
  testing::internal::CaptureStderr();
  Settings s = Settings::load(dir);
  const auto p = load_stored(arcade_path(dir));
  ASSERT_TRUE(p);
  EXPECT_TRUE(s.save());
  EXPECT_TRUE(save_stored(*p, arcade_path(dir)));
  const std::string err = testing::internal::GetCapturedStderr();
  // Each message says what happens: the link gives way to the file, and nothing is left unsaved.
  EXPECT_EQ(err.find("ne sera pas enregistr"), std::string::npos) << err;
  EXPECT_EQ(err.find("ne seront pas enregistr"), std::string::npos) << err;
  for (const char* name : {"settings.json", "arcade.json"}) {
    EXPECT_NE(err.find((dir / name).string() + " : un lien vers un dossier"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
  }
  EXPECT_EQ(load_stored(arcade_path(dir))->player, p->player);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// What the line said of a damaged file that no copy could be made of ends with.
const std::string STAYS_UNTIL_COPIED = " ; il sera gardé de côté et remplacé dès qu'une copie pourra en être faite\n";

// Forks a process whose standard error goes to `log` and which runs as an unprivileged user when
// the test is root (root writes into any folder): 0 in that process, its id here, -1 on failure.
// It forks once no detached thread runs: the child starts threads of its own (the App's), and a
// thread of this process starting or ending during the fork can leave a sanitizer's runtime locked
// in the child.
pid_t fork_unprivileged(const fs::path& log) {
  if (!test_support::detached_threads_ended(std::chrono::minutes(2))) return -1;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::dup2(fd, 2) < 0) _exit(2);
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
  return 0;
}

TEST_F(DataFolder, AnUnreadableProfileInAFolderThatRefusesWritingStaysWhereItIs) {
  const fs::path file = arcade_path(dir);
  put(file, "{\"games\": [1]}");
  const fs::path log = dir.string() + ".log";
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const pid_t pid = fork_unprivileged(log);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::unique_ptr<App> app = start_app(dir);
    app->online.save();  // a second save says nothing more
    _exit(0);
  }
  const std::optional<int> status = child_end(pid);
  ::chmod(dir.c_str(), 0700);
  const std::string err = text_of(log);
  fs::remove(log);
  ASSERT_TRUE(status) << "the App's program still ran after two minutes: " << err;
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << ": " << err;
  EXPECT_NE(err.find(file.string() + " : profil illisible, laissé en place"), std::string::npos) << err;
  EXPECT_EQ(err.find("le remplace"), std::string::npos) << err;
  EXPECT_EQ(lines(err), 1) << err;
  EXPECT_EQ(text_of(file), "{\"games\": [1]}");
}

// The same folder refuses writing while the App's first saves find the damaged file, then takes
// them again: the first save that can keep the file aside keeps it, and says so, before any save
// replaces it. Two lines in all: the one that could not, with its reason, and the one that did.
TEST_F(DataFolder, ADamagedProfileThatCouldNotBeKeptAsideIsKeptOnceTheFolderTakesWrites) {
  const fs::path file = arcade_path(dir);
  const std::string damaged = "{\"games\": [1]}";
  put(file, damaged);
  const fs::path log = dir.string() + ".log";
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  int go[2], stopped[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(stopped), 0);
  const pid_t pid = fork_unprivileged(log);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::unique_ptr<App> app = start_app(dir);
    app->online.save();
    char c = 0;
    if (::write(stopped[1], "s", 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(4);
    for (int k = 0; k < 3; ++k) app->online.save();
    _exit(0);
  }
  pollfd first_saves{stopped[0], POLLIN, 0};
  char c = 0;
  const bool stopped_in_time = ::poll(&first_saves, 1, 120000) == 1 && ::read(stopped[0], &c, 1) == 1;
  if (stopped_in_time) {
    EXPECT_EQ(text_of(file), damaged);
    EXPECT_TRUE(kept_copies(dir).empty());
    EXPECT_EQ(::chmod(dir.c_str(), 0777), 0);  // the folder takes writes again
    EXPECT_EQ(::write(go[1], "g", 1), 1);
  }
  const std::optional<int> status = child_end(pid, std::chrono::seconds(stopped_in_time ? 120 : 0));
  ::chmod(dir.c_str(), 0700);
  for (const int fd : {go[0], go[1], stopped[0], stopped[1]}) ::close(fd);
  const std::string err = text_of(log);
  fs::remove(log);
  ASSERT_TRUE(stopped_in_time) << "the App's first saves did not end within two minutes: " << err;
  ASSERT_TRUE(status) << "the App's program still ran after two minutes: " << err;
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << ": " << err;
  const std::vector<fs::path> copies = kept_copies(dir);
  ASSERT_EQ(copies.size(), 1u) << err;
  EXPECT_EQ(text_of(copies[0]), damaged);
  EXPECT_TRUE(parse_stored(text_of(file), Uuid{}));  // the fresh profile, once the copy stood
  EXPECT_EQ(err, file.string() + " : profil illisible, laissé en place (" + std::strerror(EACCES) + ")" +
                     STAYS_UNTIL_COPIED + file.string() +
                     " : profil illisible, gardé sous " + copies[0].string() + " ; un nouveau profil le remplace\n");
}

// Only a copy of this very damaged file counts as kept: neither another copy kept aside earlier nor
// another name of the damaged file in the folder lets the profile replace it with no copy of its own.
TEST_F(DataFolder, OnlyACopyOfThisVeryFileCountsAsKept) {
  struct Case {
    const char* name;
    bool earlier_copy;  // arcade.json.unreadable-… of another damaged file
    bool other_name;    // a second link to the damaged file, under another name
  };
  const Case cases[] = {{"an earlier copy", true, false}, {"another name", false, true}, {"both", true, true}};
  int folder = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(folder++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data);
    const std::string damaged = "{ damaged " + std::string(c.name);
    put(file, damaged);
    if (c.earlier_copy) put(data / "arcade.json.unreadable-20200101T000000Z", "{ older");
    if (c.other_name) {
      ASSERT_EQ(::link(file.c_str(), (data / "backup.json").c_str()), 0) << c.name;
    }
    Stored mine;
    StoredBase base;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_merged(mine, base, file)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("gardé sous"), std::string::npos) << c.name << ": " << err;
    const std::vector<fs::path> copies = kept_copies(data);
    ASSERT_EQ(copies.size(), c.earlier_copy ? 2u : 1u) << c.name;
    bool kept = false;
    for (const fs::path& k : copies) kept = kept || text_of(k) == damaged;
    EXPECT_TRUE(kept) << c.name;
    EXPECT_TRUE(parse_stored(text_of(file), Uuid{})) << c.name;
  }
}

// While the saves keep failing (a folder named arcade.tmp), a second, different damaged file in the
// player file's place is kept aside too, and said once as the first was; neither is kept twice.
TEST_F(DataFolder, ASecondDamagedFileWhileTheSavesFailIsKeptAsideToo) {
  const fs::path file = arcade_path(dir);
  fs::create_directory(dir / "arcade.tmp");
  put(file, "{ first");
  Stored mine;
  StoredBase base;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_merged(mine, base, file));
  EXPECT_FALSE(save_merged(mine, base, file));
  // Another file in its place (a new file renamed over it), damaged too.
  put(dir / "other", "{ second");
  fs::rename(dir / "other", file);
  EXPECT_FALSE(save_merged(mine, base, file));
  EXPECT_FALSE(save_merged(mine, base, file));
  const std::string err = testing::internal::GetCapturedStderr();
  std::vector<std::string> kept;
  for (const fs::path& k : kept_copies(dir)) kept.push_back(text_of(k));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"{ first", "{ second"}));
  EXPECT_EQ(lines(err), 2) << err;
  EXPECT_EQ(text_of(file), "{ second");
}

// ---- Damaged profiles on file systems that refuse some ways of keeping a copy ----

// The real file system, refusing what a case asks while the folder itself takes writes: each of
// the three ways of making a copy aside (a hard link, a move that never replaces, a new file that
// never replaces: arcade.tmp is made by create), the writes to such a new file past some bytes, its
// flush, and a number of renames (of arcade.tmp over the player file).
struct Refusing : file_io::FileSystem {
  int link_error = 0;            // the errno of every link, 0 to let them through
  int move_error = 0;            // of every rename_new
  int create_new_error = 0;      // of every create_new
  long copy_takes = -1;          // the bytes a new file takes before its writes fail (ENOSPC); -1: all
  bool copy_sync_fails = false;  // a new file's flush fails (EIO)
  int renames_failing = 0;       // renames over the player file still to fail (EIO)

  bool link(const fs::path& from, const fs::path& to) override {
    return !refused(link_error) && FileSystem::link(from, to);
  }
  bool rename_new(const fs::path& from, const fs::path& to) override {
    return !refused(move_error) && FileSystem::rename_new(from, to);
  }
  int create_new(const fs::path& path) override {
    if (refused(create_new_error)) return -1;
    const int fd = FileSystem::create_new(path);
    if (fd >= 0) written_[fd] = 0;
    return fd;
  }
  long write(int fd, const char* data, std::size_t size) override {
    const auto copy = written_.find(fd);
    if (copy == written_.end() || copy_takes < 0) return FileSystem::write(fd, data, size);
    const long left = copy_takes - copy->second;
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    const long n = FileSystem::write(fd, data, std::min(size, std::size_t(left)));
    if (n > 0) copy->second += n;
    return n;
  }
  bool sync(int fd) override {
    if (copy_sync_fails && written_.count(fd)) {
      errno = EIO;
      return false;
    }
    return FileSystem::sync(fd);
  }
  bool close(int fd) override {
    written_.erase(fd);
    return FileSystem::close(fd);
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    if (renames_failing > 0 && to.filename() == arcade_file_name) {
      --renames_failing;
      errno = EIO;
      return false;
    }
    return FileSystem::rename(from, to);
  }

 private:
  // True, errno set, when the step is refused with `error`.
  static bool refused(int error) {
    if (error != 0) errno = error;
    return error != 0;
  }
  std::map<int, long> written_;  // the new files open, and the bytes written to each
};

// A damaged profile too big to be read whole: one byte past the read limit, no two pieces alike.
std::string too_big_text() {
  std::string text(file_io::max_read_size + 1, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 23);
  return text;
}

// The inode that the path itself names.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The stamp in the name of a copy kept aside: the second it was made in.
std::string stamp_of(const fs::path& copy) {
  return copy.filename().string().substr(std::string("arcade.json.unreadable-").size(), 16);
}

// The line that says a damaged file was kept aside and replaced.
std::string kept_and_replaced(const fs::path& file, const char* what, const fs::path& copy) {
  return file.string() + " : " + what + ", gardé sous " + copy.string() + " ; un nouveau profil le remplace\n";
}

// On a file system that takes writes but neither links nor moves a file under another name (vfat,
// exFAT, some network mounts), the damaged file is copied by its bytes; on one without hard links
// only, it is moved. Either way it is then replaced, and a second damaged file in its place within
// the same second is kept under a second name, the first copy untouched.
TEST_F(DataFolder, ADamagedFileIsKeptAsideAsTheFileSystemAllows) {
  const std::string big = too_big_text();
  struct Case {
    const char* name;
    int link_error, move_error;
    const std::string* second;  // the second damaged file; "{ second" when null
    bool moved;                 // the copy is the damaged file itself
  };
  const Case cases[] = {
      {"no links nor moves (vfat): its bytes", EPERM, EPERM, nullptr, false},
      {"across devices: its bytes", EXDEV, EXDEV, nullptr, false},
      {"beyond the read limit: its bytes, a piece at a time", EPERM, EPERM, &big, false},
      {"no links: the file moved", EPERM, 0, nullptr, true},
  };
  int folder = 0;
  for (const Case& c : cases) {
    const std::string first = "{ first", second = c.second ? *c.second : "{ second";
    Refusing files;
    files.link_error = c.link_error;
    files.move_error = c.move_error;
    fs::path file;
    ino_t first_inode = 0;
    bool saved[2] = {};
    std::string err;
    Stored mine;
    std::vector<fs::path> copies;
    // Again, in a fresh folder, while the clock's second turned between the two copies.
    for (int run = 0; run < 3; ++run) {
      const fs::path data = dir / std::to_string(folder++);
      fs::create_directory(data);
      file = arcade_path(data);
      put(data / "second", second);
      put(file, first);
      first_inode = inode_of(file);
      StoredBase base;
      testing::internal::CaptureStderr();
      saved[0] = save_merged(mine, base, file, files);
      fs::rename(data / "second", file);  // a new file in its place, as another program writes one
      saved[1] = save_merged(mine, base, file, files);
      err = testing::internal::GetCapturedStderr();
      copies = kept_copies(data);
      if (copies.size() != 2 || stamp_of(copies[0]) == stamp_of(copies[1])) break;
    }
    EXPECT_TRUE(saved[0] && saved[1]) << c.name;
    EXPECT_EQ(text_of(file), *serialize_stored(mine)) << c.name;
    ASSERT_EQ(copies.size(), 2u) << c.name << ": " << err;
    if (!file_io::holds(copies[0], first)) std::swap(copies[0], copies[1]);
    EXPECT_TRUE(file_io::holds(copies[0], first)) << c.name;
    EXPECT_TRUE(file_io::holds(copies[1], second)) << c.name;
    EXPECT_EQ(inode_of(copies[0]) == first_inode, c.moved) << c.name;
    // A copy written by bytes is the owner's only, as the profile is: the player id is a credential.
    for (const fs::path& copy : copies) {
      if (!c.moved) {
        EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0600)) << c.name;
      }
    }
    const char* second_what = c.second ? "profil trop gros pour être lu" : "profil illisible";
    EXPECT_EQ(err, kept_and_replaced(file, "profil illisible", copies[0]) +
                       kept_and_replaced(file, second_what, copies[1]))
        << c.name;
  }
}

// When no copy can be made at all while the folder takes writes (arcade.tmp and its rename would
// work), the damaged file stays, byte for byte, through every save, and that is said once; the
// first save that can make a copy makes it and replaces the file.
TEST_F(DataFolder, ADamagedFileStaysUntilACopyOfItCanBeMade) {
  const fs::path file = arcade_path(dir);
  const std::string damaged = "{\"games\": [1]}";
  put(file, damaged);
  Refusing files;
  files.link_error = files.move_error = files.create_new_error = EPERM;
  Stored mine;
  StoredBase base;
  testing::internal::CaptureStderr();
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(save_merged(mine, base, file, files)) << k;
    EXPECT_EQ(text_of(file), damaged) << k;
  }
  EXPECT_TRUE(kept_copies(dir).empty());
  files.create_new_error = 0;
  EXPECT_TRUE(save_merged(mine, base, file, files));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<fs::path> copies = kept_copies(dir);
  ASSERT_EQ(copies.size(), 1u) << err;
  EXPECT_EQ(text_of(copies[0]), damaged);
  EXPECT_EQ(text_of(file), *serialize_stored(mine));
  EXPECT_EQ(err, file.string() + " : profil illisible, laissé en place (" + std::strerror(EPERM) + ")" +
                     STAYS_UNTIL_COPIED + kept_and_replaced(file, "profil illisible", copies[0]));
}

// A copy by bytes that fails part way (a write past some bytes, or its flush) is removed and counts
// for nothing: the damaged file stays, the failure is said once with its reason, and the save that
// can copy it whole does.
TEST_F(DataFolder, ACopyThatFailsPartWayIsRemovedAndKeepsNothing) {
  const std::string big = too_big_text(), small = "{ damaged, and long enough to be cut";
  struct Case {
    const char* name;
    const std::string& damaged;
    long copy_takes;
    bool sync_fails;
    int error;  // said as the reason
    const char* what;
  };
  const Case cases[] = {
      {"a write fails after 5 bytes", small, 5, false, ENOSPC, "profil illisible"},
      {"the flush fails", small, -1, true, EIO, "profil illisible"},
      {"beyond the read limit, a write fails part way", big, 3 * 65536 + 10, false, ENOSPC,
       "profil trop gros pour être lu"},
  };
  int folder = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(folder++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data);
    put(file, c.damaged);
    Refusing files;
    files.link_error = files.move_error = EPERM;
    files.copy_takes = c.copy_takes;
    files.copy_sync_fails = c.sync_fails;
    Stored mine;
    StoredBase base;
    testing::internal::CaptureStderr();
    for (int k = 0; k < 2; ++k) EXPECT_FALSE(save_merged(mine, base, file, files)) << c.name;
    const bool nothing_kept = kept_copies(data).empty();
    const bool stayed = file_io::holds(file, c.damaged);
    files.copy_takes = -1;
    files.copy_sync_fails = false;
    const bool saved = save_merged(mine, base, file, files);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(nothing_kept) << c.name;
    EXPECT_TRUE(stayed) << c.name;
    EXPECT_TRUE(saved) << c.name;
    const std::vector<fs::path> copies = kept_copies(data);
    ASSERT_EQ(copies.size(), 1u) << c.name;
    EXPECT_TRUE(file_io::holds(copies[0], c.damaged)) << c.name;
    EXPECT_EQ(err, file.string() + " : " + c.what + ", laissé en place (" + std::strerror(c.error) + ")" +
                       STAYS_UNTIL_COPIED + kept_and_replaced(file, c.what, copies[0]))
        << c.name;
  }
}

// A copy that stands beside the damaged file from an earlier run (or another program's) lets the
// save replace it with no copy of its own when it is that very file or a file of its own holding
// exactly its bytes; not another damaged file's copy, nor a symbolic link to the file (which would
// show the fresh profile once it is written).
TEST_F(DataFolder, ACopyFromAnEarlierRunCountsWhenItHoldsThisVeryFile) {
  const std::string damaged = "{ damaged";
  struct Case {
    const char* name;
    std::function<bool(const fs::path& file, const fs::path& copy)> make;
    bool counts;
  };
  const Case cases[] = {
      {"a second link to it", [](const fs::path& f, const fs::path& c) { return ::link(f.c_str(), c.c_str()) == 0; },
       true},
      {"a file of its bytes", [&](const fs::path&, const fs::path& c) { put(c, damaged); return true; }, true},
      {"a copy of another damaged file, as long",
       [&](const fs::path&, const fs::path& c) { put(c, "{ damagee"); return true; }, false},
      {"its bytes and one more", [&](const fs::path&, const fs::path& c) { put(c, damaged + " "); return true; },
       false},
      {"a symbolic link to it",
       [](const fs::path& f, const fs::path& c) { return ::symlink(f.c_str(), c.c_str()) == 0; }, false},
  };
  int folder = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(folder++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data), copy = data / "arcade.json.unreadable-20200101T000000Z";
    put(file, damaged);
    ASSERT_TRUE(c.make(file, copy)) << c.name;
    Refusing files;  // no copy can be made now
    files.link_error = files.move_error = files.create_new_error = EPERM;
    Stored mine;
    StoredBase base;
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_merged(mine, base, file, files), c.counts) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kept_copies(data).size(), 1u) << c.name;
    if (c.counts) {
      EXPECT_EQ(text_of(file), *serialize_stored(mine)) << c.name;
      EXPECT_EQ(text_of(copy), damaged) << c.name;
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_EQ(text_of(file), damaged) << c.name;
      EXPECT_NE(err.find(", laissé en place ("), std::string::npos) << c.name << ": " << err;
    }
  }
}

// One failed write of the player file after its copy was made (the rename of arcade.tmp over it
// fails once) stops no later save: the next one, by this program or by one started afterwards,
// replaces the damaged file with no second copy, and the one line said is the first save's.
TEST_F(DataFolder, AFailedWriteAfterTheCopyStopsNoLaterSave) {
  const std::string damaged = "{ damaged";
  struct Case {
    const char* name;
    int refused;  // the errno of links and moves: the copy is then made by bytes
    bool started_afterwards;
  };
  const Case cases[] = {
      {"linked, saved again", 0, false},
      {"linked, saved by a program started afterwards", 0, true},
      {"copied by bytes, saved again", EPERM, false},
      {"copied by bytes, saved by a program started afterwards", EPERM, true},
  };
  int folder = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(folder++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data);
    put(file, damaged);
    Refusing files;
    files.link_error = files.move_error = c.refused;
    files.renames_failing = 1;
    Stored mine, later;
    later.nickname = "LATER";
    StoredBase base, later_base;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_merged(mine, base, file, files)) << c.name;
    const bool stayed = text_of(file) == damaged;
    Stored& saver = c.started_afterwards ? later : mine;
    EXPECT_TRUE(save_merged(saver, c.started_afterwards ? later_base : base, file, files)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stayed) << c.name;
    EXPECT_EQ(text_of(file), *serialize_stored(saver)) << c.name;
    const std::vector<fs::path> copies = kept_copies(data);
    ASSERT_EQ(copies.size(), 1u) << c.name;
    EXPECT_EQ(text_of(copies[0]), damaged) << c.name;
    EXPECT_EQ(err, file.string() + " : profil illisible, gardé sous " + copies[0].string() +
                       " ; le nouveau profil n'a pas pu être enregistré\n")
        << c.name;
  }
}

// A damaged file written in place after its copy was made, before it gave way (the save's rename
// failed), is kept as it is now before the next save replaces it: a second link follows it, a copy
// of its bytes does not, and a second copy holds its new bytes.
TEST_F(DataFolder, ADamagedFileWrittenInPlaceAfterItsCopyIsKeptAgain) {
  struct Case {
    const char* name;
    int refused;  // the errno of links and moves: the copy is then made by bytes
    std::size_t copies;
  };
  const Case cases[] = {{"linked: the copy follows it", 0, 1}, {"copied by bytes: a second copy", EPERM, 2}};
  int folder = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(folder++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data);
    put(file, "{ damaged");
    Refusing files;
    files.link_error = files.move_error = c.refused;
    files.renames_failing = 1;
    Stored mine;
    StoredBase base;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_merged(mine, base, file, files)) << c.name;
    std::ofstream(file, std::ios::binary | std::ios::app) << " again";  // the same file, longer
    EXPECT_TRUE(save_merged(mine, base, file, files)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text_of(file), *serialize_stored(mine)) << c.name;
    const std::vector<fs::path> copies = kept_copies(data);
    EXPECT_EQ(copies.size(), c.copies) << c.name;
    bool kept = false;
    for (const fs::path& k : copies) kept = kept || text_of(k) == "{ damaged again";
    EXPECT_TRUE(kept) << c.name;
    EXPECT_EQ(lines(err), std::ptrdiff_t(c.copies)) << c.name << ": " << err;
  }
}

// A player file's path that runs through a regular file names nothing (ENOTDIR): a missing
// profile, not a damaged one. Nothing is kept aside and nothing said.
TEST_F(DataFolder, APathThroughARegularFileIsAMissingProfile) {
  put(dir / "plain", "a regular file");
  const fs::path file = dir / "plain" / "arcade.json";
  EXPECT_EQ(file_io::read_whole(file).why, file_io::Unreadable::missing);
  testing::internal::CaptureStderr();
  std::optional<Stored> profile = load_stored(file);
  ASSERT_TRUE(profile);
  StoredBase base = StoredBase::of(*profile);
  EXPECT_FALSE(save_merged(*profile, base, file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text_of(dir / "plain"), "a regular file");
  EXPECT_TRUE(kept_copies(dir).empty());
}

// ---- A file system that reads and writes a few bytes at a time ----

// The real file system, as Refusing, but reading and writing at most `piece` bytes a call, as a
// system may: every loop over reads and writes must go on from where the last call stopped. The
// reads of one file (`failing`) fail part way (EIO), after `fail_after` bytes, for its next
// `failing_opens` opens; another (`cut`) is said to be one record line longer than it is, as if it
// were cut while it is read. A read asked again and again at a file's end is a loop that never
// ends: after a hundred it fails the test, and the read.
struct InPieces : Refusing {
  std::size_t piece = 3;
  fs::path failing;
  long fail_after = 0;
  int failing_opens = 0;
  fs::path cut;

  int open_read(const fs::path& path) override {
    const int fd = Refusing::open_read(path);
    if (fd >= 0) opened_[fd] = Opened{path == cut, path == failing && failing_opens-- > 0};
    return fd;
  }
  std::optional<file_io::FileInfo> info(int fd) override {
    std::optional<file_io::FileInfo> info = Refusing::info(fd);
    if (info && opened_[fd].cut) info->size += SAVE_RECORD_LINE_SIZE;
    return info;
  }
  long read(int fd, char* data, std::size_t size) override {
    Opened& o = opened_[fd];
    if (o.fails && o.read >= fail_after) {
      errno = EIO;
      return -1;
    }
    return counted(o, Refusing::read(fd, data, std::min(size, piece)));
  }
  long read_at(int fd, char* data, std::size_t size, std::uint64_t offset) override {
    return counted(opened_[fd], Refusing::read_at(fd, data, std::min(size, piece), offset));
  }
  long write(int fd, const char* data, std::size_t size) override {
    return Refusing::write(fd, data, std::min(size, piece));
  }
  long write_at(int fd, const char* data, std::size_t size, std::uint64_t offset) override {
    return Refusing::write_at(fd, data, std::min(size, piece), offset);
  }
  bool close(int fd) override {
    opened_.erase(fd);
    return Refusing::close(fd);
  }

 private:
  struct Opened {
    bool cut = false;
    bool fails = false;
    long read = 0;
    int ends = 0;  // reads at the end in a row
  };
  long counted(Opened& o, long n) {
    if (n > 0) {
      o.read += n;
      o.ends = 0;
    } else if (n == 0 && ++o.ends > 100) {
      ADD_FAILURE() << "a read asked again and again at the end of a file";
      errno = EIO;
      return -1;
    }
    return n;
  }
  std::map<int, Opened> opened_;
};

// A profile, the record of the saves and the merge that reads it, a few bytes a call: each save
// writes its whole text and its record entry where it belongs, so that a program's save after
// another's is a later state of its base, merged three ways (the other's upload stays done).
TEST_F(DataFolder, SavesOnAFileSystemThatReadsAndWritesAFewBytesAtATime) {
  InPieces files;
  const fs::path file = arcade_path(dir);
  const auto at = *parse_rfc3339("2025-01-01T00:00:00Z");
  Stored a;
  a.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  a.nickname = "ann";
  a.pending = {Game{"ping", 1, 1, at}, Game{"frog", 2, 1, at}};
  StoredBase a_base;
  ASSERT_TRUE(save_merged(a, a_base, file, files));
  EXPECT_EQ(text_of(file), *serialize_stored(a));
  StoredBase b_base;
  Stored b = load_merged(file, b_base, files).value();
  EXPECT_EQ(b.pending, a.pending);
  b.pending.erase(b.pending.begin());  // uploaded by b
  ASSERT_TRUE(save_merged(b, b_base, file, files));
  a.pending.push_back(Game{"snake", 3, 1, at});
  ASSERT_TRUE(save_merged(a, a_base, file, files));
  EXPECT_EQ(text_of(file), *serialize_stored(a));
  EXPECT_EQ(a.pending, (std::vector<Game>{Game{"frog", 2, 1, at}, Game{"snake", 3, 1, at}}));
  ASSERT_TRUE(a_base.place);
  EXPECT_EQ(a_base.place->index, 2u);
}

// A damaged profile copied by its bytes, a few a call: the copy holds them all, or, when the reads
// fail part way whenever they are tried, there is no copy and the damaged file stays as it was.
TEST_F(DataFolder, ADamagedFileIsCopiedWholeAFewBytesAtATimeOrNotAtAll) {
  const std::string damaged = "{ damaged, and long enough for many pieces";
  struct Case {
    const char* name;
    int failing_opens;  // of the damaged file, whose reads then fail after 10 bytes
    bool copied;
  };
  const Case cases[] = {
      {"read whole", 0, true},
      {"its read fails part way once: read again for the copy", 1, true},
      {"its reads fail part way every time", 1000, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / std::to_string(n++);
    fs::create_directory(data);
    const fs::path file = arcade_path(data);
    put(file, damaged);
    InPieces files;
    files.link_error = files.move_error = EPERM;  // copied by its bytes
    files.failing = file;
    files.fail_after = 10;
    files.failing_opens = c.failing_opens;
    Stored mine;
    StoredBase base;
    testing::internal::CaptureStderr();
    const bool saved = save_merged(mine, base, file, files);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, c.copied) << c.name;
    const std::vector<fs::path> copies = kept_copies(data);
    if (c.copied) {
      ASSERT_EQ(copies.size(), 1u) << c.name << ": " << err;
      EXPECT_EQ(text_of(copies[0]), damaged) << c.name;
      EXPECT_EQ(text_of(file), *serialize_stored(mine)) << c.name;
      EXPECT_EQ(err, kept_and_replaced(file, "profil illisible", copies[0])) << c.name;
    } else {
      EXPECT_TRUE(copies.empty()) << c.name;
      EXPECT_EQ(text_of(file), damaged) << c.name;
      EXPECT_EQ(err, file.string() + " : profil illisible, laissé en place (" + std::strerror(EIO) + ")" +
                         STAYS_UNTIL_COPIED)
          << c.name;
    }
  }
}

// A record of the saves cut short while it is read lists nothing (its reads end before the size it
// gave), and the save that finds it merges as a union and writes a record anew.
TEST_F(DataFolder, ARecordCutShortWhileItIsReadListsNothing) {
  const fs::path file = arcade_path(dir), record = save_record_path(file);
  Stored mine;
  mine.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  StoredBase base;
  ASSERT_TRUE(save_merged(mine, base, file));
  ASSERT_TRUE(save_merged(mine, base, file));
  InPieces files;
  EXPECT_TRUE(SaveRecord::read(files, record, base.place).lists(*base.place, base.digest));
  files.cut = record;
  EXPECT_FALSE(SaveRecord::read(files, record, base.place).usable());
  ASSERT_TRUE(save_merged(mine, base, file, files));
  files.cut.clear();
  EXPECT_TRUE(SaveRecord::read(files, record, base.place).lists(*base.place, base.digest));
  EXPECT_EQ(base.place->index, 0u);  // a new series
}

// ---- memory of big files, measured on the real program in a process of its own ----

// The peak resident memory of one screenshot run of the program on the folder, in bytes.
std::optional<long long> peak_memory(const fs::path& data, const fs::path& shots) {
  auto p = child::spawn({ZUVO_BINARY, "--shot", shots.string(), "title"},
                        {"ZUVO_DATA=" + data.string(), "ZUVO_SHOT_SCALE=1", "SDL_AUDIODRIVER=dummy",
                         "ZUVO_API=http://127.0.0.1:9"});
  if (!p) return std::nullopt;
  long long peak = -1;
  const auto status = child::wait_for(*p, std::chrono::seconds(600), &peak);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || peak <= 0) return std::nullopt;
  return peak;
}

// About `size` bytes of valid results in the written layout; their number goes to `games`.
std::string big_profile(std::size_t size, std::size_t& games) {
  std::string text = "{\n  \"player\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n  \"nickname\": \"BIG\",\n"
                     "  \"nickname_synced\": true,\n  \"games\": [\n";
  for (std::uint32_t i = 0; text.size() < size; ++i)
    text += "    {\n      \"game\": \"invaders\",\n      \"score\": " + std::to_string(i) +
            ",\n      \"wave\": 3,\n      \"date\": \"2025-03-01T18:04:07.123Z\"\n    },\n";
  games = std::size_t(std::count(text.begin(), text.end(), '{')) - 1;
  text.resize(text.size() - 2);
  text += "\n  ],\n  \"pending\": [],\n  \"known\": [\n    \"BIG\"\n  ]\n}";
  return text;
}

// A settings file of about `size` bytes, nearly all of it one unknown value of many small ones.
std::string big_settings(std::size_t size) {
  std::string text = "{\"muted\": true, \"mine\": [";
  while (text.size() < size) text += "{\"a\": [1, 2.5, \"s\", true, null, []]}, ";
  text += "0]}";
  return text;
}

TEST_F(DataFolder, TheProgramReadsBigFilesInLittleMoreThanTheirSize) {
  // Each file is read by a fresh run of the program, against a run on an empty folder. A tree of
  // every value took about 75 times the file's size; the bound is generous (sanitizers, slack).
  constexpr std::size_t size = 24u << 20;
  constexpr long long bound = 8;
  const fs::path empty = dir / "empty", shots = dir / "shots";
  fs::create_directories(empty);
  const auto base = peak_memory(empty, shots);
  ASSERT_TRUE(base);
  struct Case {
    const char* file;
    std::string text;
  };
  std::size_t games = 0;
  const Case cases[] = {{"settings.json", big_settings(size)}, {"arcade.json", big_profile(size, games)}};
  for (const Case& c : cases) {
    const fs::path data = dir / c.file;
    fs::create_directories(data);
    put(data / c.file, c.text);
    const auto peak = peak_memory(data, shots);
    ASSERT_TRUE(peak) << c.file;
    const long long extra = *peak - *base;
    std::printf("%s of %zu MiB: %lld MiB above an empty folder's %lld MiB\n", c.file, c.text.size() >> 20,
                extra >> 20, *base >> 20);
    EXPECT_LE(extra, bound * (long long)c.text.size())
        << c.file << ": " << extra / (1 << 20) << " MiB above the run on an empty folder for a file of "
        << c.text.size() / (1 << 20) << " MiB";
    // The files were read, not thrown away: the big profile was saved back whole.
    if (c.file == std::string("arcade.json")) {
      EXPECT_EQ(load_stored(data / c.file)->games.size(), games);
    }
    fs::remove_all(data);
  }
}

// ---- The reads behind the file-system seam ----

// A file that is one thing to the size it reports and another to its reads: each read gives the
// next piece of `pieces`, then `more` `times` over, then the end (or an error when `fails_at_end`).
struct ScriptedFile : file_io::FileSystem {
  std::uint64_t reported_size = 0;
  std::vector<std::string> pieces;
  std::string more;
  std::size_t times = 0;
  bool fails_at_end = false;
  std::size_t next = 0;
  std::size_t read_total = 0;

  int open_read(const fs::path&) override { return 1000; }
  std::optional<file_io::FileInfo> info(int) override {
    return file_io::FileInfo{file_io::FileInfo::Type::regular, reported_size};
  }
  long read(int, char* data, std::size_t size) override {
    if (next == pieces.size() + times) return fails_at_end ? -1 : 0;
    const std::string& piece = next < pieces.size() ? pieces[next] : more;
    ++next;
    EXPECT_LE(piece.size(), size);
    std::copy(piece.begin(), piece.end(), data);
    read_total += piece.size();
    return long(piece.size());
  }
  bool close(int fd) override { return fd == 1000; }
};

TEST(FileReads, AFileThatChangesWhileItIsRead) {
  // Said to be 10 bytes, it grows past the limit: refused once the limit is passed, not read on.
  ScriptedFile growing;
  growing.reported_size = 10;
  growing.more.assign(65536, 'x');
  growing.times = file_io::max_read_size / growing.more.size() + 16;
  const file_io::ReadResult grown = file_io::read_whole("grows", growing);
  EXPECT_FALSE(grown.text);
  EXPECT_EQ(grown.why, file_io::Unreadable::too_big);
  EXPECT_LE(growing.read_total, file_io::max_read_size + growing.more.size());
  // Grown within the limit: read whole.
  ScriptedFile longer;
  longer.reported_size = 10;
  longer.pieces = {"0123456789", "abc"};
  EXPECT_EQ(file_io::read_whole("longer", longer).text, "0123456789abc");
  // A read that fails half-way gives no text.
  ScriptedFile failing;
  failing.reported_size = 20;
  failing.pieces = {"0123456789"};
  failing.fails_at_end = true;
  const file_io::ReadResult failed = file_io::read_whole("fails", failing);
  EXPECT_FALSE(failed.text);
  EXPECT_EQ(failed.why, file_io::Unreadable::failed);

  // holds: the size is right, but the reads end early, go on past it or fail.
  const std::string text = "0123456789abcdefghij";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool fails_at_end;
    bool same;
  };
  const Case cases[] = {
      {"the whole text", {"0123456789", "abcdefghij"}, false, true},
      {"ends early", {"0123456789", "abcde"}, false, false},
      {"goes on past it", {"0123456789", "abcdefghij", "k"}, false, false},
      {"fails at its end", {"0123456789", "abcdefghij"}, true, false},
  };
  for (const Case& c : cases) {
    ScriptedFile f;
    f.reported_size = text.size();
    f.pieces = c.pieces;
    f.fails_at_end = c.fails_at_end;
    EXPECT_EQ(file_io::holds("file", text, f), c.same) << c.name;
  }
}

TEST_F(DataFolder, HoldsComparesEveryByteOfEveryPiece) {
  constexpr std::size_t piece = file_io::HOLDS_PIECE;
  std::string text(3 * piece + 10, 'a');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 23);
  const fs::path file = dir / "file";
  put(file, text);
  EXPECT_TRUE(file_io::holds(file, text));
  // One byte other at each end of each piece.
  for (const std::size_t at : {std::size_t{0}, piece - 1, piece, 2 * piece - 1, 2 * piece, 3 * piece - 1, 3 * piece,
                               text.size() - 1}) {
    std::string other = text;
    other[at] = '#';
    put(file, other);
    EXPECT_FALSE(file_io::holds(file, text)) << "byte " << at;
  }
  for (const std::size_t size : {text.size() - 1, text.size() + 1, piece, piece + 1}) {
    put(file, (text + "z").substr(0, size));
    EXPECT_FALSE(file_io::holds(file, text)) << size << " bytes";
  }
}

// The real file system, counting the descriptors it has open.
struct CountedFiles : file_io::FileSystem {
  int open = 0;

  int open_read(const fs::path& path) override { return counted(FileSystem::open_read(path)); }
  int create(const fs::path& path) override { return counted(FileSystem::create(path)); }
  int create_new(const fs::path& path) override { return counted(FileSystem::create_new(path)); }
  int open_write(const fs::path& path) override { return counted(FileSystem::open_write(path)); }
  bool close(int fd) override {
    --open;
    return FileSystem::close(fd);
  }

 private:
  int counted(int fd) {
    if (fd >= 0) ++open;
    return fd;
  }
};

// Every read and every save closes what it opened, whatever it found: a descriptor left open
// at each read or save would run the program out of them.
TEST_F(DataFolder, EveryDescriptorOpenedIsClosed) {
  const std::string text = "{\"nickname\": \"ann\"}";
  put(dir / "file", text);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_TRUE(make_sparse(dir / "big", off_t(file_io::max_read_size) + 1));
  CountedFiles files;
  for (const char* name : {"file", "folder", "fifo", "big", "missing"}) {
    (void)file_io::read_whole(dir / name, files);
    EXPECT_EQ(files.open, 0) << "read of " << name;
    for (const std::string& other : {text, std::string(text.size(), 'x'), text + "x"}) {
      (void)file_io::holds(dir / name, other, files);
      EXPECT_EQ(files.open, 0) << "comparison with " << name;
    }
  }

  // Saves: as the base left the file, after another program's save (merged), over a damaged file.
  const fs::path file = arcade_path(dir);
  Stored mine;
  mine.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  StoredBase base;
  ASSERT_TRUE(save_merged(mine, base, file, files));
  EXPECT_EQ(files.open, 0) << "first save";
  ASSERT_TRUE(save_merged(mine, base, file, files));
  EXPECT_EQ(files.open, 0) << "save over the base";
  ASSERT_TRUE(save_stored(stored_content(1), file));
  ASSERT_TRUE(save_merged(mine, base, file, files));
  EXPECT_EQ(files.open, 0) << "merging save";
  put(file, "{ not json");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(save_merged(mine, base, file, files));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(files.open, 0) << "save over a damaged file";
}

// A save's merge reads the player file through the file system it is given, both when it compares
// the file with the base and when it reads it.
TEST_F(DataFolder, TheMergeReadsThroughTheFileSystemItIsGiven) {
  const fs::path file = arcade_path(dir), elsewhere = dir / "elsewhere.json";
  const Game first{"ping", 1, 1, *parse_rfc3339("2025-01-01T00:00:00Z")};
  Stored mine;
  mine.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  mine.pending = {first};
  ASSERT_TRUE(save_stored(mine, file));
  StoredBase base = StoredBase::of(mine);
  Stored theirs = mine;  // what that file system shows in the player file's place
  theirs.pending.push_back(Game{"frog", 2, 1, first.date});
  ASSERT_TRUE(save_stored(theirs, elsewhere));
  struct Redirected : file_io::FileSystem {
    fs::path from, to;
    int open_read(const fs::path& path) override { return FileSystem::open_read(path == from ? to : path); }
  } files;
  files.from = file;
  files.to = elsewhere;
  ASSERT_TRUE(save_merged(mine, base, file, files));
  EXPECT_EQ(mine.pending, theirs.pending);
}

// The sync lock is a regular file of its own. Anything else at its name (a folder, a FIFO, a link,
// to a regular file or to nothing) makes it unavailable, and no link is followed: its target is
// neither locked nor made.
TEST_F(DataFolder, TheLockIsARegularFileAndNoLinkIsFollowed) {
  using State = file_io::TryLock::State;
  struct Case {
    const char* name;
    std::function<bool(const fs::path& lock, const fs::path& target)> make;
    State state;
  };
  const Case cases[] = {
      {"nothing: the file is made", [](const fs::path&, const fs::path&) { return true; }, State::taken},
      {"a regular file", [this](const fs::path& lock, const fs::path&) { put(lock, "x"); return true; }, State::taken},
      {"a folder", [](const fs::path& lock, const fs::path&) { return fs::create_directory(lock); },
       State::unavailable},
      {"a FIFO", [](const fs::path& lock, const fs::path&) { return mkfifo(lock.c_str(), 0600) == 0; },
       State::unavailable},
      {"a link to a regular file",
       [this](const fs::path& lock, const fs::path& target) {
         put(target, "");
         return symlink(target.c_str(), lock.c_str()) == 0;
       },
       State::unavailable},
      {"a dangling link",
       [](const fs::path& lock, const fs::path& target) { return symlink(target.c_str(), lock.c_str()) == 0; },
       State::unavailable},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path lock = dir / ("lock" + std::to_string(n)), target = dir / ("target" + std::to_string(n++));
    ASSERT_TRUE(c.make(lock, target)) << c.name;
    const bool target_there = fs::exists(target);
    file_io::TryLock first(lock);
    EXPECT_EQ(first.state(), c.state) << c.name;
    if (c.state == State::taken) {
      EXPECT_EQ(file_io::TryLock(lock).state(), State::held_elsewhere) << c.name;
      // Let go, it is no longer taken here, and another takes it.
      first.release();
      EXPECT_FALSE(first.taken()) << c.name;
      EXPECT_EQ(file_io::TryLock(lock).state(), State::taken) << c.name;
    }
    EXPECT_EQ(fs::exists(target), target_there) << c.name;
    if (target_there) {
      EXPECT_EQ(file_io::TryLock(target).state(), State::taken) << c.name << ": the target was locked";
    }
  }
}

}  // namespace
