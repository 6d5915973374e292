// Several programs on one data folder: the merge of a program's profile into what the others
// saved (results as multisets, the player's id and nickname, the known nicknames), and the save
// that reads, merges and writes under one lock. The Apps of separate programs on one folder:
// several_programs_test.cpp.
#include "app/stored_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/stored.h"
#include "base/file_io.h"
#include "support/player_file.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

using test_support::result;
using test_support::results;
using test_support::scores;
using test_support::uuid;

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
      {"a kept result back at the front stays where the file has it", {1, 2, 3}, {2, 3}, {1, 2, 3, 8}, {2, 3, 8}},
      {"all gone on both sides", {1, 2}, {}, {}, {}},
      {"the base empty, the same result on both sides", {}, {1}, {1}, {1}},
      {"the base empty, different results", {}, {1}, {2}, {2, 1}},
  };
  for (const Case& c : cases) {
    // Merged as pending lists, a result leaving one only by its upload: the games hold every result
    // each side has seen (the base's and its own new ones), so that the file came from the base.
    Stored base, mine, file;
    base.pending = base.games = results(c.base);
    mine.pending = results(c.mine);
    file.pending = results(c.file);
    for (Stored* side : {&mine, &file}) {
      std::vector<Game> added = side->pending;
      remove_results(added, base.pending);
      side->games = base.games;
      side->games.insert(side->games.end(), added.begin(), added.end());
    }
    EXPECT_EQ(scores(merge_stored(base, mine, file).pending), c.merged) << c.name;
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
  // A hundred results scoring n.
  const auto hundred = [](std::uint32_t n) { return std::vector<std::uint32_t>(RESULTS_AFTER_CUT, n); };
  struct Side {
    std::uint8_t player;
    std::string nickname;
    bool registered;
    std::vector<std::uint32_t> games, pending;
    std::vector<std::string> known = {};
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
      // A fresh profile written over a damaged file knows no nickname.
      {"a registered nickname, not in the file", {1, "bob", true, {}, {}}, {2, "", false, {}, {}}, true},
      {"the registered nickname registered in the file", {1, "bob", true, {}, {}}, {2, "bob", true, {}, {}}, false},
      {"compared in lower case", {1, "Bob", true, {1}, {}}, {2, "BOB", true, {}, {}}, false},
      // A fresh profile on which the player typed the same nickname, refused as taken.
      {"the nickname in the file, not registered there", {1, "bob", true, {}, {}}, {2, "bob", false, {}, {}}, true},
      {"the nickname in the file, not registered there, known there", {1, "bob", true, {}, {}},
       {2, "bob", false, {}, {}, {"bob"}}, true},
      {"a fresh profile that registered another nickname", {1, "bob", true, {}, {}}, {2, "ann", true, {}, {}}, true},
      // Our registration of another nickname, which handed back another id.
      {"another registered nickname, ours among the known ones", {1, "bob", true, {}, {}},
       {2, "ann", true, {}, {}, {"ann", "bob"}}, false},
      // Our new identity: a fresh id, no nickname, the known ones kept.
      {"no nickname, ours among the known ones", {1, "bob", true, {}, {}}, {2, "", false, {}, {}, {"bob"}}, false},
      {"the known ones compared in lower case", {1, "Bob", true, {}, {}}, {2, "", false, {}, {}, {"joe", "BOB"}}, false},
      // A fresh program on which our nickname was typed again while the service was out of reach:
      // with results of ours at stake, only they tell.
      {"results, none in the file, ours among its known ones", {1, "bob", true, {1}, {1}},
       {2, "bob", false, {}, {}, {"bob"}}, true},
      // Our results uploaded, then cut by 100 better ones, and another nickname registered under
      // an id the service handed back, or a new identity: our nickname among the known ones tells.
      {"results all gone to the cut, ours among the known ones", {1, "bob", true, {1, 2}, {1, 2}},
       {2, "ann", true, hundred(9), {}, {"ann", "bob"}}, false},
      {"results all gone to the cut, a new identity", {1, "bob", true, {1, 2}, {2}},
       {2, "", false, hundred(9), {}, {"bob"}}, false},
      {"results all gone to the cut, ours not known", {1, "bob", true, {1, 2}, {1, 2}},
       {2, "ann", true, hundred(9), {}}, true},
      {"results that no cut took, ours among the known ones", {1, "bob", true, {1, 2}, {1, 2}},
       {2, "ann", true, {9, 9}, {}, {"ann", "bob"}}, true},
      {"a base whose results are all pending, gone by uploads", {1, "bob", true, {}, {1, 2}},
       {2, "ann", true, hundred(9), {}, {"ann", "bob"}}, false},
      {"a base whose results are all pending, no upload could take them", {1, "bob", true, {}, {1, 2}},
       {2, "ann", true, {9}, {}, {"ann", "bob"}}, true},
      // An empty nickname marked registered is no nickname: nothing to lose.
      {"an empty nickname marked registered", {1, "", true, {}, {}}, {2, "", false, {}, {}}, false},
      // Our nickname registered under the file's id, unregistered in the base: the service's
      // profile of that nickname, a later state of ours.
      {"our unregistered nickname registered in the file", {1, "bob", false, {1}, {1}}, {2, "bob", true, {}, {}},
       false},
  };
  auto stored = [](const Side& s) {
    Stored r;
    r.player = uuid(s.player);
    r.nickname = s.nickname;
    r.nickname_synced = s.registered;
    r.games = results(s.games);
    r.pending = results(s.pending);
    r.known = s.known;
    return r;
  };
  for (const Case& c : cases) EXPECT_EQ(is_another_profile(stored(c.base), stored(c.file)), c.another) << c.name;
  // The merge then takes the file's identity, or keeps ours.
  const Case& later = cases[17], &other = cases[19];
  ASSERT_STREQ(later.name, "results all gone to the cut, ours among the known ones");
  ASSERT_STREQ(other.name, "results all gone to the cut, ours not known");
  EXPECT_EQ(merge_stored(stored(later.base), stored(later.base), stored(later.file)).player, uuid(2));
  EXPECT_EQ(merge_stored(stored(other.base), stored(other.base), stored(other.file)).player, uuid(1));

  // A result that differs from the base's in its date only is not the base's.
  Stored base = stored({1, "", false, {1}, {}});
  Stored file = stored({2, "", false, {1}, {}});
  EXPECT_FALSE(is_another_profile(base, file));
  file.games[0].date.nanos = 1;
  EXPECT_TRUE(is_another_profile(base, file));
}

