// The shell's side of the online services: nickname rules, how each message changes the profile
// and the hall view, when syncs and registrations start, and the workers' messages without a
// web service to reach.
#include "app/online_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/stored.h"
#include "base/file_io.h"
#include "engine/i18n.h"
#include "online/registration.h"
#include "online/sync.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

Game result(std::string key, std::uint32_t score) {
  return Game{std::move(key), score, 1, UtcTime::from_civil(2025, 3, 1, 12, 0, 0, 0)};
}

Uuid uuid(std::uint8_t b) {
  Uuid u;
  u.bytes.fill(b);
  return u;
}

Entry row(std::uint32_t rank, std::uint32_t score) { return Entry{rank, "p", score, 1, 1, "zuvo", false, "FR"}; }

// An Online whose workers record what they were asked to start.
struct OnlineFixture : ::testing::Test {
  Online online;
  std::vector<SyncRequest> syncs;
  std::vector<RegisterRequest> registrations;
  test_support::TempFolder tmp{"online"};
  const fs::path dir = tmp.path();

  void SetUp() override {
    online.arcade_path = dir / "arcade.json";
    online.profile.player = uuid(1);
    online.workers.start_sync = [this](SyncRequest r) { syncs.push_back(std::move(r)); };
    online.workers.start_registration = [this](RegisterRequest r) { registrations.push_back(std::move(r)); };
  }

  void deliver(OnlineMsg::Synced m) { online.channel.sender.send(OnlineMsg{std::move(m)}); }
  void deliver(OnlineMsg::Board m) { online.channel.sender.send(OnlineMsg{std::move(m)}); }
  void deliver(OnlineMsg::Registered m) { online.channel.sender.send(OnlineMsg{std::move(m)}); }
};

}  // namespace

TEST(Nickname, Normalize) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   \t ", ""},
      {"ab", "ab"},
      {"  Jean  \t\u00a0Paul  ", "Jean Paul"},
      {"a\u3000b\u2028c\u0085d", "a b c d"},
      {"\u200bx", "\u200bx"},  // zero-width space is not White_Space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_nickname(in), out) << in;
}

TEST(Nickname, Validity) {
  const std::pair<std::string, bool> cases[] = {
      {"a", false},
      {"ab", true},
      {"abcdefghijklmnop", true},
      {"abcdefghijklmnopq", false},
      {"éééééééééééééééé", true},  // 16 code points in 32 bytes
      {"ééééééééééééééééé", false},
      {"Jean-Paul_2.0", true},
      {"a b", true},
      {"Ωμέγα", true},
      {"北京玩家", true},
      {"ＡＢＣ", true},    // full-width letters
      {"x²³", true},      // superscript digits (No)
      {"Ⅻx", true},       // a Roman numeral (Nl)
      {"٣٤", true},       // Arabic-Indic digits (Nd)
      {"l'as", false},
      {"a,b", false},
      {"me@x", false},
      {"ab😀", false},
      {"a\tb", false},
      {"ab\xff", false},  // broken UTF-8
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_nickname(text), valid) << text;
}

// Bad bytes are no white space: they stay in their word as they are, and make the text invalid.
TEST(Nickname, BadBytesStayInTheirWordAndAreInvalid) {
  const std::pair<std::string, std::string> normalized[] = {
      {" a\xFF b ", "a\xFF b"},
      {"\xE2\x80 b", "\xE2\x80 b"},
      {"\xE3\x80\xE3\x80\x80" "b", "\xE3\x80 b"},  // a cut sequence, then U+3000
      {"\xC2\xC2\xA0" "c", "\xC2 c"},                // a cut sequence, then U+00A0
      {"\xC2\xA0\xC2", "\xC2"},
      {"\xED\xA0\x80 \xF4\x90\x80\x80", "\xED\xA0\x80 \xF4\x90\x80\x80"},
  };
  for (const auto& [in, out] : normalized) EXPECT_EQ(normalize_nickname(in), out) << in;
  const std::pair<std::string, bool> valid[] = {
      {"ab\xE2\x82", false},
      {"\xC0\xAF" "ab", false},
      {"ab\xED\xA0\x80", false},
      {"ab\xF4\x90\x80\x80", false},
      {"ab\xEF\xBF\xBD", false},  // a real U+FFFD is no letter
      {"\xC3\xA9\xF0\x90\x80\x80", true},  // é and U+10000, a letter
  };
  for (const auto& [text, ok] : valid) EXPECT_EQ(is_valid_nickname(text), ok) << text;
}

