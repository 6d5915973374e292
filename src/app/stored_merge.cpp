// The merges of a program's profile into the player file (three ways from a base the record of the
// saves shows the file came from, as a union otherwise), and the load and the save that read,
// merge and write under one hold of the folder's lock.
#include "app/stored_merge.h"

#include <algorithm>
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

// One list of results merged three ways: the file's, less what mine took out since the base, plus
// what mine added since the base, unless the file holds it beyond the base already (the same result
// come by another road).
std::vector<Game> merge_results(const std::vector<Game>& base, const std::vector<Game>& mine,
                                const std::vector<Game>& file) {
  Tally taken_out = tally(base);
  for (const Game& g : mine) take(taken_out, g);
  std::vector<Game> out = file;
  remove_tallied(out, taken_out);
  Tally had = tally(base), came_since = tally(file);
  for (const Game& g : base) take(came_since, g);
  for (const Game& g : mine)
    if (!take(had, g) && !take(came_since, g)) out.push_back(g);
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

// Takes the identity (player, nickname, registered flag) of `from`.
void take_identity(Stored& out, const Stored& from) {
  out.player = from.player;
  out.nickname = from.nickname;
  out.nickname_synced = from.nickname_synced;
}

// True when the record lists the file (at `file_place`) after the base: a later state of it.
bool later_state(const StoredBase& base, const SaveRecord& record, const std::optional<RecordPlace>& file_place) {
  return base.text && base.place && file_place && file_place->series == base.place->series &&
         file_place->index >= base.place->index && record.lists(*base.place, base.digest);
}

// Merges into the profile what the player file holds when another program saved since the base;
// the file then becomes the base. A file that cannot be read or parsed is passed to `unreadable`
// and left out of the merge. Nothing when the file is as the base left it. Where the file stands
// in the record (nullopt: nowhere), with the record as read.
template <class Unreadable>
std::optional<RecordPlace> merge_from_file(Stored& profile, StoredBase& base, const SaveRecord& record,
                                           const std::filesystem::path& arcade_json, file_io::FileSystem& fs,
                                           Unreadable&& unreadable) {
  if (base.text && file_io::holds(arcade_json, *base.text, fs)) {
    base.place = record.place_of(base.digest);
    return base.place;
  }
  file_io::ReadResult current = file_io::read_whole(arcade_json, fs);
  // A file without a player key keeps ours.
  const std::optional<Stored> theirs = current.text ? parse_stored(*current.text, profile.player) : std::nullopt;
  if (!theirs) {
    unreadable(current);
    return std::nullopt;
  }
  const Digest digest = digest_of(*current.text);
  const std::optional<RecordPlace> file_place = record.place_of(digest);
  if (later_state(base, record, file_place)) {
    const Stored before = parse_stored(*base.text, profile.player).value_or(Stored{});
    profile = merge_stored(before, profile, *theirs);
  } else {
    profile = union_stored(profile, *theirs);
  }
  base.text = std::move(current.text);
  base.digest = digest;
  base.place = file_place;
  return file_place;
}

}  // namespace

void StoredBase::take(std::string bytes, std::optional<RecordPlace> where) {
  digest = digest_of(bytes);
  text = std::move(bytes);
  place = where;
}

StoredBase StoredBase::of(const Stored& record) {
  StoredBase b;
  if (auto text = serialize_stored(record)) b.take(std::move(*text), std::nullopt);
  return b;
}

Stored merge_stored(const Stored& base, const Stored& mine, const Stored& file) {
  Stored out;
  // The identity comes whole from one side, so that the file never pairs a nickname with an id it
  // was not registered under: mine when this program chose a nickname or took an id since the
  // base, else the file's. Mine's flag goes with the file's identity when it is news about that
  // very identity (a registration learnt here, or its loss).
  const bool mine_changed = mine.player != base.player || mine.nickname != base.nickname;
  take_identity(out, mine_changed ? mine : file);
  const bool my_news = mine.player == file.player && mine.nickname == file.nickname &&
                       mine.nickname_synced != base.nickname_synced;
  if (my_news) out.nickname_synced = mine.nickname_synced;
  out.games = merge_results(base.games, mine.games, file.games);
  out.pending = merge_results(base.pending, mine.pending, file.pending);
  out.known = merge_known(mine.known, file.known);
  return out;
}

