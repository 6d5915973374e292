// Several programs on one data folder, each App in a program of its own (an App host): saves at
// once, syncs at once against a fake web service, a player file damaged while they run, a profile
// that another program changed (a registration that handed back another id, a new identity, a
// fresh profile), and a sync lock that a program cannot keep or cannot use.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "base/file_io.h"
#include "support/apps.h"
#include "support/fake_service.h"
#include "support/player_file.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

using namespace app_host;
using test_support::kept_copies;
using test_support::scores;
using test_support::sorted;
using test_support::uuid;

namespace {

using JsonReply = fake::Reply;

const Uuid ADOPTED = adopted();
const Uuid PLAYER = uuid(0x50);

// The player file the Apps of a test start from: an id, a nickname and its flag, and results
// uploaded long ago (none by default).
void write_profile(const fs::path& dir, const std::string& nickname, bool registered, std::vector<Game> games = {}) {
  Stored s;
  s.player = PLAYER;
  s.nickname = nickname;
  s.nickname_synced = registered;
  s.games = std::move(games);
  if (!nickname.empty()) s.known = {nickname};
  ASSERT_TRUE(save_stored(s, arcade_path(dir)));
}

// What the player file of a folder holds; nullopt when it cannot be read.
std::optional<Stored> file_of(const fs::path& dir) {
  return parse_stored(file_io::read_file(arcade_path(dir)).value_or(""), Uuid{});
}

// The scores of the results of a list, sorted.
std::vector<std::uint32_t> sorted_scores(const std::vector<Game>& list) { return sorted(scores(list)); }

// The scores of the first `count` results of App `app`, sorted with those of `more`.
std::vector<std::uint32_t> scores_of(int app, std::uint32_t count, std::vector<std::uint32_t> more = {}) {
  for (std::uint32_t i = 0; i < count; ++i) more.push_back(score_of(app, i));
  return sorted(std::move(more));
}

// The scores of the first `per_app` results of each of `n` Apps, sorted.
std::vector<std::uint32_t> all_scores(int n, std::uint32_t per_app) {
  std::vector<std::uint32_t> out;
  for (int a = 0; a < n; ++a)
    for (std::uint32_t i = 0; i < per_app; ++i) out.push_back(score_of(a, i));
  return sorted(std::move(out));
}

// One result the service received: its score and the player it was sent for.
struct Upload {
  std::uint32_t score;
  std::string player;
};

// The results the service received, from its `from`th upload on.
std::vector<Upload> uploads(const fake::FakeService& service, std::size_t from = 0) {
  std::vector<Upload> out;
  const std::vector<fake::Recorded> posts = service.requests_to("/api/score");
  for (std::size_t k = from; k < posts.size(); ++k) {
    const nlohmann::json body = nlohmann::json::parse(posts[k].body);
    out.push_back({body.at("score").get<std::uint32_t>(), body.at("player").get<std::string>()});
  }
  return out;
}

// The scores of uploads, sorted.
std::vector<std::uint32_t> uploaded_scores(const std::vector<Upload>& list) {
  std::vector<std::uint32_t> out;
  for (const Upload& u : list) out.push_back(u.score);
  return sorted(std::move(out));
}

// How many times the service received a score.
std::size_t times_sent(const std::vector<Upload>& list, std::uint32_t score) {
  return std::size_t(std::count_if(list.begin(), list.end(), [score](const Upload& u) { return u.score == score; }));
}

// The distinct scores of a list.
std::set<std::uint32_t> distinct(const std::vector<std::uint32_t>& v) { return {v.begin(), v.end()}; }

// A service that is up but refuses every result for now (they stay pending), with an empty board.
void refuse_results(fake::FakeService& service) {
  service.route("POST", "/api/score", JsonReply::json(500, R"({"ok":false})"));
  service.route("GET", "/api/scores", JsonReply::json(200, R"({"ok":true,"scores":[]})"));
}

// The service takes every result again.
void accept_results(fake::FakeService& service) {
  service.route("POST", "/api/score", JsonReply::json(200, R"({"ok":true})"));
}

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


}  // namespace

