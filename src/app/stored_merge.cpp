// The merge of two programs' profiles against the file as one of them last saw it, and the save
// that reads, merges and writes under one hold of the folder's lock.
#include "app/stored_merge.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "app/stored.h"
#include "online/online.h"

namespace {

// Orders results on all four fields, so that equal results meet in a tally.
struct ResultLess {
  bool operator()(const Game& a, const Game& b) const {
    return std::tie(a.game, a.score, a.wave, a.date) < std::tie(b.game, b.score, b.wave, b.date);
  }
};

// How many times each result occurs.
using Tally = std::map<Game, std::size_t, ResultLess>;

Tally tally(const std::vector<Game>& list) {
  Tally t;
  for (const Game& g : list) ++t[g];
  return t;
}

// Takes one occurrence of `g` off the tally; false when none is left.
bool take(Tally& t, const Game& g) {
  const auto it = t.find(g);
  if (it == t.end() || it->second == 0) return false;
  --it->second;
  return true;
}

// Removes from `list` the first occurrences of the tallied results, as many of each as tallied.
void remove_tallied(std::vector<Game>& list, Tally& t) {
  std::erase_if(list, [&t](const Game& g) { return take(t, g); });
}

// Per result, the larger of the two counts.
Tally larger(Tally a, const Tally& b) {
  for (const auto& [g, n] : b) a[g] = std::max(a[g], n);
  return a;
}

// One list of results merged: the file's, less what mine dropped since the base, plus what mine
// added since the base, unless the file already holds it (the same result, come by another road:
// equal on all four fields, two results are one). From a file that did not come from the base,
// nothing else is dropped: each result of mine that the file lacks is added, whether the base held
// it or not. Either way, none of `gone` (what the file shows taken out) is added: a result this
// program still holds from an older read is not new.
std::vector<Game> merge_results(const std::vector<Game>& base, const std::vector<Game>& mine,
                                const std::vector<Game>& file, bool from_base, Tally gone = {}) {
  Tally dropped = tally(base);
  for (const Game& g : mine) take(dropped, g);
  std::vector<Game> out = file;
  remove_tallied(out, dropped);
  Tally had = from_base ? larger(tally(base), tally(out)) : tally(out);
  for (const Game& g : mine)
    if (!take(had, g) && !take(gone, g)) out.push_back(g);
  return out;
}

// The results a list pair shows uploaded: among the games more often than among the pending ones.
Tally shown_uploaded(const Stored& s) {
  Tally t = tally(s.games);
  for (const Game& g : s.pending) take(t, g);
  return t;
}

// Mine, then each of the file's results that mine does not hold (as many times as the file holds it
// more often than mine).
std::vector<Game> union_results(const std::vector<Game>& mine, const std::vector<Game>& file) {
  std::vector<Game> out = mine;
  Tally ours = tally(mine);
  for (const Game& g : file)
    if (!take(ours, g)) out.push_back(g);
  return out;
}

// True when a known nickname is `nickname`, compared in lower case.
bool knows(const std::vector<std::string>& known, const std::string& nickname) {
  const std::string folded = nickname_fold(nickname);
  return std::any_of(known.begin(), known.end(), [&](const std::string& k) { return nickname_fold(k) == folded; });
}

// Mine, then the file's nicknames that mine lacks (in lower case), at most KNOWN_NICKNAMES_MAX.
std::vector<std::string> merge_known(const std::vector<std::string>& mine, const std::vector<std::string>& file) {
  std::vector<std::string> out = mine;
  if (out.size() > KNOWN_NICKNAMES_MAX) out.resize(KNOWN_NICKNAMES_MAX);
  for (std::size_t i = 0; i < file.size() && out.size() < KNOWN_NICKNAMES_MAX; ++i)
    if (!knows(out, file[i])) out.push_back(file[i]);
  return out;
}

// True when the file holds the result, in either list.
bool file_holds(const Stored& file, const Game& g) {
  return std::find(file.games.begin(), file.games.end(), g) != file.games.end() ||
         std::find(file.pending.begin(), file.pending.end(), g) != file.pending.end();
}

// The score of the last of the best RESULTS_AFTER_CUT results: a result scoring no more may have
// been cut from the list. Nullopt for a list too short to hold what a cut keeps.
std::optional<std::uint32_t> cut_line(const std::vector<Game>& games) {
  if (games.size() < RESULTS_AFTER_CUT) return std::nullopt;
  std::vector<std::uint32_t> s;
  s.reserve(games.size());
  for (const Game& g : games) s.push_back(g.score);
  const auto last = s.begin() + std::ptrdiff_t(RESULTS_AFTER_CUT - 1);
  std::nth_element(s.begin(), last, s.end(), std::greater<>());
  return *last;
}

// Merges into the profile what the player file holds when another program saved since the base;
// the file then becomes the base. A file that cannot be read or parsed is passed to `unreadable`
// and left out of the merge. Nothing when the file is as the base left it.
template <class Unreadable>
void merge_from_file(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                     file_io::FileSystem& fs, Unreadable&& unreadable) {
  if (base.text && file_io::holds(arcade_json, *base.text, fs)) return;
  file_io::ReadResult current = file_io::read_whole(arcade_json, fs);
  // A file without a player key keeps ours.
  const std::optional<Stored> theirs = current.text ? parse_stored(*current.text, profile.player) : std::nullopt;
  if (!theirs) {
    unreadable(current);
    return;
  }
  const Stored before = base.text ? parse_stored(*base.text, profile.player).value_or(Stored{}) : Stored{};
  profile = merge_stored(before, profile, *theirs);
  base.text = std::move(current.text);
}

}  // namespace

