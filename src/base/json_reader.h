// The one strict JSON reader behind settings.json and arcade.json: it refuses a byte-order mark,
// bytes that are not UTF-8, nesting deeper than 128 levels and anything after the value, and keeps
// every object member in file order (duplicates included) so each file's decoder can refuse a known
// key given twice. Numbers keep their JSON kind: an integer never turns into a float or back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// The deepest nesting of arrays and objects the reader accepts.
inline constexpr int max_depth = 128;

struct Member;

// One JSON value; only the fields of its kind are meaningful.
struct Value {
  enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // Kind::integer: a negative integer that fits 64 bits
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer: a non-negative integer that fits 64 bits
  double floating = 0.0;               // Kind::floating: a number with a fraction or exponent, or too big
  std::string string;
  std::vector<Value> items;     // Kind::array
  std::vector<Member> members;  // Kind::object, in file order

  bool is_number() const {
    return kind == Kind::integer || kind == Kind::unsigned_integer || kind == Kind::floating;
  }
};

struct Member {
  std::string key;
  Value value;
};

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

// Parses a whole text strictly; nullopt on any error (see the module comment).
std::optional<Value> read(std::string_view text);

// The value as a 32-bit unsigned integer, when it is a JSON integer from 0 to 4294967295.
std::optional<std::uint32_t> as_u32(const Value& v);

// The value as a 64-bit float, when it is any JSON number.
std::optional<double> as_f64(const Value& v);

}  // namespace json
