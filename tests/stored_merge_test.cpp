// Several programs on one data folder: the merge of a program's profile into what the others
// saved (results as multisets, the player's id and nickname, the known nicknames), the save that
// reads, merges and writes under one lock, and Apps in separate processes saving at once.
#include "app/stored_merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "base/file_io.h"
#include "support/fake_service.h"
#include "support/app_host.h"
#include "support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const UtcTime WHEN = UtcTime::from_civil(2025, 3, 1, 12, 0, 0, 0);

// Result number n: its score is n, so equal numbers are equal results.
Game result(std::uint32_t n) { return Game{"invaders", n, 1, WHEN}; }

std::vector<Game> results(const std::vector<std::uint32_t>& numbers) {
  std::vector<Game> out;
  for (auto n : numbers) out.push_back(result(n));
  return out;
}

std::vector<std::uint32_t> scores(const std::vector<Game>& list) {
  std::vector<std::uint32_t> out;
  for (const Game& g : list) out.push_back(g.score);
  return out;
}

Uuid uuid(std::uint8_t b) {
  Uuid u;
  u.bytes.fill(b);
  return u;
}

}  // namespace

TEST(MergeStored, ResultsAreMultisets) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> base, mine, file, merged;
  };
  const Case cases[] = {
      {"only mine changed", {1, 2}, {1, 2, 3}, {1, 2}, {1, 2, 3}},
      {"both added: the file's first, then mine", {1}, {1, 2}, {1, 5}, {1, 5, 2}},
      {"the file's order, then mine's order", {}, {3, 2}, {9, 8}, {9, 8, 3, 2}},
      {"uploaded here", {1, 2, 3}, {3}, {1, 2, 3, 7}, {3, 7}},
      {"uploaded by the other", {1, 2}, {1, 2, 4}, {2}, {2, 4}},
      {"uploaded by both", {1, 2}, {2}, {2}, {2}},
      {"a second equal result here", {1}, {1, 1}, {1}, {1, 1}},
      {"an equal result on each side", {1}, {1, 1}, {1, 1}, {1, 1, 1}},
      {"one of two equal results uploaded here", {1, 1}, {1}, {1, 1, 5}, {1, 5}},
      {"one of two equal results uploaded by the other", {1, 1}, {1, 1, 6}, {1}, {1, 6}},
      {"cut here", {5, 1, 4, 2, 3}, {5, 4, 6}, {5, 1, 4, 2, 3, 9}, {5, 4, 9, 6}},
      {"a kept result back at the front stays where the file has it", {1, 2, 3}, {2, 3}, {1, 2, 3, 8}, {2, 3, 8}},
      {"all gone on both sides", {1, 2}, {}, {}, {}},
      {"the base empty", {}, {1}, {1}, {1, 1}},
  };
  for (const Case& c : cases) {
    // games and pending are merged alike.
    Stored base, mine, file;
    base.games = base.pending = results(c.base);
    mine.games = mine.pending = results(c.mine);
    file.games = file.pending = results(c.file);
    const Stored merged = merge_stored(base, mine, file);
    EXPECT_EQ(scores(merged.games), c.merged) << c.name;
    EXPECT_EQ(scores(merged.pending), c.merged) << c.name;
  }
}

TEST(MergeStored, ResultsAreComparedOnAllFourFields) {
  const Game a = result(7);
  Game other_key = a, other_score = a, other_wave = a, other_date = a;
  other_key.game = "ping";
  other_score.score = 8;
  other_wave.wave = 2;
  other_date.date.nanos = 1;
  Stored base, mine, file;
  base.pending = {a};
  file.pending = {other_key, other_score, a, other_wave, other_date};
  // Mine uploaded a: only a itself leaves.
  EXPECT_EQ(merge_stored(base, mine, file).pending,
            (std::vector<Game>{other_key, other_score, other_wave, other_date}));
  // Each variant before a in the file, so that taking it for a would show.
  for (const Game& variant : {other_key, other_score, other_wave, other_date}) {
    file.pending = {variant, a};
    EXPECT_EQ(merge_stored(base, mine, file).pending, std::vector<Game>{variant})
        << variant.game << " " << variant.score << " " << variant.wave << " " << format_rfc3339(variant.date);
  }
}

