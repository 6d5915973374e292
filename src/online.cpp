// The online profile's rules (sync and registration start, message handling), nickname
// cleaning with ICU's character properties, the process identity and the offline workers.
#include "online.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "i18n.h"

namespace {

// Nicknames are 2 to 16 code points long; at most 8 are remembered.
constexpr std::size_t nickname_min_chars = 2;
// This limit also bounds the byte length in is_valid_nickname: a UTF-8 code point takes at most 4
// bytes, so 16 code points take at most 64 bytes.
constexpr std::size_t nickname_max_chars = 16;
constexpr std::size_t known_max = 8;

// Starts a detached thread; a system that cannot start one stops the program.
template <class F, class... Args>
void spawn_or_stop(F&& f, Args&&... args) {
  try {
    // The callable and its arguments are forwarded into the thread, which owns them once detached;
    // nothing ever waits for it to finish.
    std::thread(std::forward<F>(f), std::forward<Args>(args)...).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "thread : %s\n", e.what());
    // Failing to start a worker stops the program instead of leaving the request unanswered.
    std::abort();
  }
}

}  // namespace

// ---- workers ----

void offline_sync(SyncRequest request) {
  // Without the service: no registration, no upload; the stored flag stands; the fetch fails.
  OnlineMsg::Synced synced;
  // The nickname and flag are echoed unchanged, so handle_synced's nickname check matches and the
  // stored flag stays as it was.
  synced.synced = request.profile.nickname_synced;
  synced.nickname = request.profile.nickname;
  request.sender.send(OnlineMsg{std::move(synced)});
  // A Board with no entries and unknown_game false makes handle_board clear sync_running and set
  // the status to unreachable, keeping the old board.
  request.sender.send(OnlineMsg{OnlineMsg::Board{request.key, std::nullopt, std::nullopt, false}});
}

void offline_registration(RegisterRequest request) {
  // The nickname comes back not accepted and without a player id, so handle_registered keeps it
  // locally as unsynced, shows the offline message and then starts a sync.
  OnlineMsg::Registered::Outcome outcome{std::move(request.nickname), false, std::nullopt};
  request.sender.send(OnlineMsg{OnlineMsg::Registered{std::move(outcome)}});
}

OnlineWorkers OnlineWorkers::threads() {
  OnlineWorkers w;
  // Each request runs on its own detached thread, and its replies wait in the channel until
  // receive() drains it.
  w.start_sync = [](SyncRequest r) { spawn_or_stop(offline_sync, std::move(r)); };
  w.start_registration = [](RegisterRequest r) { spawn_or_stop(offline_registration, std::move(r)); };
  return w;
}

OnlineWorkers OnlineWorkers::none() {
  OnlineWorkers w;
  // Requests are dropped and no reply is ever sent, so after one start_sync the sync_running flag
  // stays set and later calls return early.
  w.start_sync = [](SyncRequest) {};
  w.start_registration = [](RegisterRequest) {};
  return w;
}

// ---- nicknames ----

bool is_nickname_char(char32_t c) {
  // These four punctuation marks are allowed by name; everything else must pass the ICU property
  // tests below.
  if (c == U' ' || c == U'.' || c == U'-' || c == U'_') return true;
  const auto cp = static_cast<UChar32>(c);
  // Letters of any script, and other characters ICU marks as Alphabetic, are accepted.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  // Numbers are accepted in three categories: decimal digits, letter numbers such as Roman
  // numerals, and other numbers such as superscripts.
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::string normalize_nickname(std::string_view text) {
  std::string out;
  std::string word;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU's UTF-8 macros index with int32, so longer input is cut at INT32_MAX bytes.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past one code point, or past an ill-formed sequence, in which case c is
    // negative.
    U8_NEXT(s, i, length, c);
    // Runs of white space become one space, and leading and trailing space is dropped: "  Ana \t
    // Bo " gives "Ana Bo". Ill-formed bytes (c < 0) are not treated as separators.
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      flush();
    } else {
      // The original bytes are copied, ill-formed ones included, so that is_valid_nickname can
      // reject them afterwards.
      word.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  flush();
  return out;
}

bool is_valid_nickname(std::string_view text) {
  if (text.size() > nickname_max_chars * 4) return false;  // more bytes than 16 code points can take
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::size_t count = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // A single ill-formed sequence or disallowed character rejects the whole text.
    if (c < 0 || !is_nickname_char(static_cast<char32_t>(c))) return false;
    ++count;
  }
  // Code points are counted, not bytes: "Zoé" is 4 bytes but counts as 3.
  return count >= nickname_min_chars && count <= nickname_max_chars;
}