TEST(Nickname, FoldIsFullLowerCase) {
  EXPECT_EQ(nickname_fold("ÉLodie"), nickname_fold("élodie"));
  EXPECT_NE(nickname_fold("anna"), nickname_fold("anne"));
}

TEST_F(OnlineFixture, SubmitStartsARegistrationOnlyForAValidNickname) {
  online.submit_nickname("  Zu   vo ");
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].nickname, "Zu vo");
  EXPECT_EQ(registrations[0].player, uuid(1));
  EXPECT_TRUE(online.nickname_status.is_checking());
  EXPECT_EQ(online.profile.nickname, "");  // changes only when the answer comes

  online.submit_nickname(" \t ");
  EXPECT_EQ(registrations.size(), 1u);
  ASSERT_TRUE(online.nickname_status.error_text());
  EXPECT_EQ(*online.nickname_status.error_text(), tr("PSEUDO INVALIDE"));

  online.frozen = true;
  online.nickname_status = NicknameStatus::idle();
  online.submit_nickname("Valid");
  EXPECT_EQ(registrations.size(), 1u);
  EXPECT_TRUE(online.nickname_status.is_idle());
}

TEST_F(OnlineFixture, OneSyncAtATimeAndNoneWhenFrozen) {
  online.profile.nickname = "bob";
  online.start_sync();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].key, "invaders");
  EXPECT_EQ(syncs[0].profile.nickname, "bob");
  EXPECT_TRUE(online.sync_running);
  EXPECT_EQ(online.hall_status, HallStatus::loading);
  online.start_sync();
  EXPECT_EQ(syncs.size(), 1u);

  Online frozen;
  frozen.frozen = true;
  frozen.workers = OnlineWorkers::none();
  frozen.start_sync();
  EXPECT_FALSE(frozen.sync_running);
  EXPECT_EQ(frozen.hall_status, HallStatus::idle);
}

// The folder's sync lock: the sync that takes it uploads, on the profile brought up to date with
// the file; one that finds it taken only fetches the board; it is let go once the sync's answer is
// handled, saved or not; a folder that takes no lock file syncs from the file too, and without a
// sync worker no lock is taken.
TEST_F(OnlineFixture, OneProgramAtATimeUploadsTheFoldersResults) {
  const fs::path lock = dir / "sync.lock";
  auto finish = [&](std::size_t done) {
    OnlineMsg::Synced m;
    m.done = done;
    m.pending = syncs.back().profile.pending;
    deliver(std::move(m));
    deliver(OnlineMsg::Board{online.hall_key, std::vector<Entry>{}, std::nullopt, false});
    EXPECT_TRUE(online.receive());
    EXPECT_FALSE(online.sync_running);
  };
  // Another program saves a result into the file.
  auto another_saves = [&](const Game& g) {
    Stored theirs = *parse_stored(*file_io::read_file(online.arcade_path), Uuid{});
    theirs.pending.push_back(g);
    ASSERT_TRUE(save_stored(theirs, online.arcade_path));
  };
  online.profile.nickname = "bob";
  online.profile.pending = {result("snake", 1)};
  online.save();
  another_saves(result("frog", 2));

  online.start_sync();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(syncs[0].upload);
  EXPECT_EQ(syncs[0].profile.pending, (std::vector<Game>{result("snake", 1), result("frog", 2)}));  // merged first
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::held_elsewhere);
  // Held while the upload runs; let go once its answer is handled.
  online.save();
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::held_elsewhere);
  finish(2);
  EXPECT_TRUE(online.profile.pending.empty());
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::taken);

  // Another program uploads: this sync only fetches the board.
  {
    const file_io::TryLock other(lock);
    ASSERT_TRUE(other.taken());
    online.start_sync();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[1].upload);
    finish(0);
  }

  // A removal that cannot be saved lets the lock go all the same: the other programs' syncs go on
  // (and may upload those results again).
  online.profile.pending = {result("snake", 3)};
  online.save();
  online.start_sync();
  ASSERT_TRUE(syncs[2].upload);
  const fs::path moved = dir / "moved";
  fs::rename(dir / "arcade.json", moved);
  fs::create_directory(dir / "arcade.json");  // a folder in the file's place: the save fails
  finish(1);
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::taken);
  fs::remove(dir / "arcade.json");
  fs::rename(moved, dir / "arcade.json");

  // A folder that takes no lock file: the sync uploads as it would alone, from the file.
  fs::remove(lock);
  fs::create_directory(lock);
  online.save();
  another_saves(result("frog", 4));
  online.start_sync();
  ASSERT_EQ(syncs.size(), 4u);
  EXPECT_TRUE(syncs[3].upload);
  EXPECT_EQ(syncs[3].profile.pending, std::vector<Game>{result("frog", 4)});
  finish(0);

  // No sync worker (the screenshots): nothing starts, and the lock stays free.
  fs::remove(lock);
  online.workers = OnlineWorkers::none();
  online.start_sync();
  EXPECT_EQ(syncs.size(), 4u);
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::taken);
}

