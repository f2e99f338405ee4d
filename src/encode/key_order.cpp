/*
 * Sorts mapping entries by key without copying them: mapping_entry_order collects pointers to the
 * pairs and stable-sorts them through value_key_less. That compares the ranks of two keys first,
 * and looks at their contents only when the ranks match. Numbers that cannot be compared directly
 * are turned into a SortNumber each, so that integers of any length and doubles meet as decimal
 * digits rather than as rounded doubles. Texts are compared through views, with a scratch string
 * behind each side for timestamps.
 */
#include "encode/key_order.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <string>
#include <string_view>

#include "resolver/timestamp.hpp"

namespace quendrile::encode {
namespace {

int rank(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null: return 0;
    case ValueKind::Bool: return 1;
    case ValueKind::Int:
    case ValueKind::BigInt:
    case ValueKind::Float: return 2;
    case ValueKind::String:
    case ValueKind::BorrowedString:
    case ValueKind::Timestamp: return 3;
    default: return 4;
  }
}

// An exact integer as sign and magnitude digits without leading zeros.
struct DecimalInteger {
  // False for zero, since normalized drops the sign there; otherwise "-0" and "0" would compare as
  // different keys.
  bool negative = false;
  std::string digits;  // "0" for zero
};

// Without leading zeros the longer digit string is the larger magnitude, and equal lengths compare
// as text. For two negatives the result is turned round: -12 against -5 has the greater magnitude
// (2 digits against 1), so it is less.
std::strong_ordering compare_integers(const DecimalInteger& a, const DecimalInteger& b) {
  if (a.negative != b.negative) return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
  auto magnitude = a.digits.size() <=> b.digits.size();
  if (magnitude == 0) magnitude = a.digits.compare(b.digits) <=> 0;
  return a.negative ? 0 <=> magnitude : magnitude;
}

DecimalInteger normalized(bool negative, std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return {false, "0"};
  return {negative, std::string(digits.substr(first))};
}

DecimalInteger integer_of(std::int64_t value) {
  // The longest value, the lowest int64, takes 20 characters. Its sign is cut from the text
  // because negating that value would overflow.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  return normalized(negative, text);
}

// A finite double that holds an integer value, written out exactly.
DecimalInteger integer_of_whole_double(double whole) {
  // The largest finite double has 309 digits before the point, so sign and digits fit.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  return normalized(negative, text);
}

// A number key: an exact integer, a double, or a NaN placed at one end.
struct SortNumber {
  // Unless this is Number, compare_numbers decides by it alone and ignores the fields below.
  enum class Place : std::uint8_t { NegativeNaN, Number, PositiveNaN } place = Place::Number;
  bool is_integer = false;
  DecimalInteger integer;
  double real = 0.0;
};

// Takes only values of rank 2: whatever is neither Int nor Float is dereferenced as a BigInt.
SortNumber sort_number(const Value& v) {
  SortNumber n;
  if (const auto* i = v.as_int()) {
    n.is_integer = true;
    n.integer = integer_of(*i);
  } else if (const auto* f = v.as_float()) {
    if (std::isnan(*f))
      n.place = std::signbit(*f) ? SortNumber::Place::NegativeNaN : SortNumber::Place::PositiveNaN;
    n.real = *f;
  } else {
    // BigInt text: optional sign, digits, maybe "_" separators from a reader.
    std::string_view text = v.as_big_int()->text;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    std::string digits;
    for (char c : text) {
      if (c == '_') continue;
      if (c < '0' || c > '9') {
        // Text that is not plain decimal has no digits to compare, so it ties with the positive
        // NaNs and sorts after all numbers.
        n.place = SortNumber::Place::PositiveNaN;
        return n;
      }
      digits.push_back(c);
    }
    if (digits.empty()) {
      n.place = SortNumber::Place::PositiveNaN;
      return n;
    }
    n.is_integer = true;
    n.integer = normalized(negative, digits);
  }
  return n;
}

// `real` must not be NaN. Comparing with the floor is enough: an integer above it is also above
// `real`, and one below it is below `real`. For 2 against 2.5 the floor is 2, a tie, and the
// fraction makes the integer less; for -2 against -2.5 the floor is -3, so the integer is greater.
std::partial_ordering compare_integer_with_double(const DecimalInteger& integer, double real) {
  if (std::isinf(real)) return real < 0 ? std::partial_ordering::greater : std::partial_ordering::less;
  const double whole = std::floor(real);
  const auto by_whole = compare_integers(integer, integer_of_whole_double(whole));
  if (by_whole != 0) return by_whole;
  // integer == floor(real): equal when real has no fraction, else below it.
  return whole == real ? std::partial_ordering::equivalent : std::partial_ordering::less;
}

std::partial_ordering compare_numbers(const Value& a, const Value& b) {
  if (const auto *x = a.as_int(), *y = b.as_int(); x && y) return *x <=> *y;
  if (const auto *x = a.as_float(), *y = b.as_float(); x && y && !std::isnan(*x) && !std::isnan(*y))
    return *x <=> *y;
  const SortNumber x = sort_number(a);
  const SortNumber y = sort_number(b);
  // NaNs must be settled here, because comparing them as doubles gives an unordered result that
  // would break the sort's ordering.
  if (x.place != y.place || x.place != SortNumber::Place::Number) return x.place <=> y.place;
  if (x.is_integer && y.is_integer) return compare_integers(x.integer, y.integer);
  if (!x.is_integer && !y.is_integer) return x.real <=> y.real;
  if (x.is_integer) return compare_integer_with_double(x.integer, y.real);
  // The helper takes the integer first, so the operands are swapped and the result reversed.
  return 0 <=> compare_integer_with_double(y.integer, x.real);
}

// Strings compare bytewise; a timestamp by its written text, so that the
// order stays transitive when both kinds meet.
std::string_view text_of(const Value& v, std::string& scratch) {
  // The result may point into `scratch`, which has to outlive it; two timestamps need two scratch
  // strings.
  if (const auto s = v.string_text()) return *s;
  scratch = format_timestamp(*v.as_timestamp());
  return scratch;
}

}  // namespace

bool value_key_less(const Value& a, const Value& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 1: return !*a.as_bool() && *b.as_bool();
    case 2: return compare_numbers(a, b) < 0;
    case 3: {
      std::string scratch_a, scratch_b;
      return text_of(a, scratch_a) < text_of(b, scratch_b);
    }
    default: return false;
  }
}

std::vector<ValuePair*> mapping_entry_order(Mapping& entries, bool sort_keys) {
  // The pointers refer into `entries`, so they hold only while that mapping is not resized or
  // destroyed.
  std::vector<ValuePair*> order;
  order.reserve(entries.size());
  for (ValuePair& pair : entries) order.push_back(&pair);
  if (sort_keys && order.size() >= 2)
    std::stable_sort(order.begin(), order.end(),
                     [](const ValuePair* a, const ValuePair* b) { return value_key_less(a->key, b->key); });
  return order;
}

}  // namespace quendrile::encode