StoredBase StoredBase::of(const Stored& record) { return StoredBase{serialize_stored(record), {}}; }

bool is_another_profile(const Stored& base, const Stored& file) {
  if (file.player == base.player) return false;
  const bool named = !base.nickname.empty();
  const bool registered = base.nickname_synced && named;
  const bool had_results = !base.games.empty() || !base.pending.empty();
  // A base with nothing to lose (a fresh profile's) takes any file for a later state of its own.
  if (!registered && !had_results) return false;
  const bool our_nickname = named && nickname_fold(file.nickname) == nickname_fold(base.nickname);
  // Our nickname, registered under the file's id: the service's profile of that nickname.
  if (our_nickname && file.nickname_synced) return false;
  // A later state of ours keeps our results, but for those gone by an upload and then the cut.
  for (const std::vector<Game>* list : {&base.games, &base.pending})
    for (const Game& g : *list)
      if (file_holds(file, g)) return false;
  // Our registered nickname typed again on a fresh profile, which could not register it.
  if (registered && our_nickname) return true;
  if (had_results && !came_from_base(base, file)) return true;
  // A registration that handed back another id, and a new identity, keep the nickname they leave
  // among the known ones; a fresh profile knows none. Without a nickname of ours, results of ours
  // uploaded since were uploaded under one that the file knows.
  if (!named) return file.known.empty();
  return !knows(file.known, base.nickname);
}

