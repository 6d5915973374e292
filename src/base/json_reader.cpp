// The strict JSON reader: nlohmann's SAX parser with a handler that builds our own value tree and
// enforces the depth limit, which nlohmann does not.
#include "base/json_reader.h"

#include <nlohmann/json.hpp>

namespace json {
namespace {

// Builds the value tree from nlohmann's SAX callbacks; returning false stops the parse.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.kind = Value::Kind::boolean;
    v.boolean = b;
    return put(std::move(v));
  }
  bool number_integer(number_integer_t n) override {
    Value v;
    if (n >= 0) {
      v.kind = Value::Kind::unsigned_integer;
      v.unsigned_integer = std::uint64_t(n);
    } else {
      v.kind = Value::Kind::integer;
      v.integer = n;
    }
    return put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v;
    v.kind = Value::Kind::unsigned_integer;
    v.unsigned_integer = n;
    return put(std::move(v));
  }
  bool number_float(number_float_t f, const string_t&) override {
    Value v;
    v.kind = Value::Kind::floating;
    v.floating = f;
    return put(std::move(v));
  }
  bool string(string_t& s) override {
    Value v;
    v.kind = Value::Kind::string;
    v.string = std::move(s);
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::Kind::object); }
  bool key(string_t& k) override {
    stack_.back()->members.push_back(Member{std::move(k), Value{}});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  // The finished tree, when the parse went through.
  std::optional<Value> result() {
    if (failed_ || !done_) return std::nullopt;
    return std::move(root_);
  }

 private:
  // The slot the next value goes into: the root, the last member of an object or a new array item.
  Value* slot() {
    if (stack_.empty()) return &root_;
    Value* top = stack_.back();
    if (top->kind == Value::Kind::array) {
      top->items.emplace_back();
      return &top->items.back();
    }
    return &top->members.back().value;
  }
  bool put(Value v) {
    *slot() = std::move(v);
    if (stack_.empty()) done_ = true;
    return true;
  }
  bool open(Value::Kind kind) {
    if (int(stack_.size()) >= max_depth) return false;
    Value* v = slot();
    v->kind = kind;
    stack_.push_back(v);
    return true;
  }
  bool close() {
    stack_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }

  Value root_;
  std::vector<Value*> stack_;  // pointers stay valid: only the innermost container grows
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < std::size_t(len)) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += std::size_t(len);
  }
  return true;
}

std::optional<Value> read(std::string_view text) {
  // nlohmann skips a byte-order mark without a word; here it is an error, as is any non-UTF-8 byte.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  if (!is_utf8(text)) return std::nullopt;
  // nlohmann's lexer takes a NUL byte for the end of the input, which would hide what follows it;
  // a NUL is never valid JSON (not even inside a string), so it is refused here.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return builder.result();
}

std::optional<std::uint32_t> as_u32(const Value& v) {
  if (v.kind != Value::Kind::unsigned_integer || v.unsigned_integer > 0xFFFFFFFFu) return std::nullopt;
  return std::uint32_t(v.unsigned_integer);
}

std::optional<double> as_f64(const Value& v) {
  switch (v.kind) {
    case Value::Kind::integer: return double(v.integer);
    case Value::Kind::unsigned_integer: return double(v.unsigned_integer);
    case Value::Kind::floating: return v.floating;
    default: return std::nullopt;
  }
}

}  // namespace json