TEST_P(AppsOnOneFolder, SavingAtOnceLosesNoResultAndUndoesNoUploadOrAdoptedId) {
  const int n = GetParam();
  // Two batches of game overs of all the Apps: the first keeps the total under the 200 stored
  // results, the second goes past it.
  const std::uint32_t batch = std::uint32_t(RESULTS_BEFORE_CUT / 2) / std::uint32_t(n) + 1;
  write_profile(tmp.path(), "bob", true);  // a nickname to upload for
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
  refuse_results(service);
  write_profile(tmp.path(), "bob", true);

  Apps apps(tmp.path(), n, per_app, service.origin() + "/api");
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  // Every App records its results while the service refuses them: they all stay pending.
  ASSERT_TRUE(apps.run_all(RECORD_BATCH));
  const std::vector<std::uint32_t> every = all_scores(n, per_app);
  const auto file = [&] { return file_of(tmp.path()); };
  ASSERT_TRUE(file());
  EXPECT_EQ(sorted_scores(file()->pending), every);

  // The service comes back, and every App syncs at once: no request is answered before each App
  // has made its first one.
  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  service.hold_requests(std::size_t(n));
  ASSERT_TRUE(apps.run_all(SYNC));
  service.hold_requests(0);
  // Then each syncs again, one after the other.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.run(i, SYNC));

  EXPECT_EQ(uploaded_scores(uploads(service, refused)), every);  // each once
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

// How the player file is damaged while the programs run, and whether the damaged file holds
// anything to keep aside.
struct Damage {
  const char* name;
  std::function<bool(const fs::path&)> apply;
  bool kept;
};

// The test list names a damage by its name.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// A file of the given length: what it held, then zeros (a hole, taking no room on the disk), or
// cut short.
bool resize_to(const fs::path& file, off_t size) { return ::truncate(file.c_str(), size) == 0; }

const Damage DAMAGES[] = {
    {"Emptied", [](const fs::path& f) { return resize_to(f, 0); }, false},
    {"CutInHalf", [](const fs::path& f) { return resize_to(f, off_t(fs::file_size(f) / 2)); }, true},
    {"Garbled", [](const fs::path& f) { return bool(std::ofstream(f, std::ios::binary | std::ios::app) << ",,,"); },
     true},
    {"PaddedBeyondTheReadLimit", [](const fs::path& f) { return resize_to(f, off_t(file_io::max_read_size) + 1); },
     true},
};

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

// A writes its profile over the damaged file, which never held B's last results. B's next save does
// not take their absence for their upload by another program: the file lost them as no program
// removes a result, so B merges it without removals. Every result ends in arcade.json, each is
// uploaded once when the service takes results again, and a damaged file that held anything is
// kept aside, once.
TEST_P(DamagedWhileRunning, EveryResultStaysInTheFileAndIsUploadedOnce) {
  const Damage& damage = GetParam();
  const fs::path file = arcade_path(tmp.path());
  fake::FakeService service;
  refuse_results(service);
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 0, 0, service.origin() + "/api");
  const int a = apps.add(), b = apps.add();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(apps.run(a, RECORD));
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(apps.run(b, RECORD));  // B's last ones: A has not read them
  ASSERT_EQ(sorted_scores(file_of(tmp.path()).value_or(Stored{}).pending), scores_of(a, 2, scores_of(b, 5)));

  ASSERT_TRUE(damage.apply(file));
  const fs::path damaged = tmp / "damaged";
  ASSERT_TRUE(fs::copy_file(file, damaged));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(apps.run(a, RECORD));  // writes over the damaged file
  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(a, RECORD));
  (void)testing::internal::GetCapturedStderr();

  const std::vector<std::uint32_t> every = scores_of(a, 4, scores_of(b, 6));
  const auto now = file_of(tmp.path());
  ASSERT_TRUE(now);
  EXPECT_EQ(sorted_scores(now->pending), every);
  const std::vector<fs::path> copies = kept_copies(tmp.path());
  ASSERT_EQ(copies.size(), damage.kept ? 1u : 0u);
  if (damage.kept) {
    EXPECT_TRUE(same_bytes(copies[0], damaged));
  }
  fs::remove(damaged);

  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(a, SYNC));
  ASSERT_TRUE(apps.run(b, SYNC));
  EXPECT_EQ(uploaded_scores(uploads(service, refused)), every);  // each once
  EXPECT_TRUE(file_of(tmp.path()).value_or(Stored{}).pending.empty());
  for (const int i : {a, b}) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    EXPECT_TRUE(p->pending.empty()) << "App " << i;
    EXPECT_EQ(sorted_scores(p->games), every) << "App " << i;
  }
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
      {"the file", file_of(tmp.path())},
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
  const auto player_in_file = [&] { return file_of(tmp.path()).value_or(Stored{}).player; };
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

