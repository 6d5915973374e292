// RFC 3339 reading and writing, on the proleptic Gregorian calendar.
#include "base/rfc3339.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr std::int64_t seconds_per_day = 86400;
// 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z in seconds since the epoch.
constexpr std::int64_t first_second = -62167219200;
// Parsed instants must lie in [first_second, end_second), so that format_rfc3339 can always write
// the year with four digits.
constexpr std::int64_t end_second = 253402300800;

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // ends the counted year; for example 2024-02-29 is counted as 2023, with doy 337 + 28 = 365.
  y -= m <= 2;
  // Floors the division for negative years so that yoe always lands in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080
  // = 719468, so the result is 0.
  return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The civil date of a day count since 1970-01-01.
constexpr Civil civil_from_days(std::int64_t z) {
  // The inverse of days_from_civil: it moves day 0 to the start of the March-based count and
  // splits the total into 400-year eras.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp 0 is March, and mp 10 and 11 are January and February, which belong to the next calendar
  // year; that is why the return adds (m <= 2).
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {std::int64_t(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; parse_rfc3339 checks the month before it calls this.
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` decimal digits at `pos`, advancing it; -1 when they are not all digits.
int digits(std::string_view s, std::size_t& pos, int count) {
  // pos never passes s.size(), so the subtraction cannot wrap; with at most four digits, v cannot
  // overflow.
  if (s.size() - pos < std::size_t(count)) return -1;
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const char c = s[pos + std::size_t(i)];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  pos += std::size_t(count);
  return v;
}

// Consumes the character `c` at `pos`.
bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

namespace {
// The instant now() returns while a test has fixed the clock.
std::optional<UtcTime> fixed_clock;
}  // namespace

void UtcTime::fix_clock(std::optional<UtcTime> t) { fixed_clock = t; }

UtcTime UtcTime::now() {
  if (fixed_clock) return *fixed_clock;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  // Division truncates toward zero, so before 1970 the remainder is negative; for example ns = -1
  // gives s 0 and frac -1, which the fix-up turns into s -1 and frac 999999999.
  std::int64_t s = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  if (frac < 0) {
    frac += 1000000000;
    --s;
  }
  return {s, std::uint32_t(frac)};
}

UtcTime UtcTime::from_civil(int year, int month, int day, int hour, int minute, int second, std::uint32_t nanos) {
  const std::int64_t days = days_from_civil(year, unsigned(month), unsigned(day));
  // Plain addition, so a second of 60 rolls over: 23:59:60 adds 86400 seconds and becomes the next
  // day's 00:00:00.
  return {days * seconds_per_day + hour * 3600 + minute * 60 + second, nanos};
}

std::optional<UtcTime> parse_rfc3339(std::string_view s) {
  std::size_t p = 0;
  const int year = digits(s, p, 4);
  if (year < 0 || !expect(s, p, '-')) return std::nullopt;
  const int month = digits(s, p, 2);
  if (month < 1 || month > 12 || !expect(s, p, '-')) return std::nullopt;
  const int day = digits(s, p, 2);
  // The leap year is taken from the local date, before the offset is applied.
  if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (p >= s.size() || (s[p] != 'T' && s[p] != 't')) return std::nullopt;
  ++p;
  const int hour = digits(s, p, 2);
  if (hour < 0 || hour > 23 || !expect(s, p, ':')) return std::nullopt;
  const int minute = digits(s, p, 2);
  if (minute < 0 || minute > 59 || !expect(s, p, ':')) return std::nullopt;
  const int second = digits(s, p, 2);
  if (second < 0 || second > 60) return std::nullopt;
  std::uint32_t nanos = 0;
  if (p < s.size() && s[p] == '.') {
    ++p;
    int count = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Digits past the ninth are still consumed but dropped, and count keeps growing, so the
      // scaling loop below does nothing once count reaches nine.
      if (count < 9) nanos = nanos * 10 + std::uint32_t(s[p] - '0');
      ++count;
      ++p;
    }
    if (count == 0) return std::nullopt;
    // Example: ".5" leaves nanos at 5 with count 1; eight multiplications by 10 then give
    // 500000000.
    for (int i = count; i < 9; ++i) nanos *= 10;
  }
  int offset = 0;  // seconds east of UTC
  if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
    ++p;
  } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    const int sign = s[p] == '+' ? 1 : -1;
    ++p;
    const int oh = digits(s, p, 2);
    if (oh < 0 || oh > 23 || !expect(s, p, ':')) return std::nullopt;
    const int om = digits(s, p, 2);
    if (om < 0 || om > 59) return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  UtcTime t = UtcTime::from_civil(year, month, day, hour, minute, second, nanos);
  // The offset is east of UTC, so subtracting it gives UTC: 10:00+02:00 becomes 08:00Z.
  t.seconds -= offset;
  // The range is checked after the offset, so 0000-01-01T00:30+01:00 fails, because in UTC it
  // falls in the year before.
  if (t.seconds < first_second || t.seconds >= end_second) return std::nullopt;
  return t;
}

std::string format_rfc3339(UtcTime t) {
  std::int64_t days = t.seconds / seconds_per_day;
  std::int64_t rest = t.seconds % seconds_per_day;
  // Floors the division: -1 second gives days -1 and rest 86399, which is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += seconds_per_day;
    --days;
  }
  const Civil c = civil_from_days(days);
  char buf[48];
  // For years 0000 to 9999 the text is at most 19 characters, plus 10 for a fraction, plus Z and a
  // NUL, well under 48.
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(c.year), c.month,
                        c.day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  const std::uint32_t ns = t.nanos % 1000000000u;
  if (ns != 0) {
    // Picks the shortest exact width: 123000000 prints as .123, and 123456700 needs all nine
    // digits.
    if (ns % 1000000 == 0)
      n += std::snprintf(buf + n, sizeof buf - std::size_t(n), ".%03u", ns / 1000000);
    else if (ns % 1000 == 0)
      n += std::snprintf(buf + n, sizeof buf - std::size_t(n), ".%06u", ns / 1000);
    else
      n += std::snprintf(buf + n, sizeof buf - std::size_t(n), ".%09u", ns);
  }
  // snprintf adds the NUL terminator, so buf can be returned as a C string.
  std::snprintf(buf + n, sizeof buf - std::size_t(n), "Z");
  return buf;
}
