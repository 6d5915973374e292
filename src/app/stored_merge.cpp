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

// One list of results merged: the file's, less what mine dropped since the base, plus what mine
// added since the base. From a file that did not come from the base, nothing else is dropped: each
// result of mine that the file lacks is added, whether the base held it or not.
std::vector<Game> merge_results(const std::vector<Game>& base, const std::vector<Game>& mine,
                                const std::vector<Game>& file, bool from_base) {
  Tally dropped = tally(base);
  for (const Game& g : mine) take(dropped, g);
  std::vector<Game> out = file;
  remove_tallied(out, dropped);
  Tally had = tally(from_base ? base : out);
  for (const Game& g : mine)
    if (!take(had, g)) out.push_back(g);
  return out;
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

// Mine when it changed since the base, else the file's.
template <class T>
const T& changed_or_file(const T& base, const T& mine, const T& file) {
  return mine != base ? mine : file;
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

StoredBase StoredBase::of(const Stored& record) { return StoredBase{serialize_stored(record), std::nullopt}; }

bool is_another_profile(const Stored& base, const Stored& file) {
  if (file.player == base.player) return false;
  const bool registered = base.nickname_synced && !base.nickname.empty();
  const bool had_results = !base.games.empty() || !base.pending.empty();
  // A base with nothing to lose (a fresh profile's) takes any file for a later state of its own.
  if (!registered && !had_results) return false;
  if (registered && file.nickname_synced && nickname_fold(file.nickname) == nickname_fold(base.nickname)) return false;
  if (!had_results) {
    // A registration that handed back another id, and a new identity, keep the nickname they
    // leave among the known ones; a fresh profile knows none.
    return !knows(file.known, base.nickname);
  }
  // A later state of ours keeps our results: a pending one leaves only for the games, and a game
  // only by the cut, which keeps the better ones.
  for (const std::vector<Game>* list : {&base.games, &base.pending})
    for (const Game& g : *list)
      if (file_holds(file, g)) return false;
  return true;
}

bool came_from_base(const Stored& base, const Stored& file) {
  const std::optional<std::uint32_t> line = cut_line(file.games);
  const auto cut = [&line](const Game& g) { return line && g.score <= *line; };
  Tally games = tally(file.games);
  for (const Game& g : base.games)
    if (!take(games, g) && !cut(g)) return false;
  Tally pending = tally(file.pending), uploaded = tally(file.games);
  for (const Game& g : base.pending)
    if (!take(pending, g) && !take(uploaded, g) && !cut(g)) return false;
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
  out.player = changed_or_file(base.player, mine.player, file.player);
  out.nickname = changed_or_file(base.nickname, mine.nickname, file.nickname);
  // The flag says whether that nickname is registered: mine when the nickname is mine (a new one,
  // or the same as the file's with news about it), else the file's.
  const bool my_nickname = mine.nickname != base.nickname;
  const bool my_news = mine.nickname == file.nickname && mine.nickname_synced != base.nickname_synced;
  out.nickname_synced = my_nickname || my_news ? mine.nickname_synced : file.nickname_synced;
  // A file written over a damaged one (or from a profile that lost our results some other way)
  // did not come from our base: what it lacks of the base was not taken out by another program.
  const bool from_base = came_from_base(base, file);
  out.games = merge_results(base.games, mine.games, file.games, from_base);
  out.pending = merge_results(base.pending, mine.pending, file.pending, from_base);
  out.known = merge_known(mine.known, file.known);
  return out;
}

void remove_results(std::vector<Game>& list, const std::vector<Game>& gone) {
  Tally t = tally(gone);
  remove_tallied(list, t);
}

bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs) {
  std::optional<KeptAside> kept;
  std::optional<std::string> written =
      file_io::rewrite_file(fs, arcade_json, arcade_tmp_path(arcade_json), [&]() -> std::optional<std::string> {
        // A damaged file is kept aside before the profile replaces it.
        merge_from_file(profile, base, arcade_json, fs, [&](const file_io::ReadResult& read) {
          kept = keep_unreadable_aside(arcade_json, read, base.damaged, fs);
        });
        return serialize_stored(profile);
      });
  if (kept) report_kept_aside(arcade_json, *kept, written.has_value());
  if (!written) return false;
  base.text = std::move(written);
  base.damaged.reset();  // the damaged file gave way to ours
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
