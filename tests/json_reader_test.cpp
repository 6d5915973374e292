// The strict reader alone: what it refuses and how it keeps numbers and members.
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/file_io.h"

namespace {

// Builds depth opening brackets followed by as many closing ones, so nested(3) is "[[[]]]", three
// arrays deep.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }

// Each row is a whole input text and whether json::read must accept it. Only white space may
// surround the one value, strings must hold well-formed UTF-8 and escapes, and nesting stops at
// 128 levels with an object counting as a level, so 128 arrays around {} make 129 and are refused.
// A number beyond a double is refused, and repeated keys are not.
TEST(JsonReader, RefusesWhatNlohmannWouldLetThrough) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"plain object", "{\"a\": 1}", true},
      {"surrounding white space", " \t\r\n{}\n ", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"trailing text", "{} x", false},
      {"second value", "{}{}", false},
      {"trailing NUL", std::string("{}\0", 3), false},
      {"NUL hiding text", std::string("{}\0 x", 5), false},
      {"NUL before the value", std::string("\0{}", 3), false},
      {"invalid UTF-8 in a string", "[\"\xC3\x28\"]", false},
      {"overlong encoding", "[\"\xC0\xAF\"]", false},
      {"encoded surrogate", "[\"\xED\xA0\x80\"]", false},
      {"lone surrogate escape", "[\"\\ud800\"]", false},
      {"depth 128", nested(128), true},
      {"depth 129", nested(129), false},
      {"depth 129 of objects", std::string(128, '[') + "{}" + std::string(128, ']'), false},
      {"number overflowing a double", "[1e400]", false},
      {"empty text", "", false},
      {"comment", "{} // x", false},
      {"duplicate keys are kept, not refused", "{\"a\":1,\"a\":2}", true},
  };
  // Only success is compared; the row name goes into the failure message so a broken row can be
  // found.
  for (const Case& c : cases) EXPECT_EQ(json::read(c.text).has_value(), c.ok) << c.name;
}

// Well-formed UTF-8 at the edges of each byte range; the writer's literal refuses what the reader
// refuses.
TEST(JsonReader, Utf8EdgesForReaderAndWriter) {
  // One row: raw bytes and whether json::quote and the reader must both accept them.
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {std::string("a\0\x7F", 3), true},
      {"\xC2\x80\xDF\xBF", true},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xBF", false},
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xC2", false},
      {"\xC2\x7F", false},
      {"\xC2\xC0", false},
      {"\xE0\x9F\xBF", false},
      {"\xE0\xA0", false},
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF0\x90\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
      {"\xC3\xA9\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::quote(c.bytes).has_value(), c.ok) << c.bytes;
    // JSON does not allow a raw NUL inside a string, so for such rows the reader's verdict would
    // differ from quote's, and only quote is checked.
    if (c.bytes.find('\0') == std::string::npos) {
      // Wrapping the bytes in quotes makes a lone string value, so read judges the same bytes
      // quote did.
      EXPECT_EQ(json::read("\"" + c.bytes + "\"").has_value(), c.ok) << c.bytes;
    }
  }
}

// Members stay in text order, and the repeated "b" is kept as a second member, hence five. 5 is
// unsigned_integer and -1 is integer, while 5.0 and 1e2 are floating though their values are
// whole.
TEST(JsonReader, KeepsNumberKindsAndMemberOrder) {
  const auto v = json::read("{\"b\": 5, \"a\": 5.0, \"b\": -1, \"c\": 18446744073709551615, \"d\": 1e2}");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->members.size(), 5u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[0].value.kind, json::Value::Kind::unsigned_integer);
  EXPECT_EQ(v->members[1].value.kind, json::Value::Kind::floating);
  EXPECT_EQ(v->members[2].value.kind, json::Value::Kind::integer);
  EXPECT_EQ(v->members[3].value.unsigned_integer, 18446744073709551615u);
  EXPECT_EQ(v->members[4].value.kind, json::Value::Kind::floating);
  EXPECT_EQ(json::as_u32(v->members[0].value), 5u);
  EXPECT_FALSE(json::as_u32(v->members[1].value));  // 5.0 is not an integer
  // -1 and 2^64 - 1 are integers outside 0..4294967295, so as_u32 gives no value for either.
  EXPECT_FALSE(json::as_u32(v->members[2].value));
  EXPECT_FALSE(json::as_u32(v->members[3].value));
  // big_integer is left unset by a fraction or an exponent.
  EXPECT_FALSE(v->members[1].value.big_integer);
  EXPECT_FALSE(v->members[4].value.big_integer);
}

// Integer text past 64 bits becomes floating, with big_integer set and the value modulo 2^64 kept:
// 2^64 + 5 leaves 5, and 2^128 + 7 leaves 7. A negative number of that size sets no flag.
TEST(JsonReader, AnIntegerBeyond64BitsKeepsItsLowBits) {
  // 2^64 + 5 and 2^128 + 7: floats, but written as integers, with their low 64 bits kept.
  const auto v = json::read("[18446744073709551621, 340282366920938463463374607431768211463, -18446744073709551621]");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->items.size(), 3u);
  EXPECT_EQ(v->items[0].kind, json::Value::Kind::floating);
  EXPECT_TRUE(v->items[0].big_integer);
  EXPECT_EQ(v->items[0].unsigned_integer, 5u);
  EXPECT_TRUE(v->items[1].big_integer);
  EXPECT_EQ(v->items[1].unsigned_integer, 7u);
  EXPECT_FALSE(v->items[2].big_integer) << "a negative integer has no low bits to keep";
  EXPECT_FALSE(json::as_u32(v->items[0]));
}