namespace {

// What A does to the profile that A and B share, the nickname "bob" registered under PLAYER.
enum class Change {
  registration,  // A registers another nickname, and the service hands back another id
  new_identity,  // A starts a new identity: a fresh id, no nickname, the results kept
  typed_again,   // the file is damaged, A starts on a fresh profile and "bob" is typed again offline
};

void PrintTo(Change c, std::ostream* os) {
  *os << (c == Change::registration ? "registration" : c == Change::new_identity ? "new identity" : "typed again");
}

// A row of what B's saves do with the file that A's change left, B with or without results.
struct LaterState {
  const char* name;
  Change change;
  bool b_results;
  // What every save leaves in the file: A's new profile (true) or B's own.
  bool adopted;
};

void PrintTo(const LaterState& s, std::ostream* os) { *os << s.name; }

const LaterState LATER_STATES[] = {
    {"RegistrationWithAnotherIdOverAProfileWithoutResults", Change::registration, false, true},
    {"RegistrationWithAnotherIdOverAProfileWithResults", Change::registration, true, true},
    {"NewIdentityOverAProfileWithoutResults", Change::new_identity, false, true},
    {"NewIdentityOverAProfileWithResults", Change::new_identity, true, true},
    {"NicknameTypedAgainOverAProfileWithResults", Change::typed_again, true, false},
    // The registered nickname typed again on a fresh profile that could not register it: the
    // player's registered profile stays.
    {"NicknameTypedAgainOverAProfileWithoutResults", Change::typed_again, false, false},
};

const Uuid REGISTERED_ID = uuid(0x7e);

// The identity a profile stands for.
struct PlayerIdentity {
  Uuid player;
  std::string nickname;
  bool registered = false;

  bool operator==(const PlayerIdentity&) const = default;
};

PlayerIdentity identity(const Stored& s) { return {s.player, s.nickname, s.nickname_synced}; }

std::ostream& operator<<(std::ostream& os, const PlayerIdentity& i) {
  return os << i.player.to_string() << " " << i.nickname << (i.registered ? " (registered)" : "");
}

class ProfileChangedByAnother : public ::testing::TestWithParam<LaterState> {
 protected:
  test_support::TempFolder tmp{"apps-later"};
};

}  // namespace

