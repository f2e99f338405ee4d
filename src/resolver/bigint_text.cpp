#include <cstdint>
#include <string>
#include <vector>

#include "resolver/digits.hpp"
#include "resolver/numbers.hpp"

namespace quendrile {
namespace {

// A number with more bits than this has more than kMaxBigIntDigits decimal
// digits (4300 digits need at least 14,285 bits), so it is refused before any
// arithmetic; below it the exact digit count decides.
constexpr std::size_t kMaxBigIntBits = 14300;

unsigned bit_length(unsigned digit) noexcept {
  unsigned bits = 0;
  while (digit != 0) {
    ++bits;
    digit >>= 1;
  }
  return bits;
}

// Little-endian 32-bit limbs of the digits, which must all be valid for the
// power-of-two radix and not begin with "0".
std::vector<std::uint32_t> digits_to_limbs(std::string_view digits, unsigned bits_per_digit) {
  const std::size_t total_bits = digits.size() * bits_per_digit;
  std::vector<std::uint32_t> limbs((total_bits + 31) / 32, 0);
  std::size_t bit = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, bit += bits_per_digit) {
    const std::uint64_t d = static_cast<std::uint64_t>(digit_value(*it)) << (bit % 32);
    limbs[bit / 32] |= static_cast<std::uint32_t>(d);
    if ((d >> 32) != 0) limbs[bit / 32 + 1] |= static_cast<std::uint32_t>(d >> 32);
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  return limbs;
}

// Decimal digits of the limbs by repeated division by 10^9; quadratic in the
// limb count, which kMaxBigIntBits keeps below 450.
std::string limbs_to_decimal(std::vector<std::uint32_t> limbs) {
  constexpr std::uint32_t kChunk = 1000000000;
  std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
  while (!limbs.empty()) {
    std::uint64_t remainder = 0;
    for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
      const std::uint64_t current = (remainder << 32) | *it;
      *it = static_cast<std::uint32_t>(current / kChunk);
      remainder = current % kChunk;
    }
    chunks.push_back(static_cast<std::uint32_t>(remainder));
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  if (chunks.empty()) return "0";
  std::string text = std::to_string(chunks.back());
  for (auto it = chunks.rbegin() + 1; it != chunks.rend(); ++it) {
    const std::string part = std::to_string(*it);
    text.append(9 - part.size(), '0');
    text += part;
  }
  return text;
}

}  // namespace

std::optional<std::string> bigint_to_decimal(std::string_view text) {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  std::string storage;
  const std::string_view rest = remove_underscores(text, storage);
  if (rest.size() < 2) return std::nullopt;

  unsigned bits_per_digit = 0;
  std::string_view digits;
  const char marker = rest[1];
  if (rest[0] == '0' && (marker == 'x' || marker == 'X')) {
    bits_per_digit = 4;
    digits = rest.substr(2);
  } else if (rest[0] == '0' && (marker == 'o' || marker == 'O')) {
    bits_per_digit = 3;
    digits = rest.substr(2);
  } else if (rest[0] == '0' && (marker == 'b' || marker == 'B')) {
    bits_per_digit = 1;
    digits = rest.substr(2);
  } else if (rest[0] == '0') {
    bits_per_digit = 3;  // YAML 1.1 octal: the digits after the leading zero
    digits = rest.substr(1);
  } else {
    return std::nullopt;  // a decimal literal stays as written
  }
  if (digits.empty()) return std::nullopt;
  const unsigned radix = 1u << bits_per_digit;
  for (const char c : digits) {
    const int d = digit_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
  }

  const std::size_t first_nonzero = digits.find_first_not_of('0');
  std::string decimal;
  if (first_nonzero != std::string_view::npos) {
    digits.remove_prefix(first_nonzero);
    const std::size_t bits =
        (digits.size() - 1) * bits_per_digit + bit_length(static_cast<unsigned>(digit_value(digits[0])));
    if (bits > kMaxBigIntBits) return std::nullopt;
    decimal = limbs_to_decimal(digits_to_limbs(digits, bits_per_digit));
    if (decimal.size() > kMaxBigIntDigits) return std::nullopt;
  } else {
    decimal = "0";
  }
  if (negative && decimal != "0") decimal.insert(decimal.begin(), '-');
  return decimal;
}

std::optional<std::string> big_int_text(std::string_view literal) {
  if (std::optional<std::string> decimal = bigint_to_decimal(literal)) return decimal;
  // Decimal literals of big-integer syntax never begin with "0"; every radix
  // literal does.
  const std::size_t first_digit = literal.find_first_not_of("+-_");
  if (first_digit != std::string_view::npos && literal[first_digit] == '0') return std::nullopt;
  return std::string(literal);
}

}  // namespace quendrile
