/*
 * Checks how scalar texts become typed values under three resolver modes, mostly by running tables
 * of inputs. The table tests pass mode, text, style and tag to resolve_scalar and compare the
 * describe form of the result with a short expected string. An empty tag argument means no tag, so
 * that style and text alone decide. Later tests look at the fields of resolve_plain's result and
 * at the pair of kind names from yaml11_yaml12_difference. No state passes between the tests, so a
 * row can be added to one table without touching the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "describe.hpp"
#include "resolver/resolve.hpp"

namespace quendrile {
namespace {

using testing::describe;

// Untagged plain scalars under the three modes.
struct PlainCase {
  // An expected string names the kind, with the value after a colon for bool, int and float. The
  // kinds bigint, str, merge and null stand alone, so this table does not check the text they
  // carry.
  std::string_view text;
  std::string_view yaml12;
  // Base 60, 0b literals, leading-zero octals, underscores and words such as yes are typed in this
  // column but str under yaml12. 0o17 goes the other way: int under yaml12, str here.
  std::string_view yaml11;
  // Strict departs from yaml11 in three groups of rows: the single letters y and n, numbers whose
  // first character after the sign is an underscore, and exponents written without a sign (1e3 is
  // str, 1.0e+3 is float).
  std::string_view strict;
};

// 017 is octal, 1 * 8 + 7 = 15, while 08 has no octal reading and is str. 190:20:30 is 190 * 3600
// + 20 * 60 + 30 = 685230. 153722867280912930:7 is 153722867280912930 * 60 + 7, exactly INT64_MAX;
// one more gives str, where a plain decimal would give bigint. The magnitude is what must fit:
// -9223372036854775808 could be held in 64 signed bits, yet it is bigint because its digits exceed
// INT64_MAX. Floats beyond the range of double become inf or 0 and stay floats.
constexpr PlainCase kPlainCases[] = {
    // Null, merge and boolean keywords.
    {"", "null", "null", "null"},
    {"~", "null", "null", "null"},
    {"null", "null", "null", "null"},
    {"Null", "null", "null", "null"},
    {"NULL", "null", "null", "null"},
    {"nULL", "str", "str", "str"},
    {"nil", "str", "str", "str"},
    {"<<", "merge", "merge", "merge"},
    {"<<<", "str", "str", "str"},
    {"true", "bool:true", "bool:true", "bool:true"},
    {"TRUE", "bool:true", "bool:true", "bool:true"},
    {"tRUE", "str", "str", "str"},
    {"False", "bool:false", "bool:false", "bool:false"},
    {"yes", "str", "bool:true", "bool:true"},
    {"On", "str", "bool:true", "bool:true"},
    {"oN", "str", "str", "str"},
    {"OFF", "str", "bool:false", "bool:false"},
    {"y", "str", "bool:true", "str"},
    {"Y", "str", "bool:true", "str"},
    {"n", "str", "bool:false", "str"},
    {"N", "str", "bool:false", "str"},
    // Integers.
    {"0", "int:0", "int:0", "int:0"},
    {"-0", "int:0", "int:0", "int:0"},
    {"+12", "int:12", "int:12", "int:12"},
    {"0x1F", "int:31", "int:31", "int:31"},
    {"-0x1F", "int:-31", "int:-31", "int:-31"},
    {"0X1f", "int:31", "int:31", "int:31"},
    {"0x", "str", "str", "str"},
    {"0x-1", "str", "str", "str"},
    {"0o17", "int:15", "str", "str"},
    {"0o8", "str", "str", "str"},
    {"017", "str", "int:15", "int:15"},
    {"08", "str", "str", "str"},
    {"0b101", "str", "int:5", "int:5"},
    {"0b", "str", "str", "str"},
    {"0b2", "str", "str", "str"},
    {"0x_1F", "str", "int:31", "int:31"},
    {"+1_000", "str", "int:1000", "int:1000"},
    {"1_000", "str", "int:1000", "int:1000"},
    {"_1000", "str", "int:1000", "str"},
    {"-_1", "str", "int:-1", "str"},
    {"1__", "str", "int:1", "int:1"},
    {"9223372036854775807", "int:9223372036854775807", "int:9223372036854775807",
     "int:9223372036854775807"},
    {"9223372036854775808", "bigint", "bigint", "bigint"},
    {"-9223372036854775808", "bigint", "bigint", "bigint"},
    {"0x8000000000000000", "bigint", "bigint", "bigint"},
    {"0xFFFFFFFFFFFFFFFFF", "bigint", "bigint", "bigint"},
    {"123456789012345678901234567890", "bigint", "bigint", "bigint"},
    {"01777777777777777777777", "str", "bigint", "bigint"},
    // Base 60.
    {"1:30", "str", "int:90", "int:90"},
    {"190:20:30", "str", "int:685230", "int:685230"},
    {"-1:30", "str", "int:-90", "int:-90"},
    {"1:5", "str", "int:65", "int:65"},
    {"1:60", "str", "str", "str"},
    {"0:30", "str", "str", "str"},
    {"1:005", "str", "str", "str"},
    {"1:+5", "str", "str", "str"},
    {"1:", "str", "str", "str"},
    {"99999999999999999999:30", "str", "str", "str"},
    {"153722867280912930:7", "str", "int:9223372036854775807", "int:9223372036854775807"},
    {"153722867280912930:8", "str", "str", "str"},  // one past INT64_MAX
    {"1:30.5", "str", "float:90.5", "float:90.5"},
    {"-1:30.5", "str", "float:-90.5", "float:-90.5"},
    {"1.5:30", "str", "str", "str"},
    // Floats.
    {"1e3", "float:1000", "float:1000", "str"},
    {"1.0e3", "float:1000", "float:1000", "str"},
    {"1.0e+3", "float:1000", "float:1000", "float:1000"},
    {"1.", "float:1", "float:1", "float:1"},
    {".5", "float:0.5", "float:0.5", "float:0.5"},
    {"09.5", "float:9.5", "float:9.5", "float:9.5"},
    {"1_000.5", "str", "float:1000.5", "float:1000.5"},
    {"0e5", "float:0", "float:0", "str"},
    {"1e", "str", "str", "str"},
    {"1e400", "float:inf", "float:inf", "str"},
    {"1.5e-400", "float:0", "float:0", "float:0"},
    {"-.inf", "float:-inf", "float:-inf", "float:-inf"},
    {".NaN", "float:nan", "float:nan", "float:nan"},
    {"+.nan", "str", "str", "str"},
    {".INf", "str", "str", "str"},
    {"-inf", "str", "str", "str"},
    {"12abc", "str", "str", "str"},
    {".", "str", "str", "str"},
    {"+", "str", "str", "str"},
    {"-", "str", "str", "str"},
    {"_", "str", "str", "str"},
    {"1.5 ", "str", "str", "str"},
    {"2001-12-14", "str", "str", "str"},
    {"hello", "str", "str", "str"},
};

TEST(ResolvePlain, EachModeReadsTheTable) {
  for (const PlainCase& c : kPlainCases) {
    // The three checks below share one row, so the trace is what ties a failure to its text.
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml12, c.text, ScalarStyle::Plain, {})), c.yaml12);
    EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml11, c.text, ScalarStyle::Plain, {})), c.yaml11);
    EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml11Strict, c.text, ScalarStyle::Plain, {})),
              c.strict);
  }
}

// Plain style would read these texts as null, merge, bool, int or float, so a str result shows
// that the style decided. That makes 4 styles * 3 modes * 7 texts = 84 checks.
TEST(ResolvePlain, QuotedAndBlockScalarsAreStringsWithoutTag) {
  constexpr ScalarStyle kStyles[] = {ScalarStyle::SingleQuoted, ScalarStyle::DoubleQuoted,
                                     ScalarStyle::Literal, ScalarStyle::Folded};
  constexpr ResolverMode kModes[] = {ResolverMode::Yaml12, ResolverMode::Yaml11,
                                     ResolverMode::Yaml11Strict};
  for (const ScalarStyle style : kStyles) {
    for (const ResolverMode mode : kModes) {
      for (const std::string_view text : {"true", "12", "", "~", "<<", "1.5", "null"}) {
        EXPECT_EQ(describe(resolve_scalar(mode, text, style, {})), "str") << text;
      }
    }
  }
}

// Explicit tags, written short or expanded; the style does not matter.
struct TaggedCase {
  std::string_view tag;  // short form; the expanded form is tested too
  std::string_view text;
  // A text that does not suit its tag gives str, not an error: bool with 1 and int with 1.5 are
  // str in all three modes.
  std::string_view yaml12;
  std::string_view yaml11;
  std::string_view strict;
};

// A tag can widen what is accepted: untagged 1e3 is str in strict mode but float:1000 under the
// float tag, and 12 becomes float:12. The mode still counts, as 1_000.5 is str under yaml12 even
// when tagged float. Merge holds even for a text other than <<, while seq and timestamp leave a
// scalar as str. The empty text is null under the null tag but str under int.
constexpr TaggedCase kTaggedCases[] = {
    {"null", "~", "null", "null", "null"},
    {"null", "", "null", "null", "null"},
    {"null", "none", "str", "str", "str"},
    {"bool", "true", "bool:true", "bool:true", "bool:true"},
    {"bool", "yes", "str", "bool:true", "bool:true"},
    {"bool", "y", "str", "bool:true", "str"},
    {"bool", "1", "str", "str", "str"},
    {"int", "12", "int:12", "int:12", "int:12"},
    {"int", "1.5", "str", "str", "str"},
    {"int", "0b11", "str", "int:3", "int:3"},
    {"int", "99999999999999999999", "bigint", "bigint", "bigint"},
    {"int", "", "str", "str", "str"},
    {"float", "12", "float:12", "float:12", "float:12"},
    {"float", "inf", "float:inf", "float:inf", "float:inf"},
    {"float", "-.inf", "float:-inf", "float:-inf", "float:-inf"},
    {"float", "1_000.5", "str", "float:1000.5", "float:1000.5"},
    {"float", "1:30", "str", "float:90", "float:90"},
    {"float", "1e3", "float:1000", "float:1000", "float:1000"},
    {"float", "abc", "str", "str", "str"},
    {"merge", "anything", "merge", "merge", "merge"},
    {"merge", "<<", "merge", "merge", "merge"},
    {"str", "12", "str", "str", "str"},
    {"seq", "12", "str", "str", "str"},
    {"timestamp", "2001-12-14", "str", "str", "str"},
};

// Each row gets 2 tag spellings * 2 styles * 3 modes = 12 checks. Single quotes would give str
// without a tag, so equal results for both styles show that the tag is looked at before the style.
TEST(ResolveTagged, CoreTagsDecideBeforeTheKeywordRules) {
  for (const TaggedCase& c : kTaggedCases) {
    const std::string forms[] = {"!!" + std::string(c.tag), "tag:yaml.org,2002:" + std::string(c.tag)};
    for (const std::string& tag : forms) {
      for (const ScalarStyle style : {ScalarStyle::Plain, ScalarStyle::SingleQuoted}) {
        SCOPED_TRACE(tag + " " + std::string(c.text));
        EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml12, c.text, style, tag)), c.yaml12);
        EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml11, c.text, style, tag)), c.yaml11);
        EXPECT_EQ(describe(resolve_scalar(ResolverMode::Yaml11Strict, c.text, style, tag)), c.strict);
      }
    }
  }
}

// Angle brackets, a single exclamation mark, another letter case or a trailing space must not
// match. Untagged, the text 5 would be an int, so str shows that an unmatched tag turns the plain
// rules off and is not simply ignored.
TEST(ResolveTagged, OnlyTheExactSpellingsAreCoreTags) {
  for (const std::string_view tag : {"!<tag:yaml.org,2002:int>", "!int", "!!Int", "tag:yaml.org,2002:int ",
                                     "!custom", "!"}) {
    for (const ResolverMode mode : {ResolverMode::Yaml12, ResolverMode::Yaml11}) {
      EXPECT_EQ(describe(resolve_scalar(mode, "5", ScalarStyle::Plain, tag)), "str") << tag;
    }
  }
}

// Codes 0, 1 and 2 map to the three modes in order. 200 lies outside that range and must still
// give a usable mode.
TEST(ResolverMode, UnknownCodesReadAsStrict) {
  EXPECT_EQ(resolver_mode_from_code(0), ResolverMode::Yaml12);
  EXPECT_EQ(resolver_mode_from_code(1), ResolverMode::Yaml11);
  EXPECT_EQ(resolver_mode_from_code(2), ResolverMode::Yaml11Strict);
  EXPECT_EQ(resolver_mode_from_code(200), ResolverMode::Yaml11Strict);
}

// Here kind and text are compared field by field, which the describe strings do not do for big
// integers and strings. A merge key has no kind of its own in this result: << comes back as Str
// with its text.
TEST(ResolvePlainOwned, CarriesTextsForBigIntStrAndMerge) {
  struct Case {
    ResolverMode mode;
    std::string_view text;
    ResolutionKind kind;
    std::string_view owned_text;
  };
  // Radix literals past the conversion cap stay strings of their text; a
  // leading-zero octal one must not be taken for a decimal.
  const std::string long_hex = "0x" + std::string(4000, 'F');
  const std::string long_separated_hex = "0x_" + std::string(4000, 'F');
  const std::string long_octal = "-0" + std::string(5000, '7');
  const std::string long_decimal = std::string(5000, '9');
  // A BigInt from a radix literal carries decimal digits: 0x with twenty F gives 2^80 - 1 =
  // 1208925819614629174706175. One written in decimal keeps its own text, underscores included.
  // The last row passes a length of 3 because a view made from the bare literal would stop at the
  // zero byte.
  const Case cases[] = {
      {ResolverMode::Yaml12, long_hex, ResolutionKind::Str, long_hex},
      {ResolverMode::Yaml11, long_separated_hex, ResolutionKind::Str, long_separated_hex},
      {ResolverMode::Yaml11, long_octal, ResolutionKind::Str, long_octal},
      {ResolverMode::Yaml12, long_decimal, ResolutionKind::BigInt, long_decimal},
      {ResolverMode::Yaml12, "<<", ResolutionKind::Str, "<<"},
      {ResolverMode::Yaml11, "<<", ResolutionKind::Str, "<<"},
      {ResolverMode::Yaml11, "0xFFFFFFFFFFFFFFFFFFFF", ResolutionKind::BigInt, "1208925819614629174706175"},
      {ResolverMode::Yaml12, "-0x8000000000000000", ResolutionKind::BigInt, "-9223372036854775808"},
      {ResolverMode::Yaml11, "123_456_789_012_345_678_901", ResolutionKind::BigInt,
       "123_456_789_012_345_678_901"},
      {ResolverMode::Yaml12, "-123456789012345678901", ResolutionKind::BigInt, "-123456789012345678901"},
      {ResolverMode::Yaml12, "hello", ResolutionKind::Str, "hello"},
      {ResolverMode::Yaml12, std::string_view("a\0b", 3), ResolutionKind::Str, std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const ResolvedScalar r = resolve_plain(c.mode, c.text, ScalarStyle::Plain, {});
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.text, c.owned_text) << c.text;
  }
  const ResolvedScalar f = resolve_plain(ResolverMode::Yaml12, "1.5", ScalarStyle::Plain, {});
  // A float travels in float_value alone, so its text must be empty.
  EXPECT_EQ(f.kind, ResolutionKind::Float);
  EXPECT_EQ(f.float_value, 1.5);
  EXPECT_TRUE(f.text.empty());
}

// The first name of the pair is the kind under the 1.1 rules and the second the kind under 1.2:
// 017 is int by the first and str by the second. Only kinds are named, not values.
TEST(Yaml11Yaml12Difference, NamesTheTwoReadingsWhenTheyDiffer) {
  using Pair = std::optional<std::pair<std::string_view, std::string_view>>;
  struct Case {
    ResolverMode mode;
    std::string_view text;
    ScalarTag tag;
    Pair expected;
  };
  // An empty pair has three causes in these rows: both rule sets give the same kind (1e3 is float
  // twice), the 1.1 reading is already str (0o17), or the mode is Yaml12, where even yes and 017
  // report nothing.
  const Case cases[] = {
      {ResolverMode::Yaml11, "yes", {}, Pair{{"bool", "str"}}},
      {ResolverMode::Yaml11Strict, "off", {}, Pair{{"bool", "str"}}},
      {ResolverMode::Yaml11, "017", {}, Pair{{"int", "str"}}},
      {ResolverMode::Yaml11, "1:30", {}, Pair{{"int", "str"}}},
      {ResolverMode::Yaml11, "1_000.5", {}, Pair{{"float", "str"}}},
      {ResolverMode::Yaml11, "1e3", {}, Pair{}},
      {ResolverMode::Yaml11, "0o17", {}, Pair{}},  // str first: no warning
      {ResolverMode::Yaml11, "123456789012345678901234567890", {}, Pair{}},
      {ResolverMode::Yaml11, "<<", {}, Pair{}},
      {ResolverMode::Yaml12, "yes", {}, Pair{}},
      {ResolverMode::Yaml12, "017", {}, Pair{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yaml11_yaml12_difference(c.mode, c.text, ScalarStyle::Plain, c.tag), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quendrile