Stored union_stored(const Stored& mine, const Stored& file) {
  Stored out;
  const bool fresh = mine.games.empty() && mine.pending.empty() && mine.nickname.empty();
  take_identity(out, fresh ? file : mine);
  out.games = union_results(mine.games, file.games);
  out.pending = union_results(mine.pending, file.pending);
  out.known = merge_known(mine.known, file.known);
  return out;
}

void remove_results(std::vector<Game>& list, const std::vector<Game>& gone) {
  Tally t = tally(gone);
  remove_tallied(list, t);
}

std::optional<Stored> load_merged(const std::filesystem::path& arcade_json, StoredBase& base,
                                  file_io::FileSystem& fs) {
  const file_io::FolderLock lock(arcade_json.parent_path());
  file_io::ReadResult read = file_io::read_whole(arcade_json, fs);
  base = {};
  if (read.text) {
    const auto fresh = Uuid::new_v4();
    if (!fresh) return std::nullopt;
    if (auto parsed = parse_stored(*read.text, *fresh)) {
      const SaveRecord record = SaveRecord::read(fs, save_record_path(arcade_json), std::nullopt);
      base.take(std::move(*read.text), std::nullopt);
      base.place = record.place_of(base.digest);
      return parsed;
    }
  }
  // Missing or unreadable: a fresh profile, with no base; a damaged file is kept aside by the
  // first save.
  return stored_from_read(arcade_json, read);
}

bool save_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                 file_io::FileSystem& fs) {
  const std::filesystem::path record_path = save_record_path(arcade_json);
  DamagedFile damaged;
  SaveRecord record;
  std::optional<RecordPlace> over, noted;
  Digest written_digest{};
  std::optional<std::string> written = file_io::rewrite_file(
      fs, arcade_json, arcade_tmp_path(arcade_json),
      [&]() -> std::optional<std::string> {
        record = SaveRecord::read(fs, record_path, base.place);
        // A damaged file gives way to the profile only once a copy of it stands aside.
        over = merge_from_file(profile, base, record, arcade_json, fs, [&](const file_io::ReadResult& read) {
          damaged = keep_unreadable_aside(arcade_json, read, base.damaged, fs);
        });
        if (!damaged.may_replace) return std::nullopt;
        return serialize_stored(profile);
      },
      [&](const std::string& text) {
        // Noted before the rename: a program ended between the two leaves the entry of a text that
        // never landed, which the next save writes over.
        written_digest = digest_of(text);
        noted = note_save(fs, record_path, record, over, written_digest);
      });
  if (damaged.said) report_kept_aside(arcade_json, *damaged.said, written.has_value());
  if (!written) return false;
  base.text = std::move(written);
  base.digest = written_digest;
  base.place = noted;
  base.damaged = {};  // the damaged file gave way to ours
  return true;
}

void refresh_merged(Stored& profile, StoredBase& base, const std::filesystem::path& arcade_json,
                    file_io::FileSystem& fs) {
  const file_io::FolderLock lock(arcade_json.parent_path());
  const SaveRecord record = SaveRecord::read(fs, save_record_path(arcade_json), base.place);
  // A damaged file is left to the next save, which keeps it aside.
  (void)merge_from_file(profile, base, record, arcade_json, fs, [](const file_io::ReadResult&) {});
}

std::filesystem::path sync_lock_path(const std::filesystem::path& arcade_json) {
  return arcade_json.parent_path() / SYNC_LOCK_FILE_NAME;
}