// A later state of our profile is adopted, identity included, and another profile is not: in every
// row each save leaves the right identity in the file, no result is lost, and once the service
// takes results each is uploaded once, under the settled id.
TEST_P(ProfileChangedByAnother, TheFileSettlesAndNoResultIsLost) {
  const LaterState& row = GetParam();
  fake::FakeService service;
  refuse_results(service);
  service.route("POST", "/api/player", row.change == Change::registration
                                           ? JsonReply::json(200, R"({"ok":true,"player":")" +
                                                                      REGISTERED_ID.to_string() + R"("})")
                                           : JsonReply::json(500, R"({"ok":false})"));
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 0, 0, service.origin() + "/api");
  int a = -1;
  const int b = apps.add();
  ASSERT_GE(b, 0);
  if (row.change != Change::typed_again) a = apps.add();
  std::uint32_t a_count = 0, b_count = 0;
  for (; row.b_results && b_count < 2; ++b_count) ASSERT_TRUE(apps.run(b, RECORD));

  switch (row.change) {
    case Change::registration:
      ASSERT_TRUE(apps.submit(a, "ann"));
      break;
    case Change::new_identity:
      ASSERT_TRUE(apps.run(a, NEW_IDENTITY));
      break;
    case Change::typed_again: {
      // Cut short: nothing of B's profile can be read any more, and A starts on a fresh one.
      const fs::path file = arcade_path(tmp.path());
      const std::string whole = file_io::read_file(file).value_or("");
      std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, 60);
      testing::internal::CaptureStderr();
      a = apps.add();
      (void)testing::internal::GetCapturedStderr();
      ASSERT_GE(a, 0);
      ASSERT_TRUE(apps.submit(a, "bob"));  // refused by a service that does not answer: kept unregistered
      break;
    }
  }
  const PlayerIdentity changed = identity(file_of(tmp.path()).value_or(Stored{}));
  ASSERT_NE(changed.player, PLAYER);
  const PlayerIdentity own{PLAYER, "bob", true};

  // Three saves of each, B first: every one of them leaves the right reading in the file.
  std::vector<PlayerIdentity> after;
  for (int round = 0; round < 3; ++round) {
    for (const int i : {b, a}) {
      ASSERT_TRUE(apps.run(i, RECORD));
      ++(i == a ? a_count : b_count);
      const auto now = file_of(tmp.path());
      ASSERT_TRUE(now);
      after.push_back(identity(*now));
    }
  }
  for (std::size_t k = 0; k < after.size(); ++k)
    EXPECT_EQ(after[k], row.adopted ? changed : own)
        << "after save " << k / 2 + 1 << " of " << (k % 2 == 0 ? "B" : "A");
  const PlayerIdentity settled = after.back();
  const std::vector<std::uint32_t> every = scores_of(a, a_count, scores_of(b, b_count));
  EXPECT_EQ(sorted_scores(file_of(tmp.path()).value_or(Stored{}).pending), every);
  for (const int i : {a, b}) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    if (i == a) {
      EXPECT_EQ(sorted_scores(p->pending), every);  // A saved last: it has read everything
    }
    EXPECT_EQ(identity(*p), settled) << "App " << i;
  }

  // The service takes results and nicknames: each result once, under the settled id.
  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  service.route("POST", "/api/player", JsonReply::json(200, R"({"ok":true})"));
  ASSERT_TRUE(apps.run(a, SYNC));
  ASSERT_TRUE(apps.run(b, SYNC));
  const std::vector<Upload> sent = uploads(service, refused);
  if (settled.nickname.empty()) {
    EXPECT_TRUE(sent.empty());  // no nickname, no upload
  } else {
    EXPECT_EQ(uploaded_scores(sent), every);
    for (const Upload& u : sent) EXPECT_EQ(u.player, settled.player.to_string()) << u.score;
  }
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, ProfileChangedByAnother, ::testing::ValuesIn(LATER_STATES),
                         [](const ::testing::TestParamInfo<LaterState>& p) { return std::string(p.param.name); });

namespace {

// What stands at the sync lock's name instead of a lock file.
struct LockObstacle {
  const char* name;
  std::function<bool(const fs::path& lock)> make;
};

void PrintTo(const LockObstacle& o, std::ostream* os) { *os << o.name; }

const LockObstacle LOCK_OBSTACLES[] = {
    {"Folder", [](const fs::path& lock) { return fs::create_directory(lock); }},
    {"Fifo", [](const fs::path& lock) { return ::mkfifo(lock.c_str(), 0600) == 0; }},
    {"LinkToAFile",
     [](const fs::path& lock) {
       std::ofstream(lock.string() + ".target") << "";
       return ::symlink((lock.string() + ".target").c_str(), lock.c_str()) == 0;
     }},
    {"DanglingLink", [](const fs::path& lock) { return ::symlink((lock.string() + ".target").c_str(), lock.c_str()) == 0; }},
};

class UnusableSyncLock : public ::testing::TestWithParam<LockObstacle> {
 protected:
  test_support::TempFolder tmp{"apps-no-lock"};
};

}  // namespace

// A folder whose sync lock cannot be used syncs as one program alone would, from the profile merged
// with the file: B's sync, then A's, upload each result once, A's stale copy of them included.
TEST_P(UnusableSyncLock, EachProgramSyncsFromTheFile) {
  const fs::path lock = tmp / "sync.lock";
  ASSERT_TRUE(GetParam().make(lock));
  fake::FakeService service;
  refuse_results(service);
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 2, 0, service.origin() + "/api");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  ASSERT_TRUE(apps.run(1, RECORD));
  ASSERT_TRUE(apps.run(1, RECORD));
  ASSERT_TRUE(apps.run(0, RECORD));  // A's save brings it B's two results

  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(1, SYNC));
  ASSERT_TRUE(apps.run(0, SYNC));
  EXPECT_EQ(uploaded_scores(uploads(service, refused)), scores_of(0, 1, scores_of(1, 2)));  // each once
  EXPECT_TRUE(file_of(tmp.path()).value_or(Stored{}).pending.empty());
  // What stood there is left as it was: a link is not followed, nor its target made.
  struct stat st {};
  ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(fs::exists(lock.string() + ".target"), std::string(GetParam().name) == "LinkToAFile");
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, UnusableSyncLock, ::testing::ValuesIn(LOCK_OBSTACLES),
                         [](const ::testing::TestParamInfo<LockObstacle>& p) { return std::string(p.param.name); });