TEST(MergeStored, AnotherProfile) {
  struct Side {
    std::uint8_t player;
    std::string nickname;
    bool registered;
    std::vector<std::uint32_t> games, pending;
  };
  struct Case {
    const char* name;
    Side base, file;
    bool another;
  };
  const Case cases[] = {
      {"the same id, nothing in common", {1, "bob", true, {1}, {1}}, {1, "", false, {}, {}}, false},
      {"a base with nothing to lose", {1, "", false, {}, {}}, {2, "", false, {}, {}}, false},
      {"an unregistered nickname is nothing to lose", {1, "bob", false, {}, {}}, {2, "", false, {}, {}}, false},
      {"results, none in the file", {1, "", false, {1, 2}, {2}}, {2, "", false, {3}, {3}}, true},
      {"results, one in the file's games", {1, "", false, {1, 2}, {2}}, {2, "", false, {3, 1}, {3}}, false},
      {"results, one in the file's pending", {1, "", false, {1, 2}, {2}}, {2, "", false, {3}, {2}}, false},
      {"a pending result of the base in the file's games", {1, "", false, {}, {4}}, {2, "", false, {4}, {}}, false},
      {"a registered nickname, not in the file", {1, "bob", true, {}, {}}, {2, "", false, {}, {}}, true},
      {"the registered nickname registered in the file", {1, "bob", true, {}, {}}, {2, "bob", true, {}, {}}, false},
      {"compared in lower case", {1, "Bob", true, {1}, {}}, {2, "BOB", true, {}, {}}, false},
      // A fresh profile on which the player typed the same nickname, refused as taken.
      {"the nickname in the file, not registered there", {1, "bob", true, {}, {}}, {2, "bob", false, {}, {}}, true},
      {"another registered nickname", {1, "bob", true, {}, {}}, {2, "ann", true, {}, {}}, true},
  };
  auto stored = [](const Side& s) {
    Stored r;
    r.player = uuid(s.player);
    r.nickname = s.nickname;
    r.nickname_synced = s.registered;
    r.games = results(s.games);
    r.pending = results(s.pending);
    return r;
  };
  for (const Case& c : cases) EXPECT_EQ(is_another_profile(stored(c.base), stored(c.file)), c.another) << c.name;

  // A result that differs from the base's in its date only is not the base's.
  Stored base = stored({1, "", false, {1}, {}});
  Stored file = stored({2, "", false, {1}, {}});
  EXPECT_FALSE(is_another_profile(base, file));
  file.games[0].date.nanos = 1;
  EXPECT_TRUE(is_another_profile(base, file));
}

TEST(MergeStored, AnotherProfileKeepsOursAndAddsItsResults) {
  Stored base;
  base.player = uuid(1);
  base.nickname = "bob";
  base.nickname_synced = true;
  base.games = base.pending = results({1, 2});
  base.known = {"bob"};
  Stored mine = base;
  mine.games = results({1, 2, 3});
  mine.pending = results({2, 3});  // 1 uploaded here
  Stored file;                     // written by a program that started on a fresh profile
  file.player = uuid(9);
  file.games = results({8, 3, 8});
  file.pending = results({8, 8});
  file.known = {"joe", "BOB"};
  const Stored merged = merge_stored(base, mine, file);
  EXPECT_EQ(merged.player, uuid(1));
  EXPECT_EQ(merged.nickname, "bob");
  EXPECT_TRUE(merged.nickname_synced);
  EXPECT_EQ(scores(merged.games), (std::vector<std::uint32_t>{1, 2, 3, 8, 8}));  // its 3 is mine
  EXPECT_EQ(scores(merged.pending), (std::vector<std::uint32_t>{2, 3, 8, 8}));
  EXPECT_EQ(merged.known, (std::vector<std::string>{"bob", "joe"}));
}

TEST(MergeStored, NoSortingAndNoCut) {
  Stored base, mine, file;
  for (std::uint32_t i = 0; i < 300; ++i) file.games.push_back(result(i));
  mine.games = {result(1000)};
  const Stored merged = merge_stored(base, mine, file);
  ASSERT_EQ(merged.games.size(), 301u);
  EXPECT_EQ(merged.games.front().score, 0u);
  EXPECT_EQ(merged.games.back().score, 1000u);
}

