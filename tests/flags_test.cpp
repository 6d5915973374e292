// Country flags (known codes, case, unknown codes as grey text, clipping), nickname cutting by
// characters, and the stable score order of local results.
#include "app/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every canvas starts filled with this colour, so any pixel with another value counts as drawn.
constexpr Colour PAPER = 0x101010;

Canvas paper_canvas() {
  Canvas c(40, 20);
  c.fill_rect(0, 0, 40, 20, PAPER);
  return c;
}

// Number of pixels that differ from the paper.
int inked(const Canvas& c) {
  int n = 0;
  // The comparison yields 0 or 1, so the sum is the count of changed pixels.
  for (Colour p : c.pixels) n += p != PAPER;
  return n;
}

// The flag box is 9 columns by 6 rows from its top-left corner, here columns 5..13 and rows 4..9,
// in three 3-column bands; column 14 and row 10 lie just outside it.
TEST(Flags, FrenchTricolourCoversNineBySixExactly) {
  Canvas c = paper_canvas();
  draw_flag(c, "FR", 5, 4);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(c.get_pixel(5, 4 + row), 0x0055A4u);
    EXPECT_EQ(c.get_pixel(7, 4 + row), 0x0055A4u);
    EXPECT_EQ(c.get_pixel(8, 4 + row), 0xF4F4F4u);
    EXPECT_EQ(c.get_pixel(10, 4 + row), 0xF4F4F4u);
    EXPECT_EQ(c.get_pixel(11, 4 + row), 0xEF4135u);
    EXPECT_EQ(c.get_pixel(13, 4 + row), 0xEF4135u);
  }
  // 9 columns times 6 rows gives 54, so nothing is drawn outside the box.
  EXPECT_EQ(inked(c), 54);
  EXPECT_EQ(c.get_pixel(14, 4), PAPER);
  EXPECT_EQ(c.get_pixel(5, 10), PAPER);
}

// A few pixels of each kind of table: stripes, crosses, discs and drawn pictures.
struct Probe {
  const char* code;
  int col, row;
  Colour colour;
};

TEST(Flags, PicturesPutTheirColoursInPlace) {
  // Each flag is drawn at 0,0, so col and row are offsets inside the 9 by 6 picture.
  const Probe probes[] = {
      {"DE", 0, 0, 0x222222}, {"DE", 8, 3, 0xDD0000}, {"DE", 4, 5, 0xFFCE00},
      {"ES", 0, 0, 0xC60B1E}, {"ES", 0, 1, 0xFFC400}, {"ES", 8, 5, 0xC60B1E},
      {"UA", 0, 2, 0x0057B7}, {"UA", 0, 3, 0xFFD700}, {"SE", 3, 0, 0xFECC00},
      {"SE", 2, 0, 0x006AA7}, {"SE", 8, 3, 0xFECC00}, {"FI", 0, 0, 0xF4F4F4},
      {"NO", 3, 0, 0x00205B}, {"NO", 2, 0, 0xF4F4F4}, {"NO", 0, 0, 0xBA0C2F},
      {"JP", 4, 1, 0xBC002D}, {"JP", 3, 1, 0xF4F4F4}, {"MA", 4, 3, 0x006233},
      {"CA", 4, 2, 0xE0303A}, {"CA", 2, 2, 0xF4F4F4}, {"US", 0, 0, 0x3C3B6E},
      {"US", 4, 1, 0xF4F4F4}, {"US", 8, 4, 0xB22234}, {"GB", 1, 0, 0xF4F4F4},
      {"GB", 4, 0, 0xC8102E}, {"PT", 3, 5, 0x006600}, {"PT", 4, 5, 0xFF0000},
      {"BR", 3, 2, 0x002776}, {"BR", 1, 2, 0xFEDF00}, {"DZ", 4, 2, 0xD21034},
      {"DZ", 6, 2, 0xF4F4F4}, {"ML", 4, 0, 0xFDEF42}, {"MX", 8, 5, 0xCE1126},
  };
  for (const Probe& p : probes) {
    Canvas c = paper_canvas();
    draw_flag(c, p.code, 0, 0);
    EXPECT_EQ(c.get_pixel(p.col, p.row), p.colour) << p.code << " " << p.col << "," << p.row;
  }
}

