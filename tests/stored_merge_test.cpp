// Several programs on one data folder: the merge of a program's profile into what the others
// saved (results as multisets, the player's id and nickname, the known nicknames), and the save
// that reads, merges and writes under one lock. The Apps of separate programs on one folder:
// several_programs_test.cpp.
#include "app/stored_merge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/stored.h"
#include "base/file_io.h"
#include "support/player_file.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

using test_support::result;
using test_support::results;
using test_support::scores;
using test_support::sorted;
using test_support::uuid;

// Three ways: the file (a later state of the base), less what mine took out since the base, plus
// what mine added since.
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
      // Equal on all four fields (to the nanosecond of the game over), two results are one: the
      // same result come to both sides by two roads (each re-added it) is kept once.
      {"an equal result on each side is one", {1}, {1, 1}, {1, 1}, {1, 1}},
      {"one of two equal results uploaded here", {1, 1}, {1}, {1, 1, 5}, {1, 5}},
      {"one of two equal results uploaded by the other", {1, 1}, {1, 1, 6}, {1}, {1, 6}},
      {"cut here", {5, 1, 4, 2, 3}, {5, 4, 6}, {5, 1, 4, 2, 3, 9}, {5, 4, 9, 6}},
      // A cut by the other from a view that lacked 8, which stays; what it cut does not come back.
      {"cut by the other", {5, 1, 4, 2, 3, 8}, {5, 1, 4, 2, 3, 8}, {5, 4, 8}, {5, 4, 8}},
      {"a kept result back at the front stays where the file has it", {1, 2, 3}, {2, 3}, {1, 2, 3, 8}, {2, 3, 8}},
      {"all gone on both sides", {1, 2}, {}, {}, {}},
      {"the base empty, the same result on both sides", {}, {1}, {1}, {1}},
      {"the base empty, different results", {}, {1}, {2}, {2, 1}},
  };
  for (const Case& c : cases) {
    Stored base, mine, file;
    base.pending = results(c.base);
    mine.pending = results(c.mine);
    file.pending = results(c.file);
    EXPECT_EQ(scores(merge_stored(base, mine, file).pending), c.merged) << c.name;
    // The games merge the same way.
    std::swap(base.games, base.pending);
    std::swap(mine.games, mine.pending);
    std::swap(file.games, file.pending);
    EXPECT_EQ(scores(merge_stored(base, mine, file).games), c.merged) << c.name;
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

// A file whose history is unknown loses nothing either side holds: mine, then what the file holds
// beyond it, whatever was uploaded or cut on either side.
TEST(UnionStored, LosesNothingEitherSideHolds) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> mine, file, merged;
  };
  const Case cases[] = {
      {"lost by the file, kept by mine", {1, 2, 3}, {1}, {1, 2, 3}},
      {"all of them lost", {1, 2}, {}, {1, 2}},
      {"the file's own after mine", {1, 2}, {9}, {1, 2, 9}},
      {"taken out here, back from the file", {2, 3}, {1, 2, 9}, {2, 3, 1, 9}},
      {"equal results counted", {1, 1, 2}, {1}, {1, 1, 2}},
      {"more equal ones in the file", {1}, {1, 1, 5}, {1, 1, 5}},
      {"mine empty", {}, {4, 4}, {4, 4}},
  };
  for (const Case& c : cases) {
    Stored mine, file;
    mine.player = uuid(1);
    mine.games = mine.pending = results(c.mine);
    file.games = file.pending = results(c.file);
    const Stored merged = union_stored(mine, file);
    EXPECT_EQ(scores(merged.games), c.merged) << c.name;
    EXPECT_EQ(scores(merged.pending), c.merged) << c.name;
  }
}