TEST(MergeStored, PlayerAndNickname) {
  struct Side {
    std::uint8_t player;
    std::string nickname;
    bool synced;
  };
  struct Case {
    const char* name;
    Side base, mine, file, merged;
  };
  const Case cases[] = {
      {"nothing changed", {1, "bob", true}, {1, "bob", true}, {1, "bob", true}, {1, "bob", true}},
      {"id adopted here", {1, "bob", true}, {2, "bob", true}, {1, "bob", true}, {2, "bob", true}},
      {"id adopted by the other", {1, "bob", true}, {1, "bob", true}, {3, "bob", true}, {3, "bob", true}},
      {"id adopted on both sides: ours", {1, "bob", true}, {2, "bob", true}, {3, "bob", true}, {2, "bob", true}},
      {"nickname chosen here", {1, "", false}, {1, "ann", false}, {1, "", false}, {1, "ann", false}},
      {"nickname chosen by the other", {1, "", false}, {1, "", false}, {1, "ann", true}, {1, "ann", true}},
      {"nickname chosen on both sides: ours", {1, "", false}, {1, "ann", true}, {1, "joe", true}, {1, "ann", true}},
      {"registered here", {1, "bob", false}, {1, "bob", true}, {1, "bob", false}, {1, "bob", true}},
      {"registration lost by the other", {1, "bob", true}, {1, "bob", true}, {1, "bob", false}, {1, "bob", false}},
      // The registered flag belongs to the nickname it was learnt for.
      {"registered here, but the other chose a new nickname", {1, "bob", false}, {1, "bob", true}, {1, "joe", false},
       {1, "joe", false}},
      {"a new nickname here, not registered, the other's registered", {1, "bob", true}, {1, "ann", false},
       {1, "bob", true}, {1, "ann", false}},
  };
  for (const Case& c : cases) {
    auto stored = [](const Side& s) {
      Stored r;
      r.player = uuid(s.player);
      r.nickname = s.nickname;
      r.nickname_synced = s.synced;
      return r;
    };
    const Stored merged = merge_stored(stored(c.base), stored(c.mine), stored(c.file));
    EXPECT_EQ(merged.player, uuid(c.merged.player)) << c.name;
    EXPECT_EQ(merged.nickname, c.merged.nickname) << c.name;
    EXPECT_EQ(merged.nickname_synced, c.merged.synced) << c.name;
  }
}

TEST(MergeStored, KnownNicknames) {
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    List mine, file, merged;
  };
  const Case cases[] = {
      {"mine, then the file's new ones", {"ann", "bob"}, {"joe", "bob"}, {"ann", "bob", "joe"}},
      {"compared in lower case", {"Zoé"}, {"ZOÉ", "zoé", "Max"}, {"Zoé", "Max"}},
      {"the file's equal ones once", {}, {"max", "MAX"}, {"max"}},
      {"at most 8, mine first", {"a1", "a2", "a3", "a4", "a5"}, {"b1", "b2", "b3", "b4", "b5"},
       {"a1", "a2", "a3", "a4", "a5", "b1", "b2", "b3"}},
      {"a longer list of mine cut too", {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}, {"b1"},
       {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}},
  };
  for (const Case& c : cases) {
    Stored base, mine, file;
    mine.known = c.mine;
    file.known = c.file;
    EXPECT_EQ(merge_stored(base, mine, file).known, c.merged) << c.name;
  }
}

namespace {

// A write whose rename fails, as on a full or read-only disk at the last step.
struct FailingRename : file_io::FileSystem {
  bool rename(const fs::path&, const fs::path&) override { return false; }
};

class SaveMerged : public ::testing::Test {
 protected:
  test_support::TempFolder tmp{"save-merged"};
  const fs::path file = tmp / "arcade.json";

  void put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  std::string text() { return file_io::read_file(file).value_or("<missing>"); }
  Stored stored() { return parse_stored(text(), uuid(0)).value_or(Stored{}); }
  static Stored profile(std::vector<std::uint32_t> pending) {
    Stored s;
    s.player = uuid(1);
    s.pending = results(pending);
    return s;
  }
};

}  // namespace

TEST_F(SaveMerged, AFileAsTheBaseLeftItIsWrittenOverAsItIs) {
  const Stored before = profile({1, 2, 3});
  ASSERT_TRUE(save_stored(before, file));
  StoredBase base = StoredBase::of(before);
  Stored mine = profile({2, 3, 1});  // a kept result went back to the front: its order stands
  ASSERT_TRUE(save_merged(mine, base, file));
  EXPECT_EQ(text(), *serialize_stored(profile({2, 3, 1})));
  EXPECT_EQ(scores(mine.pending), (std::vector<std::uint32_t>{2, 3, 1}));
  EXPECT_EQ(base.text, serialize_stored(mine));
  EXPECT_EQ(base.text, text());
}