// A program takes a result out of the file only by its upload (out of pending, still among the
// games) or by the cut to the best results (out of the games, as many better ones staying): a
// file that lost one of the base's otherwise did not come from the base.
TEST(MergeStored, CameFromBase) {
  const Game other_wave{"invaders", 7, 2, test_support::RESULT_DATE};
  std::vector<Game> hundred_of_7, hundred_of_9, ninety_nine_of_60;
  for (std::size_t k = 0; k < RESULTS_AFTER_CUT; ++k) {
    hundred_of_7.push_back(result(7));
    hundred_of_9.push_back(result(9));
  }
  ninety_nine_of_60 = std::vector<Game>(RESULTS_AFTER_CUT - 1, result(60));
  ninety_nine_of_60.push_back(result(10));
  const std::vector<Game> ninety_eight_of_9(RESULTS_AFTER_CUT - 2, result(9));
  // A list with more results.
  const auto with = [](std::vector<Game> list, const std::vector<std::uint32_t>& more) {
    for (const std::uint32_t n : more) list.push_back(result(n));
    return list;
  };
  // Fifty games of 60 more, and maybe one more result.
  const auto fifty_of_60_and = [](std::vector<Game> list, std::optional<std::uint32_t> more = std::nullopt) {
    list.insert(list.end(), RESULTS_AFTER_CUT / 2, result(60));
    if (more) list.push_back(result(*more));
    return list;
  };
  struct Case {
    const char* name;
    std::vector<Game> base_games, base_pending, file_games, file_pending;
    bool from_base;
  };
  const Case cases[] = {
      {"the base empty", {}, {}, {}, {}, true},
      {"nothing lost, more added", results({1, 2}), results({2}), results({1, 2, 3}), results({2, 3}), true},
      {"a pending result uploaded: still among the games", results({2}), results({2}), results({2}), {}, true},
      {"a pending result gone from both lists", results({2}), results({2}), results({5}), results({5}), false},
      {"a pending result never among the games, gone", {}, results({4}), results({4}), {}, true},
      {"one of two equal pending results gone", {}, results({4, 4}), {}, results({4}), false},
      {"a game gone from a list too short for a cut", results({1}), {}, results({5}), {}, false},
      {"a game cut: 100 better ones stay", results({1}), {}, hundred_of_9, {}, true},
      {"a game cut among equal scores", {other_wave}, {}, hundred_of_7, {}, true},
      {"a game gone that would have stayed among the best 100", results({50}), {}, ninety_nine_of_60, {}, false},
      {"a pending result uploaded, then cut", {}, results({3}), hundred_of_9, {}, true},
      {"one of two equal games gone from a short list", results({1, 1}), {}, results({1}), {}, false},
      // A cut keeps no more than 100 of the games it found.
      {"150 games, the lowest gone: no cut since", fifty_of_60_and(hundred_of_9, 5), {}, fifty_of_60_and(hundred_of_9),
       {}, false},
      {"a game of the base scoring less still there", with(ninety_eight_of_9, {3, 2}), {}, with(hundred_of_9, {2}), {},
       false},
      {"cut with the 100 better ones, more of them since", with(hundred_of_9, {3, 2}), {}, with(hundred_of_9, {40}), {},
       true},
      // An upload is never undone.
      {"pending again what the base had uploaded", results({4, 5}), results({5}), results({4, 5}), results({4, 5}),
       false},
      {"a new result pending", results({4}), {}, results({4, 6}), results({6}), true},
  };
  for (const Case& c : cases) {
    Stored base, file;
    base.games = c.base_games;
    base.pending = c.base_pending;
    file.games = c.file_games;
    file.pending = c.file_pending;
    EXPECT_EQ(came_from_base(base, file), c.from_base) << c.name;
  }
}

