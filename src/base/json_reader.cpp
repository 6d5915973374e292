// The strict pull reader, the tree built on it, and the string literal of the writers.
#include "base/json_reader.h"

#include <charconv>
#include <cstring>

#include "base/utf8.h"

namespace json {

// A text that fails these checks leaves the reader failed before anything is read, so the first
// peek gives invalid and every take fails; an empty text passes here and fails at the first peek
// instead.
Reader::Reader(std::string_view text) : text_(text) {
  // A byte-order mark is no white space, a NUL is never valid JSON (not even inside a string),
  // and the strings are taken byte for byte below, so the whole text must be UTF-8 first.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos || !utf8::valid(text)) fail();
}

// Returns false so that a caller can end with `return fail();`; the ones returning an optional
// write `fail(), std::nullopt`. Nothing ever clears failed_.
bool Reader::fail() {
  failed_ = true;
  return false;
}

// Only the four JSON white space bytes are passed over; a form feed, a vertical tab or a
// non-breaking space stops here and then starts no value, so peek gives invalid.
void Reader::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Used for the colon after a key, so white space may stand between the key and its colon.
bool Reader::take(char c) {
  skip_space();
  if (at_end() || text_[pos_] != c) return fail();
  ++pos_;
  return true;
}

// The kind is told from the first byte alone, after white space, leaving pos_ on that byte for the
// take that follows; the rest is checked only when taken, so `nul` peeks as null and then fails in
// scan_word.
Reader::Kind Reader::peek() {
  if (failed_) return Kind::invalid;
  // A second top value, or a value where a container expects its separator, is never taken.
  if (open_.empty() && started_) return Kind::invalid;
  skip_space();
  if (at_end()) return Kind::invalid;
  switch (text_[pos_]) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return Kind::number;
    default: return Kind::invalid;
  }
}

bool Reader::null() {
  if (peek() != Kind::null) return fail();
  return scan_word("null");
}

// peek has left pos_ on the first letter, which picks the word that scan_word must then find
// whole.
std::optional<bool> Reader::boolean() {
  if (peek() != Kind::boolean) return fail(), std::nullopt;
  const bool value = text_[pos_] == 't';
  if (!scan_word(value ? "true" : "false")) return std::nullopt;
  return value;
}

std::optional<Number> Reader::number() {
  if (peek() != Kind::number) return fail(), std::nullopt;
  Number n;
  if (!scan_number(&n)) return std::nullopt;
  return n;
}

std::optional<std::string> Reader::string() {
  if (peek() != Kind::string) return fail(), std::nullopt;
  std::string s;
  if (!scan_string(&s)) return std::nullopt;
  return s;
}

// The depth is checked before the bracket is taken: with 128 containers open, a 129th opener fails
// the reader. The new container starts with first set, so advance wants no comma before its first
// item; started_ marks a top-level container as begun.
bool Reader::open(char close) {
  if (int(open_.size()) >= max_depth) return fail();
  ++pos_;
  started_ = true;
  open_.push_back(Open{close, true});
  return true;
}

bool Reader::begin_array() {
  if (peek() != Kind::array) return fail();
  return open(']');
}

bool Reader::begin_object() {
  if (peek() != Kind::object) return fail();
  return open('}');
}

// Returns false both when the container closes and on failure; callers tell them apart by
// failed(). In `[1,2]` the first call passes `1` by the first flag, the second takes the comma,
// the third takes `]` and pops. No comma is wanted before a first item, so in `[,1]` it returns
// true with pos_ on the comma, and the peek or key scan after it fails.
bool Reader::advance() {
  if (failed_ || open_.empty()) return fail();
  Open& top = open_.back();
  skip_space();
  if (at_end()) return fail();
  const char c = text_[pos_];
  if (c == top.close) {
    ++pos_;
    open_.pop_back();
    return false;
  }
  if (top.first) {
    top.first = false;
    return true;
  }
  if (c != ',') return fail();
  ++pos_;
  return true;
}

