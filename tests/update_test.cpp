// The Updater's state rules: equality, when checks and downloads start, how each message moves
// the state, and what an automatic check leaves behind.
#include "online/update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/i18n.h"
#include "online/update_host.h"

namespace {

// Only the build number and the version vary between offers in these tests, and the Equality cases
// show that a change in either one makes two offers unequal.
UpdateOffer offer(std::uint32_t build, std::string version = "1.3.0") {
  return UpdateOffer{std::move(version), "https://host/zuvo.msi", "abc", "", build};
}

// Wraps one alternative of the state variant, so that a case table can list bare alternatives and
// still call UpdateState::eq.
UpdateState state(UpdateState::Value v) { return UpdateState{std::move(v)}; }

// An Updater whose workers only count how often they were started.
struct Recorder {
  // Counts the calls to the start_check worker. Its Sender is dropped, so no message comes from it
  // and a test must post replies itself with send.
  int checks = 0;
  int downloads = 0;
  // Records the offer handed to each start_download call, in call order, so a test can check which
  // build was requested.
  std::vector<UpdateOffer> offers;
  Updater updater;

  // The worker lambdas capture this. A copied Recorder would still count into the original, so
  // each test builds one in place.
  Recorder() {
    updater.workers.start_check = [this](Sender<UpdateMsg>) { ++checks; };
    updater.workers.start_download = [this](Sender<UpdateMsg>, UpdateOffer o, CancelFlag) {
      ++downloads;
      offers.push_back(std::move(o));
    };
  }
  // Posts on the updater's own channel, as a worker thread would. Nothing changes until receive
  // drains the channel.
  void send(UpdateMsg::Value v) { updater.channel.sender.send(UpdateMsg{std::move(v)}); }
};

}  // namespace

// Downloading compares its progress value only when the size is known: 0.2 and 0.7 are equal with
// false but unequal with true. Each pair is checked in both orders.
TEST(UpdateState, Equality) {
  struct Case {
    UpdateState a, b;
    bool equal;
  };
  const Case cases[] = {
      {state(UpdateState::Idle{}), state(UpdateState::Idle{}), true},
      {state(UpdateState::Idle{}), state(UpdateState::Checking{}), false},
      {state(UpdateState::Verifying{}), state(UpdateState::Restarting{}), false},
      {state(UpdateState::Available{offer(18)}), state(UpdateState::Available{offer(18)}), true},
      {state(UpdateState::Available{offer(18)}), state(UpdateState::Available{offer(19)}), false},
      {state(UpdateState::Available{offer(18)}), state(UpdateState::Available{offer(18, "1.3.1")}), false},
      {state(UpdateState::Downloading{false, 0.2f}), state(UpdateState::Downloading{false, 0.7f}), true},
      {state(UpdateState::Downloading{true, 0.2f}), state(UpdateState::Downloading{true, 0.2f}), true},
      {state(UpdateState::Downloading{true, 0.2f}), state(UpdateState::Downloading{true, 0.3f}), false},
      {state(UpdateState::Downloading{true, 0.0f}), state(UpdateState::Downloading{false, 0.0f}), false},
      {state(UpdateState::Failed{"A"}), state(UpdateState::Failed{"A"}), true},
      {state(UpdateState::Failed{"A"}), state(UpdateState::Failed{"B"}), false},
  };
  for (const Case& c : cases) {
    // The variant indices in the failure message show which two alternatives were compared.
    EXPECT_EQ(UpdateState::eq(c.a, c.b), c.equal) << c.a.value.index() << " vs " << c.b.value.index();
    EXPECT_EQ(UpdateState::eq(c.b, c.a), c.equal);
  }
}

// A check starts from Idle, UpToDate, Available or Failed, but not while a check, a download, a
// verification or a restart is under way.
TEST(Updater, CheckStartsOnlyWhenNothingRuns) {
  struct Case {
    UpdateState::Value before;
    bool starts;
  };
  const Case cases[] = {
      {UpdateState::Idle{}, true},         {UpdateState::UpToDate{}, true},
      {UpdateState::Available{offer(18)}, true}, {UpdateState::Failed{"x"}, true},
      {UpdateState::Checking{}, false},    {UpdateState::Downloading{}, false},
      {UpdateState::Verifying{}, false},   {UpdateState::Restarting{}, false},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.updater.state.value = c.before;
    r.updater.manual = false;
    // A manual request marks the updater manual even when no check starts, as the expectation
    // after the call shows for every case.
    r.updater.start_check(true);
    EXPECT_EQ(r.checks, c.starts ? 1 : 0);
    EXPECT_TRUE(r.updater.manual);
    if (c.starts) {
      EXPECT_TRUE(r.updater.state.is<UpdateState::Checking>());
    }
    // An automatic request never clears a manual one that is still running...
    r.updater.start_check(false);
    EXPECT_TRUE(r.updater.manual);
    // After the first call every case is in Checking or in a busy state, so the second request
    // never starts another worker.
    EXPECT_EQ(r.checks, c.starts ? 1 : 0);
  }
  // ...but a new automatic check after the last one ended is automatic again.
  Recorder r;
  // A default Updater accepts a check, as the settling tests below rely on. This automatic check
  // therefore starts and resets the flag.
  r.updater.manual = true;
  r.updater.start_check(false);
  EXPECT_FALSE(r.updater.manual);
}

