// The shell's side of the online services: nickname rules, how each message changes the profile
// and the hall view, when syncs and registrations start, and the workers' messages without a
// web service to reach.
#include "app/online_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/stored.h"
#include "base/file_io.h"
#include "engine/i18n.h"
#include "online/registration.h"
#include "online/sync.h"
#include "support/fake_service.h"
#include "support/temp_folder.h"
#include "support/web_service.h"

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
  // Answers a registration as its thread does, naming the player it was asked for.
  void answer(const RegisterRequest& r, std::variant<OnlineMsg::Registered::Refusal, OnlineMsg::Registered::Outcome> v) {
    deliver(OnlineMsg::Registered{std::move(v), r.player});
  }
};

// The player file's identity as each save put it in place: every text renamed over arcade.json.
struct RenamedIdentities : file_io::FileSystem {
  struct Seen {
    Uuid player;
    std::string nickname;
    bool registered = false;
  };
  std::vector<Seen> seen;
  bool rename(const fs::path& from, const fs::path& to) override {
    if (const auto text = file_io::read_file(from))
      if (const auto s = parse_stored(*text, Uuid{})) seen.push_back({s->player, s->nickname, s->nickname_synced});
    return FileSystem::rename(from, to);
  }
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

// What a registration or a sync learnt of a nickname holds for the player it was asked for: once
// the profile is another player, a registration's answer is dropped whole, whatever it says, and
// so is a sync's news.
TEST_F(OnlineFixture, NewsOfANicknameHoldsForThePlayerItWasAskedFor) {
  struct Case {
    const char* name;
    OnlineMsg::Registered::Outcome outcome;
  };
  const Case cases[] = {
      {"accepted for the id it was asked for", {"bob", true, std::nullopt}},
      {"accepted under an id handed back", {"bob", true, uuid(5)}},
      {"offline", {"bob", false, std::nullopt}},
  };
  for (const Case& c : cases) {
    online.profile = {};
    online.profile.player = uuid(1);
    online.submit_nickname("bob");
    online.profile.player = uuid(2);  // another program's id, merged in meanwhile
    answer(registrations.back(), c.outcome);
    online.receive();
    EXPECT_EQ(online.profile.player, uuid(2)) << c.name;
    EXPECT_EQ(online.profile.nickname, "") << c.name;
    EXPECT_FALSE(online.profile.nickname_synced) << c.name;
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
  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Outcome{"Bob", true, uuid(5)}, uuid(1)});
  online.receive();
  EXPECT_EQ(online.profile.nickname, "Bob");
  EXPECT_TRUE(online.profile.nickname_synced);
  EXPECT_FALSE(online.taken);
  EXPECT_EQ(online.profile.player, uuid(5));
  EXPECT_TRUE(online.nickname_status.is_idle());
  EXPECT_EQ(online.profile.known, (std::vector<std::string>{"Bob", "Zed", "a1", "a2", "a3", "a4", "a5", "a6"}));
  EXPECT_EQ(syncs.size(), 1u);  // a sync follows

  online.profile.known = {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};
  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Outcome{"New", false, std::nullopt}, uuid(5)});
  online.receive();
  EXPECT_EQ(online.profile.nickname, "New");
  EXPECT_FALSE(online.profile.nickname_synced);
  EXPECT_EQ(online.profile.known.size(), 8u);
  EXPECT_EQ(online.profile.known.front(), "New");
  EXPECT_EQ(online.profile.known.back(), "k7");
  ASSERT_TRUE(online.nickname_status.error_text());
  EXPECT_EQ(*online.nickname_status.error_text(), tr("HORS LIGNE : PSEUDO GARDÉ, VALIDÉ PLUS TARD"));

  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Refusal{"PRIS"}, uuid(5)});
  online.receive();
  EXPECT_EQ(*online.nickname_status.error_text(), "PRIS");
  EXPECT_EQ(online.profile.nickname, "New");

  // An answer that names no player it was asked for holds for none.
  deliver(OnlineMsg::Registered{OnlineMsg::Registered::Outcome{"Zed", true, std::nullopt}});
  online.receive();
  EXPECT_EQ(online.profile.nickname, "New");
  EXPECT_FALSE(online.profile.nickname_synced);
  EXPECT_EQ(*online.nickname_status.error_text(), "PRIS");
}

