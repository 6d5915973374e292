// The one strict JSON reader behind settings.json and arcade.json: it refuses a byte-order mark,
// bytes that are not UTF-8, a NUL byte, nesting deeper than 128 levels and anything after the
// value. It is a pull reader over the text in place: a file's decoder takes the values it knows one
// by one and skips the others, which are checked but never built, so reading costs little more than
// the text and what the decoder keeps. Numbers keep their JSON kind: an integer never turns into a
// float or back. `read` builds a whole tree, for small texts and for tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// The deepest nesting of arrays and objects the reader accepts.
inline constexpr int max_depth = 128;

// A JSON number; only the field of its kind is meaningful.
struct Number {
  enum class Kind : std::uint8_t { integer, unsigned_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::int64_t integer = 0;            // Kind::integer: a negative integer that fits 64 bits
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer: a non-negative integer that fits 64 bits
  double floating = 0.0;               // Kind::floating: a number with a fraction or exponent, or too big
  // Kind::floating: written as a non-negative integer too big for 64 bits, whose low 64 bits are
  // then in `unsigned_integer`.
  bool big_integer = false;
};

// Walks one JSON text. Every call that meets something else than it asks for fails the reader,
// and a failed reader stays failed: all later calls fail too, so a decoder's loops always end.
class Reader {
 public:
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object, invalid };

  // Checks the text as a whole (byte-order mark, UTF-8, NUL) before anything is read.
  explicit Reader(std::string_view text);

  // The kind of the next value, without taking it; invalid when the reader failed or no value starts here.
  Kind peek();

  // Each takes the next value when it has the asked kind.
  bool null();
  std::optional<bool> boolean();
  std::optional<Number> number();
  std::optional<std::string> string();

  // Takes the opening bracket of an array; then next_item() before each item.
  bool begin_array();
  // Inside an array: true when an item follows (the caller takes it next); false at the array's
  // end, which it takes, or on failure.
  bool next_item();

  // Takes the opening brace of an object; then next_key() before each member.
  bool begin_object();
  // Inside an object: the next member's key, its colon taken (the caller takes the value next);
  // nullopt at the object's end, which it takes, or on failure.
  std::optional<std::string> next_key();

  // Takes the next value whole, checking it as strictly as the rest and building nothing.
  bool skip();

  // True when nothing failed, the top value is complete and only white space follows it.
  bool finish();

  bool failed() const { return failed_; }

 private:
  // A container being read, and whether its first item or member is still to come.
  struct Open {
    char close;
    bool first;
  };

  bool fail();
  void skip_space();
  bool at_end() const { return pos_ >= text_.size(); }
  // Takes one expected character after white space.
  bool take(char c);
  // Opens a container; false beyond the depth limit.
  bool open(char close);
  // Advances inside the innermost container: true when an item or member follows, false at its end.
  bool advance();
  // Takes a string; its decoded bytes go to `out` unless it is null.
  bool scan_string(std::string* out);
  // Takes a literal word (true, false, null).
  bool scan_word(std::string_view word);
  // Takes a number; its value goes to `out` unless it is null. A number only skipped is checked
  // for its form alone: any size is well-formed JSON.
  bool scan_number(Number* out);
  // Takes a member's key and its colon; the key goes to `out` unless it is null.
  bool scan_key(std::string* out);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Open> open_;
  bool failed_ = false;
  bool started_ = false;  // the top value has begun
};

struct Member;

// One JSON value of a whole tree; only the fields of its kind are meaningful.
struct Value {
  enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // Kind::integer: a negative integer that fits 64 bits
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer: a non-negative integer that fits 64 bits
  double floating = 0.0;               // Kind::floating: a number with a fraction or exponent, or too big
  bool big_integer = false;            // Kind::floating: as in Number
  std::string string;
  std::vector<Value> items;     // Kind::array
  std::vector<Member> members;  // Kind::object, in file order, duplicates included

  bool is_number() const {
    return kind == Kind::integer || kind == Kind::unsigned_integer || kind == Kind::floating;
  }
};

struct Member {
  std::string key;
  Value value;
};

// Parses a whole text strictly into a tree; nullopt on any error (see the module comment).
std::optional<Value> read(std::string_view text);

// The number as a 32-bit unsigned integer, when it is a JSON integer from 0 to 4294967295.
std::optional<std::uint32_t> as_u32(const Number& n);
std::optional<std::uint32_t> as_u32(const Value& v);

// The number as a 64-bit float, whatever its kind.
double as_f64(const Number& n);
// The value as a 64-bit float, when it is any JSON number.
std::optional<double> as_f64(const Value& v);

// The JSON string literal of a text: the escapes for quote, backslash and control characters
// (\u00xx in lower case where there is no short one), every other character kept as UTF-8;
// nullopt when the text is not UTF-8.
std::optional<std::string> quote(std::string_view text);
// Appends the literal of `quote` to `out`; false, leaving `out` unchanged, when the text is not UTF-8.
bool append_quoted(std::string& out, std::string_view text);

}  // namespace json