// A program whose saves fail (a folder named arcade.tmp, as a full disk refuses them) lets the sync
// lock go once each sync's answer is handled: the other program's syncs still upload, so every
// result reaches the service (some twice, since a removal that is not saved leaves them pending),
// and none is lost once the saves work again.
TEST(AppsWhoseSavesFail, TheSyncLockGoesAndEveryResultReachesTheService) {
  const test_support::TempFolder tmp{"apps-no-save"};
  fake::FakeService service;
  refuse_results(service);
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 2, 0, service.origin() + "/api");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  const int a = 0, b = 1;
  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(b, RECORD));

  const fs::path blocker = tmp / "arcade.tmp";
  ASSERT_TRUE(fs::create_directory(blocker));
  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(a, SYNC));    // uploads B's two results; the removal cannot be saved
  ASSERT_TRUE(apps.run(b, RECORD));  // not saved either; its sync uploads
  EXPECT_EQ(distinct(uploaded_scores(uploads(service, refused))), distinct(scores_of(b, 3)));

  fs::remove(blocker);
  ASSERT_TRUE(apps.run(a, RECORD));
  ASSERT_TRUE(apps.run(b, RECORD));
  ASSERT_TRUE(apps.run(a, SYNC));
  ASSERT_TRUE(apps.run(b, SYNC));
  const std::vector<std::uint32_t> sent = uploaded_scores(uploads(service, refused));
  const std::vector<std::uint32_t> every = scores_of(a, 1, scores_of(b, 4));
  EXPECT_EQ(distinct(sent), distinct(every));
  const auto file = file_of(tmp.path());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->pending.empty());
  EXPECT_EQ(sorted_scores(file->games), every);
  EXPECT_TRUE(apps.quit());
}

namespace {

// How the player file loses a result that one program holds pending.
enum class Loss {
  damaged,   // damaged, and a program that read the file before the result writes over it
  put_back,  // the player puts back a copy of the file from before the result
};

void PrintTo(Loss l, std::ostream* os) { *os << (l == Loss::damaged ? "damaged" : "put back"); }

class AResultTheFileLost : public ::testing::TestWithParam<Loss> {
 protected:
  test_support::TempFolder tmp{"apps-lost"};
};

// `n` results uploaded long ago, all scoring above any App's.
std::vector<Game> old_results(std::uint32_t n) {
  std::vector<Game> out;
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(Game{"invaders", 90000 + i, 1, test_support::RESULT_DATE});
  return out;
}

}  // namespace

// The file holds 150 results when A records a low one, which the file then loses. A file that
// still holds more results of A's base than a cut keeps had no cut since: A's next save does not
// take the lost result for a cut one, and it reaches the service.
TEST_P(AResultTheFileLost, TheResultIsKeptAndReachesTheService) {
  const Loss loss = GetParam();
  const fs::path file = arcade_path(tmp.path());
  fake::FakeService service;
  refuse_results(service);
  write_profile(tmp.path(), "bob", true, old_results(150));
  Apps apps(tmp.path(), 0, 0, service.origin() + "/api");
  const int a = apps.add(), c = apps.add();  // both have read the file
  ASSERT_GE(a, 0);
  ASSERT_GE(c, 0);
  const std::string before = file_io::read_file(file).value_or("");
  ASSERT_TRUE(apps.run(a, RECORD));
  const std::uint32_t low = score_of(a, 0);
  ASSERT_EQ(scores(file_of(tmp.path()).value_or(Stored{}).pending), std::vector<std::uint32_t>{low});

  testing::internal::CaptureStderr();
  if (loss == Loss::damaged) {
    ASSERT_TRUE(resize_to(file, off_t(fs::file_size(file) / 2)));
    ASSERT_TRUE(apps.run(c, RECORD));  // C's profile, without A's result, replaces the damaged file
  } else {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
  }
  ASSERT_TRUE(apps.run(a, RECORD));
  (void)testing::internal::GetCapturedStderr();

  std::vector<std::uint32_t> every = {low, score_of(a, 1)};
  if (loss == Loss::damaged) every.push_back(score_of(c, 0));
  every = sorted(every);
  const auto now = file_of(tmp.path());
  ASSERT_TRUE(now);
  EXPECT_EQ(sorted_scores(now->pending), every);
  EXPECT_EQ(std::count_if(now->games.begin(), now->games.end(), [low](const Game& g) { return g.score == low; }), 1);

  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(a, SYNC));
  ASSERT_TRUE(apps.run(c, SYNC));
  const std::vector<Upload> sent = uploads(service, refused);
  EXPECT_EQ(times_sent(sent, low), 1u);
  EXPECT_EQ(uploaded_scores(sent), every);  // each once
  EXPECT_TRUE(file_of(tmp.path()).value_or(Stored{}).pending.empty());
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, AResultTheFileLost, ::testing::Values(Loss::damaged, Loss::put_back),
                         [](const ::testing::TestParamInfo<Loss>& p) {
                           return std::string(p.param == Loss::damaged ? "DamagedAndWrittenOver"
                                                                       : "AnOlderCopyPutBack");
                         });

