// Tests of the season keys and the choice order (environment, settings, calendar).
#include "engine/season.h"

#include <gtest/gtest.h>

namespace {

// Every season's key parses back to itself. Parsing is exact: any case change, added whitespace,
// the empty string or "auto" gives NOT_A_SEASON.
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

// An environment value that parses exactly wins ("none" included). One that does not parse, such
// as "Halloween", "" or "\xff", is ignored. "auto" in the environment defers to the settings.
// Settings of "auto" or "" defer to the calendar: July 14 gives bastille, while July 16 and May 10
// give none.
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

}  // namespace
