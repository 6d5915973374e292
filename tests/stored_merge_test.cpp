// Several programs on one data folder: the merge of a program's profile into what the others
// saved (results as multisets, the player's id and nickname, the known nicknames), the save that
// reads, merges and writes under one lock, and Apps in separate processes saving at once.
#include "app/stored_merge.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "base/file_io.h"
#include "support/temp_folder.h"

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
  for (const char* content : {"", "{\"player\": 12", "not json at all"}) {
    fs::remove(file);
    if (*content) put(content);
    StoredBase base = StoredBase::of(profile({1, 2}));
    Stored mine = profile({2, 5});
    ASSERT_TRUE(save_merged(mine, base, file)) << content;
    EXPECT_EQ(text(), *serialize_stored(profile({2, 5}))) << content;
    EXPECT_EQ(base.text, serialize_stored(mine)) << content;
  }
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

// A game that ends with the game over it is handed, once.
class ScriptedGame : public Minigame {
 public:
  explicit ScriptedGame(std::vector<GameEvent>& next) : next_(next) {}
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>& events) override {
    events = std::move(next_);
    next_.clear();
  }
  void render(Canvas&, const Theme&, bool) const override {}
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }

 private:
  std::vector<GameEvent>& next_;
};

// What the parent asks of an App, one byte each; the App answers each with one byte once done
// (and once when it has started).
enum Command : char {
  RECORD = 'r',        // one game over
  RECORD_BATCH = 'b',  // a batch of game overs, as fast as it goes
  UPLOAD = 'u',        // a sync uploads every result this App has pending
  ADOPT = 'a',         // a sync hands back a player id to adopt
  QUIT = 'q',
};

const Uuid ADOPTED = uuid(0xad);

// The result number `i` of App `app`: a score of its own, so that every result differs.
std::uint32_t score_of(int app, std::uint32_t i) { return std::uint32_t(app + 1) * 10000 + i + 1; }

// The child's side: an App on `dir` that carries out the parent's commands until told to quit.
[[noreturn]] void run_app(const fs::path& dir, int index, std::uint32_t batch, int parent) {
  std::vector<GameEvent> next;
  std::optional<SyncRequest> sync;
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online.start_sync = [&sync](SyncRequest r) { sync = std::move(r); };
  services.online.start_registration = [](RegisterRequest) {};
  services.update = UpdateWorkers::none();
  services.make_game = [&next](GameId) -> std::unique_ptr<Minigame> { return std::make_unique<ScriptedGame>(next); };
  App app(dir, std::move(services));
  app.screen = Screen::playing();
  std::uint32_t recorded = 0;
  auto record = [&] {
    next = {GameEvent::game_over(score_of(index, recorded++), std::uint32_t(index + 1))};
    app.update({});
  };
  // What a sync thread would send; the App handles it on its next update.
  auto synced = [&](OnlineMsg::Synced msg) {
    app.online.channel.sender.send(OnlineMsg{std::move(msg)});
    app.update({});
  };
  for (char ready = 'k';; ) {
    if (write(parent, &ready, 1) != 1) _exit(2);
    char c = 0;
    if (read(parent, &c, 1) != 1) _exit(2);  // the parent is gone
    switch (c) {
      case RECORD: record(); break;
      case RECORD_BATCH:
        for (std::uint32_t i = 0; i < batch; ++i) record();
        break;
      case UPLOAD: {
        app.online.sync_running = false;
        app.online.start_sync();
        OnlineMsg::Synced msg;
        msg.done = sync->profile.pending.size();
        msg.pending = sync->profile.pending;
        synced(std::move(msg));
        break;
      }
      case ADOPT: {
        OnlineMsg::Synced msg;
        msg.player = ADOPTED;
        synced(std::move(msg));
        break;
      }
      default: _exit(0);
    }
  }
}

// N Apps, each in a process of its own, on one folder.
class Apps {
 public:
  Apps(const fs::path& dir, int n, std::uint32_t batch) {
    for (int i = 0; i < n; ++i) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        ADD_FAILURE() << "socketpair";
        return;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(ends[0]);
        for (const Child& c : children_) close(c.socket);
        run_app(dir, i, batch, ends[1]);
      }
      close(ends[1]);
      children_.push_back({pid, ends[0]});
    }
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

  // Waits for App i's answer to its last command (or to its start); false when none comes.
  bool answered(int i) {
    Child& c = children_[std::size_t(i)];
    pollfd pfd{c.socket, POLLIN, 0};
    // A deadline only against a child that hangs, never reached by one that works, even slowly.
    if (poll(&pfd, 1, 120'000) != 1) return false;
    char k = 0;
    return read(c.socket, &k, 1) == 1 && k == 'k';
  }
  // Sends a command to App i (an App that has ended is an error, not a signal).
  bool send(int i, Command command) {
    const char c = command;
    return ::send(children_[std::size_t(i)].socket, &c, 1, MSG_NOSIGNAL) == 1;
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