// The lock goes only after the save of the sync's removals: another program's sync that took it
// before would find those results still pending in the file and upload them again. Without a sync
// worker the sync runs all the same (the hall loading until its board comes), no lock taken.
TEST_F(OnlineFixture, TheSyncLockGoesAfterTheRemovalsAreSaved) {
  const fs::path lock = dir / "sync.lock";
  // The file system of the save, looking at the lock as another program would at each rename.
  struct Observer : file_io::FileSystem {
    fs::path lock;
    std::vector<file_io::TryLock::State> seen;
    bool rename(const fs::path& from, const fs::path& to) override {
      seen.push_back(file_io::TryLock(lock).state());
      return FileSystem::rename(from, to);
    }
  } observer;
  observer.lock = lock;
  online.files = &observer;
  online.profile.nickname = "bob";
  online.profile.pending = {result("snake", 1)};
  online.save();
  online.start_sync();
  ASSERT_EQ(syncs.size(), 1u);
  ASSERT_TRUE(syncs[0].upload);
  observer.seen.clear();
  OnlineMsg::Synced m;
  m.done = 1;
  m.pending = syncs[0].profile.pending;
  deliver(std::move(m));
  EXPECT_TRUE(online.receive());
  ASSERT_FALSE(observer.seen.empty());
  for (const auto state : observer.seen) EXPECT_EQ(state, file_io::TryLock::State::held_elsewhere);
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::taken);
  EXPECT_TRUE(parse_stored(*file_io::read_file(online.arcade_path), Uuid{})->pending.empty());

  deliver(OnlineMsg::Board{online.hall_key, std::vector<Entry>{}, std::nullopt, false});
  online.receive();
  online.workers = OnlineWorkers::none();
  online.start_sync();
  EXPECT_TRUE(online.sync_running);
  EXPECT_EQ(online.hall_status, HallStatus::loading);
  EXPECT_EQ(file_io::TryLock(lock).state(), file_io::TryLock::State::taken);
}

// What a registration or a sync learnt of a nickname holds for the player it was asked for: a
// registration accepted brings that identity whole, whatever id the profile took meanwhile; a
// sync's news is dropped when the profile is another player now.
TEST_F(OnlineFixture, NewsOfANicknameHoldsForThePlayerItWasAskedFor) {
  struct Case {
    const char* name;
    OnlineMsg::Registered::Outcome outcome;
    Uuid player;  // afterwards
    bool registered;
  };
  const Case cases[] = {
      {"accepted: the id it was asked for", {"bob", true, std::nullopt}, uuid(1), true},
      {"accepted under an id handed back", {"bob", true, uuid(5)}, uuid(5), true},
      {"offline: the nickname kept, unregistered, for the id now", {"bob", false, std::nullopt}, uuid(2), false},
  };
  for (const Case& c : cases) {
    online.profile = {};
    online.profile.player = uuid(1);
    online.submit_nickname("bob");
    online.profile.player = uuid(2);  // another program's id, merged in meanwhile
    deliver(OnlineMsg::Registered{c.outcome});
    online.receive();
    EXPECT_EQ(online.profile.player, c.player) << c.name;
    EXPECT_EQ(online.profile.nickname, "bob") << c.name;
    EXPECT_EQ(online.profile.nickname_synced, c.registered) << c.name;
    deliver(OnlineMsg::Board{online.hall_key, std::nullopt, std::nullopt, false});
    online.receive();
  }

  online.profile = {};
  online.profile.player = uuid(1);
  online.profile.nickname = "bob";
  online.start_sync();
  online.profile.player = uuid(3);
  OnlineMsg::Synced m;
  m.nickname = "bob";
  m.synced = true;
  m.player = uuid(9);
  deliver(std::move(m));
  online.receive();
  EXPECT_EQ(online.profile.player, uuid(3));
  EXPECT_FALSE(online.profile.nickname_synced);
}