// The identity stays whole on our side, unless our profile has nothing of its own yet.
TEST(UnionStored, KeepsOurIdentityUnlessOursIsFresh) {
  struct Case {
    const char* name;
    std::string nickname;
    bool registered;
    std::vector<std::uint32_t> games, pending;
    bool fresh;  // the file's identity taken
  };
  const Case cases[] = {
      {"a fresh profile", "", false, {}, {}, true},
      {"a nickname, no result", "bob", false, {}, {}, false},
      {"a registered nickname", "bob", true, {}, {}, false},
      {"a result among the games", "", false, {1}, {}, false},
      {"a pending result", "", false, {}, {1}, false},
  };
  for (const Case& c : cases) {
    Stored mine, file;
    mine.player = uuid(1);
    mine.nickname = c.nickname;
    mine.nickname_synced = c.registered;
    mine.games = results(c.games);
    mine.pending = results(c.pending);
    mine.known = {"zed"};
    file.player = uuid(2);
    file.nickname = "ann";
    file.nickname_synced = true;
    file.games = file.pending = results({8});
    file.known = {"ann", "ZED"};
    const Stored merged = union_stored(mine, file);
    const Stored& identity = c.fresh ? file : mine;
    EXPECT_EQ(merged.player, identity.player) << c.name;
    EXPECT_EQ(merged.nickname, identity.nickname) << c.name;
    EXPECT_EQ(merged.nickname_synced, identity.nickname_synced) << c.name;
    EXPECT_EQ(merged.known, (std::vector<std::string>{"zed", "ann"})) << c.name;
    EXPECT_EQ(scores(merged.pending).back(), 8u) << c.name;
  }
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
      // The identity comes whole from one side: never an id from one and a nickname from the other.
      {"a nickname registered here on a fresh profile, the file another player's", {1, "", false}, {1, "newp", true},
       {2, "tester", true}, {1, "newp", true}},
      {"an id adopted here, another nickname chosen in the file", {1, "bob", true}, {2, "bob", true}, {1, "ann", true},
       {2, "bob", true}},
      {"registered here, the file now another player's with that nickname", {1, "bob", false}, {1, "bob", true},
       {2, "bob", false}, {2, "bob", false}},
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

// The real file system without flushes, whose renames of arcade.tmp over the player file fail while
// `failing` is set (as on a full or read-only disk at the last step, or a program ended just
// before it).
struct Files : file_io::FileSystem {
  bool failing = false;

  bool sync(int) override { return true; }
  bool rename(const fs::path& from, const fs::path& to) override {
    if (failing && to.filename() == "arcade.json") return false;
    return FileSystem::rename(from, to);
  }
};

// One program on the folder: its profile and its base.
struct Program {
  Stored profile;
  StoredBase base;
};

class SaveMerged : public ::testing::Test {
 protected:
  test_support::TempFolder tmp{"save-merged"};
  const fs::path file = tmp / "arcade.json";
  const fs::path record = tmp / SAVE_RECORD_FILE_NAME;
  Files files;

  void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string text(const fs::path& path) { return file_io::read_file(path).value_or("<missing>"); }
  std::string text() { return text(file); }
  Stored stored() { return parse_stored(text(), uuid(0)).value_or(Stored{}); }
  static Stored profile(std::vector<std::uint32_t> pending) {
    Stored s;
    s.player = uuid(1);
    s.pending = results(pending);
    return s;
  }
  // A program started on the folder: what it read.
  Program start() {
    Program p;
    p.profile = load_merged(file, p.base, files).value_or(Stored{});
    return p;
  }
  bool save(Program& p) { return save_merged(p.profile, p.base, file, files); }
  // The entries of the record.
  std::size_t entries() {
    const std::string r = text(record);
    return r.size() < SAVE_RECORD_HEADER_SIZE ? 0 : (r.size() - SAVE_RECORD_HEADER_SIZE) / SAVE_RECORD_LINE_SIZE;
  }
};

}  // namespace

TEST_F(SaveMerged, AFileAsTheBaseLeftItIsWrittenOverAsItIs) {
  Program a = start();
  a.profile = profile({1, 2, 3});
  ASSERT_TRUE(save(a));
  a.profile = profile({2, 3, 1});  // a kept result went back to the front: its order stands
  ASSERT_TRUE(save(a));
  EXPECT_EQ(text(), *serialize_stored(profile({2, 3, 1})));
  EXPECT_EQ(scores(a.profile.pending), (std::vector<std::uint32_t>{2, 3, 1}));
  EXPECT_EQ(a.base.text, text());
  // Each save noted its text in the record, the last one last.
  EXPECT_EQ(entries(), 2u);
  EXPECT_TRUE(a.base.place);
  EXPECT_EQ(SaveRecord::read(files, record, std::nullopt).place_of(digest_of(text())), a.base.place);
}

