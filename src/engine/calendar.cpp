// The season calendar: Easter Sunday, the date rules of each season, today's local date.
#include "engine/calendar.h"

#include <ctime>

#include "engine/season.h"

namespace {

// Days from 6 before Easter Sunday to 1 after it form the easter season.
constexpr int EASTER_DAYS_BEFORE = 6;
constexpr int EASTER_DAYS_AFTER = 1;

// Day number of a date in the proleptic Gregorian calendar (days since 1970-01-01).
long long days_from_civil(int year, int month, int day) {
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// Easter Sunday by the anonymous Gregorian algorithm (Meeus/Jones/Butcher).
CalendarDate easter_sunday(int year) {
  const int a = year % 19, b = year / 100, c = year % 100;
  const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int n = h + l - 7 * m + 114;
  return {year, n / 31, n % 31 + 1};
}

// The calendar rule, the first match winning.
Season season_for_date(CalendarDate date) {
  const int m = date.month, d = date.day;
  if (m == 1 && d >= 1 && d <= 3) return Season::newyear;
  if (m == 2 && d >= 10 && d <= 15) return Season::valentine;
  if (m == 4 && d == 1) return Season::aprilfools;
  if (m == 12 && d == 31) return Season::newyear;
  if (m == 12 && d >= 1 && d <= 30) return Season::christmas;
  const CalendarDate easter = easter_sunday(date.year);
  const long long offset = days_from_civil(date.year, m, d) -
                           days_from_civil(easter.year, easter.month, easter.day);
  if (offset >= -EASTER_DAYS_BEFORE && offset <= EASTER_DAYS_AFTER) return Season::easter;
  if (m == 6 && d >= 20 && d <= 22) return Season::musicday;
  if (m == 7 && d >= 13 && d <= 15) return Season::bastille;
  if ((m == 10 && d >= 15 && d <= 31) || (m == 11 && d >= 1 && d <= 2)) return Season::halloween;
  return Season::none;
}

// Today's date in the local time zone.
CalendarDate local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
