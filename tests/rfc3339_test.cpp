// RFC 3339 reading (any offset to UTC) and writing (shortest exact fraction).
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace {

TEST(Rfc3339, ReadsToUtcAndWritesShortestFraction) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The fraction is written with 0, 3, 6 or 9 digits, the shortest that holds it exactly. For
  // example, .1 becomes .100 and .1234567 becomes .123456700. A tenth digit is not kept,
  // lower-case t and z are accepted, and offsets are subtracted, carrying across days, months and
  // years.
  const Case cases[] = {
      {"2025-03-01T18:04:07Z", "2025-03-01T18:04:07Z"},
      {"2025-03-01T18:04:07.000Z", "2025-03-01T18:04:07Z"},
      {"2025-03-01T18:04:07.1Z", "2025-03-01T18:04:07.100Z"},
      {"2025-03-01T18:04:07.123Z", "2025-03-01T18:04:07.123Z"},
      {"2025-03-01T18:04:07.123456Z", "2025-03-01T18:04:07.123456Z"},
      {"2025-03-01T18:04:07.1234567Z", "2025-03-01T18:04:07.123456700Z"},
      {"2025-03-01T18:04:07.123456789Z", "2025-03-01T18:04:07.123456789Z"},
      {"2025-03-01T18:04:07.1234567891Z", "2025-03-01T18:04:07.123456789Z"},
      {"2025-03-01t18:04:07z", "2025-03-01T18:04:07Z"},
      {"2025-03-01T20:04:07+02:00", "2025-03-01T18:04:07Z"},
      {"2025-03-01T00:30:00+01:00", "2025-02-28T23:30:00Z"},
      {"2024-02-28T23:30:00-01:00", "2024-02-29T00:30:00Z"},
      {"2025-12-31T23:00:00-05:30", "2026-01-01T04:30:00Z"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    const auto t = parse_rfc3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(format_rfc3339(*t), c.out) << c.in;
    // Parsing the written text must give back the same time, so the shortest fraction never loses
    // precision.
    EXPECT_EQ(parse_rfc3339(format_rfc3339(*t)), t) << c.in;
  }
}

TEST(Rfc3339, RefusesMalformedAndUnwritableDates) {
  // Refused: missing seconds or offset, a space separator, impossible calendar values, an empty
  // fraction, an offset without its colon or of 24 hours, surrounding text, a sign on the year,
  // and any offset that pushes the UTC result outside years 0 to 9999.
  const char* bad[] = {
      "",
      "2025-03-01",
      "2025-03-01T18:04Z",
      "2025-03-01T18:04:07",        // no offset
      "2025-03-01 18:04:07Z",       // space separator
      "2025-13-01T18:04:07Z",
      "2025-02-29T18:04:07Z",       // not a leap year
      "2025-04-31T18:04:07Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T18:60:07Z",
      "2025-03-01T18:04:61Z",
      "2025-03-01T18:04:07.Z",      // empty fraction
      "2025-03-01T18:04:07+0200",
      "2025-03-01T18:04:07+24:00",
      "2025-03-01T18:04:07Z ",
      "+2025-03-01T18:04:07Z",
      "0000-01-01T00:00:00+00:01",  // before year 0 in UTC
      "9999-12-31T23:59:59-00:01",  // after year 9999 in UTC
  };
  for (const char* b : bad) EXPECT_FALSE(parse_rfc3339(b)) << b;
}

TEST(Rfc3339, CivilAndNow) {
  EXPECT_EQ(UtcTime::from_civil(1970, 1, 1, 0, 0, 0, 0).seconds, 0);
  // From 1970-01-01 to 2000-03-01 is 10957 days plus 31 plus 29 for January and leap February,
  // giving 11017 days. Times 86400 seconds, that is 951868800.
  EXPECT_EQ(UtcTime::from_civil(2000, 3, 1, 0, 0, 0, 0).seconds, 951868800);
  const UtcTime now = UtcTime::now();
  EXPECT_GT(now.seconds, 1700000000);
  // nanos is the sub-second part, so it stays below one billion.
  EXPECT_LT(now.nanos, 1000000000u);
}

}  // namespace
