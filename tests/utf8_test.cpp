// The UTF-8 module against ICU: every byte sequence of up to three bytes and every four-byte
// sequence that starts with F0..F7, decoded, validated and replaced; the encoder over every code
// point; the three treatments of bad sequences.
#include "base/utf8.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Failures reported before a loop stops reporting them one by one.
constexpr int REPORTED_FAILURES = 10;
// The bytes after an F0..F7 lead of the four-byte sequences: every continuation byte and four
// bytes that are none (NUL, the last ASCII byte, a lead that is never valid, a byte never used).
const std::vector<std::uint8_t> FOUR_BYTE_TAILS = [] {
  std::vector<std::uint8_t> v;
  for (int b = 0x80; b <= 0xBF; ++b) v.push_back(std::uint8_t(b));
  for (std::uint8_t b : {0x00, 0x7F, 0xC0, 0xFF}) v.push_back(b);
  return v;
}();

// The bytes as hex, for a failure message.
std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (const char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", unsigned(static_cast<unsigned char>(c)));
    out += buf;
  }
  return out;
}

// Counts the sequences on which base/utf8 and ICU differ and reports the first few.
struct Mismatches {
  int count = 0;
  void add(std::string_view bytes, const char* what) {
    if (++count <= REPORTED_FAILURES) ADD_FAILURE() << what << " differs from ICU on " << hex(bytes);
  }
};

// Walks the bytes with utf8::decode and with ICU's U8_NEXT side by side: the same characters,
// the same bad sequences (U+FFFD here), the same bytes taken by each step; and utf8::valid is
// true exactly when ICU met no bad sequence.
void compare_walks(const std::uint8_t* s, std::int32_t n, Mismatches& m) {
  const std::string_view text(reinterpret_cast<const char*>(s), std::size_t(n));
  std::int32_t i = 0;
  std::size_t pos = 0;
  bool well_formed = true;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    const utf8::Step step = utf8::decode(text, pos);
    pos += step.size;
    const bool bad = c < 0;
    if (pos != std::size_t(i) || step.bad != bad || step.code != (bad ? utf8::REPLACEMENT : char32_t(c)))
      return m.add(text, "decoding");
    well_formed = well_formed && !bad;
  }
  if (utf8::valid(text) != well_formed) m.add(text, "validation");
}

// utf8::replaced of a text against ICU's conversion with U+FFFD for each bad sequence.
void compare_replaced(const std::string& text, Mismatches& m) {
  std::string icu;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).toUTF8String(icu);
  if (utf8::replaced(text) != icu) m.add(text.substr(0, 16), "replacement of a block starting with");
}

TEST(Utf8, EverySequenceOfUpToThreeBytesAsIcu) {
  Mismatches m;
  std::array<std::uint8_t, 3> s{};
  for (int a = 0; a < 256; ++a) {
    s[0] = std::uint8_t(a);
    compare_walks(s.data(), 1, m);
    for (int b = 0; b < 256; ++b) {
      s[1] = std::uint8_t(b);
      compare_walks(s.data(), 2, m);
      for (int c = 0; c < 256; ++c) {
        s[2] = std::uint8_t(c);
        compare_walks(s.data(), 3, m);
      }
    }
  }
  // Replacement, in one text per first byte: each three-byte sequence ended by a line break,
  // which no bad sequence takes, so every sequence is replaced on its own.
  for (int a = 0; a < 256; ++a) {
    std::string text;
    text.reserve(256 * 256 * 4);
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) text += {char(a), char(b), char(c), '\n'};
    compare_replaced(text, m);
  }
  EXPECT_EQ(m.count, 0);
}

