/*
 * Checks the number readers: special floats, float text, integers in a given radix, underscore
 * removal and conversion of large radix literals to decimal. Tables fix the edge cases by hand.
 * The differential tests then generate texts from a fixed seed, send them to Python in one batch
 * and compare answers by index, and are skipped when the oracle gives none.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "oracle.hpp"
#include "resolver/numbers.hpp"

namespace quendrile {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SpecialFloat, AcceptsOnlyTheExactSpellings) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // Capitalisation is limited to three forms, so ".INf" is refused. A sign is accepted before
  // infinity but not before NaN.
  const Case cases[] = {
      {".inf", kInf},   {".Inf", kInf},    {"+.INF", kInf},  {"-.Inf", -kInf},   {"-.INF", -kInf},
      {".INf", {}},     {"inf", {}},       {".infinity", {}}, {"+.nan", {}},     {"-.nan", {}},
      {".nAn", {}},     {"", {}},          {".", {}},         {"+", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_special_float(c.text), c.value) << c.text;
  }
  // NaN is unequal to itself, so it cannot go in the table above. The bits are compared instead: a
  // positive quiet NaN with an empty payload.
  for (const std::string_view nan : {".nan", ".NaN", ".NAN"}) {
    const auto value = parse_special_float(nan);
    ASSERT_TRUE(value.has_value()) << nan;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), 0x7FF8000000000000u) << nan;
  }
}

TEST(FloatText, ReadsTheWholeTextOrNothing) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // Values out of range are read, not refused: 1e400 becomes infinity and 1e-400 becomes zero.
  // Exponents too long for a 64-bit integer must not upset this, and a zero mantissa stays zero
  // whatever the exponent. In the 1e330 case the mantissa is 1e-30, so the result is a finite
  // 1e300 although the exponent alone would overflow.
  const Case cases[] = {
      {"5", 5.0},          {"5.", 5.0},           {".5", 0.5},           {"5.25", 5.25},
      {"+.5e-3", 0.0005},  {"1E3", 1000.0},       {"1e+3", 1000.0},      {"Infinity", kInf},
      {"-INF", -kInf},     {"1e400", kInf},       {"-1e400", -kInf},     {"1e-400", 0.0},
      {"0e99999999999999999999", 0.0},            {"1e-99999999999999999999", 0.0},
      {"0.000000000000000000000000000001e330", 1e300},
      {"", {}},            {".", {}},             {"+", {}},             {"e5", {}},
      {".e5", {}},         {"1e", {}},            {"1e+", {}},           {"1.5 ", {}},
      {" 1.5", {}},        {"1_000.5", {}},       {"0x1p3", {}},         {"1.5f", {}},
      {"infinit", {}},     {"++1", {}},           {"1..5", {}},          {"1e5.5", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_float_text(c.text), c.value) << c.text;
  }
  // The table cannot see the sign of a zero because 0.0 == -0.0.
  EXPECT_TRUE(std::signbit(*parse_float_text("-1e-400")));
  EXPECT_TRUE(std::signbit(*parse_float_text("-0.0")));
  // Unlike the special-float reader, this one takes a sign before NaN.
  EXPECT_TRUE(std::isnan(*parse_float_text("-nan")));
  EXPECT_TRUE(std::isnan(*parse_float_text("NaN")));
}

TEST(IntRadix, DigitsOfTheRadixWithinInt64) {
  struct Case {
    std::string_view text;
    unsigned radix;
    std::optional<std::int64_t> value;
  };
  // Signs and underscores are refused, so a caller has to strip them first. 7FFFFFFFFFFFFFFF is
  // the largest int64; one more is refused instead of wrapping to a negative number. Leading zeros
  // do not count as overflow, however many there are.
  const Case cases[] = {
      {"0777", 8, 511},
      {"+7", 8, {}},
      {"-7", 8, {}},
      {"", 10, {}},
      {"8", 8, {}},
      {"101", 2, 5},
      {"2", 2, {}},
      {"fF", 16, 255},
      {"g", 16, {}},
      {"7FFFFFFFFFFFFFFF", 16, std::numeric_limits<std::int64_t>::max()},
      {"8000000000000000", 16, {}},
      {"FFFFFFFFFFFFFFFF", 16, {}},
      {"9223372036854775807", 10, std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", 10, {}},
      {"00000000000000000000000000042", 10, 42},
      {"1_0", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_int_radix(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
  }
}

TEST(RemoveUnderscores, CopiesOnlyWhenThereIsOne) {
  std::string storage = "untouched";
  const std::string_view plain = "12345";
  // Equal data pointers prove that the result views the input itself. When something is removed
  // the result views storage, which must then outlive it.
  EXPECT_EQ(remove_underscores(plain, storage).data(), plain.data());
  EXPECT_EQ(storage, "untouched");
  EXPECT_EQ(remove_underscores("_1__2_", storage), "12");
  EXPECT_EQ(remove_underscores("", storage), "");
}

TEST(BigIntToDecimal, RadixLiteralsGiveTheirDecimalDigits) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> decimal;
  };
  // An empty result means the text is not a radix literal with valid digits: it is decimal, has no
  // digits after its prefix, or has a digit outside the radix. A bare "0" counts as an octal
  // prefix without digits. Underscores are dropped first, so "0_7777..." is octal with 22 sevens,
  // which is 2^66 - 1. Negative zero loses its sign.
  const Case cases[] = {
      {"0x10000000000000000", "18446744073709551616"},
      {"-0b10000000000000000000000000000000000000000000000000000000000000000", "-18446744073709551616"},
      {"0_7777_7777_7777_7777_7777_77", "73786976294838206463"},
      {"+0o1000000000000000000000000", "4722366482869645213696"},
      {"0X0000000000000000000000FF", "255"},
      {"0x0", "0"},
      {"-0x0", "0"},
      {"123456789012345678901234567890", {}},  // decimal: kept as written by the caller
      {"-123456789012345678901234567890", {}},
      {"", {}},
      {"-", {}},
      {"0", {}},
      {"_0_", {}},
      {"0x", {}},
      {"0xG", {}},
      {"09", {}},
      {"0b102", {}},
  };
  for (const Case& c : cases) {
    const auto decimal = bigint_to_decimal(c.text);
    if (c.decimal) {
      ASSERT_TRUE(decimal.has_value()) << c.text;
      EXPECT_EQ(*decimal, *c.decimal) << c.text;
    } else {
      // The message is evaluated only if the check fails, so decimal holds a value when it is
      // dereferenced.
      EXPECT_FALSE(decimal.has_value()) << c.text << " gave " << *decimal;
    }
  }
}

TEST(BigIntToDecimal, WorkIsBoundedOnHugeLiterals) {
  // A megabyte of hex digits would take hours digit by digit; past the cap
  // the literal is refused at once and the caller keeps it as written.
  const std::string huge = "0x" + std::string(1 << 20, 'F');
  EXPECT_FALSE(bigint_to_decimal(huge).has_value());
  // Leading zeros do not count towards the cap.
  const std::string padded = "0x" + std::string(1 << 20, '0') + "1F";
  EXPECT_EQ(bigint_to_decimal(padded), "31");
  // 2^14284 has 4300 digits, 2^14287 has 4301.
  const auto at_cap = bigint_to_decimal("0b1" + std::string(14284, '0'));
  ASSERT_TRUE(at_cap.has_value());
  EXPECT_EQ(at_cap->size(), kMaxBigIntDigits);
  // The right length alone would not show that the digits are right.
  EXPECT_EQ(at_cap->substr(0, 6), "817444");  // 2^14284 = 8.17444...e4299
  EXPECT_FALSE(bigint_to_decimal("0b1" + std::string(14287, '0')).has_value());
}

// Random texts from the float alphabet against Python's float().
// Known, reasoned differences: Python also accepts "_" between digits and
// blanks around the number; the YAML readers never do, so texts with either
// must be refused here whatever Python says.
TEST(FloatTextDifferential, AgreesWithPythonFloat) {
  std::mt19937_64 random(12345);
  const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
  const auto digits = [&](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pick("0123456789");
    return out;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    if (random() % 3 == 0) text += pick("+-");
    if (random() % 20 == 0) {
      const std::string_view words[] = {"inf", "Infinity", "nan", "NaN", "iNf", "infinit", "nAN"};
      text += words[random() % std::size(words)];
    } else {
      // Length 0 on either side of the point gives forms such as "5.", ".5" and a lone ".". A
      // double needs at most 17 significant digits, so 25 and 40 test rounding of longer input.
      const std::size_t lengths[] = {0, 1, 1, 2, 3, 5, 17, 25, 40};
      text += digits(lengths[random() % std::size(lengths)]);
      if (random() % 3 != 0) text += '.';
      text += digits(lengths[random() % std::size(lengths)]);
      if (random() % 2 == 0) {
        text += pick("eE");
        if (random() % 2 == 0) text += pick("+-");
        // The empty exponent makes a malformed "1e". The others crowd the limits, near 1.8e308 at
        // the top and 4.9e-324 at the bottom.
        const std::string_view exponents[] = {"", "0", "5", "22", "300", "308", "309", "324", "330", "400"};
        text += exponents[random() % std::size(exponents)];
      }
    }
    // One text in ten gets a stray character at a random place, the end included, which makes many
    // of them invalid.
    if (random() % 10 == 0 && !text.empty()) {
      text.insert(random() % (text.size() + 1), 1, pick("_ .e+-x"));
    }
    texts.push_back(std::move(text));
  }
  const auto answers = testing::ask_oracle("float", texts);
  if (!answers) GTEST_SKIP() << "python3 not available";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::string& answer = (*answers)[i];
    const auto ours = parse_float_text(text);
    if (text.find_first_of("_ ") != std::string::npos || answer == "err") {
      EXPECT_FALSE(ours.has_value()) << '"' << text << "\" python: " << answer;
    } else if (answer == "nan") {
      EXPECT_TRUE(ours && std::isnan(*ours)) << text;
    } else {
      const double expected = std::strtod(answer.c_str(), nullptr);
      ASSERT_TRUE(ours.has_value()) << text;
      // Comparing bits demands the same rounding to the last place and also tells -0.0 from 0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*ours), std::bit_cast<std::uint64_t>(expected))
          << text << " python: " << answer;
    }
  }
}

// Digit strings against int(text, radix). Known, reasoned difference: Python
// also takes a sign, "_", blanks and a matching "0x"/"0o"/"0b" prefix; the
// radix reader takes bare digits only.
TEST(IntRadixDifferential, AgreesWithPythonInt) {
  std::mt19937_64 random(777);
  // Digits sit at their own value up to "f"; upper-case letters follow at 16 to 21, six above
  // their value.
  constexpr std::string_view kAlphabet = "0123456789abcdefABCDEF";
  std::vector<std::string> lines;
  std::vector<std::pair<unsigned, std::string>> cases;
  for (int i = 0; i < 20000; ++i) {
    const unsigned radixes[] = {2, 8, 10, 16};
    const unsigned radix = radixes[random() % 4];
    // For radix 2, 8 and 10 the first radix characters are exactly the valid digits; radix 16 uses
    // both letter cases.
    const std::size_t span = radix == 16 ? kAlphabet.size() : radix;
    std::string text;
    // The lengths run past what an int64 can hold in each radix: 63 binary, 21 octal, 19 decimal
    // or 16 hex digits.
    const std::size_t length = 1 + random() % (radix == 2 ? 70 : 24);
    for (std::size_t k = 0; k < length; ++k) text += kAlphabet[random() % span];
    if (random() % 8 == 0) text.insert(random() % (text.size() + 1), 1, "+-_ xg9"[random() % 7]);
    // The oracle takes the radix and the text on one line. This has to come before the text is
    // moved into cases.
    lines.push_back(std::to_string(radix) + " " + text);
    cases.emplace_back(radix, std::move(text));
  }
  const auto answers = testing::ask_oracle("int", lines);
  if (!answers) GTEST_SKIP() << "python3 not available";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [radix, text] = cases[i];
    const auto ours = parse_int_radix(text, radix);
    const std::string& answer = (*answers)[i];
    bool bare_digits = true;
    for (const char c : text) {
      const std::size_t at = kAlphabet.find(c);
      // "F" is found at 21 and gives 15. A character outside the alphabet gets 99, above any radix
      // used here, so it fails the test below. An inserted "9" can still be a valid digit, which
      // is why the text is checked again rather than marked when it was changed.
      const unsigned value = at == std::string_view::npos ? 99u : (at < 16 ? at : at - 6);
      bare_digits = bare_digits && value < radix;
    }
    if (!bare_digits || answer == "err") {
      EXPECT_FALSE(ours.has_value()) << text << " radix " << radix;
      continue;
    }
    // Python's answer has no leading zeros, so its length decides first, and two 19-digit strings
    // compare as text in the same order as their numbers.
    const bool fits = answer.size() < 19 || (answer.size() == 19 && answer <= "9223372036854775807");
    if (fits) {
      EXPECT_EQ(ours, std::stoll(answer)) << text << " radix " << radix;
    } else {
      EXPECT_FALSE(ours.has_value()) << text << " radix " << radix;
    }
  }
}

// Radix literals of every size up to past the cap against int(text, radix).
TEST(BigIntToDecimalDifferential, AgreesWithPythonIntUpToTheCap) {
  std::mt19937_64 random(4242);
  struct Literal {
    std::string text;
    unsigned radix;
    std::string digits;
  };
  std::vector<Literal> literals;
  std::vector<std::string> lines;
  // bits is what one digit carries in that radix; it turns a size in bits into a number of digits.
  const struct {
    std::string_view prefix;
    unsigned radix;
    unsigned bits;
  } kinds[] = {{"0x", 16, 4}, {"0o", 8, 3}, {"0b", 2, 1}, {"0", 8, 3}, {"0X", 16, 4}};
  for (int i = 0; i < 600; ++i) {
    const auto& kind = kinds[random() % std::size(kinds)];
    // Sizes cluster around 64 bits and around the cap of 14,300 bits.
    const std::size_t bits = i % 3 == 0 ? 60 + random() % 20 : i % 3 == 1 ? random() % 14400 + 1 : 14250 + random() % 80;
    // Small sizes divide to zero, such as 3 bits in hex, but a literal needs at least one digit.
    const std::size_t count = std::max<std::size_t>(1, bits / kind.bits);
    std::string digits;
    // The leading digit is never zero, so the literal keeps its intended size and its value cannot
    // be zero. Radix 2 can only start with "1".
    digits += "1234567"[random() % (kind.radix == 2 ? 1 : 7)];
    for (std::size_t k = 1; k < count; ++k) digits += "0123456789abcdef"[random() % kind.radix];
    std::string text = std::string(random() % 4 == 0 ? "-" : "") + std::string(kind.prefix);
    for (const char c : digits) {
      text += c;
      // Underscores go into the literal but not into digits, so Python reads the plain number
      // while the reader under test has to remove them.
      if (random() % 50 == 0) text += '_';
    }
    lines.push_back(std::to_string(kind.radix) + " " + digits);
    literals.push_back({std::move(text), kind.radix, digits});
  }
  const auto answers = testing::ask_oracle("int", lines);
  if (!answers) GTEST_SKIP() << "python3 not available";
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const Literal& literal = literals[i];
    // The oracle was sent the digits without a sign, so it is put back here.
    const std::string expected = (literal.text[0] == '-' ? "-" : "") + (*answers)[i];
    const auto ours = bigint_to_decimal(literal.text);
    // The cap is judged by the decimal length of Python's answer, not by the length of the
    // literal.
    if ((*answers)[i].size() <= kMaxBigIntDigits) {
      ASSERT_TRUE(ours.has_value()) << literal.text.substr(0, 40);
      EXPECT_EQ(*ours, expected) << literal.text.substr(0, 40);
    } else {
      EXPECT_FALSE(ours.has_value()) << literal.text.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace quendrile
