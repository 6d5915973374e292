// Tests of the season themes: every season's Theme complete and its distinctive values.
#include "engine/season.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/i18n.h"

namespace {

// Scans every row of the translation table and matches on its French text only, so a theme string
// counts as a key exactly when that table has a row for it.
bool is_translation_key(std::string_view key) {
  for (const TranslationRow& row : translation_table()) {
    if (row.french == key) return true;
  }
  return false;
}

// Each row must have exactly the given width and hold nothing but '.' and '#'. The failing row is
// streamed into the message so it can be found. The auto parameter takes any range of rows that
// convert to string_view.
void expect_rows(const auto& rows, std::size_t width) {
  for (std::string_view r : rows) {
    EXPECT_EQ(r.size(), width) << r;
    EXPECT_EQ(r.find_first_not_of(".#"), std::string_view::npos) << r;
  }
}

TEST(Theme, EverySeasonIsComplete) {
  for (Season s : ALL_SEASONS) {
    SCOPED_TRACE(std::string(season_key(s)));
    const Theme t = Theme::for_season(s);
    // Season::none alone has no active season and no piece colours, and its caption is not
    // checked. Every other season must have both and a translatable caption.
    const bool plain = s == Season::none;
    EXPECT_EQ(t.season_active(), !plain);
    EXPECT_EQ(t.piece_colours.has_value(), !plain);
    EXPECT_EQ(t.halloween, s == Season::halloween);
    EXPECT_FALSE(t.beat_notes.empty());
    // The bounds are strict, so a note of exactly 20 or 1000 Hz fails.
    for (double f : t.beat_notes) EXPECT_TRUE(f > 20 && f < 1000) << f;
    EXPECT_TRUE(is_translation_key(t.bonus_legend));
    EXPECT_TRUE(is_translation_key(season_name(s)));
    if (!plain) {
      EXPECT_TRUE(is_translation_key(t.caption));
    }
    // Colours are packed as 0xRRGGBB, so the top byte must stay zero. For example, 0xFF4554 >> 24
    // is 0.
    for (Colour c : t.colours) EXPECT_EQ(c >> 24, 0u);
    if (t.piece_colours) {
      for (Colour c : *t.piece_colours) EXPECT_EQ(c >> 24, 0u);
    }
    // Each sprite size is paired with its row width: 8 columns for small, 11 for medium and 12 for
    // large.
    const auto sprites = {std::pair{t.sprites_small, 8u}, std::pair{t.sprites_medium, 11u},
                          std::pair{t.sprites_large, 12u}};
    // Newyear, musicday and bastille have no sprites, just like none. Every other season must fill
    // all three sizes, and none may be partly filled.
    const bool has_sprites = !(plain || s == Season::newyear || s == Season::musicday ||
                               s == Season::bastille);
    for (const auto& [list, width] : sprites) {
      EXPECT_EQ(list.empty(), !has_sprites);
      for (const SeasonSprite& sp : list) {
        expect_rows(sp.frame_a, width);
        expect_rows(sp.frame_b, width);
      }
    }
    // Saucer rows are 16 wide and exist for every season except none and bastille.
    EXPECT_EQ(t.saucer_rows.has_value(), !(plain || s == Season::bastille));
    if (t.saucer_rows) expect_rows(*t.saucer_rows, 16);
    // Only easter and musicday have missile heads, and every present head must equal the first. So
    // all heads share one 3-wide shape.
    const bool heads = s == Season::easter || s == Season::musicday;
    for (const auto& h : t.missile_heads) {
      EXPECT_EQ(h.has_value(), heads);
      if (h) {
        expect_rows(*h, 3);
        EXPECT_EQ(*h, *t.missile_heads[0]);
      }
    }
  }
}

TEST(Theme, AmbienceAndDistinctiveValues) {
  // The second value is the expected index of the ambience variant. Newyear and bastille share
  // index 7, which the checks below read as ambience::Fireworks.
  const std::pair<Season, std::size_t> kinds[] = {
      {Season::none, 0},     {Season::newyear, 7},  {Season::valentine, 3},
      {Season::aprilfools, 4}, {Season::easter, 5}, {Season::musicday, 6},
      {Season::bastille, 7}, {Season::halloween, 2}, {Season::christmas, 1}};
  for (const auto& [s, kind] : kinds) {
    EXPECT_EQ(Theme::for_season(s).ambience.index(), kind) << season_key(s);
  }
  const Theme newyear = Theme::for_season(Season::newyear);
  EXPECT_EQ(std::get<ambience::Fireworks>(newyear.ambience).colours.size(), 5u);
  const Theme bastille = Theme::for_season(Season::bastille);
  const auto fw = std::get<ambience::Fireworks>(bastille.ambience).colours;
  ASSERT_EQ(fw.size(), 3u);
  EXPECT_EQ(fw[2], 0xFF4545u);
  EXPECT_EQ(bastille.beat_notes.size(), 10u);
  EXPECT_EQ(Theme::for_season(Season::musicday).beat_notes.size(), 14u);
  EXPECT_EQ(Theme::for_season(Season::christmas).beat_notes.size(), 11u);
  const Theme none = Theme::for_season(Season::none);
  EXPECT_EQ(none.caption, "");
  EXPECT_EQ(none.title(), 0x52F266u);
  EXPECT_EQ(none.accent(), 0xFF4554u);
  EXPECT_EQ(std::vector<double>(none.beat_notes.begin(), none.beat_notes.end()),
            (std::vector<double>{98, 87, 82, 73}));
  EXPECT_EQ(Theme::for_season(Season::halloween).sprites_small.size(), 2u);
  EXPECT_EQ(Theme::for_season(Season::christmas).sprites_small[1].colour, 0xFFD24Au);
}

TEST(Theme, EverySeasonsBeatNotes) {
  struct Case {
    Season season;
    std::vector<double> notes;  // Hz, in the order they are played
  };
  const Case cases[] = {
      {Season::none, {98, 87, 82, 73}},
      {Season::newyear, {131, 165, 196, 262}},
      {Season::valentine, {131, 165, 196, 165}},
      {Season::aprilfools, {98, 131, 87, 123}},
      {Season::easter, {131, 165, 196, 262}},
      {Season::musicday, {131, 147, 165, 175, 196, 220, 247, 262, 247, 220, 196, 175, 165, 147}},
      {Season::bastille, {147, 147, 147, 196, 196, 220, 220, 294, 247, 196}},
      {Season::halloween, {110, 104, 98, 92}},
      {Season::christmas, {165, 165, 165, 165, 165, 165, 165, 196, 131, 147, 165}},
  };
  // There must be one case per entry of ALL_SEASONS, so a season added without its notes fails
  // here instead of silently going untested.
  ASSERT_EQ(std::size(cases), std::size(ALL_SEASONS));
  for (const Case& c : cases) {
    const Theme t = Theme::for_season(c.season);
    EXPECT_EQ(std::vector<double>(t.beat_notes.begin(), t.beat_notes.end()), c.notes) << season_key(c.season);
  }
}

TEST(Theme, ANumberBeyondTheSeasonsGetsTheNoSeasonTheme) {
  const Theme none = Theme::for_season(Season::none);
  // SEASON_COUNT and NOT_A_SEASON are both past the last season. Casting either to Season must
  // fall back to the no-season theme.
  for (std::uint8_t n : {SEASON_COUNT, NOT_A_SEASON}) {
    SCOPED_TRACE(int(n));
    const Theme t = Theme::for_season(static_cast<Season>(n));
    EXPECT_EQ(t.ambience.index(), 0u);
    EXPECT_FALSE(t.season_active());
    EXPECT_FALSE(t.piece_colours.has_value());
    EXPECT_EQ(t.bonus_legend, none.bonus_legend);
    // Comparing data() pointers shows the fallback uses the very same note storage as the none
    // theme, not merely equal values.
    EXPECT_EQ(t.beat_notes.data(), none.beat_notes.data());
    EXPECT_EQ(t.colours, none.colours);
  }
}

}  // namespace