// What the other program took out (uploaded, cut) since this one's base stays out; what this one
// took out leaves; each side's new results are kept. A file of the base's length with one byte
// other is not the base (in the long lists, past the first 64 KiB compared).
TEST_F(SaveMerged, ALaterStateOfTheBaseIsMergedThreeWays) {
  for (const std::uint32_t before : {0u, 1000u}) {
    fs::remove(file);
    fs::remove(record);
    const std::vector<std::uint32_t> old(before, 7);
    auto with = [&old](std::vector<std::uint32_t> tail) {
      std::vector<std::uint32_t> v = old;
      v.insert(v.end(), tail.begin(), tail.end());
      return v;
    };
    Program a = start();
    a.profile = profile(with({1, 2}));
    ASSERT_TRUE(save(a));
    Program b = start();
    b.profile.pending = results(with({1, 3}));  // 2 uploaded there, 3 recorded: one byte other
    ASSERT_TRUE(save(b));
    ASSERT_EQ(text().size(), a.base.text->size());
    a.profile.pending = results(with({2, 5}));  // 1 uploaded here, 5 recorded
    ASSERT_TRUE(save(a));
    EXPECT_EQ(scores(stored().pending), with({3, 5})) << before;
    EXPECT_EQ(a.profile, stored()) << before;
    EXPECT_EQ(a.base.text, text()) << before;
    // And back: b's base is its own save, of which a's is a later state.
    b.profile.pending.push_back(result(6));
    ASSERT_TRUE(save(b));
    EXPECT_EQ(scores(stored().pending), with({3, 5, 6})) << before;
  }
}

// A file that the record does not list after this program's base is merged as a union: nothing
// either side holds is lost, and what the other took out comes back from this side.
TEST_F(SaveMerged, AnyOtherFileIsMergedAsAUnion) {
  struct Case {
    const char* name;
    // What happens to the folder after b's save, given the texts of the file and of the record
    // as a left them.
    std::function<void(const std::string& file_then, const std::string& record_then)> change;
    std::vector<std::uint32_t> merged;  // a's pending results after its save
  };
  const std::vector<std::uint32_t> three_way = {2, 3, 5}, as_union = {1, 2, 5, 3};
  const Case cases[] = {
      {"nothing: a later state", [](const std::string&, const std::string&) {}, three_way},
      {"the record deleted", [this](const std::string&, const std::string&) { fs::remove(record); },
       as_union},
      {"the record emptied", [this](const std::string&, const std::string&) { put(record, ""); },
       as_union},
      {"the record's last line cut short",
       [this](const std::string&, const std::string&) {
         const std::string r = text(record);
         put(record, r.substr(0, r.size() - 10));
       },
       as_union},
      {"a byte of the record's header other",
       [this](const std::string&, const std::string&) {
         std::string r = text(record);
         r[3] = 'X';
         put(record, r);
       },
       as_union},
      {"a folder in the record's place",
       [this](const std::string&, const std::string&) {
         fs::remove(record);
         fs::create_directory(record);
       },
       as_union},
      {"the record of another series",
       [this](const std::string&, const std::string&) {
         std::string r = text(record);
         r[13] = r[13] == '0' ? '1' : '0';
         put(record, r);
       },
       as_union},
      {"the file edited by hand",
       [this](const std::string&, const std::string&) {
         Stored s = stored();
         s.known = {"zed"};
         put(file, *serialize_stored(s));
       },
       as_union},
      {"a's text put back, with its record",
       [this](const std::string& file_then, const std::string& record_then) {
         put(file, file_then);
         put(record, record_then);
       },
       {1, 2, 5}},  // a's base: written over as it is
  };
  for (const Case& c : cases) {
    fs::remove_all(record);
    fs::remove(file);
    Program a = start();
    a.profile = profile({1, 2});
    ASSERT_TRUE(save(a)) << c.name;
    const std::string file_then = text(), record_then = text(record);
    Program b = start();
    b.profile.pending = results({2, 3});  // 1 uploaded there, 3 recorded
    ASSERT_TRUE(save(b)) << c.name;
    c.change(file_then, record_then);
    a.profile.pending = results({1, 2, 5});  // 5 recorded, a's view stale
    ASSERT_TRUE(save(a)) << c.name;
    EXPECT_EQ(scores(a.profile.pending), c.merged) << c.name;
    EXPECT_EQ(stored(), a.profile) << c.name;
  }
}

// An older text put back is no later state of a base that came after it: the program that wrote
// the newer text merges it as a union and loses nothing, whatever the record says.
TEST_F(SaveMerged, AnOlderTextPutBackIsMergedAsAUnionByThoseWhoHadReadOn) {
  for (const bool with_its_record : {false, true}) {
    fs::remove(record);
    Program a = start();
    a.profile = profile({1});
    ASSERT_TRUE(save(a));
    const std::string old_file = text(), old_record = text(record);
    Program b = start();
    for (const std::uint32_t n : {2u, 3u, 4u}) {
      b.profile.pending.push_back(result(n));
      ASSERT_TRUE(save(b));
    }
    put(file, old_file);
    if (with_its_record) put(record, old_record);
    a.profile.pending.push_back(result(5));
    ASSERT_TRUE(save(a));  // a's base was that very text: written over as it is
    EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{1, 5}));
    b.profile.pending.push_back(result(6));
    ASSERT_TRUE(save(b));
    EXPECT_EQ(sorted(scores(stored().pending)), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6})) << with_its_record;
  }
}

