/*
 * Checks the parsing, date validation and printing of timestamps. The parsing test sends each text
 * through parse_timestamp and then format_timestamp, so a fault in either shows up as a wrong
 * canonical string. The remaining tests take the date check, the canonical format and the debug
 * format one by one, on values built by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "resolver/timestamp.hpp"

namespace quendrile {
namespace {

// Each text and the canonical text of its reading ("none": not a timestamp).
TEST(ParseTimestamp, ReadsTheAcceptedFormsOnly) {
  struct Case {
    std::string_view text;
    std::string_view canonical;
  };
  // A bare date needs two-digit month and day and allows no trailing space; with a time part,
  // one-digit month, day and hour are read too. Fraction digits past the sixth are cut, not
  // rounded: .9999999 gives .999999. Offset minutes may exceed 59 as long as the total stays under
  // 24 hours: +05:99 is 5 * 60 + 99 = 399 minutes, written +06:39. A time without a zone is
  // printed without one, not as UTC.
  const Case cases[] = {
      {"2002-12-14", "2002-12-14"},
      {"2002-12-14 ", "none"},
      {"2002-2-14", "none"},
      {"2002-12-4", "none"},
      {"2001-12-14t21:59:43.10-05:00", "2001-12-14T21:59:43.100000-05:00"},
      {"2001-12-14 21:59:43.10 -5", "2001-12-14T21:59:43.100000-05:00"},
      {"2001-12-14 \t 21:59:43.10 \t -5 \t", "2001-12-14T21:59:43.100000-05:00"},
      {"2001-12-15T2:59:43.1Z", "2001-12-15T02:59:43.100000+00:00"},
      {"2001-12-15T2:59:43.1z", "2001-12-15T02:59:43.100000+00:00"},
      {"2001-12-15 2:59:43.10", "2001-12-15T02:59:43.100000"},
      {"2001-12-14T21:59:43.1234567", "2001-12-14T21:59:43.123456"},
      {"2001-12-14T21:59:43.9999999", "2001-12-14T21:59:43.999999"},
      {"2001-12-14T21:59:43.", "2001-12-14T21:59:43"},
      {"2001-1-5T1:02:03", "2001-01-05T01:02:03"},
      {"2001-02-29", "none"},
      {"2000-02-29", "2000-02-29"},
      {"1900-02-29", "none"},
      {"0000-01-01", "none"},
      {"9999-12-31", "9999-12-31"},
      {"2001-04-31", "none"},
      {"2001-13-01", "none"},
      {"2001-12-14T24:00:00", "none"},
      {"2001-12-14T21:60:00", "none"},
      {"2001-12-14T21:59:60", "none"},
      {"2001-12-14T21:59:43+24:00", "none"},
      {"2001-12-14T21:59:43+23:59", "2001-12-14T21:59:43+23:59"},
      {"2001-12-14T21:59:43-23:59", "2001-12-14T21:59:43-23:59"},
      {"2001-12-14T21:59:43+05:99", "2001-12-14T21:59:43+06:39"},
      {"2001-12-14T21:59:43+0530", "none"},
      {"2001-12-14T21:59:43+", "none"},
      {"2001-12-14T21:59:43+05:", "none"},
      {"2001-12-14T21:59:43+05:3", "none"},
      {"2001-12-14T21:59:43Zx", "none"},
      {"2001-12-14T21:59", "none"},
      {"2001-12-14T21:5:43", "none"},
      {"2001-12-14T121:59:43", "none"},
      {"2001-12-14X21:59:43", "none"},
      {"2001-12-14TT21:59:43", "none"},
      {"2001-12-14T", "none"},
      {"2001-12-14 ", "none"},
      {"201-12-14", "none"},
      {"20011-12-14", "none"},
      {"2001/12/14", "none"},
      {"", "none"},
  };
  for (const Case& c : cases) {
    const auto ts = parse_timestamp(c.text);
    EXPECT_EQ(ts ? format_timestamp(*ts) : "none", c.canonical) << '"' << c.text << '"';
  }
}

// The standard calendar is the reference. Months 0 and 13 and days 0 and 32 are included so that
// both ends are tested, and the years cover the century rule: 100 and 1900 have no 29 February,
// 400 and 2000 do.
TEST(IsValidDate, AgreesWithTheGregorianCalendar) {
  for (int year : {1, 4, 100, 400, 1900, 2000, 2001, 2004, 9999}) {
    for (unsigned month = 0; month <= 13; ++month) {
      for (unsigned day = 0; day <= 32; ++day) {
        const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                              std::chrono::day(day)};
        EXPECT_EQ(is_valid_date(year, month, day), ymd.ok()) << year << '-' << month << '-' << day;
      }
    }
  }
  // std::chrono accepts year 0 and negative years, so the range of 1 to 9999 cannot be tested
  // against it and is checked on its own.
  EXPECT_FALSE(is_valid_date(0, 1, 1));
  EXPECT_FALSE(is_valid_date(10000, 1, 1));
  EXPECT_FALSE(is_valid_date(-1, 1, 1));
}

TEST(FormatTimestamp, WritesTheCanonicalText) {
  // An unset offset prints no zone, while an offset of 0 prints +00:00, so the two must not be
  // merged.
  DateTime dt{2001, 12, 14, 21, 59, 43, 0, std::nullopt};
  EXPECT_EQ(format_timestamp(dt), "2001-12-14T21:59:43");
  dt.offset_minutes = 0;
  EXPECT_EQ(format_timestamp(dt), "2001-12-14T21:59:43+00:00");
  // -90 minutes is one sign before both parts, -01:30, and 5 microseconds are padded to six
  // digits.
  dt.offset_minutes = -90;
  dt.microsecond = 5;
  EXPECT_EQ(format_timestamp(dt), "2001-12-14T21:59:43.000005-01:30");
  EXPECT_EQ(format_timestamp(Date{33, 1, 2}), "0033-01-02");
}

TEST(TimestampDebug, NamesEveryField) {
  std::string out;
  append_timestamp_debug(out, Date{2002, 12, 14});
  EXPECT_EQ(out, "Date { year: 2002, month: 12, day: 14 }");
  // The string is reused, so it is emptied to compare one value's text at a time.
  out.clear();
  append_timestamp_debug(out, DateTime{2001, 12, 14, 21, 59, 43, 100000, -300});
  EXPECT_EQ(out,
            "DateTime { year: 2001, month: 12, day: 14, hour: 21, minute: 59, second: 43, "
            "microsecond: 100000, offset_minutes: Some(-300) }");
  out.clear();
  append_timestamp_debug(out, DateTime{2001, 1, 2, 3, 4, 5, 0, std::nullopt});
  EXPECT_EQ(out,
            "DateTime { year: 2001, month: 1, day: 2, hour: 3, minute: 4, second: 5, "
            "microsecond: 0, offset_minutes: None }");
}

}  // namespace
}  // namespace quendrile
