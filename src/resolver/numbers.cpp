/*
 * Turns number text into doubles and 64-bit integers, giving nothing for text that does not match
 * as a whole. The dotted words such as ".inf" belong to parse_special_float, while
 * parse_float_text takes "inf" and "nan" without the dot and in either case. For decimals it
 * checks the shape first, then lets from_chars compute the value, and goes back to the shape when
 * the result is out of range. Underscores are refused by the parsers, so text that may hold them
 * goes through remove_underscores first.
 */
#include "resolver/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "resolver/digits.hpp"

namespace quendrile {
namespace {

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lower_word` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// Digits, an optional point with a digit on at least one side, an optional
// exponent. On success `first_significant` is the power of ten of the first
// non-zero digit (before the exponent) and `exponent` the written exponent,
// saturated so that sums of the two cannot overflow.
struct DecimalShape {
  bool any_nonzero = false;
  std::int64_t first_significant = 0;
  std::int64_t exponent = 0;
};

std::optional<DecimalShape> read_decimal_shape(std::string_view text) noexcept {
  DecimalShape shape;
  std::size_t i = 0;
  const std::size_t n = text.size();
  const std::size_t int_start = i;
  while (i < n && is_digit(text[i])) ++i;
  const std::size_t int_digits = i - int_start;
  for (std::size_t k = int_start; k < i; ++k) {
    if (text[k] != '0') {
      shape.any_nonzero = true;
      // In "0012" the 1 is at k = 2 with i = 4, which gives 1: it stands for tens.
      shape.first_significant = static_cast<std::int64_t>(i - k) - 1;
      break;
    }
  }
  std::size_t frac_digits = 0;
  if (i < n && text[i] == '.') {
    ++i;
    const std::size_t frac_start = i;
    while (i < n && is_digit(text[i])) ++i;
    frac_digits = i - frac_start;
    if (!shape.any_nonzero) {
      for (std::size_t k = frac_start; k < i; ++k) {
        if (text[k] != '0') {
          shape.any_nonzero = true;
          // In "0.005" two zeros precede the 5, which gives -3.
          shape.first_significant = -static_cast<std::int64_t>(k - frac_start) - 1;
          break;
        }
      }
    }
  }
  // Refuses "." and ".e5", which have no digit on either side of the point.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t exp_start = i;
    constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    while (i < n && is_digit(text[i])) {
      // Capping at every step keeps the product small: 2^40 times ten plus nine is far below the
      // 64-bit limit, however many digits follow.
      exponent = std::min(kSaturated, exponent * 10 + (text[i] - '0'));
      ++i;
    }
    // An exponent mark needs digits after it: "1e" and "1e+" are refused.
    if (i == exp_start) return std::nullopt;
    shape.exponent = negative ? -exponent : exponent;
  }
  if (i != n) return std::nullopt;
  return shape;
}

}  // namespace

std::optional<double> parse_special_float(std::string_view text) noexcept {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::string_view body = text;
  double sign = 1.0;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = body[0] == '-' ? -1.0 : 1.0;
    body.remove_prefix(1);
    // Only infinity may carry a sign; "+.nan" gives nothing.
    if (body == ".inf" || body == ".Inf" || body == ".INF") return sign * kInf;
    return std::nullopt;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") return kInf;
  if (body == ".nan" || body == ".NaN" || body == ".NAN") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::nullopt;
}

std::optional<double> parse_float_text(std::string_view text) noexcept {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  // A second sign, as in "+-5", ends up here and matches no word, so from_chars below never sees a
  // sign.
  if (!is_digit(body[0]) && body[0] != '.') {
    double special;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
      special = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_case(body, "nan")) {
      special = std::numeric_limits<double>::quiet_NaN();
    } else {
      return std::nullopt;
    }
    return negative ? -special : special;
  }
  const auto shape = read_decimal_shape(body);
  if (!shape) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value,
                                            std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // The only decimal values a double cannot hold are too large or too small.
    const bool overflow = shape->any_nonzero && shape->first_significant + shape->exponent > 0;
    // from_chars reports both directions with the same error and leaves `value` alone, so the
    // shape decides: "1e400" sums to 400 and becomes infinity, "1e-400" sums to -400 and becomes
    // zero.
    value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // Negating last keeps the sign of zero: "-0.0" gives negative zero.
  return negative ? -value : value;
}

// Takes digits alone, without sign or prefix, in a radix of at most 16, the range of digit_value.
std::optional<std::int64_t> parse_int_radix(std::string_view text, unsigned radix) noexcept {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // The limit is that of positive values: 9223372036854775807 is accepted and 9223372036854775808
  // is not, even when the caller has taken off a minus sign.
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const char c : text) {
    const int digit = digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Overflow flags instead of a division per digit, which cost more
    // than the rest of a short number's reading.
    if (__builtin_mul_overflow(value, radix, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(digit), &value) || value > kMax) {
      return std::nullopt;
    }
  }
  return static_cast<std::int64_t>(value);
}

std::string_view remove_underscores(std::string_view text, std::string& storage) {
  // The emptiness test comes first because an empty view may hold a null pointer, which memchr
  // must not be given.
  if (text.empty() || std::memchr(text.data(), '_', text.size()) == nullptr) return text;
  storage.clear();
  storage.reserve(text.size());
  for (const char c : text) {
    if (c != '_') storage.push_back(c);
  }
  // The result points into `storage`, or into the original text when there was no underscore, so
  // both must outlive it. "1_000" gives "1000", and "_" alone gives an empty view.
  return storage;
}

}  // namespace quendrile
