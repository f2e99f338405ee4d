/*
 * Reads date and date-time text into a Timestamp and writes it back, either in a normal form or as
 * a field-by-field debug form. Parsing moves one cursor from left to right, checks the shape first
 * and the ranges last, and gives nothing on any failure. A text with no time part becomes a Date,
 * any other a DateTime, and both writers branch on that choice. A missing zone is kept apart from
 * a zero offset throughout.
 */
#include "resolver/timestamp.hpp"

#include <cstdio>
#include <cstdlib>

#include "resolver/digits.hpp"

namespace quendrile {
namespace {

// A left-to-right reader over the timestamp text.
struct Cursor {
  // Borrowed, so the text must outlive the cursor. `at` moves only after a peek has found a
  // character, so it never passes the end.
  std::string_view text;
  std::size_t at = 0;

  bool at_end() const noexcept { return at >= text.size(); }
  bool peek_is(char c) const noexcept { return at < text.size() && text[at] == c; }
  bool peek_digit() const noexcept { return at < text.size() && is_digit(text[at]); }
  bool take(char c) noexcept {
    // A mismatch leaves the cursor in place, which lets callers try one character after another.
    if (!peek_is(c)) return false;
    ++at;
    return true;
  }
  bool peek_blank() const noexcept { return peek_is(' ') || peek_is('\t'); }
  void skip_blanks() noexcept {
    while (peek_blank()) ++at;
  }
  // Exactly `count` digits.
  std::optional<unsigned> digits(std::size_t count) noexcept {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Digits already read stay consumed on failure; the callers give up at that point and do not
      // retry.
      if (!peek_digit()) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    }
    return value;
  }
  // One digit, or two when a second follows; `width` receives the count.
  std::optional<unsigned> one_or_two_digits(unsigned* width = nullptr) noexcept {
    if (!peek_digit()) return std::nullopt;
    unsigned value = static_cast<unsigned>(text[at++] - '0');
    unsigned count = 1;
    if (peek_digit()) {
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
      count = 2;
    }
    if (width) *width = count;
    return value;
  }
};

// Zone after the time: "Z", or a sign with one or two hour digits and an
// optional ":MM". Nothing when no zone is written; -1 marks a bad zone.
std::optional<std::int64_t> read_zone(Cursor& c, bool& bad) noexcept {
  // Zero is a real offset, unlike the empty result for a text without a zone.
  if (c.take('Z') || c.take('z')) return 0;
  if (!c.peek_is('+') && !c.peek_is('-')) return std::nullopt;
  const bool negative = c.text[c.at++] == '-';
  const auto hours = c.one_or_two_digits();
  if (!hours) {
    // Both a missing and a malformed zone return nothing, so this flag is what makes the caller
    // refuse the text.
    bad = true;
    return std::nullopt;
  }
  std::int64_t minutes = 0;
  // Minutes need the colon. "+0530" stops after "05", and the leftover "30" then fails the end
  // test in parse_timestamp.
  if (c.take(':')) {
    const auto m = c.digits(2);
    if (!m) {
      bad = true;
      return std::nullopt;
    }
    minutes = *m;
  }
  // The sign covers hours and minutes together: "-5:30" gives -(5 * 60 + 30) = -330.
  const std::int64_t offset = std::int64_t{*hours} * 60 + minutes;
  return negative ? -offset : offset;
}

void append_padded(std::string& out, std::int64_t value, int width) {
  // Room for a 64-bit value with sign and terminator; the widths used here go up to 6. Zeros pad a
  // short value, so 7 at width 2 gives "07".
  char buffer[24];
  const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

bool is_valid_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The month range must be checked before the table is indexed with month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 1900 is not.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const std::int64_t length = (month == 2 && leap) ? 29 : kDays[month - 1];
  return day <= length;
}

std::optional<Timestamp> parse_timestamp(std::string_view text) {
  Cursor c{text};
  const auto year = c.digits(4);
  if (!year || !c.take('-')) return std::nullopt;
  unsigned month_width = 0;
  unsigned day_width = 0;
  const auto month = c.one_or_two_digits(&month_width);
  if (!month || !c.take('-')) return std::nullopt;
  const auto day = c.one_or_two_digits(&day_width);
  if (!day) return std::nullopt;
  if (c.at_end()) {
    // A bare date needs two-digit month and day: "2024-1-5" gives nothing, yet "2024-1-5 10:00:00"
    // is accepted.
    if (month_width != 2 || day_width != 2 || !is_valid_date(*year, *month, *day)) return std::nullopt;
    return Date{static_cast<std::int32_t>(*year), static_cast<std::uint8_t>(*month),
                static_cast<std::uint8_t>(*day)};
  }

  // The separator is a single "T" or "t", or a run of blanks, not a mix of both.
  if (!c.take('T') && !c.take('t')) {
    if (!c.peek_blank()) return std::nullopt;
    c.skip_blanks();
  }
  const auto hour = c.one_or_two_digits();
  if (!hour || !c.take(':')) return std::nullopt;
  const auto minute = c.digits(2);
  if (!minute || !c.take(':')) return std::nullopt;
  const auto second = c.digits(2);
  if (!second) return std::nullopt;

  std::uint32_t microsecond = 0;
  if (c.take('.')) {
    std::size_t kept = 0;
    while (c.peek_digit()) {
      // Digits past the sixth are consumed but dropped, so the fraction is cut and not rounded:
      // ".1234567" gives 123456.
      if (kept < 6) {
        microsecond = microsecond * 10 + static_cast<std::uint32_t>(c.text[c.at] - '0');
        ++kept;
      }
      ++c.at;
    }
    // Scales a short fraction up to microseconds: ".5" is 5 with one digit kept, and five more
    // steps make it 500000.
    for (; kept < 6; ++kept) microsecond *= 10;
  }

  // Blanks may stand before the zone and after it, with or without one.
  c.skip_blanks();
  bool bad_zone = false;
  const auto offset = read_zone(c, bad_zone);
  if (bad_zone) return std::nullopt;
  c.skip_blanks();
  if (!c.at_end()) return std::nullopt;

  // The fields have the right number of digits but not yet valid values. This check also makes the
  // narrowing casts below lossless. A second of 60 is refused.
  if (*second > 59 || *minute > 59 || *hour > 23 || !is_valid_date(*year, *month, *day)) {
    return std::nullopt;
  }
  // The offset must stay under one day of 1440 minutes: "+23:59" is 1439 and passes, "+24:00" does
  // not.
  if (offset && std::llabs(*offset) >= 1440) return std::nullopt;
  DateTime dt;
  dt.year = static_cast<std::int32_t>(*year);
  dt.month = static_cast<std::uint8_t>(*month);
  dt.day = static_cast<std::uint8_t>(*day);
  dt.hour = static_cast<std::uint8_t>(*hour);
  dt.minute = static_cast<std::uint8_t>(*minute);
  dt.second = static_cast<std::uint8_t>(*second);
  dt.microsecond = microsecond;
  // Left unset when no zone was written, so the writers can tell local time from a zero offset.
  if (offset) dt.offset_minutes = static_cast<std::int32_t>(*offset);
  return dt;
}

// Writes a normal form that need not match the source text: "2024-1-5 10:00:00Z" comes out as
// "2024-01-05T10:00:00+00:00".
void append_timestamp(std::string& out, const Timestamp& timestamp) {
  const auto append_date = [&out](std::int32_t year, unsigned month, unsigned day) {
    append_padded(out, year, 4);
    out += '-';
    append_padded(out, month, 2);
    out += '-';
    append_padded(out, day, 2);
  };
  if (const auto* date = std::get_if<Date>(&timestamp)) {
    append_date(date->year, date->month, date->day);
    return;
  }
  const auto& dt = std::get<DateTime>(timestamp);
  append_date(dt.year, dt.month, dt.day);
  out += 'T';
  append_padded(out, dt.hour, 2);
  out += ':';
  append_padded(out, dt.minute, 2);
  out += ':';
  append_padded(out, dt.second, 2);
  // A zero fraction is left out; otherwise six digits are written, as the leading zeros carry
  // value: 5 gives ".000005".
  if (dt.microsecond != 0) {
    out += '.';
    append_padded(out, dt.microsecond, 6);
  }
  if (dt.offset_minutes) {
    const std::int64_t offset = *dt.offset_minutes;
    // The sign is written apart from the hours because -30 / 60 is 0 and would lose it; -30 gives
    // "-00:30".
    out += offset < 0 ? '-' : '+';
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    append_padded(out, magnitude / 60, 2);
    out += ':';
    append_padded(out, magnitude % 60, 2);
  }
}

std::string format_timestamp(const Timestamp& timestamp) {
  std::string out;
  append_timestamp(out, timestamp);
  return out;
}

// Appends to `out` with unpadded numbers, as in "Date { year: 2024, month: 1, day: 5 }".
void append_timestamp_debug(std::string& out, const Timestamp& timestamp) {
  const auto field = [&out](std::string_view name, std::int64_t value) {
    out += name;
    out += ": ";
    out += std::to_string(value);
  };
  if (const auto* date = std::get_if<Date>(&timestamp)) {
    out += "Date { ";
    field("year", date->year);
    out += ", ";
    field("month", date->month);
    out += ", ";
    field("day", date->day);
    out += " }";
    return;
  }
  const auto& dt = std::get<DateTime>(timestamp);
  out += "DateTime { ";
  field("year", dt.year);
  out += ", ";
  field("month", dt.month);
  out += ", ";
  field("day", dt.day);
  out += ", ";
  field("hour", dt.hour);
  out += ", ";
  field("minute", dt.minute);
  out += ", ";
  field("second", dt.second);
  out += ", ";
  field("microsecond", dt.microsecond);
  out += ", offset_minutes: ";
  // An offset of -330 shows as "Some(-330)", a missing one as "None".
  if (dt.offset_minutes) {
    out += "Some(" + std::to_string(*dt.offset_minutes) + ")";
  } else {
    out += "None";
  }
  out += " }";
}

}  // namespace quendrile
