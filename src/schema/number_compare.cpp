#include "schema/number_compare.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include <absl/numeric/int128.h>

#include "schema/value_equality.hpp"

namespace quendrile {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

bool is_integer(const Instance& n) { return n.kind == ValueKind::Int || n.kind == ValueKind::BigInt; }

// Canonical decimal digits of an integer instance ("-12", "0"); none for a
// big integer text that is not one.
std::optional<std::string> integer_digits(const Instance& n) {
  if (n.kind == ValueKind::Int) return std::to_string(n.integer);
  return canonical_integer_text(n.text);
}

// The exact decimal value of an integral finite double.
std::string integral_double_digits(double x) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x == 0 ? 0.0 : x, std::chars_format::fixed, 0);
  return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Canonical digit texts: by sign, then by length, then digit by digit.
int compare_digits(std::string_view a, std::string_view b) {
  const bool a_negative = a.starts_with('-');
  const bool b_negative = b.starts_with('-');
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  if (a_negative) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  const int magnitude = a.size() != b.size() ? three_way(a.size(), b.size()) : three_way(a, b);
  return a_negative ? -magnitude : magnitude;
}

// An integer against a finite or infinite double, exactly.
int compare_integer_with_double(std::string_view digits, double d) {
  if (std::isinf(d)) return d > 0 ? -1 : 1;
  const double floor = std::floor(d);
  const int c = compare_digits(digits, integral_double_digits(floor));
  if (c != 0) return c;
  return floor == d ? 0 : -1;
}

// (a + b) mod m for a, b < m <= 2^127: the sum never overflows.
absl::uint128 add_mod(absl::uint128 a, absl::uint128 b, absl::uint128 m) {
  const absl::uint128 sum = a + b;
  return sum >= m ? sum - m : sum;
}

// The remainder of an integer's magnitude by m, digit by digit.
absl::uint128 remainder_of_digits(std::string_view digits, absl::uint128 m) {
  if (digits.starts_with('-')) digits.remove_prefix(1);
  absl::uint128 r = 0;
  for (const char c : digits) {
    const absl::uint128 twice = add_mod(r, r, m);
    const absl::uint128 eight = add_mod(add_mod(twice, twice, m), add_mod(twice, twice, m), m);
    r = add_mod(add_mod(eight, twice, m), absl::uint128(c - '0') % m, m);
  }
  return r;
}

// x / m is an integer for finite doubles, exactly: with x = a * 2^e and
// m = b * 2^f, a and b odd, the quotient is an integer exactly when b
// divides a and e >= f.
bool exact_double_quotient_is_integer(double x, double m) {
  if (x == 0) return true;
  const auto odd_part = [](double v, int& exponent) {
    int e = 0;
    double mantissa = std::frexp(std::fabs(v), &e);
    auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 64 - 11));
    exponent = e - (64 - 11);
    while ((bits & 1) == 0) {
      bits >>= 1;
      ++exponent;
    }
    return bits;
  };
  int ex = 0;
  int em = 0;
  const std::uint64_t a = odd_part(x, ex);
  const std::uint64_t b = odd_part(m, em);
  return a % b == 0 && ex >= em;
}

}  // namespace

bool is_number(const Instance& instance) { return is_integer(instance) || instance.kind == ValueKind::Float; }

std::optional<int> compare_numbers(const Instance& a, const Instance& b) {
  if (!is_number(a) || !is_number(b)) return std::nullopt;
  if (a.kind == ValueKind::Int && b.kind == ValueKind::Int) return three_way(a.integer, b.integer);
  if (a.kind == ValueKind::Float && b.kind == ValueKind::Float) {
    if (std::isnan(a.floating) || std::isnan(b.floating)) return std::nullopt;
    return three_way(a.floating, b.floating);
  }
  const std::optional<std::string> a_digits = is_integer(a) ? integer_digits(a) : std::nullopt;
  const std::optional<std::string> b_digits = is_integer(b) ? integer_digits(b) : std::nullopt;
  if (a_digits && b_digits) return compare_digits(*a_digits, *b_digits);
  if (a_digits && b.kind == ValueKind::Float && !std::isnan(b.floating)) {
    return compare_integer_with_double(*a_digits, b.floating);
  }
  if (b_digits && a.kind == ValueKind::Float && !std::isnan(a.floating)) {
    return -compare_integer_with_double(*b_digits, a.floating);
  }
  // A big integer text that reads only as a float.
  const std::optional<double> x = instance_as_f64(a);
  const std::optional<double> y = instance_as_f64(b);
  if (!x || !y || std::isnan(*x) || std::isnan(*y)) return std::nullopt;
  return three_way(*x, *y);
}

bool is_positive_number(const Instance& divisor) {
  Instance zero;
  zero.kind = ValueKind::Int;
  const std::optional<int> sign = compare_numbers(divisor, zero);
  return sign && *sign > 0;
}

bool is_multiple_of(const Instance& x, const Instance& divisor) {
  if (is_integer(divisor)) {
    const std::optional<absl::int128> m = instance_as_i128(divisor);
    const std::optional<std::string> digits = is_integer(x) ? integer_digits(x) : std::nullopt;
    if (m && digits) return remainder_of_digits(*digits, static_cast<absl::uint128>(*m)) == 0;
    if (x.kind == ValueKind::Float) {
      const std::optional<double> m_float = instance_as_f64(divisor);
      return m_float && std::fmod(x.floating, *m_float) == 0;
    }
  }
  const std::optional<double> value = instance_as_f64(x);
  const std::optional<double> m = instance_as_f64(divisor);
  if (!value || !m || !std::isfinite(*value)) return false;
  const double quotient = *value / *m;
  if (!std::isfinite(quotient)) return std::isfinite(*m) && exact_double_quotient_is_integer(*value, *m);
  return std::fabs(quotient - std::round(quotient)) <= 2 * kEpsilon * std::fabs(quotient);
}

std::string number_message_text(const Instance& number) {
  if (is_integer(number)) {
    if (std::optional<std::string> digits = integer_digits(number)) return std::move(*digits);
  }
  return number_text(instance_as_f64(number).value_or(std::nan("")));
}

std::string bound_text(const KeywordTable& table, Keyword keyword) {
  return number_message_text(instance_of(*table.get(keyword)));
}

}  // namespace quendrile