namespace {

class ALaterStateAfterTheCut : public ::testing::TestWithParam<Change> {
 protected:
  test_support::TempFolder tmp{"apps-after-cut"};
};

}  // namespace

// A holds only low results, pending. B records 200 better ones: its syncs upload A's, and its cut
// drops them from the games. Then B's id changes. A's next save finds a file that holds none of
// its results, but each could have left by an upload and then the cut, and the file knows A's
// nickname: a later state of A's profile, adopted whole; A's results are uploaded once.
TEST_P(ALaterStateAfterTheCut, IsAdoptedAndNothingIsUploadedTwice) {
  const Change change = GetParam();
  fake::FakeService service;
  refuse_results(service);
  service.route("POST", "/api/player",
                JsonReply::json(200, R"({"ok":true,"player":")" + REGISTERED_ID.to_string() + R"("})"));
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 0, std::uint32_t(RESULTS_BEFORE_CUT), service.origin() + "/api");
  const int a = apps.add(), b = apps.add();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(apps.run(a, RECORD));
  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(b, RECORD_BATCH));  // 200 results, each better than A's
  const auto cut = file_of(tmp.path());
  ASSERT_TRUE(cut);
  ASSERT_TRUE(cut->pending.empty());
  for (const Game& g : cut->games) ASSERT_GT(g.score, score_of(a, 2));

  if (change == Change::registration) {
    ASSERT_TRUE(apps.submit(b, "ann"));
  } else {
    ASSERT_TRUE(apps.run(b, NEW_IDENTITY));
  }
  const PlayerIdentity changed = identity(file_of(tmp.path()).value_or(Stored{}));
  ASSERT_NE(changed.player, PLAYER);

  for (int round = 0; round < 2; ++round) {
    for (const int i : {a, b}) {
      ASSERT_TRUE(apps.run(i, RECORD));
      EXPECT_EQ(identity(file_of(tmp.path()).value_or(Stored{})), changed)
          << "after save " << round + 1 << " of " << (i == a ? "A" : "B");
    }
  }
  for (const int i : {a, b}) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p);
    EXPECT_EQ(identity(*p), changed) << (i == a ? "A" : "B");
  }
  ASSERT_TRUE(apps.run(a, SYNC));
  const std::vector<Upload> sent = uploads(service, refused);
  for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(times_sent(sent, score_of(a, k)), 1u) << score_of(a, k);
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, ALaterStateAfterTheCut, ::testing::Values(Change::registration, Change::new_identity),
                         [](const ::testing::TestParamInfo<Change>& p) {
                           return std::string(p.param == Change::registration ? "RegistrationWithAnotherId"
                                                                              : "NewIdentity");
                         });