// A file written over a damaged one lost results no program took out: merged without removals,
// though what this program itself took out since the base stays out.
TEST(MergeStored, AFileThatDidNotComeFromTheBaseLosesNoneOfMine) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> base, mine, file, merged;
  };
  const Case cases[] = {
      {"lost by the file, kept by mine", {1, 2}, {1, 2, 3}, {1}, {1, 2, 3}},
      {"all of them lost", {1, 2}, {1, 2}, {}, {1, 2}},
      {"the file's own kept first", {1, 2}, {1, 2}, {9}, {9, 1, 2}},
      {"what mine took out since stays out", {1, 2}, {2, 3}, {1, 9}, {9, 2, 3}},
      {"equal results counted", {1, 1, 2}, {1, 1, 2}, {1}, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    // Both lists alike: the file's games lost the same results as its pending list.
    Stored base, mine, file;
    base.games = base.pending = results(c.base);
    mine.games = mine.pending = results(c.mine);
    file.games = file.pending = results(c.file);
    ASSERT_FALSE(came_from_base(base, file)) << c.name;
    const Stored merged = merge_stored(base, mine, file);
    EXPECT_EQ(scores(merged.games), c.merged) << c.name;
    EXPECT_EQ(scores(merged.pending), c.merged) << c.name;
  }
}

// A result this program holds pending from an older read, which the file shows uploaded (among its
// games, no longer pending), is not added back, whether or not the file came from the base.
TEST(MergeStored, AResultTheFileShowsUploadedIsNotAddedBack) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> base;  // pending and among the games
    std::vector<std::uint32_t> file_games, file_pending;
    std::vector<std::uint32_t> merged;
  };
  const Case cases[] = {
      // The base knew nothing of 7, which mine holds pending, as a read before a failed save left it.
      {"from the base", {}, {7}, {}, {}},
      {"from the base, 7 still pending in the file", {}, {7}, {7}, {7}},
      // The file lost 1 as no program removes a result: not from the base.
      {"not from the base", {1}, {7}, {}, {1}},
  };
  for (const Case& c : cases) {
    Stored base, mine, file;
    base.games = base.pending = results(c.base);
    mine.games = mine.pending = results(c.base);
    mine.games.push_back(result(7));
    mine.pending.push_back(result(7));
    file.games = results(c.file_games);
    file.pending = results(c.file_pending);
    EXPECT_EQ(scores(merge_stored(base, mine, file).pending), c.merged) << c.name;
  }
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
  // Another program's result 3 in place of 2 among the pending ones changes one byte; in the long
  // lists, past the first 64 KiB read.
  for (const std::uint32_t before : {0u, 1000u}) {
    std::vector<std::uint32_t> numbers(before, 7);
    auto with = [&numbers](std::vector<std::uint32_t> tail) {
      std::vector<std::uint32_t> v = numbers;
      v.insert(v.end(), tail.begin(), tail.end());
      return v;
    };
    // 2 uploaded by the other program: still among the games, which hold 2 and 3 throughout.
    const auto with_games = [](Stored s) {
      s.games = results({2, 3});
      return s;
    };
    StoredBase base = StoredBase::of(with_games(profile(with({1, 2}))));
    ASSERT_TRUE(save_stored(with_games(profile(with({1, 3}))), file));
    ASSERT_EQ(text().size(), base.text->size());
    Stored mine = with_games(profile(with({1, 2, 5})));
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
