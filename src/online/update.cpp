// The Updater's state rules.
#include "online/update.h"

#include <utility>

namespace {

// True while a check or a download is under way, when a new check must not start.
bool busy(const UpdateState& s) {
  // Checking through Restarting all count as busy, so a check asked for while a download, its
  // verification or the restart is under way is not started either.
  return s.is<UpdateState::Checking>() || s.is<UpdateState::Downloading>() || s.is<UpdateState::Verifying>() ||
         s.is<UpdateState::Restarting>();
}

}  // namespace

bool UpdateState::eq(const UpdateState& a, const UpdateState& b) {
  // Equal indices are checked first, so each `b.get` below returns the same kind as `a` and is
  // never null.
  if (a.value.index() != b.value.index()) return false;
  if (auto x = a.get<Available>()) {
    const auto* y = b.get<Available>();
    return x->offer.build == y->offer.build && x->offer.version == y->offer.version &&
           x->offer.address == y->offer.address && x->offer.sha256 == y->offer.sha256 && x->offer.text == y->offer.text;
  }
  if (auto x = a.get<Downloading>()) {
    const auto* y = b.get<Downloading>();
    if (x->size_known != y->size_known) return false;
    // The fraction counts only when the size is known: {false, 0.3} equals {false, 0.7}, while
    // {true, 0.3} and {true, 0.7} differ.
    return !x->size_known || x->fraction == y->fraction;
  }
  if (auto x = a.get<Failed>()) return x->text == b.get<Failed>()->text;
  return true;
}

UpdateWorkers UpdateWorkers::none() {
  UpdateWorkers w;
  // Both starters are set to no-ops, so callers may invoke them without a check and no message
  // ever arrives.
  w.start_check = [](Sender<UpdateMsg>) {};
  w.start_download = [](Sender<UpdateMsg>, UpdateOffer, CancelFlag) {};
  return w;
}

void Updater::start_check(bool manual_request) {
  if (busy(state)) {
    // A request while busy only ORs its flag in: manual false plus a manual request gives true, so
    // the running check's outcome is shown rather than silenced.
    manual = manual || manual_request;
    return;
  }
  manual = manual_request;
  state.value = UpdateState::Checking{};
  if (workers.start_check) workers.start_check(channel.sender);
}

void Updater::start_download() {
  const auto* available = state.get<UpdateState::Available>();
  if (!available) return;
  UpdateOffer offer = available->offer;
  state.value = UpdateState::Downloading{false, 0.0f};
  // Each download gets a fresh flag, so an earlier cancel cannot stop it; an older thread keeps
  // its own flag.
  cancel = std::make_shared<std::atomic<bool>>(false);
  if (workers.start_download) workers.start_download(channel.sender, std::move(offer), cancel);
}

void Updater::cancel_download() {
  // The flag is set even when no download runs; the state returns to idle at once, and later
  // progress or verifying reports are refused.
  cancel->store(true);
  state.value = UpdateState::Idle{};
}

bool Updater::apply(UpdateMsg msg) {
  // The message is applied to a copy so the result can be compared with the old state.
  UpdateState next = state;
  if (auto available = std::get_if<UpdateMsg::Available>(&msg.value)) {
    next.value = UpdateState::Available{std::move(available->offer)};
  } else if (std::holds_alternative<UpdateMsg::UpToDate>(msg.value)) {
    next.value = UpdateState::UpToDate{};
  } else if (auto check_failed = std::get_if<UpdateMsg::CheckFailed>(&msg.value)) {
    next.value = UpdateState::Failed{std::move(check_failed->text)};
  } else if (auto progress = std::get_if<UpdateMsg::Progress>(&msg.value)) {
    if (!state.is<UpdateState::Downloading>()) return false;  // a late report of a cancelled download
    next.value = UpdateState::Downloading{progress->size_known, progress->fraction};
  } else if (std::holds_alternative<UpdateMsg::Verifying>(msg.value)) {
    // Only a running download is verified: after a cancel, the state may already have moved on
    // to a new check, which a late report must not take over.
    if (!state.is<UpdateState::Downloading>()) return false;
    next.value = UpdateState::Verifying{};
  } else if (std::holds_alternative<UpdateMsg::Launched>(msg.value)) {
    next.value = UpdateState::Restarting{};
  } else if (auto failed = std::get_if<UpdateMsg::Failed>(&msg.value)) {
    next.value = UpdateState::Failed{std::move(failed->text)};
  }
  const bool changed = !UpdateState::eq(state, next);
  state = std::move(next);
  return changed;
}

bool Updater::drain() {
  bool changed = false;
  while (auto msg = channel.receiver.try_recv()) changed = apply(std::move(*msg)) || changed;
  return changed;
}

UpdateSettle Updater::receive(std::uint32_t skipped_build) {
  if (!drain()) return UpdateSettle::unchanged;
  // `manual` is the flag of the last check, so this also silences a download failure that followed
  // an automatic check.
  if ((state.is<UpdateState::UpToDate>() || state.is<UpdateState::Failed>()) && !manual) {
    state.value = UpdateState::Idle{};
    return UpdateSettle::silenced;
  }
  // An offer of the build the player skipped is dropped after an automatic check, but shown after
  // a manual one.
  if (const auto* a = state.get<UpdateState::Available>(); a && !manual && a->offer.build == skipped_build) {
    state.value = UpdateState::Idle{};
    return UpdateSettle::silenced;
  }
  if (state.is<UpdateState::Restarting>()) return UpdateSettle::quit;
  return UpdateSettle::changed;
}
