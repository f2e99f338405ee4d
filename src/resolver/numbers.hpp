#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile {

// Takes a leading "+" or "-" off `text`; true when it was "-".
inline bool take_sign(std::string_view& text) noexcept {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  const bool negative = text[0] == '-';
  text.remove_prefix(1);
  return negative;
}

// ".inf", "+.Inf", "-.INF", ".NaN" and the other exact spellings of the
// special floats; nothing for any other text.
std::optional<double> parse_special_float(std::string_view text) noexcept;

// A decimal float covering the whole text: optional sign, then "inf",
// "infinity" or "nan" (any case), or digits with an optional point (a digit
// on at least one side) and an optional exponent. Correctly rounded; overflow
// gives a signed infinity and underflow a signed zero.
std::optional<double> parse_float_text(std::string_view text) noexcept;

// Unsigned digits of radix 2, 8, 10 or 16 (no sign, at least one digit),
// leading zeros allowed; nothing when the value exceeds INT64_MAX.
std::optional<std::int64_t> parse_int_radix(std::string_view text, unsigned radix) noexcept;

// The text with every "_" removed. Returns `text` itself when it holds none,
// otherwise a view of `storage`, which receives the copy.
std::string_view remove_underscores(std::string_view text, std::string& storage);

// Radix literals ("0x", "0o", "0b" and leading-zero octal, with sign and "_")
// give their decimal digits; plain decimal literals and other texts give
// nothing, and the caller keeps the text as written.
// A value of more than kMaxBigIntDigits decimal digits gives nothing too:
// Python refuses decimal texts of that size anyway, and the work stays linear
// in the literal's length instead of quadratic.
std::optional<std::string> bigint_to_decimal(std::string_view text);

// The text a BigInt holds for a literal of big-integer syntax: the decimal
// digits of a radix literal, or a plain decimal literal as written. Nothing
// for a radix literal past kMaxBigIntDigits: the caller keeps it as a string,
// since its text as written would read as another number ("0777" octal as
// decimal) or as none.
std::optional<std::string> big_int_text(std::string_view literal);

// The largest decimal text bigint_to_decimal builds (Python's default limit
// on int-string conversion).
inline constexpr std::size_t kMaxBigIntDigits = 4300;

}  // namespace quendrile