// number() converts, so it refuses 1e400, which is past a double, while skip() checks only the
// grammar and takes it. 1e-400 and -0.0e-999 fall toward zero, and both take them. Text that
// breaks the grammar, such as a missing exponent, a leading zero, a lone sign or a hex form, is
// refused by both.
TEST(JsonReader, ASkippedNumberIsOnlyCheckedForItsForm) {
  struct Case {
    const char* text;
    bool taken;    // number() takes it
    bool skipped;  // skip() takes it
  };
  const std::string digits(400, '9');
  const Case cases[] = {
      {"1e400", false, true},   {"-1e400", false, true}, {"1e-400", true, true}, {"-0.0e-999", true, true},
      {"1.5", true, true},      {"1e", false, false},    {"01", false, false},   {"-", false, false},
      {"1.", false, false},     {".5", false, false},    {"+1", false, false},   {"0x10", false, false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[") + c.text + "]";
    // The pull sequence for a one-item array: open it, step to the item, convert it, find no
    // further item, then finish requires nothing after the value.
    json::Reader taker(text);
    EXPECT_EQ(taker.begin_array() && taker.next_item() && taker.number() && !taker.next_item() && taker.finish(),
              c.taken)
        << c.text;
    json::Reader skipper(text);
    EXPECT_EQ(skipper.skip() && skipper.finish(), c.skipped) << c.text;
  }
  // Four hundred nines make an integer near 10^400, beyond a double, yet skip takes it because it
  // never converts.
  const std::string big_text = "[" + digits + "]";
  json::Reader big(big_text);
  EXPECT_TRUE(big.skip() && big.finish());
}

TEST(JsonReader, U32Bounds) {
  // 4294967295 is 2^32 - 1, the largest u32, and 4294967296 is one past it. -0 reads as 0, and the
  // last number needs more than 64 bits.
  const auto v = json::read("[0, 4294967295, 4294967296, -0, 99999999999999999999999]");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::as_u32(v->items[0]), 0u);
  EXPECT_EQ(json::as_u32(v->items[1]), 4294967295u);
  EXPECT_FALSE(json::as_u32(v->items[2]));
  EXPECT_EQ(json::as_u32(v->items[3]), 0u);
  EXPECT_FALSE(json::as_u32(v->items[4]));
}

// A number taken by the pull reader and the same number in a built tree give one answer: an
// integer from 0 to 4294967295, or none. An integer beyond 64 bits is none, whatever its low
// bits (kept beside the float) hold.
TEST(JsonReader, U32FromATakenNumberAndFromATree) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"0", 0u},
      {"-0", 0u},
      {"7", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"18446744073709551615", std::nullopt},                     // 2^64 - 1
      {"18446744073709551616", std::nullopt},                     // 2^64: low bits 0
      {"18446744073709551621", std::nullopt},                     // 2^64 + 5: low bits 5
      {"18446744078004518917", std::nullopt},                     // 2^64 + 2^32 + 5
      {"340282366920938463463374607431768211463", std::nullopt},  // 2^128 + 7: low bits 7
      {"-1", std::nullopt},
      {"-18446744073709551621", std::nullopt},
      {"5.0", std::nullopt},
      {"1e2", std::nullopt},
      {"0.5", std::nullopt},
  };
  for (const Case& c : cases) {
    // A bare number with no array around it: number() reads it, then finish() confirms the text
    // ends there.
    json::Reader r(c.text);
    const std::optional<json::Number> n = r.number();
    ASSERT_TRUE(n && r.finish()) << c.text;
    // as_u32 gets the taken json::Number here and the tree's json::Value below; both must give the
    // row's answer.
    EXPECT_EQ(json::as_u32(*n), c.expected) << c.text << " taken";
    const std::optional<json::Value> v = json::read(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(json::as_u32(*v), c.expected) << c.text << " in a tree";
  }
}

}  // namespace

namespace {

// Every file of the public corpus: those it says must parse do, those it says must not do not.
TEST(JsonReader, PublicCorpus) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(ZUVO_SHARED_DATA_DIR) / "JSONTestSuite" / "test_parsing";
  // Without the corpus directory the test is skipped rather than failed.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no JSON corpus at " << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const auto text = file_io::read_file(entry.path());
    ASSERT_TRUE(text) << entry.path();
    const std::string name = entry.path().filename().string();
    const bool ok = json::read(*text).has_value();
    // The prefix sets the verdict: y_ files must parse, n_ files must not, and i_ files are left
    // open, so read is not checked for them.
    if (name.starts_with("y_")) {
      EXPECT_TRUE(ok) << name;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(ok) << name;
    }
    // Skipping checks the form exactly as strictly as reading; it accepts more only among the
    // files the corpus leaves to the reader (numbers beyond a double, which a skip never converts).
    json::Reader r(*text);
    const bool skipped = r.skip() && r.finish();
    // Outside i_ files, skipping must give exactly read's verdict. For i_ files, only read's
    // acceptance forces skip's.
    if (!name.starts_with("i_")) {
      EXPECT_EQ(skipped, ok) << name;
    } else if (ok) {
      EXPECT_TRUE(skipped) << name;
    }
    ++files;
  }
  // Keeps an empty or wrong directory from passing with nothing checked.
  EXPECT_GT(files, 300);
}

}  // namespace
