/*
 * Checks how doubles are written in three layouts (debug, YAML and positional) and the shortest
 * digits behind them. A hand-written table fixes the layout rules, then a million generated
 * doubles are compared with Python's repr through the oracle and read back with strtod.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/float_text.hpp"
#include "oracle.hpp"

namespace quendrile {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty positional field means the table makes no claim about that form.
struct LayoutCase {
  double value;
  std::string_view debug;
  std::string_view yaml;
  std::string_view positional;
};

// Debug and YAML switch to an exponent below 0.0001 and from 1e16 on. YAML also keeps a point in
// the mantissa, signs the exponent and pads it to two digits, so 0.00001 is "1e-5" in debug but
// "1.0e-05" in YAML. The positional form has no exponent and drops a trailing ".0".
const LayoutCase kLayoutCases[] = {
    {0.0, "0.0", "0.0", "0"},
    {-0.0, "-0.0", "-0.0", "-0"},
    {1.0, "1.0", "1.0", "1"},
    {1.5, "1.5", "1.5", "1.5"},
    {2.5, "2.5", "2.5", "2.5"},
    {-5.0, "-5.0", "-5.0", "-5"},
    {0.1, "0.1", "0.1", "0.1"},
    {0.0001, "0.0001", "0.0001", "0.0001"},
    {0.00001, "1e-5", "1.0e-05", "0.00001"},
    {1.5e-5, "1.5e-5", "1.5e-05", "0.000015"},
    {1.5e-7, "1.5e-7", "1.5e-07", "0.00000015"},
    {1e-7, "1e-7", "1.0e-07", "0.0000001"},
    {123.456, "123.456", "123.456", "123.456"},
    {1e15, "1000000000000000.0", "1000000000000000.0", "1000000000000000"},
    {1e16, "1e16", "1.0e+16", "10000000000000000"},
    {1.5e16, "1.5e16", "1.5e+16", "15000000000000000"},
    // Long positional forms are checked below.
    {1e100, "1e100", "1.0e+100", ""},
    {5e-324, "5e-324", "5.0e-324", ""},
    {1.7976931348623157e308, "1.7976931348623157e308", "1.7976931348623157e+308", ""},
    {kInf, "inf", ".inf", "inf"},
    {-kInf, "-inf", "-.inf", "-inf"},
    {kNaN, "NaN", ".nan", "NaN"},
};

TEST(FloatLayout, LaysOutEachForm) {
  for (const LayoutCase& c : kLayoutCases) {
    std::string debug, yaml, positional;
    append_float_debug(debug, c.value);
    append_float_yaml(yaml, c.value);
    append_float_positional(positional, c.value);
    EXPECT_EQ(debug, c.debug);
    EXPECT_EQ(yaml, c.yaml);
    if (!c.positional.empty()) {
      EXPECT_EQ(positional, c.positional);
    }
  }
  // Places beyond the shortest digits are filled with zeros, not with the exact binary value:
  // 1e100 is a 1 and a hundred zeros.
  std::string positional;
  append_float_positional(positional, 1e100);
  EXPECT_EQ(positional, "1" + std::string(100, '0'));
  positional.clear();
  append_float_positional(positional, 5e-324);
  EXPECT_EQ(positional, "0." + std::string(323, '0') + "5");
}

// A million doubles against the digits of Python's repr: the shortest digit
// string that reads back exactly and, of that length, the nearest one.
TEST(FloatLayout, ShortestDigitsMatchReprOnAMillionDoubles) {
  std::mt19937_64 random(31337);
  std::uniform_real_distribution<double> small(-1e6, 1e6);
  std::vector<double> values;
  std::vector<std::string> hex_texts;
  for (int i = 0; i < 1000000; ++i) {
    // Random bit patterns spread over the whole exponent range, and the odd turns stay within a
    // million of zero.
    double value = i % 2 == 0 ? std::bit_cast<double>(random()) : small(random);
    // A pattern that is infinite or NaN is replaced by a 53-bit integer scaled down by a power of
    // two, which can reach the subnormals.
    if (!std::isfinite(value)) value = std::ldexp(static_cast<double>(random() >> 11), -(i % 1100));
    if (i % 7 == 0 && std::fabs(value) < 1e12) value = std::round(value * 1000) / 1000;  // short decimals
    char hex[40];
    // Hexadecimal notation is exact, so the oracle gets the same double without relying on the
    // decimal code under test.
    std::snprintf(hex, sizeof hex, "%a", value);
    values.push_back(value);
    hex_texts.emplace_back(hex);
  }
  const auto answers = testing::ask_oracle("repr", hex_texts);
  if (!answers) GTEST_SKIP() << "python3 not available";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double value = values[i];
    const ShortestDigits d = shortest_digits(value);
    const std::string ours = std::string(d.digits, d.size) + " " + std::to_string(d.exponent);
    ASSERT_EQ(ours, (*answers)[i]) << hex_texts[i];
    std::string yaml;
    append_float_yaml(yaml, value);
    // Zeros of either sign compare equal here; the table above is what pins "-0.0".
    ASSERT_EQ(std::strtod(yaml.c_str(), nullptr), value) << yaml;
    std::string debug;
    append_float_debug(debug, value);
    ASSERT_EQ(std::strtod(debug.c_str(), nullptr), value) << debug;
  }
}

}  // namespace
}  // namespace quendrile