// The player deletes the file while A plays as "tester", and starts D on the empty folder: D's
// fresh id registers "newp". Whatever the saves merge, the file pairs each nickname only with the
// id it was registered under, and both programs settle on one identity, under which the results
// are uploaded.
TEST(AppsOnAFolderEmptiedWhileRunning, ANicknameStaysWithTheIdItWasRegisteredUnder) {
  const test_support::TempFolder tmp{"apps-pair"};
  const fs::path file = arcade_path(tmp.path());
  fake::FakeService service;
  accept_results(service);
  service.route("GET", "/api/scores", JsonReply::json(200, R"({"ok":true,"scores":[]})"));
  service.route("POST", "/api/player", JsonReply::json(200, R"({"ok":true})"));
  write_profile(tmp.path(), "tester", true);
  Apps apps(tmp.path(), 0, 0, service.origin() + "/api");
  const int a = apps.add();
  ASSERT_GE(a, 0);
  ASSERT_TRUE(apps.run(a, RECORD));
  ASSERT_TRUE(apps.run(a, RECORD));
  ASSERT_TRUE(fs::remove(file));
  const int d = apps.add();
  ASSERT_GE(d, 0);
  ASSERT_TRUE(apps.run(a, RECORD));  // A's profile is the file again
  ASSERT_TRUE(apps.submit(d, "newp"));

  // The pairs the service registered: the one the test started from, and each registration's.
  std::set<std::pair<std::string, std::string>> registered = {{PLAYER.to_string(), "tester"}};
  for (const fake::Recorded& r : service.requests_to("/api/player")) {
    const nlohmann::json body = nlohmann::json::parse(r.body);
    registered.insert({body.at("player").get<std::string>(), body.at("nickname").get<std::string>()});
  }
  const auto check = [&](const char* after) {
    const auto now = file_of(tmp.path());
    ASSERT_TRUE(now) << after;
    if (now->nickname_synced) {
      EXPECT_TRUE(registered.count({now->player.to_string(), now->nickname}))
          << after << ": " << now->nickname << " under " << now->player.to_string();
    }
  };
  check("D's registration");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(apps.run(a, RECORD));
    check("A's save");
    ASSERT_TRUE(apps.run(d, RECORD));
    check("D's save");
  }
  const auto pa = apps.profile(a), pd = apps.profile(d);
  ASSERT_TRUE(pa);
  ASSERT_TRUE(pd);
  EXPECT_EQ(identity(*pa), identity(*pd));
  ASSERT_TRUE(apps.run(a, SYNC));
  ASSERT_TRUE(apps.run(d, SYNC));
  const auto settled = file_of(tmp.path());
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->pending.empty());
  const std::vector<Upload> sent = uploads(service);
  // Every upload after the settling went up under the settled id.
  std::size_t under_settled = 0;
  for (const Upload& u : sent) under_settled += u.player == settled->player.to_string();
  EXPECT_GT(under_settled, 0u);
  EXPECT_EQ(sent.back().player, settled->player.to_string());
  EXPECT_TRUE(apps.quit());
}

namespace {

class AppsOnAnEmptyFolder : public ::testing::TestWithParam<int> {
 protected:
  test_support::TempFolder tmp{"apps-empty"};
};

}  // namespace

// Several programs start at once on an empty folder, each with a fresh id of its own: their first
// saves fail (a folder named arcade.tmp, as a full disk refuses them), so that none reads another's
// profile at its start. Then they record and save at once: each first save finds a file it has no
// base of and merges it as a union, no result is lost, and they all end on one id.
TEST_P(AppsOnAnEmptyFolder, NoResultIsLostAndOneIdRemains) {
  const int n = GetParam();
  constexpr std::uint32_t per_app = 4;
  const fs::path blocker = tmp / "arcade.tmp";
  ASSERT_TRUE(fs::create_directory(blocker));
  Apps apps(tmp.path(), n, per_app);
  ASSERT_EQ(apps.size(), n);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  ASSERT_FALSE(fs::exists(tmp / "arcade.json"));
  std::set<std::string> ids;
  for (int i = 0; i < n; ++i) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    ids.insert(p->player.to_string());
  }
  EXPECT_EQ(ids.size(), std::size_t(n));  // a fresh id each
  fs::remove(blocker);
  ASSERT_TRUE(apps.run_all(RECORD_BATCH));
  // One more save each, one after the other: each reads what all the others saved.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.run(i, RECORD));
  const std::vector<std::uint32_t> every = all_scores(n, per_app + 1);
  const auto file = file_of(tmp.path());
  ASSERT_TRUE(file);
  EXPECT_EQ(sorted_scores(file->pending), every);
  EXPECT_EQ(sorted_scores(file->games), every);
  for (int i = 0; i < n; ++i) {
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    EXPECT_EQ(p->player, file->player) << "App " << i;
  }
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, AppsOnAnEmptyFolder, ::testing::Values(2, 5),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Apps"; });

namespace {

class ACutFromAStaleView : public ::testing::TestWithParam<int> {
 protected:
  test_support::TempFolder tmp{"apps-stale-cut"};
};

}  // namespace