// The peek after advance refuses a trailing comma: in `[1,]` advance takes the comma and peek then
// sees `]`, which starts no value. Outside any container, advance fails on the empty stack.
bool Reader::next_item() {
  if (!open_.empty() && open_.back().close != ']') return fail();
  if (!advance()) return false;
  if (peek() == Kind::invalid) return fail();
  return true;
}

// A trailing comma fails in scan_key, which wants a quote where `}` stands.
std::optional<std::string> Reader::next_key() {
  if (!open_.empty() && open_.back().close != '}') return fail(), std::nullopt;
  if (!advance()) return std::nullopt;
  std::string key;
  if (!scan_key(&key)) return std::nullopt;
  return key;
}

bool Reader::scan_key(std::string* out) {
  skip_space();
  if (at_end() || text_[pos_] != '"') return fail();
  return scan_string(out) && take(':');
}

// base is the depth where the skipped value starts; each turn takes one scalar or opener, then
// closes containers until the next item or key is taken or the depth is back at base. Tracing
// `[1,{"a":2}]`: open, 1, comma, open with key a taken, 2, then `}` and `]` close and the depth
// returns to base. Scan results go unchecked because each failure sets failed_, which ends both
// loops.
bool Reader::skip() {
  const std::size_t base = open_.size();
  do {
    switch (peek()) {
      case Kind::null: scan_word("null"); break;
      case Kind::boolean: scan_word(text_[pos_] == 't' ? "true" : "false"); break;
      case Kind::number: scan_number(nullptr); break;
      case Kind::string: scan_string(nullptr); break;
      case Kind::array: open(']'); break;
      case Kind::object: open('}'); break;
      case Kind::invalid: return fail();
    }
    // Close what ends here, down to where the skipped value began, until the next value to take.
    while (!failed_ && open_.size() > base) {
      // When advance finds a further member of an object, its key and colon must be taken here so
      // that the next turn's peek sees the value.
      const bool in_object = open_.back().close == '}';
      if (!advance()) continue;
      if (in_object) scan_key(nullptr);
      break;
    }
  } while (!failed_ && open_.size() > base);
  return !failed_;
}

// started_ is false when no value was ever taken, as for a text of white space only; open_ is not
// empty when a container was left unclosed.
bool Reader::finish() {
  if (failed_ || !open_.empty() || !started_) return fail();
  skip_space();
  if (!at_end()) return fail();
  return true;
}

// substr stops at the end of the text, so a word cut short, such as `tru` at the end, compares
// unequal and fails. Setting started_ here lets peek refuse a second top-level scalar.
bool Reader::scan_word(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return fail();
  pos_ += word.size();
  started_ = true;
  return true;
}

namespace {

// The value of one hexadecimal digit, or -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for the digits 0 to 9.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Called with pos_ on the opening quote. Every byte of a multi-byte UTF-8 sequence is 0x80 or
// more, so the run below copies such characters whole; only a quote, a backslash or a byte below
// 0x20 stops it.
bool Reader::scan_string(std::string* out) {
  ++pos_;  // the opening quote
  started_ = true;
  for (;;) {
    // Plain bytes go over in one run (the text is known to be UTF-8).
    std::size_t run = pos_;
    while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' && static_cast<unsigned char>(text_[run]) >= 0x20)
      ++run;
    if (out) out->append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (at_end()) return fail();
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\') return fail();  // a raw control character
    // A backslash as the last byte of the text leaves no escape letter.
    if (++pos_ >= text_.size()) return fail();
    const char e = text_[pos_++];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return fail();
    }
    if (e != 'u') {
      if (out) *out += plain;
      continue;
    }
    // Reads the four digits of a \u escape at pos_.
    auto hex4 = [this](std::uint32_t& v) {
      // Checks that four bytes remain before reading them; on a bad digit pos_ is not moved, and
      // the caller fails the reader.
      if (text_.size() - pos_ < 4) return false;
      v = 0;
      for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(text_[pos_ + std::size_t(i)]);
        if (d < 0) return false;
        v = v * 16 + std::uint32_t(d);
      }
      pos_ += 4;
      return true;
    };
    std::uint32_t cp = 0;
    if (!hex4(cp)) return fail();
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail();  // a low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return fail();
      pos_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) utf8::append(*out, cp);
  }
}

