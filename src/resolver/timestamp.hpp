#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quendrile {

// A calendar date. Values read by parse_timestamp (and built from Python
// date objects) always hold a valid date of the years 1-9999.
struct Date {
  std::int32_t year = 1;
  std::uint8_t month = 1;
  std::uint8_t day = 1;

  friend bool operator==(const Date&, const Date&) = default;
};

// A date and a time of day, with the zone's offset from UTC when one was
// given. Equality compares fields, not instants: 12:00+01:00 != 11:00Z.
struct DateTime {
  std::int32_t year = 1;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t microsecond = 0;                // 0-999999
  std::optional<std::int32_t> offset_minutes;  // east of UTC; |offset| < 1440

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

using Timestamp = std::variant<Date, DateTime>;

// Reads a YAML 1.1 timestamp covering the whole text, or gives nothing.
std::optional<Timestamp> parse_timestamp(std::string_view text);

// Whether the date exists in the proleptic Gregorian calendar, years 1-9999.
bool is_valid_date(std::int64_t year, std::int64_t month, std::int64_t day);

// The canonical text: "2002-12-14", "2001-12-14T21:59:43.100000-05:00".
std::string format_timestamp(const Timestamp& timestamp);
void append_timestamp(std::string& out, const Timestamp& timestamp);

// The diagnostic form used in messages: "Date { year: 2002, month: 12, ... }".
void append_timestamp_debug(std::string& out, const Timestamp& timestamp);

}  // namespace quendrile
