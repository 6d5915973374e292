// Reading and writing arcade.json.
#include "app/stored.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "base/json_reader.h"

namespace {

using Kind = json::Reader::Kind;

// Takes one Game from its object or four-value array form.
std::optional<Game> read_game(json::Reader& r) {
  constexpr int count = 4;
  constexpr const char* keys[count] = {"game", "score", "wave", "date"};
  Game g;
  // Takes field number k; false when the value has the wrong type.
  auto apply = [&g, &r](int k) {
    switch (k) {
      case 0: {
        auto text = r.string();
        if (!text) return false;
        g.game = std::move(*text);
        return true;
      }
      case 1:
      case 2: {
        const auto number = r.number();
        const auto n = number ? json::as_u32(*number) : std::nullopt;
        if (!n) return false;
        (k == 1 ? g.score : g.wave) = *n;
        return true;
      }
      default: {
        const auto text = r.string();
        const auto t = text ? parse_rfc3339(*text) : std::nullopt;
        if (!t) return false;
        g.date = *t;
        return true;
      }
    }
  };
  if (r.peek() == Kind::array) {
    r.begin_array();
    int k = 0;
    for (; r.next_item(); ++k)
      if (k == count || !apply(k)) return std::nullopt;
    if (k != count || r.failed()) return std::nullopt;
    return g;
  }
  if (!r.begin_object()) return std::nullopt;
  bool seen[count] = {};
  while (const auto key = r.next_key()) {
    int k = 0;
    while (k < count && *key != keys[k]) ++k;
    if (k == count) {
      if (!r.skip()) return std::nullopt;
      continue;
    }
    if (seen[k] || !apply(k)) return std::nullopt;
    seen[k] = true;
  }
  if (r.failed() || !seen[1] || !seen[2] || !seen[3]) return std::nullopt;
  return g;
}

// Takes an array of Games, each decoded as it comes (no tree of the whole list is built).
bool read_games(json::Reader& r, std::vector<Game>& out) {
  if (!r.begin_array()) return false;
  out.clear();
  while (r.next_item()) {
    auto g = read_game(r);
    if (!g) return false;
    out.push_back(std::move(*g));
  }
  return !r.failed();
}

constexpr int key_count = 6;
constexpr const char* keys[key_count] = {"player", "nickname", "nickname_synced", "games", "pending", "known"};

// Takes the value of key number `k` into the profile; false when it has the wrong type.
bool apply(Stored& s, int k, json::Reader& r) {
  switch (k) {
    case 0: {
      const auto text = r.string();
      const auto id = text ? Uuid::parse(*text) : std::nullopt;
      if (!id) return false;
      s.player = *id;
      return true;
    }
    case 1: {
      auto text = r.string();
      if (!text) return false;
      s.nickname = std::move(*text);
      return true;
    }
    case 2: {
      const auto b = r.boolean();
      if (!b) return false;
      s.nickname_synced = *b;
      return true;
    }
    case 3: return read_games(r, s.games);
    case 4: return read_games(r, s.pending);
    default:
      if (!r.begin_array()) return false;
      s.known.clear();
      while (r.next_item()) {
        auto text = r.string();
        if (!text) return false;
        s.known.push_back(std::move(*text));
      }
      return !r.failed();
  }
}

// Appends a list of Games in the pretty layout, at the indentation of a top-level member's value.
bool append_games(std::string& out, const std::vector<Game>& games) {
  if (games.empty()) {
    out += "[]";
    return true;
  }
  out += "[\n";
  for (std::size_t i = 0; i < games.size(); ++i) {
    const Game& g = games[i];
    out += "    {\n      \"game\": ";
    if (!json::append_quoted(out, g.game)) return false;
    out += ",\n      \"score\": ";
    out += std::to_string(g.score);
    out += ",\n      \"wave\": ";
    out += std::to_string(g.wave);
    out += ",\n      \"date\": \"";
    out += format_rfc3339(g.date);
    out += i + 1 < games.size() ? "\"\n    },\n" : "\"\n    }\n";
  }
  out += "  ]";
  return true;
}

// A generous guess of the written size of a list of Games, so the text grows at most once or twice.
std::size_t games_size(const std::vector<Game>& games) {
  std::size_t n = 8;
  for (const Game& g : games) n += 120 + g.game.size();
  return n;
}

// The moment in the name of a copy kept aside: 20261215T203000Z.
std::string aside_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// The file the path itself names as it stands now (a link is not followed: a copy kept aside may
// be a link to it), and its count of links.
std::optional<FileState> state_of(const std::filesystem::path& path, nlink_t* links = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (links) *links = st.st_nlink;
  return FileState{{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)},
                   std::uint64_t(st.st_size),
                   std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Which file the path itself names.
std::optional<FileId> id_of(const std::filesystem::path& path) {
  const std::optional<FileState> state = state_of(path);
  return state ? std::optional<FileId>(state->id) : std::nullopt;
}

// What a copy kept aside adds to the player file's name, before its stamp.
constexpr const char* ASIDE_SUFFIX = ".unreadable-";

// True when a copy kept aside beside `file` is that very file (a second link to it), or a regular
// file of its own holding exactly its bytes (`text`, when the file could be read whole): a copy
// written by bytes, by another program or an earlier run. A symbolic link is no copy: it would
// show the fresh profile once that is written.
bool kept_already(const std::filesystem::path& file, const FileId& id, nlink_t links,
                  const std::optional<std::string>& text, file_io::FileSystem& fs) {
  if (links < 2 && !text) return false;
  const std::string prefix = file.filename().string() + ASIDE_SUFFIX;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    if (links >= 2 && id_of(it->path()) == id) return true;
    std::error_code type_ec;
    if (text && it->symlink_status(type_ec).type() == std::filesystem::file_type::regular &&
        file_io::holds(it->path(), *text, fs))
      return true;
  }
  return false;
}

// Tries the names of a copy kept aside, `base` then `base`-2, -3…, with `make` (which makes the copy
// at a name, false with errno set) until one is free: the name taken, or nullopt (errno set) when
// `make` failed otherwise or every name stands.
std::optional<std::filesystem::path> first_free_name(const std::string& base,
                                                     const std::function<bool(const std::filesystem::path&)>& make) {
  for (int n = 1; n < 100; ++n) {
    const std::filesystem::path copy = n == 1 ? base : base + "-" + std::to_string(n);
    if (make(copy)) return copy;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Writes to `to` what is left to read of `from`, a piece at a time; false (errno set) at the first
// read or write that fails.
bool copy_rest(file_io::FileSystem& fs, int from, int to) {
  char buf[65536];
  for (;;) {
    const long n = fs.read(from, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0 || !file_io::write_all(fs, to, std::string_view(buf, std::size_t(n)))) return false;
  }
}

// Writes a copy of a damaged player file's bytes to a new file at the first free name: the bytes
// read, or, when it was too big to be read whole, the file read again a piece at a time (nothing to
// copy from when it cannot be opened). The copy is written whole, flushed and closed, or removed.
// Its name, or nullopt (errno set).
std::optional<std::filesystem::path> copy_bytes(const std::filesystem::path& file, const file_io::ReadResult& read,
                                                const std::string& base, file_io::FileSystem& fs) {
  const int from = read.text ? -1 : fs.open_read(file);
  if (!read.text && from < 0) return std::nullopt;
  int to = -1;
  std::optional<std::filesystem::path> copy =
      first_free_name(base, [&](const std::filesystem::path& name) { return (to = fs.create_new(name)) >= 0; });
  int error = errno;
  if (copy) {
    bool ok = read.text ? file_io::write_all(fs, to, *read.text) : copy_rest(fs, from, to);
    ok = ok && fs.sync(to);
    if (!ok) error = errno;
    if (!fs.close(to) && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      fs.remove(*copy);
      copy.reset();
    }
  }
  if (from >= 0) fs.close(from);
  errno = error;
  return copy;
}

// Keeps an unreadable player file under a name of its own beside it, never replacing an earlier
// copy; the name of the copy, or nullopt (errno set) when none could be made.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& file, const file_io::ReadResult& read,
                                                file_io::FileSystem& fs) {
  const std::string base = file.string() + ASIDE_SUFFIX + aside_stamp();
  // A second link to the same file: it survives the rename of the fresh profile over the name,
  // and link never replaces what is already there.
  if (auto copy = first_free_name(base, [&](const std::filesystem::path& c) { return fs.link(file, c); })) return copy;
  // A file system without hard links: move it, still never over an earlier copy.
  if (auto copy = first_free_name(base, [&](const std::filesystem::path& c) { return fs.rename_new(file, c); }))
    return copy;
  // One that neither links nor moves it under another name (vfat, some network mounts): its bytes.
  return copy_bytes(file, read, base, fs);
}

}  // namespace

std::filesystem::path arcade_path(const std::filesystem::path& data_folder) { return data_folder / arcade_file_name; }

std::filesystem::path arcade_tmp_path(const std::filesystem::path& arcade_json) {
  std::filesystem::path tmp = arcade_json;
  tmp.replace_extension("tmp");
  return tmp;
}

std::optional<Stored> parse_stored(std::string_view text, const Uuid& fresh_player) {
  json::Reader r(text);
  Stored s;
  s.player = fresh_player;
  if (r.peek() == Kind::array) {
    r.begin_array();
    for (int i = 0; r.next_item(); ++i)
      if (i == key_count || !apply(s, i, r)) return std::nullopt;
  } else if (r.begin_object()) {
    bool seen[key_count] = {};
    while (const auto key = r.next_key()) {
      int k = 0;
      while (k < key_count && *key != keys[k]) ++k;
      if (k == key_count) {
        // Skipped unread, however big: an unknown value costs no memory.
        if (!r.skip()) return std::nullopt;
        continue;
      }
      if (seen[k] || !apply(s, k, r)) return std::nullopt;
      seen[k] = true;
    }
  }
  if (!r.finish()) return std::nullopt;
  return s;
}

std::optional<std::string> serialize_stored(const Stored& s) {
  std::string out;
  out.reserve(256 + games_size(s.games) + games_size(s.pending));
  out += "{\n  \"player\": \"";
  out += s.player.to_string();
  out += "\",\n  \"nickname\": ";
  if (!json::append_quoted(out, s.nickname)) return std::nullopt;
  out += ",\n  \"nickname_synced\": ";
  out += s.nickname_synced ? "true" : "false";
  out += ",\n  \"games\": ";
  if (!append_games(out, s.games)) return std::nullopt;
  out += ",\n  \"pending\": ";
  if (!append_games(out, s.pending)) return std::nullopt;
  out += ",\n  \"known\": ";
  if (s.known.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < s.known.size(); ++i) {
      out += "    ";
      if (!json::append_quoted(out, s.known[i])) return std::nullopt;
      out += i + 1 < s.known.size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += "\n}";
  return out;
}

DamagedFile keep_unreadable_aside(const std::filesystem::path& arcade_json, const file_io::ReadResult& read,
                                  DamagedSeen& seen, file_io::FileSystem& fs) {
  const bool broken = read.text ? !read.text->empty()
                                 : read.why == file_io::Unreadable::failed || read.why == file_io::Unreadable::too_big;
  if (!broken) return {};
  nlink_t links = 0;
  const std::optional<FileState> now = state_of(arcade_json, &links);
  if (now && seen.kept == now) return {};
  // Kept by another program, or by an earlier run whose save could not replace it.
  if (now && kept_already(arcade_json, now->id, links, read.text, fs)) {
    seen.kept = now;
    return {};
  }
  KeptAside kept;
  kept.what = read.why == file_io::Unreadable::too_big ? "profil trop gros pour être lu" : "profil illisible";
  kept.copy = keep_aside(arcade_json, read, fs);
  if (kept.copy) {
    seen.kept = state_of(arcade_json);  // as the copy left it: a second link changes it
    return {true, kept};
  }
  kept.error = errno;
  const std::optional<FileId> id = now ? std::optional<FileId>(now->id) : std::nullopt;
  // Tried again at every save; said once.
  if (id && seen.not_kept == id) return {false, std::nullopt};
  seen.not_kept = id;
  return {false, kept};
}

void report_kept_aside(const std::filesystem::path& arcade_json, const KeptAside& kept, bool replaced) {
  const char* file = arcade_json.c_str();
  if (kept.copy && replaced)
    std::fprintf(stderr, "%s : %s, gardé sous %s ; un nouveau profil le remplace\n", file, kept.what, kept.copy->c_str());
  else if (kept.copy)
    std::fprintf(stderr, "%s : %s, gardé sous %s ; le nouveau profil n'a pas pu être enregistré\n", file, kept.what,
                 kept.copy->c_str());
  else
    std::fprintf(stderr, "%s : %s, laissé en place (%s) ; il sera gardé de côté et remplacé dès qu'une copie pourra en être faite\n",
                 file, kept.what, std::strerror(kept.error));
}

std::optional<Stored> load_stored(const std::filesystem::path& arcade_json) {
  return stored_from_read(arcade_json, file_io::read_whole(arcade_json));
}

std::optional<Stored> stored_from_read(const std::filesystem::path& arcade_json, const file_io::ReadResult& read) {
  const auto fresh = Uuid::new_v4();
  if (!fresh) return std::nullopt;
  if (read.text) {
    if (auto parsed = parse_stored(*read.text, *fresh)) return parsed;
  }
  // An unreadable file is left to the first save, which keeps it aside before it replaces it.
  if (!read.text && read.why == file_io::Unreadable::folder) {
    if (file_io::is_link(arcade_json))
      std::fprintf(stderr, "%s : un lien vers un dossier occupe la place du fichier, le profil le remplacera\n",
                   arcade_json.c_str());
    else
      std::fprintf(stderr, "%s : un dossier occupe la place du fichier, le profil ne sera pas enregistré\n",
                   arcade_json.c_str());
  }
  Stored s;
  s.player = *fresh;
  return s;
}

bool save_stored(const Stored& s, const std::filesystem::path& arcade_json, file_io::FileSystem& fs) {
  const auto text = serialize_stored(s);
  if (!text) return false;
  return file_io::replace_file(fs, arcade_json, arcade_tmp_path(arcade_json), *text);
}