// Called with pos_ on the minus or first digit. A leading zero ends the integer part, so in `01`
// only `0` is taken and the `1` is left for the container or finish to refuse; `1.` and `1e` fail
// for want of a digit after the point or the exponent mark.
bool Reader::scan_number(Number* out) {
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  started_ = true;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  // The integer part: 0, or a digit 1 to 9 and more digits.
  if (pos_ >= n || !is_digit(text_[pos_])) return fail();
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  bool integer = true;
  if (pos_ < n && text_[pos_] == '.') {
    integer = false;
    ++pos_;
    if (pos_ >= n || !is_digit(text_[pos_])) return fail();
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integer = false;
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !is_digit(text_[pos_])) return fail();
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  // A skipped number stops here, so a number of any length or exponent is accepted when it is only
  // skipped.
  if (!out) return true;
  Number& v = *out;
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  if (integer) {
    // The text handed to from_chars includes the minus sign. A value below the int64 range makes
    // from_chars report an error, and the number falls through to the float path with big_integer
    // unset.
    if (negative) {
      std::int64_t i = 0;
      if (std::from_chars(first, last, i).ec == std::errc{}) {
        // -0 is the integer 0.
        v.kind = i == 0 ? Number::Kind::unsigned_integer : Number::Kind::integer;
        v.integer = i;
        v.unsigned_integer = 0;
        return true;
      }
    } else {
      std::uint64_t u = 0;
      if (std::from_chars(first, last, u).ec == std::errc{}) {
        v.kind = Number::Kind::unsigned_integer;
        v.unsigned_integer = u;
        return true;
      }
    }
    // An integer beyond 64 bits becomes a float.
  }
  bool big_integer = false;
  std::uint64_t low_bits = 0;
  // The digits are summed with unsigned wrapping, which yields the value modulo 2^64:
  // 18446744073709551617 gives low_bits 1.
  if (integer && !negative) {
    // An integer beyond 64 bits: its low 64 bits, for readers that take integers modulo a power of 2.
    big_integer = true;
    for (const char* c = first; c != last; ++c) low_bits = low_bits * 10 + std::uint64_t(*c - '0');
  }
  double d = 0.0;
  const auto r = std::from_chars(first, last, d);
  // from_chars reports out of range on overflow and underflow alike, so the exponent of the first
  // significant digit is rebuilt: 1e400 gives 0 + 400 and fails; 123e-400 gives 2 - 400 and reads
  // as zero; 0.0001e-400 gives -4 - 400. The exponent's digits stop growing past 100000, so a huge
  // exponent cannot overflow long.
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: a tiny number is zero, a huge one is refused. The decimal exponent
    // of the first significant digit tells which.
    const std::string_view digits(first + (negative ? 1 : 0), std::size_t(last - first) - (negative ? 1 : 0));
    const std::size_t e = digits.find_first_of("eE");
    const std::string_view mantissa = digits.substr(0, e);
    const std::size_t point = mantissa.find('.');
    long exponent = 0;
    if (mantissa[0] != '0') {
      exponent = long(point == std::string_view::npos ? mantissa.size() : point) - 1;
    } else if (point != std::string_view::npos) {
      const std::size_t nonzero = mantissa.substr(point + 1).find_first_not_of('0');
      if (nonzero != std::string_view::npos) exponent = -long(nonzero) - 1;
    }
    if (e != std::string_view::npos) {
      std::string_view ex = digits.substr(e + 1);
      const bool minus = ex[0] == '-';
      if (ex[0] == '+' || ex[0] == '-') ex.remove_prefix(1);
      long value = 0;
      for (const char c : ex) value = value > 100000 ? value : value * 10 + (c - '0');
      exponent += minus ? -value : value;
    }
    if (exponent >= 0) return fail();
    d = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc{} || r.ptr != last) {
    return fail();
  }
  // low_bits are kept only for a non-negative integer text; a negative integer too big for 64 bits
  // has big_integer false and unsigned_integer 0.
  v.kind = Number::Kind::floating;
  v.floating = d;
  v.big_integer = big_integer;
  v.unsigned_integer = big_integer ? low_bits : 0;
  return true;
}