TEST(Flags, ThirtyFiveKnownCodesAllDrawFullPictures) {
  const char* known[] = {"FR", "BE", "IT", "IE", "CI", "SN", "ML", "RO", "MX", "DE", "NL", "LU",
                         "AT", "RU", "ES", "UA", "PL", "HU", "BG", "MC", "ID", "SE", "DK", "FI",
                         "NO", "JP", "MA", "TN", "CH", "CA", "US", "GB", "PT", "BR", "DZ"};
  // Keeps the list length in step with the count the test name promises.
  EXPECT_EQ(std::size(known), 35u);
  for (const char* code : known) {
    EXPECT_TRUE(has_flag(code)) << code;
    Canvas c = paper_canvas();
    draw_flag(c, code, 2, 2);
    EXPECT_EQ(inked(c), 54) << code;
    // No pixel is left black by a missing palette entry.
    for (int row = 0; row < 6; ++row)
      for (int col = 0; col < 9; ++col) EXPECT_NE(c.get_pixel(2 + col, 2 + row), 0u) << code;
  }
}

// Lower case, too short, too long and unknown codes are written as grey text one pixel higher.
TEST(Flags, OtherCodesAreGreyTextOnePixelHigher) {
  for (const char* code : {"fr", "F", "FRA", "XX", "Fr"}) {
    EXPECT_FALSE(has_flag(code)) << code;
    Canvas c = paper_canvas();
    draw_flag(c, code, 3, 8);
    Canvas expected = paper_canvas();
    // The expected canvas draws the code itself as size-1 grey left-aligned text one row above,
    // and the whole pixel buffers must match.
    expected.draw_text(code, 3, 7, 1, 0x8A9099, Align::left);
    EXPECT_EQ(c.pixels, expected.pixels) << code;
    EXPECT_GT(inked(c), 0) << code;
  }
}

TEST(Flags, EmptyCodeDrawsNothing) {
  Canvas c = paper_canvas();
  draw_flag(c, "", 3, 3);
  EXPECT_EQ(inked(c), 0);
}

TEST(Flags, DrawsThroughOriginAndClip) {
  Canvas c = paper_canvas();
  c.set_viewport(10, 5, 5, 3);
  // Viewport origin 10,5 means x -1 lands on buffer column 9, so flag columns 1..5 fill the 5-wide
  // window and flag rows 0..2 fill its 3 rows.
  draw_flag(c, "FR", -1, 0);  // columns 9..17, rows 5..10 in the buffer; only 10..14 x 5..7 show
  c.reset_viewport();
  // Only the 5 by 3 window takes ink: 15 pixels.
  EXPECT_EQ(inked(c), 15);
  // Buffer column 10 is flag column 1, inside the blue band. Column 12 is flag column 3, the first
  // white one.
  EXPECT_EQ(c.get_pixel(10, 5), 0x0055A4u);
  EXPECT_EQ(c.get_pixel(12, 7), 0xF4F4F4u);
  EXPECT_EQ(c.get_pixel(9, 5), PAPER);
  EXPECT_EQ(c.get_pixel(10, 8), PAPER);
}

// One ellipsize case: input text, the most characters allowed, and the wanted result.
struct Cut {
  std::string text;
  std::size_t n;
  std::string expected;
};