// From the default state a download request does nothing. From Available it starts once, with the
// offer held in that state.
TEST(Updater, DownloadStartsOnlyFromAnOfferWithAFreshCancelFlag) {
  Recorder r;
  r.updater.start_download();
  EXPECT_EQ(r.downloads, 0);
  r.updater.state.value = UpdateState::Available{offer(20)};
  // CancelFlag is shared, like the atomic bool passed to download_and_install below. Keeping the
  // old pointer and setting it models a download that was cancelled earlier.
  CancelFlag old = r.updater.cancel;
  old->store(true);
  r.updater.start_download();
  ASSERT_EQ(r.downloads, 1);
  EXPECT_EQ(r.offers[0].build, 20u);
  // A new flag object replaces the old one, so the earlier cancellation cannot stop the new
  // download.
  EXPECT_NE(r.updater.cancel, old);
  EXPECT_FALSE(r.updater.cancel->load());
  const auto* d = r.updater.state.get<UpdateState::Downloading>();
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->size_known);
  r.updater.start_download();  // a second request while downloading does nothing
  EXPECT_EQ(r.downloads, 1);
  // Cancelling sets the flag that the running worker holds and returns the state to Idle at once,
  // without waiting for the worker.
  r.updater.cancel_download();
  EXPECT_TRUE(r.updater.cancel->load());
  EXPECT_TRUE(r.updater.state.is<UpdateState::Idle>());
}

// apply returns whether the state changed. A message that does not fit the current state is
// ignored, and repeating the current content reports no change.
TEST(Updater, MessagesMoveTheState) {
  struct Case {
    const char* name;
    UpdateState::Value before;
    UpdateMsg::Value msg;
    UpdateState::Value after;
    bool changed;
  };
  const Case cases[] = {
      {"offer", UpdateState::Checking{}, UpdateMsg::Available{offer(18)}, UpdateState::Available{offer(18)}, true},
      {"same offer again", UpdateState::Available{offer(18)}, UpdateMsg::Available{offer(18)},
       UpdateState::Available{offer(18)}, false},
      {"up to date", UpdateState::Checking{}, UpdateMsg::UpToDate{}, UpdateState::UpToDate{}, true},
      {"check failed", UpdateState::Checking{}, UpdateMsg::CheckFailed{"E"}, UpdateState::Failed{"E"}, true},
      {"progress", UpdateState::Downloading{false, 0}, UpdateMsg::Progress{true, 0.5f},
       UpdateState::Downloading{true, 0.5f}, true},
      {"progress while idle", UpdateState::Idle{}, UpdateMsg::Progress{true, 0.5f}, UpdateState::Idle{}, false},
      {"progress while verifying", UpdateState::Verifying{}, UpdateMsg::Progress{true, 1.0f}, UpdateState::Verifying{},
       false},
      {"verifying", UpdateState::Downloading{true, 1.0f}, UpdateMsg::Verifying{}, UpdateState::Verifying{}, true},
      {"verifying while idle", UpdateState::Idle{}, UpdateMsg::Verifying{}, UpdateState::Idle{}, false},
      // A late report of a cancelled download must not take over the check started since.
      {"verifying after a check", UpdateState::UpToDate{}, UpdateMsg::Verifying{}, UpdateState::UpToDate{}, false},
      {"verifying while checking", UpdateState::Checking{}, UpdateMsg::Verifying{}, UpdateState::Checking{}, false},
      {"launched", UpdateState::Verifying{}, UpdateMsg::Launched{}, UpdateState::Restarting{}, true},
      {"failed", UpdateState::Verifying{}, UpdateMsg::Failed{"F"}, UpdateState::Failed{"F"}, true},
      {"failed again", UpdateState::Failed{"F"}, UpdateMsg::Failed{"F"}, UpdateState::Failed{"F"}, false},
  };
  for (const Case& c : cases) {
    Updater u;
    // The workers are replaced with UpdateWorkers::none(), so these cases exercise apply alone.
    u.workers = UpdateWorkers::none();
    u.state.value = c.before;
    EXPECT_EQ(u.apply(UpdateMsg{c.msg}), c.changed) << c.name;
    EXPECT_TRUE(UpdateState::eq(u.state, state(c.after))) << c.name;
  }
}