namespace {

// Builds the next value of the reader into `v`.
bool build(Reader& r, Value& v) {
  using K = Reader::Kind;
  switch (r.peek()) {
    case K::null:
      v.kind = Value::Kind::null;
      return r.null();
    case K::boolean: {
      const auto b = r.boolean();
      v.kind = Value::Kind::boolean;
      // The kind is set before the outcome is known; on failure the partial Value is dropped by
      // read.
      v.boolean = b.value_or(false);
      return b.has_value();
    }
    case K::number: {
      const auto n = r.number();
      if (!n) return false;
      // Every Number field is copied, so a big integer's low 64 bits reach the Value too.
      v.kind = n->kind == Number::Kind::integer            ? Value::Kind::integer
               : n->kind == Number::Kind::unsigned_integer ? Value::Kind::unsigned_integer
                                                           : Value::Kind::floating;
      v.integer = n->integer;
      v.unsigned_integer = n->unsigned_integer;
      v.floating = n->floating;
      v.big_integer = n->big_integer;
      return true;
    }
    case K::string: {
      auto s = r.string();
      if (!s) return false;
      v.kind = Value::Kind::string;
      v.string = std::move(*s);
      return true;
    }
    case K::array:
      v.kind = Value::Kind::array;
      if (!r.begin_array()) return false;
      // next_item returns false at the array's end and on failure alike; failed() after the loop
      // tells which.
      while (r.next_item()) {
        v.items.emplace_back();
        if (!build(r, v.items.back())) return false;
      }
      return !r.failed();
    case K::object:
      v.kind = Value::Kind::object;
      if (!r.begin_object()) return false;
      while (auto key = r.next_key()) {
        // Members are appended in file order, a repeated key adding a second member.
        v.members.push_back(Member{std::move(*key), Value{}});
        if (!build(r, v.members.back().value)) return false;
      }
      return !r.failed();
    case K::invalid: return false;
  }
  return false;
}

}  // namespace

// finish refuses anything after the value: `1 2` builds 1 and then fails at the `2`.
std::optional<Value> read(std::string_view text) {
  Reader r(text);
  Value v;
  if (!build(r, v) || !r.finish()) return std::nullopt;
  return v;
}

// Only the unsigned kind passes: -0 reads as unsigned 0 and is accepted, while `1.0`, `1e2` and a
// big integer are floating and give nullopt.
std::optional<std::uint32_t> as_u32(const Number& n) {
  if (n.kind != Number::Kind::unsigned_integer || n.unsigned_integer > 0xFFFFFFFFu) return std::nullopt;
  return std::uint32_t(n.unsigned_integer);
}

std::optional<std::uint32_t> as_u32(const Value& v) {
  if (v.kind != Value::Kind::unsigned_integer || v.unsigned_integer > 0xFFFFFFFFu) return std::nullopt;
  return std::uint32_t(v.unsigned_integer);
}

// Integers above 2^53 may round: 9007199254740993 becomes 9007199254740992. A big integer was
// already read as a double.
double as_f64(const Number& n) {
  switch (n.kind) {
    case Number::Kind::integer: return double(n.integer);
    case Number::Kind::unsigned_integer: return double(n.unsigned_integer);
    case Number::Kind::floating: return n.floating;
  }
  return n.floating;
}

std::optional<double> as_f64(const Value& v) {
  switch (v.kind) {
    case Value::Kind::integer: return double(v.integer);
    case Value::Kind::unsigned_integer: return double(v.unsigned_integer);
    case Value::Kind::floating: return v.floating;
    default: return std::nullopt;
  }
}

// The whole text is checked first, so on invalid UTF-8 nothing has been appended. Bytes of 0x80
// and up pass the `< 0x20` test of the default branch unchanged, as does DEL.
bool append_quoted(std::string& out, std::string_view text) {
  if (!utf8::valid(text)) return false;
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return true;
}

// Builds into a fresh string, so a text that is not UTF-8 yields nullopt rather than a partial
// literal.
std::optional<std::string> quote(std::string_view text) {
  std::string out;
  if (!append_quoted(out, text)) return std::nullopt;
  return out;
}

}  // namespace json
