// UTF-8: decoding one character at a time, walking a text with a chosen treatment of bad bytes,
// validation, replacement of bad sequences by U+FFFD, and encoding. Case mapping and character
// properties are ICU's business; this module only reads and writes the bytes.
//
// A bad sequence is a byte that starts no character (80..C1, F5..FF), or the longest start of a
// character that is cut short: by the end of the text or by a byte that cannot follow, which
// includes the second bytes that would make an overlong form (E0 80..9F, F0 80..8F), a surrogate
// (ED A0..BF) or a value above U+10FFFF (F4 90..BF). It takes one to three bytes, and the byte that
// broke it is read again as the start of the next character. This is the "maximal subpart" rule
// that ICU's U8_NEXT and the WHATWG decoder follow, so one bad sequence gives one U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// The replacement character, U+FFFD.
inline constexpr char32_t REPLACEMENT = 0xFFFD;

// One step of decoding at a position of a text.
struct Step {
  char32_t code;      // the character; REPLACEMENT for a bad sequence
  std::uint8_t size;  // the bytes it takes: 1 to 4, and 1 to 3 for a bad sequence
  bool bad;           // a bad sequence (see the module comment)
};

// Decodes a character of two to four bytes, or a bad sequence, at text[pos] (pos < text.size()).
Step decode_multibyte(std::string_view text, std::size_t pos);

// Decodes the character or the bad sequence that starts at text[pos] (pos < text.size()).
inline Step decode(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return {b, 1, false};
  return decode_multibyte(text, pos);
}

// Decodes the character at text[pos] (pos < text.size()) and moves pos past it; a bad sequence
// reads as U+FFFD.
inline char32_t next(std::string_view text, std::size_t& pos) {
  const Step s = decode(text, pos);
  pos += s.size;
  return s.code;
}

// What a walk over a text does with a bad sequence.
enum class Bad : std::uint8_t {
  replace,  // gives it as one U+FFFD
  drop,     // leaves it out
  refuse,   // stops the walk, which fails
};

// Calls fn(code, bytes) for each character of the text in order, `bytes` being its own bytes in
// the text (for a bad sequence given as U+FFFD, the bad bytes); bad sequences as `bad` says.
// Returns false when a bad sequence stopped the walk (Bad::refuse), else true.
template <typename Fn>
bool for_each(std::string_view text, Bad bad, Fn&& fn) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Step s = decode(text, pos);
    if (s.bad && bad == Bad::refuse) return false;
    if (!s.bad || bad == Bad::replace) fn(s.code, text.substr(pos, s.size));
    pos += s.size;
  }
  return true;
}

// True when the bytes are well-formed UTF-8: no bad sequence (so no overlong form, surrogate or
// value above U+10FFFF). NUL bytes are well-formed.
bool valid(std::string_view text);

// The text with each bad sequence replaced by one U+FFFD; well-formed text comes back unchanged.
std::string replaced(std::string_view text);

// Appends the UTF-8 encoding of a character; a surrogate or a value above U+10FFFF, which has
// none, is written as U+FFFD.
void append(std::string& out, char32_t c);

// True for the bytes 80..BF, which only continue a character and never start one.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace utf8
