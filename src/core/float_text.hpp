#pragma once

#include <cstdint>
#include <string>

namespace quendrile {

// The shortest decimal digits that read back as exactly the given finite
// double: value = 0.digits... scaled so that the first digit stands at
// 10^exponent (1.5 has digits "15" and exponent 0; 0.001 has "1" and -3).
// Zero has the digits "0" and exponent 0.
struct ShortestDigits {
  char digits[24];
  std::uint8_t size;
  std::int32_t exponent;
  bool negative;  // sign bit set (also for -0.0)
};

// Only for finite values.
ShortestDigits shortest_digits(double value) noexcept;

// Layouts of the shortest digits. Each appends to `out`.
//
// Diagnostic form: at least one fractional digit ("1.0", "1.5"), exponent
// form for magnitudes of 1e16 and more or below 1e-4 ("1e16", "1.5e-5"),
// "inf", "-inf", "NaN", "-0.0".
void append_float_debug(std::string& out, double value);

// YAML writer form: positional for decimal exponents -4..15 with at least one
// fractional digit ("0.0001", "1000000000000000.0"), otherwise mantissa with
// a fractional digit and a signed two-digit exponent ("1.0e+16", "1.5e-07");
// ".inf", "-.inf", ".nan".
void append_float_yaml(std::string& out, double value);

// Positional form without exponent and without a forced fractional digit
// ("5", "2.5", "0.0000001"); "inf", "-inf", "NaN".
void append_float_positional(std::string& out, double value);

}  // namespace quendrile
