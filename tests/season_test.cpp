// Tests of the season calendar, the choice order and the season themes.
#include "engine/season.h"

#include <gtest/gtest.h>

#include "engine/i18n.h"

namespace {

TEST(Season, KeysRoundTripAndParseIsExact) {
  for (Season s : ALL_SEASONS) {
    EXPECT_EQ(parse_season(season_key(s)), static_cast<std::uint8_t>(s)) << season_key(s);
  }
  for (const char* bad : {"", "auto", "Halloween", "halloween ", " none", "NONE", "christmas\n"}) {
    EXPECT_EQ(parse_season(bad), NOT_A_SEASON) << bad;
  }
  EXPECT_EQ(season_key(Season::bastille), "bastille");
  EXPECT_EQ(season_name(Season::easter), "Pâques");
}

TEST(Season, EasterSundayOfManyYears) {
  struct Case {
    int year, month, day;
  };
  const Case cases[] = {
      {1818, 3, 22}, {1943, 4, 25}, {1954, 4, 18}, {1961, 4, 2},  {2000, 4, 23},
      {2001, 4, 15}, {2002, 3, 31}, {2003, 4, 20}, {2004, 4, 11}, {2005, 3, 27},
      {2006, 4, 16}, {2007, 4, 8},  {2008, 3, 23}, {2009, 4, 12}, {2010, 4, 4},
      {2011, 4, 24}, {2012, 4, 8},  {2013, 3, 31}, {2014, 4, 20}, {2015, 4, 5},
      {2016, 3, 27}, {2017, 4, 16}, {2018, 4, 1},  {2019, 4, 21}, {2020, 4, 12},
      {2021, 4, 4},  {2022, 4, 17}, {2023, 4, 9},  {2024, 3, 31}, {2025, 4, 20},
      {2026, 4, 5},  {2027, 3, 28}, {2028, 4, 16}, {2029, 4, 1},  {2030, 4, 21},
      {2038, 4, 25}, {2285, 3, 22},
  };
  for (const Case& c : cases) {
    const CalendarDate e = easter_sunday(c.year);
    EXPECT_EQ(e.year, c.year);
    EXPECT_EQ(e.month, c.month) << c.year;
    EXPECT_EQ(e.day, c.day) << c.year;
  }
}

// Day of the week by Zeller's congruence, 0 = Saturday ... 1 = Sunday.
int zeller(int y, int m, int d) {
  if (m < 3) m += 12, y -= 1;
  return (d + 13 * (m + 1) / 5 + y % 100 + y % 100 / 4 + y / 100 / 4 + 5 * (y / 100)) % 7;
}

TEST(Season, EasterIsAlwaysASundayBetweenMarch22AndApril25) {
  for (int y = 1583; y < 4100; ++y) {
    const CalendarDate e = easter_sunday(y);
    ASSERT_EQ(zeller(y, e.month, e.day), 1) << y;
    const int md = e.month * 100 + e.day;
    ASSERT_TRUE(md >= 322 && md <= 425) << y;
  }
}

TEST(Season, ForDate) {
  struct Case {
    int y, m, d;
    Season want;
  };
  const Case cases[] = {
      {2025, 1, 1, Season::newyear},     {2025, 1, 3, Season::newyear},
      {2025, 1, 4, Season::none},        {2025, 2, 9, Season::none},
      {2025, 2, 10, Season::valentine},  {2025, 2, 15, Season::valentine},
      {2025, 2, 16, Season::none},       {2025, 4, 1, Season::aprilfools},
      {2025, 4, 13, Season::none},       {2025, 4, 14, Season::easter},
      {2025, 4, 20, Season::easter},     {2025, 4, 21, Season::easter},
      {2025, 4, 22, Season::none},       {2024, 3, 24, Season::none},
      {2024, 3, 25, Season::easter},     {2024, 3, 31, Season::easter},
      {2024, 4, 1, Season::aprilfools},  {2024, 4, 2, Season::none},
      {2018, 3, 26, Season::easter},     {2018, 4, 1, Season::aprilfools},
      {2018, 4, 2, Season::easter},      {2025, 6, 19, Season::none},
      {2025, 6, 20, Season::musicday},   {2025, 6, 22, Season::musicday},
      {2025, 6, 23, Season::none},       {2025, 7, 12, Season::none},
      {2025, 7, 13, Season::bastille},   {2025, 7, 14, Season::bastille},
      {2025, 7, 15, Season::bastille},   {2025, 7, 16, Season::none},
      {2025, 10, 14, Season::none},      {2025, 10, 15, Season::halloween},
      {2025, 10, 31, Season::halloween}, {2025, 11, 2, Season::halloween},
      {2025, 11, 3, Season::none},       {2025, 11, 30, Season::none},
      {2025, 12, 1, Season::christmas},  {2025, 12, 25, Season::christmas},
      {2025, 12, 30, Season::christmas}, {2025, 12, 31, Season::newyear},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(season_for_date({c.y, c.m, c.d}), c.want) << c.y << '-' << c.m << '-' << c.d;
  }
}

TEST(Season, ChoiceOrder) {
  struct Case {
    std::optional<std::string_view> env;
    std::string_view settings;
    CalendarDate today;
    Season want;
  };
  const CalendarDate may{2025, 5, 10}, july14{2025, 7, 14}, july16{2025, 7, 16};
  const Case cases[] = {
      {"halloween", "christmas", may, Season::halloween},
      {"Halloween", "auto", may, Season::none},
      {"Halloween", "christmas", may, Season::christmas},
      {"", "valentine", may, Season::valentine},
      {std::nullopt, "auto", july14, Season::bastille},
      {std::nullopt, "auto", july16, Season::none},
      {std::nullopt, "", july14, Season::bastille},
      {"auto", "none", july14, Season::none},
      {std::string_view("\xff"), "easter", july14, Season::easter},
      {"none", "christmas", july14, Season::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_season(c.env, c.settings, c.today), c.want)
        << (c.env ? *c.env : "(unset)") << " / " << c.settings;
  }
}

bool is_translation_key(std::string_view key) {
  for (const TranslationRow& row : translation_table()) {
    if (row.french == key) return true;
  }
  return false;
}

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
    const bool plain = s == Season::none;
    EXPECT_EQ(t.season_active(), !plain);
    EXPECT_EQ(t.piece_colours.has_value(), !plain);
    EXPECT_EQ(t.halloween, s == Season::halloween);
    EXPECT_FALSE(t.beat_notes.empty());
    for (double f : t.beat_notes) EXPECT_TRUE(f > 20 && f < 1000) << f;
    EXPECT_TRUE(is_translation_key(t.bonus_legend));
    EXPECT_TRUE(is_translation_key(season_name(s)));
    if (!plain) {
      EXPECT_TRUE(is_translation_key(t.caption));
    }
    for (Colour c : t.colours) EXPECT_EQ(c >> 24, 0u);
    if (t.piece_colours) {
      for (Colour c : *t.piece_colours) EXPECT_EQ(c >> 24, 0u);
    }
    const auto sprites = {std::pair{t.sprites_small, 8u}, std::pair{t.sprites_medium, 11u},
                          std::pair{t.sprites_large, 12u}};
    const bool has_sprites = !(plain || s == Season::newyear || s == Season::musicday ||
                               s == Season::bastille);
    for (const auto& [list, width] : sprites) {
      EXPECT_EQ(list.empty(), !has_sprites);
      for (const SeasonSprite& sp : list) {
        expect_rows(sp.frame_a, width);
        expect_rows(sp.frame_b, width);
      }
    }
    EXPECT_EQ(t.saucer_rows.has_value(), !(plain || s == Season::bastille));
    if (t.saucer_rows) expect_rows(*t.saucer_rows, 16);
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

}  // namespace
