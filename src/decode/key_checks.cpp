#include "decode/key_checks.hpp"

#include <cmath>
#include <variant>

#include "core/float_text.hpp"
#include "core/stack_guard.hpp"
#include "decode/check_messages.hpp"
#include "decode/exact_integer.hpp"
#include "decode/merge.hpp"
#include "decode/shown_key.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile {

namespace {

// A big integer as Python reads it: a decimal literal kept as written may
// carry a "+" and "_" separators that do not change its value.
void append_canonical_big_int(std::string& out, std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  for (char c : text) {
    if (c != '_') out += c;
  }
}

// Days from 1970-01-01 to a proleptic Gregorian date, for any year.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  auto year_of_era = static_cast<unsigned>(year - era * 400);
  unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Python compares datetimes that carry an offset by the instant they name,
// so 12:00+01:00 and 11:00Z are one dict key: those are written as UTC
// minutes since 1970 ("@"), which no date or offset-free text begins with.
void append_timestamp_key(std::string& out, const Timestamp& timestamp) {
  const DateTime* dt = std::get_if<DateTime>(&timestamp);
  if (!dt || !dt->offset_minutes) {
    append_timestamp(out, timestamp);
    return;
  }
  std::int64_t minutes = days_from_civil(dt->year, dt->month, dt->day) * 1440 + dt->hour * 60 + dt->minute -
                         *dt->offset_minutes;
  out += '@';
  out += std::to_string(minutes);
  out += ':';
  out += std::to_string(dt->second);
  out += '.';
  out += std::to_string(dt->microsecond);
}

void append_key_text(std::string& out, const Value& key);

// Keys built through aliases can be far deeper than the nesting limit.
void append_nested(std::string& out, const Value& value) {
  with_stack_guard([&] { append_key_text(out, value); });
}

void append_key_text(std::string& out, const Value& key) {
  switch (key.kind()) {
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::Bool:
      out += *key.as_bool() ? "n:1" : "n:0";
      return;
    case ValueKind::Int:
      out += "n:";
      out += std::to_string(*key.as_int());
      return;
    case ValueKind::BigInt:
      out += "n:";
      append_canonical_big_int(out, key.as_big_int()->text);
      return;
    case ValueKind::Float: {
      double x = *key.as_float();
      // An integral float equals the int of the same value, however large.
      if (std::isfinite(x) && x == std::trunc(x)) {
        out += "n:";
        append_exact_integer(out, x);
      } else {
        out += "f:";
        append_float_positional(out, x);
      }
      return;
    }
    case ValueKind::String:
    case ValueKind::BorrowedString: {
      const std::string_view text = *key.string_text();
      out += "s:";
      out += std::to_string(text.size());
      out += ':';
      out += text;
      return;
    }
    case ValueKind::Timestamp:
      out += "ts:";
      append_timestamp_key(out, *key.as_timestamp());
      return;
    case ValueKind::Sequence: {
      out += "seq:[";
      bool first = true;
      for (const Value& item : *key.as_sequence()) {
        if (!first) out += ',';
        first = false;
        append_nested(out, item);
      }
      out += ']';
      return;
    }
    case ValueKind::Mapping: {
      out += "map:{";
      bool first = true;
      for (const ValuePair& pair : *key.as_mapping()) {
        if (!first) out += ',';
        first = false;
        append_nested(out, pair.key);
        out += '=';
        append_nested(out, pair.value);
      }
      out += '}';
      return;
    }
    case ValueKind::Tagged:
      // Without hooks a custom tag does not change the key Python gets, and
      // the syntax-tree roads compare keys the same way.
      append_nested(out, *key.as_tagged()->value);
      return;
  }
}

std::string shown_key(const Value& key) {
  ShownKey shown;
  shown.append_value(key);
  return std::move(shown).finish();
}

}  // namespace

std::string duplicate_key_text(const Value& key) {
  std::string out;
  append_key_text(out, key);
  return out;
}

std::expected<void, LoadError> check_complex_key(bool reject, const Value& key, const Span& span) {
  if (!reject) return {};
  const char* message = key.as_sequence()  ? "complex mapping key (a sequence used as a key)"
                        : key.as_mapping() ? "complex mapping key (a mapping used as a key)"
                                           : nullptr;
  if (!message) return {};
  return std::unexpected(LoadError{message, span, LoadErrorKind::ComplexKey});
}

void check_duplicate_key(Decoder& d, StringSet& seen, const Value& key, const Span& span) {
  if (!d.checks_duplicates() || d.first_duplicate || is_merge_marker(key)) return;
  if (seen.insert(duplicate_key_text(key)).second) return;
  if (d.switches.duplicate_keys_error) {
    d.first_duplicate = LoadError{duplicate_key_message(shown_key(key)), span, LoadErrorKind::DuplicateKey};
  } else {
    d.warnings.push_back(duplicate_key_warning(shown_key(key), span));
  }
}

}  // namespace quendrile