TEST_F(OnlineFixture, SyncedMessageTable) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pending;  // scores of the pending list when the message arrives
    std::vector<std::uint32_t> sent;     // the sync's own copy of the pending list
    std::size_t done;
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> after;
  };
  const Case cases[] = {
      {"all done", {1, 2, 3}, {1, 2, 3}, 3, {}, {}},
      {"done larger than its copy", {1, 2}, {1, 2}, 5, {}, {}},
      {"kept go back first", {1, 2, 3}, {1, 2, 3}, 3, {2}, {2}},
      {"added during the sync stay", {1, 2, 3, 4, 5}, {1, 2, 3}, 3, {}, {4, 5}},
      {"kept before the new ones", {1, 2, 3, 4, 5}, {1, 2, 3}, 3, {1, 3}, {1, 3, 4, 5}},
      {"nothing done", {1, 2}, {1, 2}, 0, {}, {1, 2}},
      {"empty", {}, {}, 0, {}, {}},
      // A save merged in other programs' results, or took out those another program uploaded:
      // the handled results leave by what they are, not by where they stand.
      {"others' results merged in before", {7, 1, 2, 8}, {1, 2}, 2, {}, {7, 8}},
      {"one already uploaded elsewhere", {2, 3}, {1, 2, 3}, 2, {}, {3}},
      {"only the handled part of the copy", {1, 2, 3}, {1, 2, 3}, 1, {}, {2, 3}},
      {"one of two equal results", {4, 1, 1}, {1, 1}, 1, {}, {4, 1}},
  };
  for (const Case& c : cases) {
    online.profile.pending.clear();
    for (auto s : c.pending) online.profile.pending.push_back(result("invaders", s));
    OnlineMsg::Synced m;
    m.done = c.done;
    for (auto s : c.sent) m.pending.push_back(result("invaders", s));
    for (auto s : c.kept) m.kept.push_back(result("invaders", s));
    deliver(std::move(m));
    EXPECT_TRUE(online.receive());
    std::vector<std::uint32_t> got;
    for (const Game& g : online.profile.pending) got.push_back(g.score);
    EXPECT_EQ(got, c.after) << c.name;
  }
  EXPECT_FALSE(online.receive());
  EXPECT_TRUE(fs::exists(online.arcade_path));  // each synced message saves
}

