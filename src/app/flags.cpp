// Country flags as 9x6 pictures, nickname cutting and the stable score order of the hall rows.
#include "app/flags.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "engine/gfx.h"

namespace {

// Pixel count of one flag, 9 × 6 = 54; every pixel array is indexed 0..53, row by row.
constexpr std::size_t FLAG_PIXELS = std::size_t(FLAG_WIDTH) * std::size_t(FLAG_HEIGHT);

// One flag: its code and its pixels row by row, top row first.
struct Flag {
  // Two-letter key that find_flag compares byte for byte; the table's codes are string literals,
  // so the views stay valid for the whole program.
  std::string_view code;
  // Pixel (row, col) sits at row * FLAG_WIDTH + col, the index draw_flag reads. The braces
  // value-initialise it, so any pixel a builder leaves unset stays 0.
  std::array<Colour, FLAG_PIXELS> pixels{};
};

// Three vertical bands of three columns each.
constexpr Flag vertical(std::string_view code, Colour left, Colour middle, Colour right) {
  Flag f{code};
  for (std::size_t i = 0; i < FLAG_PIXELS; ++i) {
    // With FLAG_WIDTH 9, columns 0–2 take left, 3–5 take middle and 6–8 take right; for example i
    // = 31 is column 4, so it takes middle.
    const std::size_t col = i % std::size_t(FLAG_WIDTH);
    f.pixels[i] = col < 3 ? left : col < 6 ? middle : right;
  }
  return f;
}

// One colour per row.
constexpr Flag stripes(std::string_view code, std::array<Colour, FLAG_HEIGHT> rows) {
  Flag f{code};
  // Integer division by the width gives the row: i = 31 lies in row 3, so it takes rows[3].
  for (std::size_t i = 0; i < FLAG_PIXELS; ++i) f.pixels[i] = rows[i / std::size_t(FLAG_WIDTH)];
  return f;
}

// A picture of 54 letters 'a'..'c', row by row, each standing for a colour of the palette.
constexpr Flag picture(std::string_view code, std::string_view cells,
                       std::array<Colour, 3> palette) {
  Flag f{code};
  // A cells string shorter than 54 leaves the remaining pixels at 0, and letters past the 54th are
  // ignored.
  for (std::size_t i = 0; i < FLAG_PIXELS && i < cells.size(); ++i) {
    // A letter below 'a' wraps to a huge size_t and a letter past 'c' gives k above 2, so both
    // fail the check below and become 0.
    const std::size_t k = std::size_t(cells[i] - 'a');
    f.pixels[i] = k < palette.size() ? palette[k] : 0;
  }
  return f;
}

// The Nordic cross, the centred disc, and the other shared pictures.
constexpr std::string_view NORDIC =
    "aaabaaaaa" "aaabaaaaa" "bbbbbbbbb" "bbbbbbbbb" "aaabaaaaa" "aaabaaaaa";
constexpr std::string_view NORWAY =
    "aabcbaaaa" "bbbcbbbbb" "ccccccccc" "ccccccccc" "bbbcbbbbb" "aabcbaaaa";
constexpr std::string_view DISC =
    "aaaaaaaaa" "aaaabaaaa" "aaabbbaaa" "aaabbbaaa" "aaaabaaaa" "aaaaaaaaa";
constexpr std::string_view CANADA =
    "aabbbbbaa" "aabbabbaa" "aabaaabaa" "aabbabbaa" "aabbabbaa" "aabbbbbaa";
constexpr std::string_view UNITED_STATES =
    "aaaabbbbb" "aaaaccccc" "aaaabbbbb" "ccccccccc" "bbbbbbbbb" "ccccccccc";
constexpr std::string_view BRITAIN =
    "ababcbaba" "aabbcbbaa" "ccccccccc" "ccccccccc" "aaabcbaaa" "aabbcbbaa";
constexpr std::string_view PORTUGAL =
    "aaaabbbbb" "aaaabbbbb" "aaaabbbbb" "aaaabbbbb" "aaaabbbbb" "aaaabbbbb";
constexpr std::string_view BRAZIL =
    "aaabbbaaa" "aabbbbbaa" "abbcccbba" "abbcccbba" "aabbbbbaa" "aaabbbaaa";
constexpr std::string_view ALGERIA =
    "aaaabbbbb" "aaaabbbbb" "aaaaccbbb" "aaaaccbbb" "aaaabbbbb" "aaaabbbbb";

constexpr Colour W = 0xF4F4F4;  // the white of most flags

// Built at compile time by the constexpr helpers. find_flag scans it in order, so if a code
// appeared twice the first entry would win.
constexpr std::array FLAGS = {
    vertical("FR", 0x0055A4, W, 0xEF4135),
    vertical("BE", 0x222222, 0xFDDA24, 0xEF3340),
    vertical("IT", 0x009246, W, 0xCE2B37),
    vertical("IE", 0x169B62, W, 0xFF883E),
    vertical("CI", 0xF77F00, W, 0x009E60),
    vertical("SN", 0x00853F, 0xFDEF42, 0xE31B23),
    vertical("ML", 0x00853F, 0xFDEF42, 0xE31B23),
    vertical("RO", 0x002B7F, 0xFCD116, 0xCE1126),
    vertical("MX", 0x006847, W, 0xCE1126),
    stripes("DE", {0x222222, 0x222222, 0xDD0000, 0xDD0000, 0xFFCE00, 0xFFCE00}),
    stripes("NL", {0xAE1C28, 0xAE1C28, W, W, 0x21468B, 0x21468B}),
    stripes("LU", {0xEA141D, 0xEA141D, W, W, 0x51ADDA, 0x51ADDA}),
    stripes("AT", {0xE0303A, 0xE0303A, W, W, 0xE0303A, 0xE0303A}),
    stripes("RU", {W, W, 0x0039A6, 0x0039A6, 0xD52B1E, 0xD52B1E}),
    stripes("ES", {0xC60B1E, 0xFFC400, 0xFFC400, 0xFFC400, 0xFFC400, 0xC60B1E}),
    stripes("UA", {0x0057B7, 0x0057B7, 0x0057B7, 0xFFD700, 0xFFD700, 0xFFD700}),
    stripes("PL", {W, W, W, 0xDC143C, 0xDC143C, 0xDC143C}),
    stripes("HU", {0xCD2A3E, 0xCD2A3E, W, W, 0x436F4D, 0x436F4D}),
    stripes("BG", {W, W, 0x00966E, 0x00966E, 0xD62612, 0xD62612}),
    stripes("MC", {0xE0303A, 0xE0303A, 0xE0303A, W, W, W}),
    stripes("ID", {0xE0303A, 0xE0303A, 0xE0303A, W, W, W}),
    picture("SE", NORDIC, {0x006AA7, 0xFECC00, 0}),
    picture("DK", NORDIC, {0xC8102E, W, 0}),
    picture("FI", NORDIC, {W, 0x002F6C, 0}),
    picture("NO", NORWAY, {0xBA0C2F, W, 0x00205B}),
    picture("JP", DISC, {W, 0xBC002D, 0}),
    picture("MA", DISC, {0xC1272D, 0x006233, 0}),
    picture("TN", DISC, {0xE70013, W, 0}),
    picture("CH", DISC, {0xE0303A, W, 0}),
    picture("CA", CANADA, {0xE0303A, W, 0}),
    picture("US", UNITED_STATES, {0x3C3B6E, 0xB22234, W}),
    picture("GB", BRITAIN, {0x012169, W, 0xC8102E}),
    picture("PT", PORTUGAL, {0x006600, 0xFF0000, 0}),
    picture("BR", BRAZIL, {0x009C3B, 0xFEDF00, 0x002776}),
    picture("DZ", ALGERIA, {0x006633, W, 0xD21034}),
};

// The flag of a code, compared byte for byte; nullptr when there is none.
const Flag* find_flag(std::string_view code) {
  // Any code that is not exactly two bytes is rejected before the linear scan, so empty or longer
  // strings never match.
  if (code.size() != 2) return nullptr;
  for (const Flag& f : FLAGS)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace

bool has_flag(std::string_view code) { return find_flag(code) != nullptr; }

void draw_flag(Canvas& canvas, std::string_view code, std::int32_t x, std::int32_t y) {
  // An empty code returns before the lookup, so nothing at all is drawn, not even text.
  if (code.empty()) return;
  const Flag* f = find_flag(code);
  if (f == nullptr) {
    // An unknown code is drawn as left-aligned text at y - 1 instead of a picture.
    canvas.draw_text(code, x, y - 1, 1, FLAG_TEXT_COLOUR, Align::left);
    return;
  }
  // Copies all 54 pixels one at a time to (x + col, y + row).
  for (std::int32_t row = 0; row < FLAG_HEIGHT; ++row)
    for (std::int32_t col = 0; col < FLAG_WIDTH; ++col)
      canvas.put_pixel(x + col, y + row,
                       f->pixels[std::size_t(row) * std::size_t(FLAG_WIDTH) + std::size_t(col)]);
}

std::string ellipsize(std::string_view text, std::size_t n) {
  // Byte offsets where each of the first n characters ends, counted as the font decodes them.
  if (n == 0) return {};
  // pos is the byte offset after the last decoded character, count is how many characters were
  // decoded, and cut is the offset after character n - 1.
  std::size_t pos = 0, count = 0, cut = 0;
  while (pos < text.size()) {
    utf8::next(text, pos);
    ++count;
    // Trace with n = 3 and "abcdef": cut becomes 2 after 'b', the loop breaks at count 4, and the
    // result is "ab…". With n = 1, cut stays 0 and the result is "…" alone.
    if (count == n - 1) cut = pos;
    // Breaks as soon as one character too many is seen, so long text is decoded only up to n + 1
    // characters.
    if (count > n) break;
  }
  // Text of exactly n characters ends the loop with count == n and is returned whole, without an
  // ellipsis.
  if (count <= n) return std::string(text);
  std::string out(text.substr(0, cut));
  out += "\u2026";
  return out;
}

void sort_games_by_score(std::span<Game> records) {
  constexpr std::size_t INSERTION_LIMIT = 20;
  // Empty and one-element spans are already in order.
  if (records.size() < 2) return;
  // More than 20 records go to std::stable_sort with a greater-than comparator; 20 or fewer use
  // the insertion sort below. Both keep equal scores in their original order.
  if (records.size() > INSERTION_LIMIT) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Game& a, const Game& b) { return a.score > b.score; });
    return;
  }
  for (std::size_t i = 1; i < records.size(); ++i) {
    Game moving = std::move(records[i]);
    std::size_t j = i;
    // The strict < stops at an equal score, so a record never moves ahead of an earlier one with
    // the same score; this is what keeps the insertion sort stable.
    while (j > 0 && records[j - 1].score < moving.score) {
      records[j] = std::move(records[j - 1]);
      --j;
    }
    records[j] = std::move(moving);
  }
}
