// The UTF-8 decoder, validation, replacement and encoder.
#include "base/utf8.h"

namespace utf8 {

namespace {

// The encoding of U+FFFD.
constexpr std::string_view REPLACEMENT_BYTES = "\xEF\xBF\xBD";
// The first surrogate and the last code point.
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

}  // namespace

Step decode_multibyte(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int more = 0;                           // continuation bytes still to come
  unsigned char lo = 0x80, hi = 0xBF;     // the range of the second byte
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // no overlong form
    if (lead == 0xED) hi = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // no overlong form
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {REPLACEMENT, 1, true};  // a continuation byte, C0, C1 or F5..FF
  }
  std::uint8_t size = 1;
  for (; more > 0; --more, ++size) {
    if (pos + size >= text.size()) return {REPLACEMENT, size, true};
    const auto b = static_cast<unsigned char>(text[pos + size]);
    if (b < lo || b > hi) return {REPLACEMENT, size, true};
    c = (c << 6) | (b & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {c, size, false};
}

bool valid(std::string_view text) { return for_each(text, Bad::refuse, [](char32_t, std::string_view) {}); }

std::string replaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t kept = 0;  // the well-formed bytes from here on are copied in one piece
  for (std::size_t pos = 0; pos < text.size();) {
    const Step s = decode(text, pos);
    if (s.bad) {
      out.append(text.substr(kept, pos - kept));
      out.append(REPLACEMENT_BYTES);
      kept = pos + s.size;
    }
    pos += s.size;
  }
  out.append(text.substr(kept));
  return out;
}

void append(std::string& out, char32_t c) {
  if (c > LAST_CODE_POINT || (c >= FIRST_SURROGATE && c <= LAST_SURROGATE)) c = REPLACEMENT;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace utf8
