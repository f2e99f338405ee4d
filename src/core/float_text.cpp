/*
 * Formats doubles in three layouts from one set of shortest round-trip digits. Each append
 * function writes NaN and the infinities itself, since digit extraction takes only finite values.
 * The debug and YAML forms then use the decimal exponent to pick a positional or a scientific
 * writer, while the third form goes straight to the positional one. The sign, including that of
 * negative zero, travels with the digits and is written by whichever writer runs.
 */
#include "core/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quendrile {
namespace {

// Writes the digits positionally: "150", "1.5", "0.0015". With
// `force_fraction` a whole number gets ".0".
void append_positional(std::string& out, const ShortestDigits& d, bool force_fraction) {
  if (d.negative) out += '-';
  const std::string_view digits(d.digits, d.size);
  if (d.exponent < 0) {
    out += "0.";
    // The first digit itself fills place -exponent after the point, so one zero fewer precedes it:
    // 0.0015 has exponent -3 and gets two zeros.
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += digits;
    return;
  }
  // Counts the digits before the point. 150 has digits "15" and exponent 2, so whole is 3 and one
  // zero is filled in; 12.5 has exponent 1, so the point goes after two digits.
  const std::size_t whole = static_cast<std::size_t>(d.exponent) + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    if (force_fraction) out += ".0";
    return;
  }
  out += digits.substr(0, whole);
  out += '.';
  out += digits.substr(whole);
}

// "1.5" or "1" (`force_fraction`: "1.0") then "e" and the exponent; the
// exponent takes a "+" and two digits at least when `padded_exponent`.
void append_scientific(std::string& out, const ShortestDigits& d, bool force_fraction,
                       bool padded_exponent) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.size > 1) {
    out += '.';
    out.append(d.digits + 1, d.size - 1);
  } else if (force_fraction) {
    out += ".0";
  }
  out += 'e';
  const int magnitude = std::abs(d.exponent);
  if (d.exponent < 0) {
    out += '-';
  } else if (padded_exponent) {
    out += '+';
  }
  if (padded_exponent && magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

}  // namespace

ShortestDigits shortest_digits(double value) noexcept {
  ShortestDigits d{};
  d.negative = std::signbit(value);
  char buffer[32];
  // Without a precision, to_chars gives the shortest round-trip digits.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const char* p = buffer;
  const char* end = result.ptr;
  // A double needs at most 17 significant digits to round-trip, so they fit in d.digits; size
  // starts at 0 because d is value-initialised.
  while (p < end && *p != 'e') {
    if (*p != '.') d.digits[d.size++] = *p;
    ++p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so the plus of "e+16" is stepped over while
  // the minus of "e-07" stays in the parsed part.
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  d.exponent = exponent;
  return d;
}

void append_float_debug(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  const bool zero = value == 0.0;
  if (!zero && (d.exponent >= 16 || d.exponent < -4)) {
    append_scientific(out, d, /*force_fraction=*/false, /*padded_exponent=*/false);
  } else {
    append_positional(out, d, /*force_fraction=*/true);
  }
}

void append_float_yaml(std::string& out, double value) {
  if (std::isnan(value)) {
    out += ".nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-.inf" : ".inf";
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  if (d.exponent >= -4 && d.exponent <= 15) {
    append_positional(out, d, /*force_fraction=*/true);
  } else {
    append_scientific(out, d, /*force_fraction=*/true, /*padded_exponent=*/true);
  }
}

void append_float_positional(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The length grows with the exponent, not with the digit count: 1e300 is written as a 1 and 300
  // zeros.
  append_positional(out, shortest_digits(value), /*force_fraction=*/false);
}

}  // namespace quendrile
