// Tests of the season calendar: Easter Sunday and the date rules of every season.
#include "engine/calendar.h"

#include <gtest/gtest.h>

#include "engine/season.h"

namespace {

// The rows include Easters on March 22 (1818, 2285) and on April 25 (1943, 2038), the two ends of
// the possible range.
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
  // January and February count as months 13 and 14 of the year before. For 2025-04-20: 20 + 13 +
  // 25 + 6 + 5 + 100 = 169, and 169 % 7 = 1, a Sunday.
  if (m < 3) m += 12, y -= 1;
  return (d + 13 * (m + 1) / 5 + y % 100 + y % 100 / 4 + y / 100 / 4 + 5 * (y / 100)) % 7;
}

TEST(Season, EasterIsAlwaysASundayBetweenMarch22AndApril25) {
  // The loop starts in 1583, the first full year of the Gregorian calendar, and checks every year
  // through 4099.
  for (int y = 1583; y < 4100; ++y) {
    const CalendarDate e = easter_sunday(y);
    ASSERT_EQ(zeller(y, e.month, e.day), 1) << y;
    // month * 100 + day folds a date into one number, so March 22 is 322 and April 25 is 425.
    const int md = e.month * 100 + e.day;
    ASSERT_TRUE(md >= 322 && md <= 425) << y;
  }
}

TEST(Season, ForDate) {
  struct Case {
    int y, m, d;
    Season want;
  };
  // The rows show Easter's season running from the Monday before Easter Sunday to the Monday after
  // (2025: April 14 to 21). April 1 counts as aprilfools even inside that window (2024, 2018). New
  // Year's covers December 31 to January 3, and Christmas December 1 to 30.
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

}  // namespace