TEST(Ellipsize, CutsByCharactersNotBytes) {
  std::string ten_e_acute;
  for (int i = 0; i < 10; ++i) ten_e_acute += "É";
  std::string eight_e_acute;
  for (int i = 0; i < 8; ++i) eight_e_acute += "É";
  // A text longer than n keeps n-1 characters plus the one-character ellipsis. For example, 17
  // letters with n 16 gives 15 letters and the ellipsis. Each É is two bytes, so ten of them with
  // n 9 must keep 8 whole É. With n 1 only the ellipsis fits, and n 0 gives empty.
  const Cut cases[] = {
      {"ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQ", 16, "ABCDEFGHIJKLMNO…"},
      {"ABCDEFGHIJ", 9, "ABCDEFGH…"},
      {"ABCDEFGHI", 9, "ABCDEFGHI"},
      {ten_e_acute, 9, eight_e_acute + "…"},
      {"", 9, ""},
      {"AB", 1, "…"},
      {"A", 1, "A"},
      {"AB", 0, ""},
      {"ÉÉ…", 3, "ÉÉ…"},
  };
  for (const Cut& c : cases) EXPECT_EQ(ellipsize(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(Ellipsize, BrokenUtf8NeverSplitsOrOverruns) {
  // A lone lead byte counts as one character, as the font draws it.
  const std::string text = "AB\xC3" "CDEFGHIJK";
  // Counting the lone byte as one character gives A, B, the byte, C..K: 12 characters. So 8 are
  // kept before the ellipsis.
  const std::string cut = ellipsize(text, 9);
  EXPECT_EQ(cut, "AB\xC3" "CDEFG…");
  // The cut-off lead sequence counts as one character and comes back unchanged, with neither part
  // dropped.
  EXPECT_EQ(ellipsize("\xF0\x9F", 1), "\xF0\x9F");
}

// Results carry their original position in `wave` so the order of equal scores can be checked.
std::vector<Game> games_with_scores(const std::vector<std::uint32_t>& scores) {
  std::vector<Game> out;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    Game g;
    g.score = scores[i];
    // wave is reused to hold the input index.
    g.wave = std::uint32_t(i);
    out.push_back(g);
  }
  return out;
}

void expect_sorted_stably(const std::vector<Game>& g) {
  for (std::size_t i = 1; i < g.size(); ++i) {
    // ASSERT stops at the first pair out of descending order, which keeps the output short.
    ASSERT_GE(g[i - 1].score, g[i].score) << i;
    if (g[i - 1].score == g[i].score) {
      // Ties must keep rising input indices, which is the stable-order check.
      EXPECT_LT(g[i - 1].wave, g[i].wave) << i;
    }
  }
}

TEST(SortGamesByScore, HighestFirstEqualScoresKeepTheirOrder) {
  // Sorted order by index is 3 (700), 1 and 5 (300), 0, 2, 4 (50), then 6 (10). So position 2
  // holds index 5 and position 3 holds index 0.
  auto g = games_with_scores({50, 300, 50, 700, 50, 300, 10});
  sort_games_by_score(g);
  expect_sorted_stably(g);
  EXPECT_EQ(g.front().score, 700u);
  EXPECT_EQ(g[2].wave, 5u);  // the second 300
  EXPECT_EQ(g[3].wave, 0u);  // the first 50
}

TEST(SortGamesByScore, LongListsUseTheSameOrder) {
  std::vector<std::uint32_t> scores;
  // 37 mod 7 is 2, so the values cycle through all seven residues 0..6 and give many ties. The
  // 20-entry prefix checks a shorter list sorted on its own.
  for (std::uint32_t i = 0; i < 60; ++i) scores.push_back((i * 37) % 7);
  auto g = games_with_scores(scores);
  auto small = games_with_scores(std::vector<std::uint32_t>(scores.begin(), scores.begin() + 20));
  sort_games_by_score(g);
  sort_games_by_score(small);
  expect_sorted_stably(g);
  expect_sorted_stably(small);
}

TEST(SortGamesByScore, EmptyAndSingleAreLeftAlone) {
  std::vector<Game> none;
  // An empty vector must go through without error.
  sort_games_by_score(none);
  auto one = games_with_scores({5});
  sort_games_by_score(one);
  EXPECT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].score, 5u);
}

}  // namespace