TEST_F(SaveMerged, AFileOfTheBasesLengthWithOneOtherByteIsMerged) {
  // Another program's result 3 in place of 2 changes one byte; in the long lists, past the first
  // 64 KiB read.
  for (const std::uint32_t before : {0u, 1000u}) {
    std::vector<std::uint32_t> numbers(before, 7);
    auto with = [&numbers](std::vector<std::uint32_t> tail) {
      std::vector<std::uint32_t> v = numbers;
      v.insert(v.end(), tail.begin(), tail.end());
      return v;
    };
    StoredBase base = StoredBase::of(profile(with({1, 2})));
    ASSERT_TRUE(save_stored(profile(with({1, 3})), file));
    ASSERT_EQ(text().size(), base.text->size());
    Stored mine = profile(with({1, 2, 5}));
    ASSERT_TRUE(save_merged(mine, base, file));
    EXPECT_EQ(scores(stored().pending), with({1, 3, 5})) << before;
  }
}

TEST_F(SaveMerged, AMissingOrUnreadableFileIsWrittenOverAsItIs) {
  struct Case {
    const char* content;  // null: no file
    bool kept;            // kept aside first
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"{\"player\": 12", true}, {"not json at all", true}};
  std::size_t copies = 0;
  for (const Case& c : cases) {
    fs::remove(file);
    if (c.content) put(c.content);
    StoredBase base = StoredBase::of(profile({1, 2}));
    Stored mine = profile({2, 5});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_merged(mine, base, file)) << c.content;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(), *serialize_stored(profile({2, 5}))) << c.content;
    EXPECT_EQ(base.text, serialize_stored(mine)) << c.content;
    // An unreadable file is kept aside as the start keeps it, with its one line.
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().starts_with("arcade.json.unreadable-")) kept.push_back(e.path());
    copies += c.kept ? 1 : 0;
    EXPECT_EQ(kept.size(), copies) << c.content;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.kept ? 1 : 0) << err;
    if (c.kept) {
      EXPECT_NE(err.find("gardé sous"), std::string::npos) << err;
      bool found = false;
      for (const std::string& k : kept) found = found || file_io::read_file(k) == std::string(c.content);
      EXPECT_TRUE(found) << c.content;
    }
  }
}

TEST_F(SaveMerged, WithoutABaseTheFileIsMergedAsIfTheBaseWereEmpty) {
  Stored theirs = profile({1, 2});
  theirs.player = uuid(4);
  ASSERT_TRUE(save_stored(theirs, file));
  StoredBase none;
  Stored mine = profile({3});
  ASSERT_TRUE(save_merged(mine, none, file));
  // Nothing of the file was ours to drop; our id differs from an empty profile's, so it stays.
  EXPECT_EQ(scores(mine.pending), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(mine.player, uuid(1));
  EXPECT_EQ(stored(), mine);
}

TEST_F(SaveMerged, AFileChangedByAnotherProgramIsMergedAndBecomesTheProfileAndTheBase) {
  StoredBase base = StoredBase::of(profile({1, 2}));
  Stored theirs = profile({1, 2, 3});
  theirs.player = uuid(4);  // the other program adopted an id
  ASSERT_TRUE(save_stored(theirs, file));
  Stored mine = profile({2, 5});
  ASSERT_TRUE(save_merged(mine, base, file));
  Stored expected = profile({2, 3, 5});
  expected.player = uuid(4);
  EXPECT_EQ(mine, expected);
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(base.text, serialize_stored(expected));
  // The next save finds the file as it left it: written as it is.
  mine.pending = results({5, 3, 2});
  ASSERT_TRUE(save_merged(mine, base, file));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{5, 3, 2}));
}

TEST_F(SaveMerged, AFileWithoutAPlayerKeepsOurs) {
  StoredBase base = StoredBase::of(profile({}));
  put(R"({"pending": [{"score": 9, "wave": 1, "date": "2025-03-01T12:00:00Z"}]})");
  Stored mine = profile({});
  ASSERT_TRUE(save_merged(mine, base, file));
  EXPECT_EQ(mine.player, uuid(1));
  EXPECT_EQ(scores(mine.pending), (std::vector<std::uint32_t>{9}));
}

TEST_F(SaveMerged, AFailedWriteMergesOnceAndTheNextSaveLosesNothing) {
  StoredBase base = StoredBase::of(profile({1}));
  ASSERT_TRUE(save_stored(profile({1, 2}), file));  // another program added 2
  Stored mine = profile({3});                       // this one uploaded 1 and added 3
  FailingRename failing;
  EXPECT_FALSE(save_merged(mine, base, file, failing));
  EXPECT_EQ(scores(mine.pending), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{1, 2}));  // untouched
  // The base is now the file as read, so the retry neither loses 2 nor brings 1 back.
  ASSERT_TRUE(save_merged(mine, base, file));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3}));
}