std::string nickname_fold(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // Lower-casing uses the root locale, so the result does not depend on the user's language.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// ---- identity ----

void IdentityCell::set(std::optional<Identity> value) {
  // The mutex keeps set and get from overlapping; get returns its own copy of the value.
  std::lock_guard<std::mutex> guard(lock_);
  value_ = std::move(value);
}

std::optional<Identity> IdentityCell::get() const {
  std::lock_guard<std::mutex> guard(lock_);
  return value_;
}

// The cell is created with new and never deleted, so it is not destroyed at static destruction
// while another thread may still use it.
IdentityCell& IDENTITY = *new IdentityCell();

// ---- the profile ----

void Online::start_sync() {
  // Only one sync runs at a time, and a frozen profile sends no requests. Only handle_board clears
  // sync_running.
  if (sync_running || frozen) return;
  sync_running = true;
  hall_status = HallStatus::loading;
  if (workers.start_sync) workers.start_sync(SyncRequest{channel.sender, profile, hall_key});
}

void Online::submit_nickname(std::string_view text) {
  if (frozen) return;
  std::string nickname = normalize_nickname(text);
  if (!is_valid_nickname(nickname)) {
    nickname_status = NicknameStatus::error(tr("PSEUDO INVALIDE"));
    return;
  }
  nickname_status = NicknameStatus::checking();
  // The normalized text is registered, and the status stays "checking" until a Registered message
  // arrives.
  if (workers.start_registration) workers.start_registration(RegisterRequest{channel.sender, std::move(nickname), profile.player});
}

void Online::save() const {
  // A failed write is ignored here.
  if (frozen) return;
  (void)save_stored(profile, arcade_path);
}

void Online::select_game(std::string_view key) {
  // Changing games drops the previous game's board and rank. Choosing the same key keeps them
  // while the sync runs again.
  if (key != hall_key) {
    hall_key = std::string(key);
    hall.clear();
    rank.reset();
    last_result.reset();
    hall_status = HallStatus::idle;
  }
  // If a sync for the old key is still running, this call returns early; handle_board sees the key
  // mismatch when that reply arrives and starts the sync again.
  start_sync();
}

std::uint32_t Online::best_score() const {
  std::uint32_t best = 0;
  for (const Game& g : profile.games)
    if (g.game == hall_key) best = std::max(best, g.score);
  // The result is the higher of the saved scores for this game and the score of the board's first
  // entry.
  if (!hall.empty()) best = std::max(best, hall.front().score);
  return best;
}

bool Online::receive() {
  bool any = false;
  // try_recv does not block, so every queued message is handled and the loop then returns.
  while (auto msg = channel.receiver.try_recv()) {
    any = true;
    handle(std::move(*msg));
  }
  return any;
}

namespace {

// Stores an id the service handed back when it differs from ours, and saves at once.
void adopt_player(Online& o, const std::optional<Uuid>& player) {
  // A missing id, or one equal to ours, causes no write.
  if (!player || *player == o.profile.player) return;
  o.profile.player = *player;
  o.save();
}

// Puts a nickname at the front of the known list, once, keeping the newest eight.
void remember_nickname(std::vector<std::string>& known, const std::string& nickname) {
  const std::string folded = nickname_fold(nickname);
  // Duplicates are found by folded form: adding "Zoé" removes "ZOÉ", and the new spelling goes to
  // the front.
  std::erase_if(known, [&](const std::string& k) { return nickname_fold(k) == folded; });
  known.insert(known.begin(), nickname);
  // With 8 names already known, a new one makes 9 and the oldest is dropped.
  if (known.size() > known_max) known.resize(known_max);
}

void handle_registered(Online& o, OnlineMsg::Registered& msg) {
  if (auto* refusal = std::get_if<OnlineMsg::Registered::Refusal>(&msg.value)) {
    // A refusal only shows its text; the profile and the known list stay unchanged.
    o.nickname_status = NicknameStatus::error(std::move(refusal->text));
    return;
  }
  auto& outcome = std::get<OnlineMsg::Registered::Outcome>(msg.value);
  adopt_player(o, outcome.player);
  o.profile.nickname = std::move(outcome.nickname);
  // A nickname that was not accepted is still stored, with the flag false, so a later sync can
  // confirm it.
  o.profile.nickname_synced = outcome.accepted;
  o.taken.reset();
  remember_nickname(o.profile.known, o.profile.nickname);
  o.nickname_status = outcome.accepted ? NicknameStatus::idle()
                                       : NicknameStatus::error(tr("HORS LIGNE : PSEUDO GARDÉ, VALIDÉ PLUS TARD"));
  o.save();
  o.start_sync();
}

void handle_synced(Online& o, OnlineMsg::Synced& msg) {
  adopt_player(o, msg.player);
  // What the sync learnt about a nickname holds only while that is still the player's nickname.
  if (msg.nickname == o.profile.nickname) {
    // An empty nickname is never marked as synced.
    if (!o.profile.nickname.empty()) o.profile.nickname_synced = msg.synced;
    if (msg.taken) {
      // The taken mark names this nickname and forces the flag to false, even if the sync reported
      // it as synced.
      o.taken = o.profile.nickname;
      o.profile.nickname_synced = false;
    }
  }
  auto& pending = o.profile.pending;
  // The first done entries were sent; the kept entries return to the front. Example: 5 pending,
  // done 3, 1 kept: 2 remain, then the kept one is put first, giving 3.
  const std::size_t done = std::min(msg.done, pending.size());
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
  pending.insert(pending.begin(), std::make_move_iterator(msg.kept.begin()), std::make_move_iterator(msg.kept.end()));
  o.save();
}

void handle_board(Online& o, OnlineMsg::Board& msg) {
  // This reply is for a game no longer selected. sync_running is cleared first, because otherwise
  // start_sync would return at once.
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
    // Only a scored result without a rank takes the player's rank from the new board.
    if (o.last_result && o.last_result->score > 0 && !o.last_result->rank) o.last_result->rank = msg.me;
  } else if (msg.unknown_game) {
    o.hall.clear();
    o.rank.reset();
    o.hall_status = HallStatus::closed;
  } else {
    // Neither entries nor an unknown-game answer: the current board and rank stay as they were.
    o.hall_status = HallStatus::unreachable;
  }
}

}  // namespace

void Online::handle(OnlineMsg msg) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        // Dispatch is chosen at compile time; any alternative that is neither Registered nor
        // Synced goes to handle_board.
        if constexpr (std::is_same_v<M, OnlineMsg::Registered>) handle_registered(*this, m);
        else if constexpr (std::is_same_v<M, OnlineMsg::Synced>) handle_synced(*this, m);
        else handle_board(*this, m);
      },
      msg.value);
}
