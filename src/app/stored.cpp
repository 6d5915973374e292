// Reading and writing arcade.json.
#include "app/stored.h"

#include <nlohmann/json.hpp>

#include "base/json_reader.h"

namespace {

using json::Value;
using Kind = json::Value::Kind;

// Reads one Game from its object or four-value array form.
std::optional<Game> read_game(const Value& v) {
  constexpr int count = 4;
  constexpr const char* keys[count] = {"game", "score", "wave", "date"};
  Game g;
  // Stores field number k; false when the value has the wrong type.
  auto apply = [&g](int k, const Value& x) {
    switch (k) {
      case 0:
        if (x.kind != Kind::string) return false;
        g.game = x.string;
        return true;
      case 1:
      case 2: {
        const auto n = json::as_u32(x);
        if (!n) return false;
        (k == 1 ? g.score : g.wave) = *n;
        return true;
      }
      default: {
        if (x.kind != Kind::string) return false;
        const auto t = parse_rfc3339(x.string);
        if (!t) return false;
        g.date = *t;
        return true;
      }
    }
  };
  if (v.kind == Kind::array) {
    if (v.items.size() != std::size_t(count)) return std::nullopt;
    for (int k = 0; k < count; ++k)
      if (!apply(k, v.items[std::size_t(k)])) return std::nullopt;
    return g;
  }
  if (v.kind != Kind::object) return std::nullopt;
  bool seen[count] = {};
  for (const json::Member& m : v.members)
    for (int k = 0; k < count; ++k) {
      if (m.key != keys[k]) continue;
      if (seen[k] || !apply(k, m.value)) return std::nullopt;
      seen[k] = true;
    }
  if (!seen[1] || !seen[2] || !seen[3]) return std::nullopt;
  return g;
}

// Reads an array of Games.
bool read_games(const Value& v, std::vector<Game>& out) {
  if (v.kind != Kind::array) return false;
  out.clear();
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    auto g = read_game(item);
    if (!g) return false;
    out.push_back(std::move(*g));
  }
  return true;
}

constexpr int key_count = 6;
constexpr const char* keys[key_count] = {"player", "nickname", "nickname_synced", "games", "pending", "known"};

// Stores the value of key number `k` into the profile; false when it has the wrong type.
bool apply(Stored& s, int k, const Value& v) {
  switch (k) {
    case 0: {
      if (v.kind != Kind::string) return false;
      const auto id = Uuid::parse(v.string);
      if (!id) return false;
      s.player = *id;
      return true;
    }
    case 1:
      if (v.kind != Kind::string) return false;
      s.nickname = v.string;
      return true;
    case 2:
      if (v.kind != Kind::boolean) return false;
      s.nickname_synced = v.boolean;
      return true;
    case 3: return read_games(v, s.games);
    case 4: return read_games(v, s.pending);
    default:
      if (v.kind != Kind::array) return false;
      s.known.clear();
      for (const Value& item : v.items) {
        if (item.kind != Kind::string) return false;
        s.known.push_back(item.string);
      }
      return true;
  }
}

// A Game as an ordered JSON object.
nlohmann::ordered_json game_json(const Game& g) {
  nlohmann::ordered_json j;
  j["game"] = g.game;
  j["score"] = g.score;
  j["wave"] = g.wave;
  j["date"] = format_rfc3339(g.date);
  return j;
}

// A list of Games as a JSON array (an empty one stays an array).
nlohmann::ordered_json games_json(const std::vector<Game>& games) {
  auto a = nlohmann::ordered_json::array();
  for (const Game& g : games) a.push_back(game_json(g));
  return a;
}

}  // namespace

std::filesystem::path arcade_path(const std::filesystem::path& data_folder) { return data_folder / arcade_file_name; }

std::filesystem::path arcade_tmp_path(const std::filesystem::path& arcade_json) {
  std::filesystem::path tmp = arcade_json;
  tmp.replace_extension("tmp");
  return tmp;
}

std::optional<Stored> parse_stored(std::string_view text, const Uuid& fresh_player) {
  const auto root = json::read(text);
  if (!root) return std::nullopt;
  Stored s;
  s.player = fresh_player;
  if (root->kind == Kind::array) {
    if (root->items.size() > std::size_t(key_count)) return std::nullopt;
    for (std::size_t i = 0; i < root->items.size(); ++i)
      if (!apply(s, int(i), root->items[i])) return std::nullopt;
    return s;
  }
  if (root->kind != Kind::object) return std::nullopt;
  bool seen[key_count] = {};
  for (const json::Member& m : root->members)
    for (int k = 0; k < key_count; ++k) {
      if (m.key != keys[k]) continue;
      if (seen[k] || !apply(s, k, m.value)) return std::nullopt;
      seen[k] = true;
    }
  return s;
}

std::optional<std::string> serialize_stored(const Stored& s) {
  try {
    nlohmann::ordered_json j;
    j["player"] = s.player.to_string();
    j["nickname"] = s.nickname;
    j["nickname_synced"] = s.nickname_synced;
    j["games"] = games_json(s.games);
    j["pending"] = games_json(s.pending);
    j["known"] = nlohmann::ordered_json::array();
    for (const std::string& k : s.known) j["known"].push_back(k);
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Stored> load_stored(const std::filesystem::path& arcade_json) {
  const auto fresh = Uuid::new_v4();
  if (!fresh) return std::nullopt;
  if (const auto text = file_io::read_file(arcade_json))
    if (auto parsed = parse_stored(*text, *fresh)) return parsed;
  Stored s;
  s.player = *fresh;
  return s;
}

bool save_stored(const Stored& s, const std::filesystem::path& arcade_json, file_io::FileSystem& fs) {
  const auto text = serialize_stored(s);
  if (!text) return false;
  const std::filesystem::path tmp = arcade_tmp_path(arcade_json);
  if (!file_io::write_whole(fs, tmp, *text, true)) return false;
  return fs.rename(tmp, arcade_json);
}