TEST(Utf8, EveryFourByteSequenceFromF0ToF7AsIcu) {
  Mismatches m;
  std::array<std::uint8_t, 4> s{};
  for (int a = 0xF0; a <= 0xF7; ++a) {
    s[0] = std::uint8_t(a);
    for (const std::uint8_t b : FOUR_BYTE_TAILS) {
      s[1] = b;
      std::string text;  // every sequence with these two first bytes, each ended by a line break
      for (const std::uint8_t c : FOUR_BYTE_TAILS) {
        s[2] = c;
        for (const std::uint8_t d : FOUR_BYTE_TAILS) {
          s[3] = d;
          compare_walks(s.data(), 4, m);
          text.append(reinterpret_cast<const char*>(s.data()), s.size());
          text += '\n';
        }
      }
      compare_replaced(text, m);
    }
  }
  EXPECT_EQ(m.count, 0);
}

TEST(Utf8, EncodesEveryCodePointAsIcu) {
  Mismatches m;
  for (char32_t c = 0; c <= 0x10FFFF + 1; ++c) {
    std::string ours;
    utf8::append(ours, c);
    char buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, UChar32(c), error);
    // ICU refuses a surrogate and what lies above U+10FFFF: they are written as U+FFFD.
    const std::string icu = error ? std::string("\xEF\xBF\xBD") : std::string(buf, std::size_t(n));
    if (ours != icu) m.add(ours, "encoding");
  }
  EXPECT_EQ(m.count, 0);
}

TEST(Utf8, EachTreatmentOfBadSequences) {
  // A character, a stray byte, a character, a cut sequence, a character.
  const std::string_view text = "a\xFF" "b\xE2\x82" "c";
  struct Case {
    utf8::Bad bad;
    bool finished;
    std::u32string codes;
    std::vector<std::string_view> bytes;
  };
  const Case cases[] = {
      {utf8::Bad::replace, true, U"a\uFFFDb\uFFFDc", {"a", "\xFF", "b", "\xE2\x82", "c"}},
      {utf8::Bad::drop, true, U"abc", {"a", "b", "c"}},
      {utf8::Bad::refuse, false, U"a", {"a"}},
  };
  for (const Case& k : cases) {
    std::u32string codes;
    std::vector<std::string_view> bytes;
    const bool finished = utf8::for_each(text, k.bad, [&](char32_t c, std::string_view b) {
      codes += c;
      bytes.push_back(b);
    });
    EXPECT_EQ(finished, k.finished) << int(k.bad);
    EXPECT_EQ(codes, k.codes) << int(k.bad);
    EXPECT_EQ(bytes, k.bytes) << int(k.bad);
  }
  EXPECT_TRUE(utf8::for_each("", utf8::Bad::refuse, [](char32_t, std::string_view) { ADD_FAILURE(); }));

  std::size_t pos = 0;
  const std::u32string read = {utf8::next(text, pos), utf8::next(text, pos), utf8::next(text, pos)};
  EXPECT_EQ(read, U"a\uFFFDb");
  EXPECT_EQ(pos, 3u);
}

// Texts the sweeps above do not write: characters and bad bytes mixed, and sequences cut short by
// the end of the text rather than by a line break.
TEST(Utf8, ReplacedKeepsCharactersAndReplacesBadBytes) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                         // a cut sequence is one replacement
      {"\xE2\x82" "a", R + "a"},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                     // an overlong lead starts nothing
      {"\xED\xA0\x80", R + R + R},             // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},     // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8::replaced(in), out);
}

// One replacement for each longest start of a character, at the edges of each byte range.
TEST(Utf8, ReplacedOncePerBadSequenceAtTheEdgesOfEachRange) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\xC1\xBF", R + R},
      {"\xC2\x7F", R + "\x7F"},
      {"\xC3\xC3\xA9", R + "\xC3\xA9"},
      {"\xE0\x9F\xBF", R + R + R},
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"\xE0\xA0" "a", R + "a"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF0\x8F\xBF\xBF", R + R + R + R},
      {"\xF0\x90\x80" "a", R + "a"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xF5\x80", R + R},
      {"\xFE\xFF", R + R},
      {"\xEF\xBF\xBD", R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"a\xC2", "a" + R},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8::replaced(in), out) << in;
}

}  // namespace
