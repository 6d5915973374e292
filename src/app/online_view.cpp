// The App's online view: the profile and the hall of fame as the registration and sync threads'
// messages leave them, the starts of those threads, and the saving of the profile.
#include "app/online_view.h"

#include <algorithm>
#include <utility>

#include "app/stored_merge.h"
#include "engine/i18n.h"

// ---- the profile ----

void Online::start_sync() {
  if (sync_running || frozen) return;
  sync_running = true;
  hall_status = HallStatus::loading;
  if (!workers.start_sync) return;  // nothing syncs (the screenshots): the folder's lock stays free
  bool upload = true;
  if (!arcade_path.empty()) {
    sync_lock = file_io::TryLock(sync_lock_path(arcade_path));
    if (sync_lock.state() == file_io::TryLock::State::held_elsewhere) {
      upload = false;  // another program uploads: the results stay pending for a later sync
    } else {
      // Other programs may have uploaded, or saved results, since this one last read the file; a
      // folder that takes no lock file is synced from it too, as with a single program.
      refresh_merged(profile, base, arcade_path, *files);
    }
  }
  sync_player = profile.player;
  workers.start_sync(SyncRequest{channel.sender, profile, hall_key, upload});
}

void Online::submit_nickname(std::string_view text) {
  if (frozen) return;
  std::string nickname = normalize_nickname(text);
  if (!is_valid_nickname(nickname)) {
    nickname_status = NicknameStatus::error(tr("PSEUDO INVALIDE"));
    return;
  }
  nickname_status = NicknameStatus::checking();
  registration_dropped = false;
  if (!workers.start_registration) return;
  ++registrations_in_flight;
  workers.start_registration(RegisterRequest{channel.sender, std::move(nickname), profile.player});
}

void Online::save() {
  if (!frozen) (void)save_merged(profile, base, arcade_path, *files);
}

void Online::select_game(std::string_view key) {
  if (key != hall_key) {
    hall_key = std::string(key);
    hall.clear();
    rank.reset();
    last_result.reset();
    hall_status = HallStatus::idle;
  }
  start_sync();
}

std::uint32_t Online::best_score() const {
  std::uint32_t best = 0;
  for (const Game& g : profile.games)
    if (g.game == hall_key) best = std::max(best, g.score);
  if (!hall.empty()) best = std::max(best, hall.front().score);
  return best;
}

bool Online::receive() {
  bool any = false;
  while (auto msg = channel.receiver.try_recv()) {
    any = true;
    handle(std::move(*msg));
  }
  return any;
}

namespace {

// Takes an id the service handed back with a nickname. Saved with the nickname's news, never before
// it: a save in between would pair the id with the nickname the profile had.
void adopt_player(Online& o, const std::optional<Uuid>& player) {
  if (player) o.profile.player = *player;
}

// Puts a nickname at the front of the known list, once, keeping the newest eight.
void remember_nickname(std::vector<std::string>& known, const std::string& nickname) {
  const std::string folded = nickname_fold(nickname);
  std::erase_if(known, [&](const std::string& k) { return nickname_fold(k) == folded; });
  known.insert(known.begin(), nickname);
  if (known.size() > KNOWN_NICKNAMES_MAX) known.resize(KNOWN_NICKNAMES_MAX);
}

// Drops a registration's answer held for another identity than the profile's: nothing of it is
// taken (nor saved), and when it was the last answer in flight the nickname status leaves checking.
void drop_registered(Online& o) {
  if (o.registrations_in_flight == 0 && o.nickname_status.is_checking()) {
    o.nickname_status = NicknameStatus::idle();
    o.registration_dropped = true;
  }
}

// Applies a registration's answer while the profile is still the player it was asked for; drops it
// whole otherwise (an answer that names no player holds for none). The nickname and an id handed
// back with it are saved together, in one write.
void handle_registered(Online& o, OnlineMsg::Registered& msg) {
  if (o.registrations_in_flight > 0) --o.registrations_in_flight;
  if (!msg.asked_for || *msg.asked_for != o.profile.player) {
    drop_registered(o);
    return;
  }
  o.registration_dropped = false;
  if (auto* refusal = std::get_if<OnlineMsg::Registered::Refusal>(&msg.value)) {
    o.nickname_status = NicknameStatus::error(std::move(refusal->text));
    return;
  }
  auto& outcome = std::get<OnlineMsg::Registered::Outcome>(msg.value);
  if (outcome.accepted) adopt_player(o, outcome.player);
  o.profile.nickname = std::move(outcome.nickname);
  o.profile.nickname_synced = outcome.accepted;
  o.taken.reset();
  remember_nickname(o.profile.known, o.profile.nickname);
  o.nickname_status = outcome.accepted ? NicknameStatus::idle()
                                       : NicknameStatus::error(tr("HORS LIGNE : PSEUDO GARDÉ, VALIDÉ PLUS TARD"));
  o.save();
  o.start_sync();
}

void handle_synced(Online& o, OnlineMsg::Synced& msg) {
  // What the sync learnt about a nickname (an id to adopt with it included) holds only while the
  // profile is still that player with that nickname.
  const bool same_player = !o.sync_player || *o.sync_player == o.profile.player;
  o.sync_player.reset();
  if (same_player && msg.nickname == o.profile.nickname) {
    adopt_player(o, msg.player);
    if (!o.profile.nickname.empty()) o.profile.nickname_synced = msg.synced;
    if (msg.taken) {
      o.taken = o.profile.nickname;
      o.profile.nickname_synced = false;
    }
  }
  // The handled results leave by what they are, not where they stand: a save may have merged in
  // other programs' results, or taken out those another program uploaded.
  auto& pending = o.profile.pending;
  msg.pending.resize(std::min(msg.done, msg.pending.size()));
  remove_results(pending, msg.pending);
  pending.insert(pending.begin(), msg.kept.begin(), msg.kept.end());
  o.save();
  // The answer is handled, saved or not: another program's sync may go now. A removal that could
  // not be saved leaves those results pending in the file, to be uploaded again.
  o.sync_lock.release();
}

void handle_board(Online& o, OnlineMsg::Board& msg) {
  if (msg.key != o.hall_key) {
    o.sync_running = false;
    o.start_sync();
    return;
  }
  o.sync_running = false;
  if (msg.entries) {
    o.hall = std::move(*msg.entries);
    o.rank = msg.me;
    o.hall_status = HallStatus::loaded;
    if (o.last_result && o.last_result->score > 0 && !o.last_result->rank) o.last_result->rank = msg.me;
  } else if (msg.unknown_game) {
    o.hall.clear();
    o.rank.reset();
    o.hall_status = HallStatus::closed;
  } else {
    o.hall_status = HallStatus::unreachable;
  }
}

}  // namespace

void Online::handle(OnlineMsg msg) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, OnlineMsg::Registered>) handle_registered(*this, m);
        else if constexpr (std::is_same_v<M, OnlineMsg::Synced>) handle_synced(*this, m);
        else handle_board(*this, m);
      },
      msg.value);
}