// Every kind of answer the registration thread gives, for the player it was asked for, shows its
// text: the service's refusals, the answers that keep the nickname offline, an acceptance (with
// the id the service handed back).
TEST_F(OnlineFixture, EveryRegistrationAnswerShowsForThePlayerItWasAskedFor) {
  const std::string handed = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  struct Case {
    const char* name;
    std::optional<fake::Reply> reply;  // none: the service is out of reach
    std::optional<std::string> text;   // the status's text; none: idle
    std::string nickname;              // the profile's, after the answer
    Uuid player;
  };
  const std::string offline = tr("HORS LIGNE : PSEUDO GARDÉ, VALIDÉ PLUS TARD");
  const Case cases[] = {
      {"taken", fake::Reply::json(409, R"({"ok":false})"), tr("CE PSEUDO EST DÉJÀ PRIS"), "", uuid(1)},
      {"too many requests", fake::Reply::json(429, R"({"ok":false})"),
       tr("TROP DE DEMANDES : RÉESSAYEZ DANS UNE HEURE"), "", uuid(1)},
      {"a server error", fake::Reply::json(500, R"({"ok":false})"), offline, "Bob", uuid(1)},
      {"out of reach", std::nullopt, offline, "Bob", uuid(1)},
      {"accepted", fake::Reply::json(200, R"({"ok":true})"), std::nullopt, "Bob", uuid(1)},
      {"accepted under another id", fake::Reply::json(200, R"({"ok":true,"player":")" + handed + R"("})"),
       std::nullopt, "Bob", *Uuid::parse(handed)},
  };
  fake::FakeService service;
  for (const Case& c : cases) {
    online.profile = {};
    online.profile.player = uuid(1);
    registrations.clear();
    online.submit_nickname("Bob");
    ASSERT_EQ(registrations.size(), 1u) << c.name;
    if (c.reply) service.route("POST", "/api/player", *c.reply);
    registration_thread(std::move(registrations[0]), c.reply ? fake::service_at(service) : WebService{});
    online.receive();
    if (c.text) {
      ASSERT_TRUE(online.nickname_status.error_text()) << c.name;
      EXPECT_EQ(*online.nickname_status.error_text(), *c.text) << c.name;
    } else {
      EXPECT_TRUE(online.nickname_status.is_idle()) << c.name;
    }
    EXPECT_EQ(online.profile.nickname, c.nickname) << c.name;
    EXPECT_EQ(online.profile.nickname_synced, !c.text) << c.name;
    EXPECT_EQ(online.profile.player, c.player) << c.name;
    EXPECT_EQ(online.registrations_in_flight, 0u) << c.name;
  }
}