bool came_from_base(const Stored& base, const Stored& file) {
  const std::optional<std::uint32_t> line = cut_line(file.games);
  const auto below_line = [&line](const Game& g) { return line && g.score <= *line; };
  Tally games = tally(file.games);
  std::vector<Game> missing;
  std::uint32_t lowest_held = UINT32_MAX, highest_missing = 0;
  for (const Game& g : base.games) {
    if (take(games, g)) {
      lowest_held = std::min(lowest_held, g.score);
    } else {
      missing.push_back(g);
      highest_missing = std::max(highest_missing, g.score);
    }
  }
  // A cut keeps the best RESULTS_AFTER_CUT of the games it found, and no more: a file that holds
  // more of the base's had no cut since the base, and one that still holds a game of the base
  // scoring less than a missing one did not lose that one to a cut.
  const bool cut_since =
      base.games.size() - missing.size() <= RESULTS_AFTER_CUT && (missing.empty() || highest_missing <= lowest_held);
  for (const Game& g : missing)
    if (!cut_since || !below_line(g)) return false;
  // A pending result leaves by its upload, which leaves it among the games, unless a cut took it
  // from them since the base, or had taken it before (it was no game of the base).
  Tally pending = tally(file.pending), uploaded = tally(file.games), base_games = tally(base.games);
  for (const Game& g : base.pending) {
    if (take(pending, g) || take(uploaded, g)) continue;
    const bool was_game = take(base_games, g);
    if ((was_game && !cut_since) || !below_line(g)) return false;
  }
  // An upload is never undone: a file that holds as pending a result the base shows uploaded is
  // older than the base (a copy put back, a profile written over a damaged file).
  Tally newly_pending = tally(file.pending);
  for (const Game& g : base.pending) take(newly_pending, g);
  const Tally base_uploaded = shown_uploaded(base);
  for (const auto& [g, n] : newly_pending)
    if (const auto it = base_uploaded.find(g); n > 0 && it != base_uploaded.end() && it->second > 0) return false;
  return true;
}

Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file) {
  Stored out;
  if (is_another_profile(base, file)) {
    // Not what became of our profile but another one (a fresh profile written over a damaged
    // file): ours stays whole, and nothing of theirs is lost.
    out.player = mine.player;
    out.nickname = mine.nickname;
    out.nickname_synced = mine.nickname_synced;
    out.games = union_results(mine.games, file.games);
    out.pending = union_results(mine.pending, file.pending);
    out.known = merge_known(mine.known, file.known);
    return out;
  }
  // The identity comes whole from one side, so that the file never pairs a nickname with an id it
  // was not registered under: mine when this program chose a nickname or took an id since the
  // base, else the file's. Mine's flag goes with the file's identity when it is news about that
  // very identity (a registration learnt here, or its loss).
  const bool mine_changed = mine.player != base.player || mine.nickname != base.nickname;
  const Stored& kept = mine_changed ? mine : file;
  out.player = kept.player;
  out.nickname = kept.nickname;
  const bool my_news = mine.player == file.player && mine.nickname == file.nickname &&
                       mine.nickname_synced != base.nickname_synced;
  out.nickname_synced = mine_changed || my_news ? mine.nickname_synced : file.nickname_synced;
  // A file written over a damaged one (or from a profile that lost our results some other way)
  // did not come from our base: what it lacks of the base was not taken out by another program,
  // but for what it shows uploaded.
  const bool from_base = came_from_base(base, file);
  out.games = merge_results(base.games, mine.games, file.games, from_base);
  out.pending = merge_results(base.pending, mine.pending, file.pending, from_base, shown_uploaded(file));
  out.known = merge_known(mine.known, file.known);
  return out;
}

void remove_results(std::vector<Game>& list, const std::vector<Game>& gone) {
  Tally t = tally(gone);
  remove_tallied(list, t);
}

bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs) {
  DamagedFile damaged;
  std::optional<std::string> written =
      file_io::rewrite_file(fs, arcade_json, arcade_tmp_path(arcade_json), [&]() -> std::optional<std::string> {
        // A damaged file gives way to the profile only once a copy of it stands aside.
        merge_from_file(profile, base, arcade_json, fs, [&](const file_io::ReadResult& read) {
          damaged = keep_unreadable_aside(arcade_json, read, base.damaged, fs);
        });
        if (!damaged.may_replace) return std::nullopt;
        return serialize_stored(profile);
      });
  if (damaged.said) report_kept_aside(arcade_json, *damaged.said, written.has_value());
  if (!written) return false;
  base.text = std::move(written);
  base.damaged = {};  // the damaged file gave way to ours
  return true;
}

void refresh_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                    file_io::FileSystem& fs) {
  const file_io::FolderLock lock(arcade_json.parent_path());
  // A damaged file is left to the next save, which keeps it aside.
  merge_from_file(profile, base, arcade_json, fs, [](const file_io::ReadResult&) {});
}

std::filesystem::path sync_lock_path(const std::filesystem::path& arcade_json) {
  return arcade_json.parent_path() / SYNC_LOCK_FILE_NAME;
}