// The service out of reach, X plays until it holds the most results kept before the cut; each
// other program, whose last read of the file is older, records a low result and saves it. The
// service comes back; X records once more: its cut, made from its own view (which lacks the others'
// low results), and its sync upload everything. The others' next saves find a later state of their
// base: what the cut took out stays out, and each result reaches the service once.
TEST_P(ACutFromAStaleView, StandsAndEveryResultIsUploadedOnce) {
  const int others = GetParam() - 1;
  fake::FakeService service;
  refuse_results(service);
  write_profile(tmp.path(), "bob", true);
  Apps apps(tmp.path(), 0, std::uint32_t(RESULTS_BEFORE_CUT), service.origin() + "/api");
  std::vector<int> stale;
  for (int i = 0; i < others; ++i) stale.push_back(apps.add());
  const int x = apps.add();
  ASSERT_GE(x, 0);
  for (const int v : stale) ASSERT_GE(v, 0);
  ASSERT_TRUE(apps.run(x, RECORD_BATCH));
  for (const int v : stale) ASSERT_TRUE(apps.run(v, RECORD));  // below every result of x's
  const std::size_t refused = service.requests_to("/api/score").size();
  accept_results(service);
  ASSERT_TRUE(apps.run(x, RECORD));  // the cut, and a sync that uploads everything
  const auto cut = file_of(tmp.path());
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->pending.empty());
  // The best of x's, and the others' low results, which x's view lacked.
  std::vector<std::uint32_t> kept = scores_of(x, std::uint32_t(RESULTS_BEFORE_CUT + 1));
  kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(RESULTS_AFTER_CUT));
  for (const int v : stale) kept.push_back(score_of(v, 0));
  kept = sorted(std::move(kept));
  EXPECT_EQ(sorted_scores(cut->games), kept);

  // Their views hold 202 results now: each cuts its own too, and the list ends on x's best.
  for (const int v : stale) ASSERT_TRUE(apps.run(v, RECORD));
  ASSERT_TRUE(apps.run(x, SYNC));
  const auto after = file_of(tmp.path());
  ASSERT_TRUE(after);
  EXPECT_EQ(sorted_scores(after->games),
            std::vector<std::uint32_t>(kept.end() - std::ptrdiff_t(RESULTS_AFTER_CUT), kept.end()));
  EXPECT_TRUE(after->pending.empty());
  const std::vector<Upload> sent = uploads(service, refused);
  std::vector<std::uint32_t> every = scores_of(x, std::uint32_t(RESULTS_BEFORE_CUT + 1));
  for (const int v : stale) every = scores_of(v, 2, every);
  EXPECT_EQ(uploaded_scores(sent), every);  // each once
  EXPECT_TRUE(apps.quit());
}

INSTANTIATE_TEST_SUITE_P(Apps, ACutFromAStaleView, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Programs"; });

// Started at once on an empty folder, their first saves failing: App 0 then saves a result, and each
// other App, with nothing of its own yet (no result, no nickname), finds a file it has no base of
// at its next sync and takes that profile, id included.
TEST_P(AppsOnAnEmptyFolder, AFreshProfileTakesTheProfileSavedFirst) {
  const int n = GetParam();
  const fs::path blocker = tmp / "arcade.tmp";
  ASSERT_TRUE(fs::create_directory(blocker));
  Apps apps(tmp.path(), n, 1);
  for (int i = 0; i < n; ++i) ASSERT_TRUE(apps.answered(i)) << "App " << i << " did not start";
  fs::remove(blocker);
  ASSERT_TRUE(apps.run(0, RECORD));
  const auto first = file_of(tmp.path());
  ASSERT_TRUE(first);
  for (int i = 1; i < n; ++i) {
    ASSERT_TRUE(apps.run(i, UPLOAD));  // nothing to upload: the sync merges the file, then saves
    const auto p = apps.profile(i);
    ASSERT_TRUE(p) << "App " << i;
    EXPECT_EQ(p->player, first->player) << "App " << i;
    EXPECT_EQ(sorted_scores(p->pending), scores_of(0, 1)) << "App " << i;
    EXPECT_EQ(file_of(tmp.path()).value_or(Stored{}).player, first->player) << "after App " << i;
  }
  EXPECT_TRUE(apps.quit());
}