namespace {

// ---- Apps in separate processes on one folder ----

using namespace app_host;

const Uuid ADOPTED = adopted();

// Reads exactly `size` bytes; false when they do not all come (a deadline only against a host that
// hangs, never reached by one that works, even slowly).
bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 120'000) != 1) return false;
    const ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Apps, each in an App host of its own, on one folder: `n` started at once, more added later. With
// a service's base address their syncs reach it; without, they are only recorded.
class Apps {
 public:
  Apps(const fs::path& dir, int n, std::uint32_t batch, std::string service = {})
      : dir_(dir), batch_(batch), service_(std::move(service)) {
    for (int i = 0; i < n; ++i) add_started();
  }
  ~Apps() {
    for (Child& c : children_) {
      close(c.socket);
      if (c.pid > 0 && !c.reaped) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
      }
    }
  }
  Apps(const Apps&) = delete;
  Apps& operator=(const Apps&) = delete;

  int size() const { return int(children_.size()); }

  // Starts one more App and waits until it has read the folder; its number, or -1.
  int add() {
    const int i = add_started();
    return i >= 0 && answered(i) ? i : -1;
  }

  // Waits for App i's answer to its last command (or to its start); false when none comes.
  bool answered(int i) {
    char k = 0;
    return read_all(children_[std::size_t(i)].socket, &k, 1) && k == READY;
  }
  // Sends a command to App i (an App that has ended is an error, not a signal).
  bool send(int i, Command command) {
    const char c = command;
    return write_all(children_[std::size_t(i)].socket, &c, 1);
  }
  // Sends a command to App i and waits until it is carried out.
  bool run(int i, Command command) { return send(i, command) && answered(i); }
  // Sends a command to every App at once, then waits for all of them.
  bool run_all(Command command) {
    bool ok = true;
    for (int i = 0; i < size(); ++i) ok = send(i, command) && ok;
    for (int i = 0; i < size(); ++i) ok = answered(i) && ok;
    return ok;
  }
  // App i's profile as it holds it now; nullopt when it does not answer.
  std::optional<Stored> profile(int i) {
    const int fd = children_[std::size_t(i)].socket;
    std::uint64_t size = 0;
    if (!send(i, PROFILE) || !read_all(fd, reinterpret_cast<char*>(&size), sizeof size)) return std::nullopt;
    std::string text(size, '\0');
    if (!read_all(fd, text.data(), text.size()) || !answered(i)) return std::nullopt;
    return parse_stored(text, Uuid{});
  }
  // Ends every App; true when all ended cleanly.
  bool quit() {
    bool ok = true;
    for (int i = 0; i < size(); ++i) {
      Child& c = children_[std::size_t(i)];
      ok = send(i, QUIT) && ok;
      int status = 0;
      ok = waitpid(c.pid, &status, 0) == c.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
      c.reaped = true;
    }
    return ok;
  }

 private:
  struct Child {
    pid_t pid;
    int socket;  // commands out, answers in
    bool reaped = false;
  };

  // Starts one more App host, without waiting for it; its number, or -1.
  int add_started() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair";
      return -1;
    }
    const int index = size();
    std::vector<std::string> args = {ZUVO_APP_HOST, dir_.string(), std::to_string(index), std::to_string(batch_)};
    if (!service_.empty()) args.push_back(service_);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], SOCKET_FD);  // dup2 clears close-on-exec
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (rc != 0) {
      close(ends[0]);
      ADD_FAILURE() << "posix_spawn " << ZUVO_APP_HOST << ": " << rc;
      return -1;
    }
    children_.push_back({pid, ends[0]});
    return index;
  }

  fs::path dir_;
  std::uint32_t batch_;
  std::string service_;
  std::vector<Child> children_;
};

class AppsOnOneFolder : public ::testing::TestWithParam<int> {
 protected:
  test_support::TempFolder tmp{"apps"};

  Stored stored() {
    const auto text = file_io::read_file(tmp / "arcade.json");
    EXPECT_TRUE(text);
    auto s = text ? parse_stored(*text, Uuid{}) : std::nullopt;
    EXPECT_TRUE(s);
    return s.value_or(Stored{});
  }
};