// Two registrations in flight for one player, answered in either order, one or both handed another
// id: the first answer moves the profile, the second is taken only while the profile is still the
// player it was asked for. Every text saved pairs a registered nickname with the id the service
// registered it under, and the id and nickname an answer brings reach the file in one write.
TEST_F(OnlineFixture, TwoRegistrationsInFlightAnsweredInEitherOrder) {
  struct Case {
    const char* name;
    std::optional<Uuid> ann_handed, joe_handed;
    bool joe_first;
    Identity after;
  };
  const Case cases[] = {
      {"ann handed another id, answered first", uuid(5), std::nullopt, false, {uuid(5), "ann"}},
      {"ann handed another id, answered last", uuid(5), std::nullopt, true, {uuid(5), "ann"}},
      {"both for the id asked for, in order", std::nullopt, std::nullopt, false, {uuid(1), "joe"}},
      {"both for the id asked for, joe first", std::nullopt, std::nullopt, true, {uuid(1), "ann"}},
      {"both handed ids, ann first", uuid(5), uuid(6), false, {uuid(5), "ann"}},
      {"both handed ids, joe first", uuid(5), uuid(6), true, {uuid(6), "joe"}},
  };
  for (const Case& c : cases) {
    RenamedIdentities files;
    online.files = &files;
    online.profile = {};
    online.profile.player = uuid(1);
    online.profile.nickname = "old";
    online.profile.nickname_synced = true;
    online.save();
    registrations.clear();
    online.submit_nickname("ann");
    online.submit_nickname("joe");
    ASSERT_EQ(registrations.size(), 2u);
    // Whom the service registered each nickname under.
    const std::map<std::string, Uuid> owner = {
        {"old", uuid(1)}, {"ann", c.ann_handed.value_or(uuid(1))}, {"joe", c.joe_handed.value_or(uuid(1))}};
    const auto ann = [&] { answer(registrations[0], OnlineMsg::Registered::Outcome{"ann", true, c.ann_handed}); };
    const auto joe = [&] { answer(registrations[1], OnlineMsg::Registered::Outcome{"joe", true, c.joe_handed}); };
    if (c.joe_first) {
      joe();
      online.receive();
      ann();
    } else {
      ann();
      online.receive();
      joe();
    }
    online.receive();
    EXPECT_EQ((Identity{online.profile.player, online.profile.nickname}), c.after) << c.name;
    EXPECT_TRUE(online.profile.nickname_synced) << c.name;
    EXPECT_TRUE(online.nickname_status.is_idle()) << c.name;
    EXPECT_EQ(online.registrations_in_flight, 0u) << c.name;
    ASSERT_FALSE(files.seen.empty()) << c.name;
    for (const auto& s : files.seen) {
      ASSERT_TRUE(s.registered) << c.name;
      EXPECT_EQ(owner.at(s.nickname), s.player) << c.name << ": " << s.nickname << " saved with another id";
    }
    const auto& last = files.seen.back();
    EXPECT_EQ((Identity{last.player, last.nickname}), c.after) << c.name;
    online.files = &file_io::posix();
    deliver(OnlineMsg::Board{online.hall_key, std::nullopt, std::nullopt, false});
    online.receive();
  }
}

