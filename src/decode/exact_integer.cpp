/*
 * Writes a whole-number double in full decimal, through a 64-bit integer where it fits and by base
 * 10^9 long arithmetic above that.
 */
#include "decode/exact_integer.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quendrile {

void append_exact_integer(std::string& out, double integral) {
  double magnitude = std::fabs(integral);
  if (magnitude < 0x1p63) {
    out += std::to_string(static_cast<std::int64_t>(integral));
    return;
  }
  // magnitude = mantissa * 2^shift exactly, with a 53-bit mantissa.
  int exponent = 0;
  // For 2^63 the fraction is 0.5 and the exponent 64, giving mantissa 2^52 and shift 11, the
  // smallest shift that gets here.
  double fraction = std::frexp(magnitude, &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  // Little-endian limbs of nine decimal digits each.
  constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs;
  for (; mantissa != 0; mantissa /= kBase) limbs.push_back(static_cast<std::uint32_t>(mantissa % kBase));
  for (; shift > 0; shift -= 16) {
    unsigned step = shift < 16 ? static_cast<unsigned>(shift) : 16u;
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      // A limb below 10^9 shifted by at most 16 bits, plus the carry, stays far below 2^64.
      std::uint64_t v = (std::uint64_t{limb} << step) + carry;
      limb = static_cast<std::uint32_t>(v % kBase);
      carry = v / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
  }
  if (integral < 0) out += '-';
  out += std::to_string(limbs.back());
  // Lower limbs need their leading zeros: 1e19 is held as 10, 0, 0 from the top.
  for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
    std::string digits = std::to_string(*limb);
    out.append(9 - digits.size(), '0');
    out += digits;
  }
}

}  // namespace quendrile