// The scores of the first `per_app` results of each of `n` Apps, sorted.
std::vector<std::uint32_t> all_scores(int n, std::uint32_t per_app) {
  std::vector<std::uint32_t> out;
  for (int a = 0; a < n; ++a)
    for (std::uint32_t i = 0; i < per_app; ++i) out.push_back(score_of(a, i));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST_P(AppsOnOneFolder, SavingAtOnceLosesNoResultAndUndoesNoUploadOrAdoptedId) {
  const int n = GetParam();
  // Two batches of game overs of all the Apps: the first keeps the total under the 200 stored
  // results, the second goes past it.
  const std::uint32_t batch = std::uint32_t(RESULTS_BEFORE_CUT / 2) / std::uint32_t(n) + 1;
  Apps apps(tmp.path(), n, batch);
  ASSERT_EQ(apps.size(), n);
  // Every App has read the folder before any records a result.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";

  ASSERT_TRUE(apps.run_all(RECORD_BATCH));
  Stored s = stored();
  EXPECT_EQ(sorted(scores(s.pending)), all_scores(n, batch));
  EXPECT_EQ(sorted(scores(s.games)), all_scores(n, batch));

  ASSERT_TRUE(apps.run_all(RECORD_BATCH));
  // App 0 records twice more: the first of its saves brings it every result, so the second game
  // over finds at least 200 in memory if no cut came before.
  ASSERT_TRUE(apps.run(0, RECORD));
  ASSERT_TRUE(apps.run(0, RECORD));
  std::vector<std::uint32_t> every = all_scores(n, 2 * batch);
  every.push_back(score_of(0, 2 * batch));
  every.push_back(score_of(0, 2 * batch + 1));
  std::sort(every.begin(), every.end());
  s = stored();
  EXPECT_EQ(sorted(scores(s.pending)), every);  // pending has no bound
  // The cut kept the best 100 of what it saw; nothing else left, nothing came twice.
  const std::vector<std::uint32_t> games = sorted(scores(s.games));
  EXPECT_LT(games.size(), every.size());
  EXPECT_EQ(std::set<std::uint32_t>(games.begin(), games.end()).size(), games.size());
  EXPECT_TRUE(std::includes(every.begin(), every.end(), games.begin(), games.end()));
  EXPECT_TRUE(std::includes(games.begin(), games.end(), every.end() - 100, every.end()));

  // App 0 learns every result at its save, then uploads them all; the others' saves keep that.
  ASSERT_TRUE(apps.run(0, RECORD));
  ASSERT_TRUE(apps.run(0, UPLOAD));
  EXPECT_TRUE(stored().pending.empty());
  std::vector<std::uint32_t> after_upload;
  for (int i = 1; i < n; ++i) {
    ASSERT_TRUE(apps.run(i, RECORD));
    after_upload.push_back(score_of(i, 2 * batch));
  }
  EXPECT_EQ(sorted(scores(stored().pending)), after_upload);

  // App 1 adopts an id; every other App's save keeps it.
  ASSERT_TRUE(apps.run(1, ADOPT));
  EXPECT_EQ(stored().player, ADOPTED);
  for (int i = 0; i < n; ++i) {
    if (i == 1) continue;
    ASSERT_TRUE(apps.run(i, RECORD));
    EXPECT_EQ(stored().player, ADOPTED) << "after App " << i << " saved";
  }
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, AppsOnOneFolder, ::testing::Values(2, 5),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Apps"; });

namespace {

using JsonReply = fake::Reply;

const Uuid PLAYER = uuid(0x50);

// The player file the Apps of a test start from: an id, a nickname and its flag, no results.
void write_profile(const fs::path& dir, const std::string& nickname, bool registered) {
  Stored s;
  s.player = PLAYER;
  s.nickname = nickname;
  s.nickname_synced = registered;
  if (!nickname.empty()) s.known = {nickname};
  ASSERT_TRUE(save_stored(s, arcade_path(dir)));
}

// The scores of the results of a list, sorted.
std::vector<std::uint32_t> sorted_scores(const std::vector<Game>& list) { return sorted(scores(list)); }

// The scores of the first `count` results of App `app`, sorted with those of `more`.
std::vector<std::uint32_t> scores_of(int app, std::uint32_t count, std::vector<std::uint32_t> more = {}) {
  for (std::uint32_t i = 0; i < count; ++i) more.push_back(score_of(app, i));
  return sorted(std::move(more));
}

class AppsSyncingAtOnce : public ::testing::TestWithParam<int> {
 protected:
  test_support::TempFolder tmp{"apps-sync"};
};

}  // namespace

// Every program's saves bring it the others' pending results; the uploads still go one program at
// a time, so that each result reaches the service once, however many programs sync at once.
TEST_P(AppsSyncingAtOnce, EveryResultReachesTheServiceOnce) {
  const int n = GetParam();
  constexpr std::uint32_t per_app = 3;
  fake::FakeService service;
  service.route("POST", "/api/score", JsonReply::json(500, R"({"ok":false})"));
  service.route("GET", "/api/scores", JsonReply::json(200, R"({"ok":true,"scores":[]})"));
  write_profile(tmp.path(), "bob", true);

  Apps apps(tmp.path(), n, per_app, service.origin() + "/api");
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  // Every App records its results while the service refuses them: they all stay pending.
  ASSERT_TRUE(apps.run_all(RECORD_BATCH));
  const std::vector<std::uint32_t> every = all_scores(n, per_app);
  const auto file = [&] { return parse_stored(file_io::read_file(arcade_path(tmp.path())).value_or(""), Uuid{}); };
  ASSERT_TRUE(file());
  EXPECT_EQ(sorted_scores(file()->pending), every);

  // The service comes back, and every App syncs at once: no request is answered before each App
  // has made its first one.
  const std::size_t refused = service.requests_to("/api/score").size();
  service.route("POST", "/api/score", JsonReply::json(200, R"({"ok":true})"));
  service.hold_requests(std::size_t(n));
  ASSERT_TRUE(apps.run_all(SYNC));
  service.hold_requests(0);
  // Then each syncs again, one after the other.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.run(i, SYNC));

  std::vector<std::uint32_t> uploaded;
  const std::vector<fake::Recorded> posts = service.requests_to("/api/score");
  for (std::size_t k = refused; k < posts.size(); ++k)
    uploaded.push_back(nlohmann::json::parse(posts[k].body).at("score").get<std::uint32_t>());
  EXPECT_EQ(sorted(uploaded), every);  // each once
  ASSERT_TRUE(file());
  EXPECT_TRUE(file()->pending.empty());
  for (int i = 0; i < n; ++i) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    EXPECT_TRUE(p->pending.empty()) << "App " << i;
    EXPECT_EQ(sorted_scores(p->games), every) << "App " << i;
  }
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, AppsSyncingAtOnce, ::testing::Values(2, 5),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Apps"; });

namespace {

// How the player file is damaged while the programs run.
struct Damage {
  const char* name;
  std::function<bool(const fs::path&)> apply;
};

// A file of the given length: what it held, then zeros (a hole, taking no room on the disk).
bool pad_to(const fs::path& file, off_t size) { return ::truncate(file.c_str(), size) == 0; }

const Damage DAMAGES[] = {
    {"Garbled", [](const fs::path& f) { return bool(std::ofstream(f, std::ios::binary | std::ios::app) << ",,,"); }},
    {"PaddedBeyondTheReadLimit", [](const fs::path& f) { return pad_to(f, off_t(file_io::max_read_size) + 1); }},
};

// The copies kept aside beside the player file.
std::vector<fs::path> kept_copies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("arcade.json.unreadable-")) out.push_back(e.path());
  return out;
}

// True when two files hold the same bytes, compared a piece at a time.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 16), by(1 << 16);
  while (x && y) {
    x.read(bx.data(), std::streamsize(bx.size()));
    y.read(by.data(), std::streamsize(by.size()));
    if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
  }
  return x.eof() && y.eof();
}