TEST_F(OnlineFixture, SyncedAppliesRegistrationOnlyToTheNicknameItWorkedFor) {
  struct Case {
    const char* name;
    std::string stored;  // the nickname when the message arrives
    bool stored_synced;
    std::string worked_for;
    bool synced, taken;
    bool after_synced;
    bool after_taken;
  };
  const Case cases[] = {
      {"registered", "bob", false, "bob", true, false, true, false},
      {"no longer registered", "bob", true, "bob", false, false, false, false},
      {"taken", "bob", true, "bob", false, true, false, true},
      {"empty nickname keeps its flag", "", false, "", true, false, false, false},
      {"newer nickname not marked registered", "alice", false, "bob", true, false, false, false},
      {"newer nickname not marked taken", "alice", true, "bob", false, true, true, false},
  };
  for (const Case& c : cases) {
    online.profile.nickname = c.stored;
    online.profile.nickname_synced = c.stored_synced;
    online.taken.reset();
    online.profile.pending = {result("invaders", 1), result("invaders", 2)};
    OnlineMsg::Synced m;
    m.nickname = c.worked_for;
    m.synced = c.synced;
    m.taken = c.taken;
    m.done = 1;
    m.pending = online.profile.pending;
    m.player = uuid(9);
    deliver(std::move(m));
    online.receive();
    EXPECT_EQ(online.profile.nickname_synced, c.after_synced) << c.name;
    EXPECT_EQ(online.taken.has_value(), c.after_taken) << c.name;
    if (c.after_taken) {
      EXPECT_EQ(*online.taken, c.stored);
    }
    // The uploads leave whatever the nickname; the id handed back with a registration goes with
    // the nickname it was registered for.
    EXPECT_EQ(online.profile.pending.size(), 1u) << c.name;
    EXPECT_EQ(online.profile.player, c.stored == c.worked_for ? uuid(9) : uuid(1)) << c.name;
    online.profile.player = uuid(1);
  }
}

TEST_F(OnlineFixture, BoardMessages) {
  online.start_sync();
  online.last_result = LastResult{120, std::nullopt};
  deliver(OnlineMsg::Board{"invaders", std::vector<Entry>{row(1, 500), row(2, 100)}, 7u, false});
  online.receive();
  EXPECT_EQ(online.hall.size(), 2u);
  EXPECT_EQ(online.rank, 7u);
  EXPECT_EQ(online.hall_status, HallStatus::loaded);
  EXPECT_FALSE(online.sync_running);
  EXPECT_EQ(online.last_result->rank, 7u);

  // A failed fetch keeps the rows.
  online.start_sync();
  deliver(OnlineMsg::Board{"invaders", std::nullopt, std::nullopt, false});
  online.receive();
  EXPECT_EQ(online.hall.size(), 2u);
  EXPECT_EQ(online.rank, 7u);
  EXPECT_EQ(online.hall_status, HallStatus::unreachable);

  // A game the service does not know: the board closes.
  online.start_sync();
  deliver(OnlineMsg::Board{"invaders", std::nullopt, std::nullopt, true});
  online.receive();
  EXPECT_TRUE(online.hall.empty());
  EXPECT_FALSE(online.rank);
  EXPECT_EQ(online.hall_status, HallStatus::closed);
  EXPECT_FALSE(online.sync_running);
}

TEST_F(OnlineFixture, BoardForAnotherGameRestartsTheSync) {
  online.hall = {row(1, 50)};
  online.start_sync();
  online.select_game("snake");  // a sync runs: only the view changes
  EXPECT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(online.hall.empty());
  EXPECT_EQ(online.hall_status, HallStatus::idle);
  deliver(OnlineMsg::Board{"invaders", std::vector<Entry>{row(1, 900)}, 1u, false});
  online.receive();
  EXPECT_TRUE(online.hall.empty());  // the stale board is dropped
  EXPECT_FALSE(online.rank);
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[1].key, "snake");
  EXPECT_TRUE(online.sync_running);
  EXPECT_EQ(online.hall_status, HallStatus::loading);
}

TEST_F(OnlineFixture, RegistrationOutcomes) {
  online.profile.known = {"Zed", "BOB", "a1", "a2", "a3", "a4", "a5", "a6"};
  online.taken = "bob";
  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Outcome{"Bob", true, uuid(5)}});
  online.receive();
  EXPECT_EQ(online.profile.nickname, "Bob");
  EXPECT_TRUE(online.profile.nickname_synced);
  EXPECT_FALSE(online.taken);
  EXPECT_EQ(online.profile.player, uuid(5));
  EXPECT_TRUE(online.nickname_status.is_idle());
  EXPECT_EQ(online.profile.known, (std::vector<std::string>{"Bob", "Zed", "a1", "a2", "a3", "a4", "a5", "a6"}));
  EXPECT_EQ(syncs.size(), 1u);  // a sync follows

  online.profile.known = {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};
  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Outcome{"New", false, std::nullopt}});
  online.receive();
  EXPECT_EQ(online.profile.nickname, "New");
  EXPECT_FALSE(online.profile.nickname_synced);
  EXPECT_EQ(online.profile.known.size(), 8u);
  EXPECT_EQ(online.profile.known.front(), "New");
  EXPECT_EQ(online.profile.known.back(), "k7");
  ASSERT_TRUE(online.nickname_status.error_text());
  EXPECT_EQ(*online.nickname_status.error_text(), tr("HORS LIGNE : PSEUDO GARDÉ, VALIDÉ PLUS TARD"));

  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Refusal{"PRIS"}});
  online.receive();
  EXPECT_EQ(*online.nickname_status.error_text(), "PRIS");
  EXPECT_EQ(online.profile.nickname, "New");
}