// The entry of a save goes into the record before its text is renamed into place: a save whose
// rename never happened (its program ended, or the rename failed) leaves an entry of a text that
// never landed. The next save, by any program, writes over that entry and still merges three ways.
TEST_F(SaveMerged, ASaveEndedBeforeItsRenameCostsNoUnion) {
  Program a = start();
  a.profile = profile({1, 2});
  ASSERT_TRUE(save(a));
  Program b = start();
  b.profile.pending = results({2, 3});  // 1 uploaded
  ASSERT_TRUE(save(b));
  const std::size_t before = entries();
  a.profile.pending = results({1, 2, 4});
  files.failing = true;
  EXPECT_FALSE(save(a));
  files.failing = false;
  EXPECT_EQ(entries(), before + 1);  // the entry of the text that never landed
  EXPECT_EQ(scores(a.profile.pending), (std::vector<std::uint32_t>{2, 3, 4}));  // merged, kept in memory
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3}));      // the file untouched
  b.profile.pending.push_back(result(5));
  ASSERT_TRUE(save(b));
  EXPECT_EQ(entries(), before + 1);  // written over
  ASSERT_TRUE(save(a));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3, 5, 4}));  // 1 not back
  // The same when the program whose rename failed is the next to save.
  a.profile.pending.push_back(result(6));
  files.failing = true;
  EXPECT_FALSE(save(a));
  files.failing = false;
  ASSERT_TRUE(save(a));
  b.profile.pending = results({2, 3, 5, 4, 6});
  b.profile.pending.erase(b.profile.pending.begin());  // 2 uploaded by b
  ASSERT_TRUE(save(b));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{3, 5, 4, 6}));
}

// A program starting while another saves: the other's saves wait for the folder's lock, which the
// load holds from its read of the player file to its read of the record, so that the text it takes
// as its base is the one the record lists. Its first save is then a later state of that base, and
// what the other uploaded in between stays uploaded.
TEST_F(SaveMerged, ALoadHoldsTheFolderAgainstSavesBetweenItsReads) {
  Program a = start();
  a.profile = profile({1, 2});
  ASSERT_TRUE(save(a));
  // The other program saves twice (1 uploaded, then 3 recorded) between the load's reads of the
  // file and of the record, as soon as the folder's lock lets it.
  struct SavesBetweenReads : Files {
    fs::path folder, record;
    std::function<void()> saves;
    int open_read(const fs::path& path) override {
      if (saves && path == record && !folder_locked()) std::exchange(saves, nullptr)();
      return Files::open_read(path);
    }
    bool folder_locked() const {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      if (fd >= 0) ::close(fd);
      return locked;
    }
  } loading;
  loading.folder = tmp.path();
  loading.record = record;
  loading.saves = [&] {
    a.profile.pending = results({2});
    ASSERT_TRUE(save(a));
    a.profile.pending = results({2, 3});
    ASSERT_TRUE(save(a));
  };
  Program b;
  b.profile = load_merged(file, b.base, loading).value();
  if (loading.saves) std::exchange(loading.saves, nullptr)();  // once the load let the folder go
  b.profile.pending.push_back(result(4));
  ASSERT_TRUE(save(b));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3, 4}));
}

// The record keeps its last entries: a program whose base left it merges as a union; the others
// still merge three ways.
TEST_F(SaveMerged, TheRecordKeepsItsLastEntries) {
  Program a = start(), b = start();
  a.profile = profile({1});
  ASSERT_TRUE(save(a));
  ASSERT_TRUE(save(b));
  Program c = start();
  for (std::uint64_t k = 0; k < SAVE_RECORD_MAX; ++k) {
    b.profile.games = results({std::uint32_t(k)});
    ASSERT_TRUE(save(b)) << k;
    ASSERT_LE(entries(), SAVE_RECORD_MAX) << k;
    if (k == 10) {
      ASSERT_TRUE(save(c));
    }
  }
  EXPECT_GE(entries(), SAVE_RECORD_KEPT);
  b.profile.pending.clear();  // 1 uploaded
  ASSERT_TRUE(save(b));
  c.profile.pending.push_back(result(2));
  ASSERT_TRUE(save(c));  // c's base left the record: a union, 1 back
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{1, 2}));
  ASSERT_TRUE(save(b));  // b reads it
  EXPECT_EQ(scores(b.profile.pending), (std::vector<std::uint32_t>{1, 2}));
  b.profile.pending = results({2});  // 1 uploaded again
  ASSERT_TRUE(save(b));
  c.profile.pending.push_back(result(3));
  ASSERT_TRUE(save(c));  // c's base is in the record now
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3}));
}