class DamagedWhileRunning : public ::testing::TestWithParam<Damage> {
 protected:
  test_support::TempFolder tmp{"apps-damage"};
};

}  // namespace

// A save that finds the file damaged keeps it aside first, as the start does: the results of the
// programs that had saved into it are in the copy, whatever the next saves write.
TEST_P(DamagedWhileRunning, ASaveKeepsTheDamagedFileAsideFirst) {
  const fs::path file = arcade_path(tmp.path());
  write_profile(tmp.path(), "", false);
  Apps apps(tmp.path(), 0, 0);
  const int b = apps.add(), c = apps.add();
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(apps.run(b, RECORD));
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(apps.run(c, RECORD));
  const std::string before = file_io::read_file(file).value_or("");
  ASSERT_EQ(sorted_scores(parse_stored(before, Uuid{}).value_or(Stored{}).pending), scores_of(b, 3, scores_of(c, 2)));

  ASSERT_TRUE(GetParam().apply(file));
  const fs::path damaged = tmp / "damaged";
  ASSERT_TRUE(fs::copy_file(file, damaged));
  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(c, RECORD));

  const std::vector<fs::path> copies = kept_copies(tmp.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(same_bytes(copies[0], damaged));
  // The damage only added bytes: what the copy holds is the file as it was before.
  const Stored in_copy = parse_stored(before, Uuid{}).value_or(Stored{});
  const auto now = parse_stored(file_io::read_file(file).value_or(""), Uuid{});
  ASSERT_TRUE(now);
  std::vector<std::uint32_t> somewhere = scores(now->pending);
  for (const Game& g : in_copy.pending) somewhere.push_back(g.score);
  std::sort(somewhere.begin(), somewhere.end());
  somewhere.erase(std::unique(somewhere.begin(), somewhere.end()), somewhere.end());
  EXPECT_EQ(somewhere, scores_of(b, 4, scores_of(c, 3)));
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, DamagedWhileRunning, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

namespace {

class FreshProfileOverADamagedFile : public ::testing::TestWithParam<bool> {
 protected:
  test_support::TempFolder tmp{"apps-fresh"};
};

}  // namespace

// B plays on the player's profile; the file is damaged, and A starts on a fresh profile that
// replaces it. B's next save does not take A's fresh profile for what became of its own: it keeps
// the player's id, nickname and results, and A then joins the player's profile.
TEST_P(FreshProfileOverADamagedFile, TheProgramsEndOnThePlayersProfileWithEveryResult) {
  const bool registered = GetParam();
  const fs::path file = arcade_path(tmp.path());
  write_profile(tmp.path(), "bob", registered);
  Apps apps(tmp.path(), 0, 6);
  const int b = apps.add();
  ASSERT_GE(b, 0);
  ASSERT_TRUE(apps.run(b, RECORD_BATCH));
  // Damaged: cut short, so that nothing of B's results can be read any more.
  const std::string whole = file_io::read_file(file).value_or("");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, 60);
  testing::internal::CaptureStderr();
  const int a = apps.add();
  (void)testing::internal::GetCapturedStderr();
  ASSERT_GE(a, 0);
  const auto fresh = parse_stored(file_io::read_file(file).value_or(""), Uuid{});
  ASSERT_TRUE(fresh);
  ASSERT_NE(fresh->player, PLAYER);
  EXPECT_TRUE(fresh->nickname.empty());

  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(a, RECORD));
  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(a, RECORD));
  // The file and A hold everything; B all but A's last result, which it has not read yet.
  const std::vector<std::uint32_t> every = scores_of(b, 8, scores_of(a, 2));
  const std::pair<const char*, std::optional<Stored>> views[] = {
      {"the file", parse_stored(file_io::read_file(file).value_or(""), Uuid{})},
      {"A", apps.profile(a)},
      {"B", apps.profile(b)},
  };
  for (const auto& [who, view] : views) {
    ASSERT_TRUE(view) << who;
    EXPECT_EQ(view->player, PLAYER) << who;
    EXPECT_EQ(view->nickname, "bob") << who;
    EXPECT_EQ(view->nickname_synced, registered) << who;
    const std::vector<std::uint32_t> want = std::string(who) == "B" ? scores_of(b, 8, scores_of(a, 1)) : every;
    EXPECT_EQ(sorted_scores(view->games), want) << who;
    EXPECT_EQ(sorted_scores(view->pending), want) << who;
  }
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, FreshProfileOverADamagedFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "Registered" : "NotRegistered");
                         });