TEST_F(OnlineFixture, BestScoreOfTheHallGame) {
  EXPECT_EQ(online.best_score(), 0u);
  online.profile.games = {result("invaders", 40), result("snake", 900), result("invaders", 70)};
  EXPECT_EQ(online.best_score(), 70u);
  online.hall = {row(1, 65)};
  EXPECT_EQ(online.best_score(), 70u);
  online.hall = {row(1, 80)};
  EXPECT_EQ(online.best_score(), 80u);
}

TEST(OfflineWorkers, SyncAndRegistrationReportAnUnreachableService) {
  struct Case {
    std::string nickname;
    bool registered;
  };
  for (const Case& c : {Case{"", false}, Case{"bob", false}, Case{"bob", true}}) {
    auto ch = Channel<OnlineMsg>::make();
    Stored profile;
    profile.nickname = c.nickname;
    profile.nickname_synced = c.registered;
    profile.pending = {result("invaders", 10)};
    sync_thread(SyncRequest{ch.sender, profile, "zuvris"}, WebService{});
    auto first = ch.receiver.try_recv();
    auto second = ch.receiver.try_recv();
    ASSERT_TRUE(first && second);
    const auto* synced = std::get_if<OnlineMsg::Synced>(&first->value);
    ASSERT_TRUE(synced);
    EXPECT_TRUE(synced->kept.empty());
    EXPECT_EQ(synced->done, 0u);
    EXPECT_EQ(synced->synced, c.registered);
    EXPECT_FALSE(synced->taken);
    EXPECT_FALSE(synced->player);
    EXPECT_EQ(synced->nickname, c.nickname);
    const auto* board = std::get_if<OnlineMsg::Board>(&second->value);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->key, "zuvris");
    EXPECT_FALSE(board->entries);
    EXPECT_FALSE(board->unknown_game);
    EXPECT_FALSE(ch.receiver.try_recv());
  }

  auto ch = Channel<OnlineMsg>::make();
  registration_thread(RegisterRequest{ch.sender, "Bob", uuid(3)}, WebService{});
  auto msg = ch.receiver.try_recv();
  ASSERT_TRUE(msg);
  const auto& reg = std::get<OnlineMsg::Registered>(msg->value);
  const auto& outcome = std::get<OnlineMsg::Registered::Outcome>(reg.value);
  EXPECT_EQ(outcome.nickname, "Bob");
  EXPECT_FALSE(outcome.accepted);
  EXPECT_FALSE(outcome.player);
}

TEST(OfflineWorkers, ThreadsDeliverAndSurviveAGoneReceiver) {
  Online online;  // the real detached threads
  online.profile.nickname = "bob";
  online.start_sync();
  auto synced = online.channel.receiver.recv_for(std::chrono::seconds(5));
  auto board = online.channel.receiver.recv_for(std::chrono::seconds(5));
  ASSERT_TRUE(synced && board);
  EXPECT_TRUE(std::holds_alternative<OnlineMsg::Board>(board->value));

  // A worker whose App is gone drops its message without harm.
  auto ch = Channel<OnlineMsg>::make();
  Sender<OnlineMsg> tx = ch.sender;
  ch.receiver.disconnect();
  std::thread t(registration_thread, RegisterRequest{tx, "Bob", uuid(1)}, WebService{});
  t.join();
}

TEST(Identity, HoldsACopyUnderItsLock) {
  IDENTITY.set(Identity{uuid(2), "bob"});
  auto id = current_identity();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->nickname, "bob");
  IDENTITY.set(std::nullopt);
  EXPECT_FALSE(current_identity());
}
