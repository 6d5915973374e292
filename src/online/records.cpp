// The strict reader of the hall-of-fame records, over the project's strict JSON reader (which
// keeps a key given twice, so that it can be refused here).
#include "online/records.h"

#include <array>

#include "base/json_reader.h"

namespace {

using Kind = json::Value::Kind;

// An Entry given as an array has seven values, or eight with the country.
constexpr std::size_t ENTRY_VALUES = 7;
constexpr std::size_t ENTRY_VALUES_WITH_COUNTRY = 8;
// A Reply given as an array has its four values; a Me its one.
constexpr std::size_t REPLY_VALUES = 4;
constexpr std::size_t ME_VALUES = 1;

// The values of a record's listed keys, in declared order; null where a key is absent.
template <std::size_t N>
using Fields = std::array<const json::Value*, N>;

// Gathers the listed keys of an object or the items of an array; false when the record's shape
// is broken (another type, a listed key twice, an array of the wrong length).
template <std::size_t N>
bool gather(const json::Value& v, const std::array<std::string_view, N>& keys, std::size_t min_items,
            Fields<N>& out) {
  out.fill(nullptr);
  if (v.kind == Kind::array) {
    if (v.items.size() < min_items || v.items.size() > N) return false;
    for (std::size_t i = 0; i < v.items.size(); ++i) out[i] = &v.items[i];
    return true;
  }
  if (v.kind != Kind::object) return false;
  for (const json::Member& m : v.members) {
    for (std::size_t i = 0; i < N; ++i) {
      if (m.key != keys[i]) continue;
      if (out[i]) return false;  // a listed key given twice
      out[i] = &m.value;
    }
  }
  return true;
}

// Reads a required unsigned 32-bit value.
bool read_u32(const json::Value* v, std::uint32_t& out) {
  if (!v) return false;
  std::optional<std::uint32_t> n = json::as_u32(*v);
  if (!n) return false;
  out = *n;
  return true;
}

// Reads a required string.
bool read_string(const json::Value* v, std::string& out) {
  if (!v || v->kind != Kind::string) return false;
  out = v->string;
  return true;
}

// Reads a required boolean.
bool read_bool(const json::Value* v, bool& out) {
  if (!v || v->kind != Kind::boolean) return false;
  out = v->boolean;
  return true;
}

std::optional<Entry> read_entry(const json::Value& v) {
  static constexpr std::array<std::string_view, ENTRY_VALUES_WITH_COUNTRY> keys = {
      "rank", "nickname", "app", "score", "wave", "games", "me", "country"};
  Fields<ENTRY_VALUES_WITH_COUNTRY> f;
  if (!gather(v, keys, ENTRY_VALUES, f)) return std::nullopt;
  Entry e;
  if (!read_u32(f[0], e.rank) || !read_string(f[1], e.nickname) || !read_string(f[2], e.app) ||
      !read_u32(f[3], e.score) || !read_u32(f[4], e.wave) || !read_u32(f[5], e.games) || !read_bool(f[6], e.me))
    return std::nullopt;
  // The country has a default when absent, but null is not a string.
  if (f[7] && !read_string(f[7], e.country)) return std::nullopt;
  return e;
}

std::optional<Me> read_me(const json::Value& v) {
  static constexpr std::array<std::string_view, ME_VALUES> keys = {"rank"};
  Fields<ME_VALUES> f;
  if (!gather(v, keys, ME_VALUES, f)) return std::nullopt;
  Me me;
  if (!read_u32(f[0], me.rank)) return std::nullopt;
  return me;
}

std::optional<Reply> read_envelope(const json::Value& v) {
  static constexpr std::array<std::string_view, REPLY_VALUES> keys = {"ok", "scores", "me", "error"};
  Fields<REPLY_VALUES> f;
  if (!gather(v, keys, REPLY_VALUES, f)) return std::nullopt;
  Reply r;
  if (!read_bool(f[0], r.ok)) return std::nullopt;
  if (f[1] && f[1]->kind != Kind::null) {
    if (f[1]->kind != Kind::array) return std::nullopt;
    std::vector<Entry> rows;
    rows.reserve(f[1]->items.size());
    for (const json::Value& item : f[1]->items) {
      std::optional<Entry> e = read_entry(item);
      if (!e) return std::nullopt;  // one bad row spoils the board
      rows.push_back(std::move(*e));
    }
    r.scores = std::move(rows);
  }
  if (f[2] && f[2]->kind != Kind::null) {
    r.me = read_me(*f[2]);
    if (!r.me) return std::nullopt;
  }
  if (f[3] && f[3]->kind != Kind::null) {
    if (f[3]->kind != Kind::string) return std::nullopt;
    r.error = f[3]->string;
  }
  return r;
}

}  // namespace

std::optional<Reply> read_reply(std::string_view body) {
  std::optional<json::Value> v = json::read(body);
  if (!v) return std::nullopt;
  return read_envelope(*v);
}