// Two programs whose profiles both hold results, neither registered: after B's save keeps the
// player's profile, A takes its id, and no later save writes another one back.
TEST(AppsOnADamagedFile, TwoProfilesWithResultsEndOnOneId) {
  const test_support::TempFolder tmp{"apps-two-ids"};
  const fs::path file = arcade_path(tmp.path());
  write_profile(tmp.path(), "", false);
  Apps apps(tmp.path(), 0, 3);
  const int b = apps.add();
  ASSERT_GE(b, 0);
  ASSERT_TRUE(apps.run(b, RECORD_BATCH));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "{";
  testing::internal::CaptureStderr();
  const int a = apps.add();
  (void)testing::internal::GetCapturedStderr();
  ASSERT_GE(a, 0);
  ASSERT_TRUE(apps.run(a, RECORD));
  ASSERT_TRUE(apps.run(a, RECORD));  // A's fresh profile now has results of its own
  const auto player_in_file = [&] {
    return parse_stored(file_io::read_file(file).value_or(""), Uuid{}).value_or(Stored{}).player;
  };
  const Uuid fresh = player_in_file();
  ASSERT_NE(fresh, PLAYER);

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(apps.run(b, RECORD));
    EXPECT_EQ(player_in_file(), PLAYER) << "after B's save, round " << round;
    ASSERT_TRUE(apps.run(a, RECORD));
    EXPECT_EQ(player_in_file(), PLAYER) << "after A's save, round " << round;
  }
  const std::vector<std::uint32_t> every = scores_of(b, 5, scores_of(a, 4));
  for (const int i : {a, b}) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->player, PLAYER) << i;
    EXPECT_EQ(sorted_scores(p->pending), i == b ? scores_of(b, 5, scores_of(a, 3)) : every) << i;
  }
  EXPECT_TRUE(apps.quit());
}
