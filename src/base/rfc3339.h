// RFC 3339 date-times: reading one with any offset into a UTC instant, and writing an instant as
// YYYY-MM-DDTHH:MM:SS, the shortest of 0, 3, 6 or 9 fraction digits that holds it exactly, and Z.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An instant in UTC: seconds since 1970-01-01T00:00:00Z and nanoseconds within the second.
// Only years 0000 to 9999 (in UTC) are ever produced, so every instant can be written back.
struct UtcTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 to 999,999,999

  auto operator<=>(const UtcTime&) const = default;

  // The current time of the system clock (or the fixed instant a test set).
  static UtcTime now();
  // For tests: makes now() return `t` from here on; nullopt gives the system clock back. Set it
  // before any other thread reads the clock.
  static void fix_clock(std::optional<UtcTime> t);

  // Builds an instant from a UTC calendar date and time of day (no range checks beyond the types).
  static UtcTime from_civil(int year, int month, int day, int hour, int minute, int second, std::uint32_t nanos);
};

// Reads an RFC 3339 date-time (T or t, Z or z or +HH:MM / -HH:MM, any number of fraction digits,
// those past the ninth dropped; second 60 counts as the next second) and converts it to UTC.
// nullopt on any error, and when the UTC date falls outside the years 0000 to 9999.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// The instant in the written form, for example 2025-03-01T18:04:07.123456700Z.
std::string format_rfc3339(UtcTime t);
