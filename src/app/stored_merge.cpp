// The merge of two programs' profiles against the file as one of them last saw it, and the save
// that reads, merges and writes under one hold of the folder's lock.
#include "app/stored_merge.h"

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
// added since the base.
std::vector<Game> merge_results(const std::vector<Game>& base, const std::vector<Game>& mine,
                                const std::vector<Game>& file) {
  Tally dropped = tally(base);
  for (const Game& g : mine) take(dropped, g);
  std::vector<Game> out = file;
  remove_tallied(out, dropped);
  Tally had = tally(base);
  for (const Game& g : mine)
    if (!take(had, g)) out.push_back(g);
  return out;
}

// Mine when it changed since the base, else the file's.
template <class T>
const T& changed_or_file(const T& base, const T& mine, const T& file) {
  return mine != base ? mine : file;
}

// Merges into the profile what the player file holds when another program saved since the base;
// the file then becomes the base. Nothing when it is missing or unreadable.
void merge_from_file(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json) {
  file_io::ReadResult current = file_io::read_whole(arcade_json);
  if (!current.text) return;
  // A file without a player key keeps ours.
  const std::optional<Stored> theirs = parse_stored(*current.text, profile.player);
  if (!theirs) return;
  const Stored before = base.text ? parse_stored(*base.text, profile.player).value_or(Stored{}) : Stored{};
  profile = merge_stored(before, profile, *theirs);
  base.text = std::move(current.text);
}

}  // namespace

StoredBase StoredBase::of(const Stored& record) { return StoredBase{serialize_stored(record)}; }

Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file) {
  Stored out;
  out.player = changed_or_file(base.player, mine.player, file.player);
  out.nickname = changed_or_file(base.nickname, mine.nickname, file.nickname);
  // The flag says whether that nickname is registered: mine when the nickname is mine (a new one,
  // or the same as the file's with news about it), else the file's.
  const bool my_nickname = mine.nickname != base.nickname;
  const bool my_news = mine.nickname == file.nickname && mine.nickname_synced != base.nickname_synced;
  out.nickname_synced = my_nickname || my_news ? mine.nickname_synced : file.nickname_synced;
  out.games = merge_results(base.games, mine.games, file.games);
  out.pending = merge_results(base.pending, mine.pending, file.pending);
  out.known = mine.known;
  if (out.known.size() > KNOWN_NICKNAMES_MAX) out.known.resize(KNOWN_NICKNAMES_MAX);
  for (std::size_t i = 0; i < file.known.size() && out.known.size() < KNOWN_NICKNAMES_MAX; ++i) {
    const std::string folded = nickname_fold(file.known[i]);
    bool there = false;
    for (const std::string& m : out.known) there = there || nickname_fold(m) == folded;
    if (!there) out.known.push_back(file.known[i]);
  }
  return out;
}

void remove_results(std::vector<Game>& list, const std::vector<Game>& gone) {
  Tally t = tally(gone);
  remove_tallied(list, t);
}

bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs) {
  std::optional<std::string> written =
      file_io::rewrite_file(fs, arcade_json, arcade_tmp_path(arcade_json), [&]() -> std::optional<std::string> {
        if (!base.text || !file_io::holds(arcade_json, *base.text)) merge_from_file(profile, base, arcade_json);
        return serialize_stored(profile);
      });
  if (!written) return false;
  base.text = std::move(written);
  return true;
}