TEST(Updater, SettlingAfterAutomaticAndManualChecks) {
  // The build passed to receive. After an automatic check an offer of this build is hidden, and an
  // offer of 20 is shown.
  constexpr std::uint32_t skipped = 19;
  struct Case {
    const char* name;
    bool manual;
    std::vector<UpdateMsg::Value> msgs;
    UpdateSettle settle;
    UpdateState::Value after;
  };
  // With no message, receive reports unchanged and the state stays Checking.
  const Case cases[] = {
      {"nothing", false, {}, UpdateSettle::unchanged, UpdateState::Checking{}},
      {"automatic up to date is silent", false, {UpdateMsg::UpToDate{}}, UpdateSettle::silenced, UpdateState::Idle{}},
      {"manual up to date shows", true, {UpdateMsg::UpToDate{}}, UpdateSettle::changed, UpdateState::UpToDate{}},
      {"automatic failure is silent", false, {UpdateMsg::CheckFailed{"E"}}, UpdateSettle::silenced,
       UpdateState::Idle{}},
      {"manual failure shows", true, {UpdateMsg::CheckFailed{"E"}}, UpdateSettle::changed, UpdateState::Failed{"E"}},
      {"automatic skipped build is silent", false, {UpdateMsg::Available{offer(skipped)}}, UpdateSettle::silenced,
       UpdateState::Idle{}},
      {"manual skipped build shows", true, {UpdateMsg::Available{offer(skipped)}}, UpdateSettle::changed,
       UpdateState::Available{offer(skipped)}},
      {"automatic other build shows", false, {UpdateMsg::Available{offer(skipped + 1)}}, UpdateSettle::changed,
       UpdateState::Available{offer(skipped + 1)}},
      {"the last message decides", false, {UpdateMsg::UpToDate{}, UpdateMsg::Available{offer(30)}},
       UpdateSettle::changed, UpdateState::Available{offer(30)}},
      {"launched quits", false, {UpdateMsg::Launched{}}, UpdateSettle::quit, UpdateState::Restarting{}},
  };
  for (const Case& c : cases) {
    Recorder r;
    // The default state lets the check start, so each case is in Checking before its messages
    // arrive.
    r.updater.start_check(c.manual);
    for (const auto& m : c.msgs) r.send(m);
    // receive applies every queued message and settles once on the final state, for example
    // UpToDate then Available{30} gives changed.
    EXPECT_EQ(r.updater.receive(skipped), c.settle) << c.name;
    EXPECT_TRUE(UpdateState::eq(r.updater.state, state(c.after))) << c.name;
  }
}

// The automatic flag set by the check still holds through the download, so a download failure is
// silenced back to Idle.
TEST(Updater, DownloadFailureAfterAnAutomaticCheckIsSilent) {
  Recorder r;
  r.updater.start_check(false);
  r.send(UpdateMsg::Available{offer(18)});
  // With 0 as the skipped build, the offer of build 18 is shown.
  EXPECT_EQ(r.updater.receive(0), UpdateSettle::changed);
  r.updater.start_download();
  r.send(UpdateMsg::Progress{true, 0.5f});
  r.send(UpdateMsg::Failed{"F"});
  EXPECT_EQ(r.updater.receive(0), UpdateSettle::silenced);
  EXPECT_TRUE(r.updater.state.is<UpdateState::Idle>());
}

// Both functions are called here on the test's thread, and each posts its message before
// returning, so try_recv finds it without waiting.
TEST(Updater, AHostWithoutAClientIsOutOfReach) {
  auto ch = Channel<UpdateMsg>::make();
  const UpdateHost host;  // no HTTP client
  update_check_thread(ch.sender, host);
  auto msg = ch.receiver.try_recv();
  ASSERT_TRUE(msg);
  const auto* failed = std::get_if<UpdateMsg::CheckFailed>(&msg->value);
  ASSERT_TRUE(failed);
  // The expected text goes through tr, so the test holds whatever the current language is.
  EXPECT_EQ(failed->text, tr("SERVEUR INJOIGNABLE"));

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  download_and_install(ch.sender, host, offer(18), cancel);
  msg = ch.receiver.try_recv();
  ASSERT_TRUE(msg);
  ASSERT_TRUE(std::holds_alternative<UpdateMsg::Failed>(msg->value));
  EXPECT_EQ(std::get<UpdateMsg::Failed>(msg->value).text, tr("TÉLÉCHARGEMENT INTERROMPU"));

  // A cancelled download posts nothing, so a late worker cannot overwrite the state with a
  // failure.
  cancel->store(true);  // a cancelled download says nothing
  download_and_install(ch.sender, host, offer(18), cancel);
  EXPECT_FALSE(ch.receiver.try_recv());
}

TEST(Updater, RealWorkersDeliverThroughTheChannel) {
  Updater u;  // the detached threads of this build
  u.start_check(true);
  // Waits up to five seconds for the worker's reply and then applies it by hand, since this test
  // does not call receive.
  auto msg = u.channel.receiver.recv_for(std::chrono::seconds(5));
  ASSERT_TRUE(msg);
  EXPECT_TRUE(u.apply(std::move(*msg)));
  // In this test the real check ends in Failed.
  EXPECT_TRUE(u.state.is<UpdateState::Failed>());
}