// A folder of an earlier version has no record: the programs that start on it lose nothing and
// undo no upload once each has saved.
TEST_F(SaveMerged, AFolderWithoutARecord) {
  ASSERT_TRUE(save_stored(profile({1, 2}), file));
  Program a = start(), b = start();
  EXPECT_FALSE(a.base.place);
  a.profile.pending.push_back(result(3));
  ASSERT_TRUE(save(a));
  b.profile.pending.push_back(result(4));
  ASSERT_TRUE(save(b));  // b's base in no record: a union, which holds all of it
  EXPECT_EQ(sorted(scores(stored().pending)), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  a.profile.pending = {};
  ASSERT_TRUE(save(a));
  a.profile.pending = results({4});  // 1, 2 and 3 uploaded
  ASSERT_TRUE(save(a));
  b.profile.pending.push_back(result(5));
  ASSERT_TRUE(save(b));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{4, 5}));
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
    if (c.content) put(file, c.content);
    StoredBase base = StoredBase::of(profile({1, 2}));
    Stored mine = profile({2, 5});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_merged(mine, base, file)) << c.content;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(), *serialize_stored(profile({2, 5}))) << c.content;
    EXPECT_EQ(base.text, serialize_stored(mine)) << c.content;
    // An unreadable file is kept aside as the start keeps it, with its one line.
    const std::vector<fs::path> kept = test_support::kept_copies(tmp.path());
    copies += c.kept ? 1 : 0;
    EXPECT_EQ(kept.size(), copies) << c.content;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.kept ? 1 : 0) << err;
    if (c.kept) {
      EXPECT_NE(err.find("gardé sous"), std::string::npos) << err;
      bool found = false;
      for (const fs::path& k : kept) found = found || file_io::read_file(k) == std::string(c.content);
      EXPECT_TRUE(found) << c.content;
    }
  }
}

// Without a base (the file was missing when the program started), a file another program wrote
// since is merged as a union; a fresh profile takes its identity, one with results keeps its own.
TEST_F(SaveMerged, WithoutABaseTheFileIsMergedAsAUnion) {
  Stored theirs = profile({1, 2});
  theirs.player = uuid(4);
  for (const bool fresh : {true, false}) {
    ASSERT_TRUE(save_stored(theirs, file));
    StoredBase none;
    Stored mine = profile(fresh ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{3});
    ASSERT_TRUE(save_merged(mine, none, file));
    EXPECT_EQ(scores(mine.pending), fresh ? scores(theirs.pending) : (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(mine.player, fresh ? uuid(4) : uuid(1));
    EXPECT_EQ(stored(), mine);
  }
}

TEST_F(SaveMerged, AFileWithoutAPlayerKeepsOurs) {
  StoredBase base = StoredBase::of(profile({}));
  put(file, R"({"pending": [{"score": 9, "wave": 1, "date": "2025-03-01T12:00:00Z"}]})");
  Stored mine = profile({});
  ASSERT_TRUE(save_merged(mine, base, file));
  EXPECT_EQ(mine.player, uuid(1));
  EXPECT_EQ(scores(mine.pending), (std::vector<std::uint32_t>{9}));
}

TEST_F(SaveMerged, AFailedWriteMergesOnceAndTheNextSaveLosesNothing) {
  Program a = start();
  a.profile = profile({1});
  ASSERT_TRUE(save(a));
  Program b = start();
  b.profile.pending.push_back(result(2));  // another program added 2
  ASSERT_TRUE(save(b));
  a.profile.pending = results({3});  // this one uploaded 1 and added 3
  // Its write fails before anything is noted: arcade.tmp cannot be made.
  fs::create_directory(tmp / "arcade.tmp");
  const std::string record_before = text(record);
  EXPECT_FALSE(save(a));
  EXPECT_EQ(text(record), record_before);
  EXPECT_EQ(scores(a.profile.pending), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{1, 2}));  // untouched
  // The base is now the file as read, so the retry neither loses 2 nor brings 1 back.
  fs::remove(tmp / "arcade.tmp");
  ASSERT_TRUE(save(a));
  EXPECT_EQ(scores(stored().pending), (std::vector<std::uint32_t>{2, 3}));
}
