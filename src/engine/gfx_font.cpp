// The built-in 5x7 font: its glyphs, its six accent marks, the character map that picks a glyph
// and an accent for each character, and the font's own upper-casing and UTF-8 decoding.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "engine/gfx.h"

namespace font {
namespace {

// Every glyph of the font, seven rows each, top row first.
constexpr Glyph kGlyphs[] = {
  // clang-format off
  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 0: space
  {{0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},  // 1: ! ¡
  {{0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 2: " « »
  {{0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},  // 3: #
  {{0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},  // 4: $
  {{0x19, 0x1A, 0x02, 0x04, 0x08, 0x0B, 0x13}},  // 5: %
  {{0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},  // 6: &
  {{0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},  // 7: ' ’
  {{0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},  // 8: (
  {{0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},  // 9: )
  {{0x00, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x00}},  // 10: *
  {{0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},  // 11: +
  {{0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},  // 12: ,
  {{0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},  // 13: - – —
  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},  // 14: .
  {{0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},  // 15: /
  {{0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},  // 16: 0
  {{0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},  // 17: 1
  {{0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},  // 18: 2
  {{0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},  // 19: 3
  {{0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},  // 20: 4
  {{0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},  // 21: 5
  {{0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},  // 22: 6
  {{0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},  // 23: 7
  {{0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},  // 24: 8
  {{0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},  // 25: 9
  {{0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},  // 26: :
  {{0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},  // 27: ;
  {{0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},  // 28: <
  {{0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},  // 29: =
  {{0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},  // 30: >
  {{0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},  // 31: ?
  {{0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}},  // 32: @
  {{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  // 33: A
  {{0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},  // 34: B
  {{0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},  // 35: C
  {{0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},  // 36: D
  {{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},  // 37: E
  {{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},  // 38: F
  {{0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},  // 39: G
  {{0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  // 40: H
  {{0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},  // 41: I
  {{0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},  // 42: J
  {{0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},  // 43: K
  {{0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},  // 44: L
  {{0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},  // 45: M
  {{0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},  // 46: N
  {{0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  // 47: O
  {{0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},  // 48: P
  {{0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},  // 49: Q
  {{0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},  // 50: R
  {{0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},  // 51: S
  {{0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},  // 52: T
  {{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  // 53: U
  {{0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},  // 54: V
  {{0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},  // 55: W
  {{0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},  // 56: X
  {{0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},  // 57: Y
  {{0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},  // 58: Z
  {{0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},  // 59: [
  {{0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},  // 60: ]
  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},  // 61: _
  {{0x0C, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00}},  // 62: °
  {{0x0F, 0x14, 0x14, 0x17, 0x14, 0x14, 0x0F}},  // 63: Œ
  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15}},  // 64: …
  {{0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00}},  // 65: ←
  {{0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x00}},  // 66: ↑
  {{0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00}},  // 67: →
  {{0x00, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04}},  // 68: ↓
  {{0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x18, 0x10}},  // 69: ▶
  {{0x01, 0x03, 0x07, 0x0F, 0x07, 0x03, 0x01}},  // 70: ◀
  {{0x04, 0x04, 0x1F, 0x0E, 0x0E, 0x1B, 0x00}},  // 71: ★
  {{0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00}},  // 72: ♥
  {{0x06, 0x05, 0x04, 0x04, 0x0C, 0x1C, 0x08}},  // 73: ♪
  // clang-format on
};

// The '?' glyph, drawn for every character outside the map.
constexpr std::uint8_t kQuestionGlyph = 31;
// The degree sign, also lent to the masculine ordinal indicator of Spanish texts.
constexpr std::uint8_t kDegreeGlyph = 62;

// The accent marks, in the order of the Accent enumeration.
constexpr AccentMark kAccents[] = {
    {0, 0, {0x00, 0x00}},   // none
    {-2, 2, {0x02, 0x04}},  // acute
    {-2, 2, {0x08, 0x04}},  // grave
    {-2, 2, {0x04, 0x0A}},  // circumflex
    {-1, 1, {0x0A, 0x00}},  // diaeresis
    {-2, 2, {0x0D, 0x12}},  // tilde
    {7, 2, {0x04, 0x08}},   // cedilla
};

// A character map entry: a glyph number and an accent.
struct MapEntry {
  std::uint8_t glyph;
  Accent accent;
};

// The character map; characters outside it give glyph 255.
constexpr MapEntry map_entry(char32_t c) {
  switch (c) {
    case 0x0020: return {0, Accent::none};  // space
    case 0x0021: return {1, Accent::none};  // !
    case 0x0022: return {2, Accent::none};  // "
    case 0x0023: return {3, Accent::none};  // #
    case 0x0024: return {4, Accent::none};  // $
    case 0x0025: return {5, Accent::none};  // %
    case 0x0026: return {6, Accent::none};  // &
    case 0x0027: return {7, Accent::none};  // '
    case 0x0028: return {8, Accent::none};  // (
    case 0x0029: return {9, Accent::none};  // )
    case 0x002A: return {10, Accent::none};  // *
    case 0x002B: return {11, Accent::none};  // +
    case 0x002C: return {12, Accent::none};  // ,
    case 0x002D: return {13, Accent::none};  // -
    case 0x002E: return {14, Accent::none};  // .
    case 0x002F: return {15, Accent::none};  // /
    case 0x0030: return {16, Accent::none};  // 0
    case 0x0031: return {17, Accent::none};  // 1
    case 0x0032: return {18, Accent::none};  // 2
    case 0x0033: return {19, Accent::none};  // 3
    case 0x0034: return {20, Accent::none};  // 4
    case 0x0035: return {21, Accent::none};  // 5
    case 0x0036: return {22, Accent::none};  // 6
    case 0x0037: return {23, Accent::none};  // 7
    case 0x0038: return {24, Accent::none};  // 8
    case 0x0039: return {25, Accent::none};  // 9
    case 0x003A: return {26, Accent::none};  // :
    case 0x003B: return {27, Accent::none};  // ;
    case 0x003C: return {28, Accent::none};  // <
    case 0x003D: return {29, Accent::none};  // =
    case 0x003E: return {30, Accent::none};  // >
    case 0x003F: return {31, Accent::none};  // ?
    case 0x0040: return {32, Accent::none};  // @
    case 0x0041: return {33, Accent::none};  // A
    case 0x0042: return {34, Accent::none};  // B
    case 0x0043: return {35, Accent::none};  // C
    case 0x0044: return {36, Accent::none};  // D
    case 0x0045: return {37, Accent::none};  // E
    case 0x0046: return {38, Accent::none};  // F
    case 0x0047: return {39, Accent::none};  // G
    case 0x0048: return {40, Accent::none};  // H
    case 0x0049: return {41, Accent::none};  // I
    case 0x004A: return {42, Accent::none};  // J
    case 0x004B: return {43, Accent::none};  // K
    case 0x004C: return {44, Accent::none};  // L
    case 0x004D: return {45, Accent::none};  // M
    case 0x004E: return {46, Accent::none};  // N
    case 0x004F: return {47, Accent::none};  // O
    case 0x0050: return {48, Accent::none};  // P
    case 0x0051: return {49, Accent::none};  // Q
    case 0x0052: return {50, Accent::none};  // R
    case 0x0053: return {51, Accent::none};  // S
    case 0x0054: return {52, Accent::none};  // T
    case 0x0055: return {53, Accent::none};  // U
    case 0x0056: return {54, Accent::none};  // V
    case 0x0057: return {55, Accent::none};  // W
    case 0x0058: return {56, Accent::none};  // X
    case 0x0059: return {57, Accent::none};  // Y
    case 0x005A: return {58, Accent::none};  // Z
    case 0x005B: return {59, Accent::none};  // [
    case 0x005D: return {60, Accent::none};  // ]
    case 0x005F: return {61, Accent::none};  // _
    case 0x00A1: return {1, Accent::none};  // ¡
    case 0x00AB: return {2, Accent::none};  // «
    case 0x00B0: return {62, Accent::none};  // °
    case 0x00BB: return {2, Accent::none};  // »
    case 0x00C0: return {33, Accent::grave};  // À
    case 0x00C1: return {33, Accent::acute};  // Á
    case 0x00C2: return {33, Accent::circumflex};  // Â
    case 0x00C4: return {33, Accent::diaeresis};  // Ä
    case 0x00C7: return {35, Accent::cedilla};  // Ç
    case 0x00C8: return {37, Accent::grave};  // È
    case 0x00C9: return {37, Accent::acute};  // É
    case 0x00CA: return {37, Accent::circumflex};  // Ê
    case 0x00CB: return {37, Accent::diaeresis};  // Ë
    case 0x00CD: return {41, Accent::acute};  // Í
    case 0x00CE: return {41, Accent::circumflex};  // Î
    case 0x00CF: return {41, Accent::diaeresis};  // Ï
    case 0x00D1: return {46, Accent::tilde};  // Ñ
    case 0x00D3: return {47, Accent::acute};  // Ó
    case 0x00D4: return {47, Accent::circumflex};  // Ô
    case 0x00D6: return {47, Accent::diaeresis};  // Ö
    case 0x00D9: return {53, Accent::grave};  // Ù
    case 0x00DA: return {53, Accent::acute};  // Ú
    case 0x00DB: return {53, Accent::circumflex};  // Û
    case 0x00DC: return {53, Accent::diaeresis};  // Ü
    case 0x0152: return {63, Accent::none};  // Œ
    case 0x0178: return {57, Accent::diaeresis};  // Ÿ
    case 0x2013: return {13, Accent::none};  // –
    case 0x2014: return {13, Accent::none};  // —
    case 0x2019: return {7, Accent::none};  // ’
    case 0x2026: return {64, Accent::none};  // …
    case 0x2190: return {65, Accent::none};  // ←
    case 0x2191: return {66, Accent::none};  // ↑
    case 0x2192: return {67, Accent::none};  // →
    case 0x2193: return {68, Accent::none};  // ↓
    case 0x25B6: return {69, Accent::none};  // ▶
    case 0x25C0: return {70, Accent::none};  // ◀
    case 0x2605: return {71, Accent::none};  // ★
    case 0x2665: return {72, Accent::none};  // ♥
    case 0x266A: return {73, Accent::none};  // ♪
    case 0x00BA: return {kDegreeGlyph, Accent::none};  // º, as the degree sign
    default: return {255, Accent::none};
  }
}

// Replacement for a bad UTF-8 sequence; it is outside the map, so it draws as '?'.
constexpr char32_t kBadSequence = 0xFFFD;
// Below this code point only a-z change when upper-cased.
constexpr char32_t kFirstMappedUpper = 0xB5;

// True when b is a UTF-8 continuation byte within [lo, hi].
constexpr bool in(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

}  // namespace

CharEntry lookup(char32_t c) {
  const MapEntry e = map_entry(c);
  if (e.glyph == 255) return {&kGlyphs[kQuestionGlyph], Accent::none};
  return {&kGlyphs[e.glyph], e.accent};
}

bool in_map(char32_t c) { return map_entry(c).glyph != 255; }

const AccentMark& accent_mark(Accent a) {
  const auto i = std::size_t(a);
  return i < std::size(kAccents) ? kAccents[i] : kAccents[0];
}

std::vector<char32_t> mapped_characters() {
  std::vector<char32_t> out;
  for (char32_t c = 0; c < 0x10000; ++c)
    if (in_map(c)) out.push_back(c);
  return out;
}

int upper(char32_t c, char32_t out[3]) {
  out[0] = c;
  if (c >= U'a' && c <= U'z') {
    out[0] = c - (U'a' - U'A');
    return 1;
  }
  if (c < kFirstMappedUpper || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
  UChar src[2];
  int32_t len = 0;
  UBool bad = false;
  U16_APPEND(src, len, 2, UChar32(c), bad);
  if (bad) return 1;
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(dst, 8, src, len, "", &err);
  if (U_FAILURE(err) || n <= 0 || n > 8) return 1;
  int count = 0;
  for (int32_t i = 0; i < n && count < 3;) {
    UChar32 u;
    U16_NEXT(dst, i, n, u);
    out[count++] = char32_t(u);
  }
  return count;
}

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
  const std::uint8_t b0 = byte(pos++);
  if (b0 < 0x80) return b0;
  int more;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return kBadSequence;  // a stray continuation byte or a byte never used in UTF-8
  }
  for (int k = 0; k < more; ++k) {
    if (pos >= text.size() || !in(byte(pos), lo, hi)) return kBadSequence;
    c = (c << 6) | (byte(pos++) & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return c;
}

}  // namespace font