// Every answer of a registration asked for an identity the profile left (a new identity, an id a
// sync adopted) is dropped whole: no nickname, id, flag or text of it. The status leaves checking
// once the last registration in flight was answered, and then says so for the nickname screen;
// an answer for the profile's player still shows, and a registration never started is not waited
// for.
TEST_F(OnlineFixture, AnswersForAnIdentityTheProfileLeftAreDropped) {
  using Registered = OnlineMsg::Registered;
  using Answer = std::variant<Registered::Refusal, Registered::Outcome>;
  const Answer answers[] = {
      Registered::Outcome{"ann", true, std::nullopt},
      Registered::Outcome{"ann", true, uuid(5)},
      Registered::Outcome{"ann", false, std::nullopt},
      Registered::Refusal{"PRIS"},
  };
  for (const Answer& a : answers) {
    const std::string name = std::holds_alternative<Registered::Refusal>(a) ? "refusal" : "outcome";
    online.profile = {};
    online.profile.player = uuid(1);
    online.save();
    registrations.clear();
    online.submit_nickname("ann");
    online.profile.player = uuid(2);  // a new identity, saved
    online.nickname_status = NicknameStatus::idle();
    online.save();
    const std::string saved = *file_io::read_file(online.arcade_path);
    answer(registrations[0], a);
    online.receive();
    EXPECT_EQ(online.profile.player, uuid(2)) << name;
    EXPECT_EQ(online.profile.nickname, "") << name;
    EXPECT_FALSE(online.profile.nickname_synced) << name;
    EXPECT_TRUE(online.profile.known.empty()) << name;
    EXPECT_TRUE(online.nickname_status.is_idle()) << name;
    EXPECT_FALSE(online.registration_dropped) << name << ": the status was not checking";
    EXPECT_EQ(*file_io::read_file(online.arcade_path), saved) << name;

    // ann for the old identity, then joe for the new one: joe's answer counts, in either order.
    for (const bool joe_first : {false, true}) {
      online.profile = {};
      online.profile.player = uuid(1);
      registrations.clear();
      online.submit_nickname("ann");
      online.profile.player = uuid(2);
      online.submit_nickname("joe");
      ASSERT_EQ(registrations.size(), 2u);
      const Answer joe = Registered::Refusal{"JOE PRIS"};
      answer(registrations[joe_first ? 1 : 0], joe_first ? joe : a);
      online.receive();
      EXPECT_EQ(online.nickname_status.is_checking(), !joe_first) << name << ": ann's answer ended the wait";
      answer(registrations[joe_first ? 0 : 1], joe_first ? a : joe);
      online.receive();
      ASSERT_TRUE(online.nickname_status.error_text()) << name;
      EXPECT_EQ(*online.nickname_status.error_text(), "JOE PRIS") << name;
      EXPECT_EQ((Identity{online.profile.player, online.profile.nickname}), (Identity{uuid(2), ""})) << name;
      EXPECT_EQ(online.registrations_in_flight, 0u) << name;
    }
  }

  // Both registrations in flight answered for an id the profile left: checking ends with the last.
  online.profile = {};
  online.profile.player = uuid(1);
  registrations.clear();
  online.submit_nickname("ann");
  online.submit_nickname("joe");
  online.profile.player = uuid(9);  // adopted by a sync meanwhile
  answer(registrations[1], Registered::Outcome{"joe", true, std::nullopt});
  online.receive();
  EXPECT_TRUE(online.nickname_status.is_checking());
  EXPECT_FALSE(online.registration_dropped);
  answer(registrations[0], Registered::Refusal{"PRIS"});
  online.receive();
  EXPECT_TRUE(online.nickname_status.is_idle());
  EXPECT_TRUE(online.registration_dropped);
  online.submit_nickname("kim");
  EXPECT_FALSE(online.registration_dropped);
  answer(registrations.back(), Registered::Outcome{"kim", true, std::nullopt});
  online.receive();
  EXPECT_EQ((Identity{online.profile.player, online.profile.nickname}), (Identity{uuid(9), "kim"}));

  // A submission no worker started is not waited for: the one after it ends the wait.
  auto start = online.workers.start_registration;
  online.workers.start_registration = nullptr;
  online.submit_nickname("zed");
  EXPECT_EQ(online.registrations_in_flight, 0u);
  online.workers.start_registration = start;
  online.submit_nickname("max");
  online.profile.player = uuid(3);
  answer(registrations.back(), Registered::Outcome{"max", true, std::nullopt});
  online.receive();
  EXPECT_TRUE(online.nickname_status.is_idle());
  EXPECT_EQ(online.profile.nickname, "kim");
}

// An id handed back reaches the file with its nickname in one write: no text put in place pairs
// the new id with the old nickname, or the old id with the new nickname registered.
TEST_F(OnlineFixture, AnIdHandedBackIsSavedWithItsNickname) {
  RenamedIdentities files;
  online.files = &files;
  online.profile.nickname = "old";
  online.profile.nickname_synced = true;
  online.save();
  online.submit_nickname("ann");
  answer(registrations[0], OnlineMsg::Registered::Outcome{"ann", true, uuid(5)});
  online.receive();
  ASSERT_EQ(syncs.size(), 1u);  // the sync that follows reads the file, and writes nothing
  EXPECT_EQ(syncs[0].profile.player, uuid(5));
  ASSERT_GE(files.seen.size(), 2u);
  for (const auto& s : files.seen) {
    const bool before = s.player == uuid(1) && s.nickname == "old";
    const bool after = s.player == uuid(5) && s.nickname == "ann" && s.registered;
    EXPECT_TRUE(before || after) << s.player.to_string() << " " << s.nickname;
  }
  EXPECT_EQ(files.seen.back().player, uuid(5));
  online.files = &file_io::posix();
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
  EXPECT_EQ(reg.asked_for, uuid(3));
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
