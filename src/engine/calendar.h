// The season calendar: the local date, Easter Sunday of a year, and the date rules that pick the
// season of a day. Which source of the season wins (the environment, the settings, the date) is
// engine/season.h's business; the calendar only reads dates.
#pragma once
#include <cstdint>

enum class Season : std::uint8_t;  // engine/season.h

// A local calendar date.
struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// Easter Sunday of a Gregorian year (anonymous Gregorian algorithm); year 0 and later.
CalendarDate easter_sunday(int year);
// The season the calendar gives for a date.
Season season_for_date(CalendarDate date);
// Today's date in the local time zone.
CalendarDate local_today();
