// Complex-key and duplicate-key checks.
#include <gtest/gtest.h>

#include <cmath>

#include "decode/exact_integer.hpp"
#include "decode/key_checks.hpp"
#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

// Checks how the decoder treats repeated keys and collections used as keys. Two parameterised
// suites share this type and run each text under one fixed set of switches; single tests then
// combine switches, change the resolver mode or turn timestamps on. The last two tests go below
// the decoder and pin the canonical key texts and the exact digits of large floats, the forms in
// which keys like 1 and 1.0 come out alike.
struct Case {
  const char* text;
  const char* expected;
};

// Each set turns on one check and leaves the other switches at their defaults, so a result in a
// suite can be put down to that check.
const DecodeSwitches kDuplicateError{.duplicate_keys_error = true};
const DecodeSwitches kDuplicateWarn{.duplicate_keys_warn = true};
const DecodeSwitches kRejectComplex{.reject_complex_keys = true};

// The suites need a fixture class each, because a TEST_P body runs for all the cases instantiated
// on its fixture, and the two bodies use different switches.
class DuplicateKeyError : public ::testing::TestWithParam<Case> {};

TEST_P(DuplicateKeyError, Decodes) {
  EXPECT_EQ(decode_summary(GetParam().text, kDuplicateError), GetParam().expected) << GetParam().text;
}

// The position in an error is that of the later key, while the name is its resolved value and not
// its spelling: .NaN is reported as .nan, and 9.223372036854775808e18 as 9.223372036854776e+18.
// Cases that expect a Mapping or Sequence show keys that must not collide.
INSTANTIATE_TEST_SUITE_P(
    Keys, DuplicateKeyError,
    ::testing::Values(
        Case{"a: 1\na: 2", "error: duplicate mapping key: a @2:1 [duplicate]"},
        Case{"1: x\n1.0: y", "error: duplicate mapping key: 1.0 @2:1 [duplicate]"},
        Case{"true: x\n1: y", "error: duplicate mapping key: 1 @2:1 [duplicate]"},
        Case{"-0.0: x\n0: y", "error: duplicate mapping key: 0 @2:1 [duplicate]"},
        Case{".nan: x\n.NaN: y", "error: duplicate mapping key: .nan @2:1 [duplicate]"},
        Case{"{~: x, null: y}", "error: duplicate mapping key: null @1:8 [duplicate]"},
        Case{"? [1, {a: 2}]\n: x\n? [1.0, {a: 2}]\n: y",
             "error: duplicate mapping key: [1.0, {a: 2}] @3:3 [duplicate]"},
        // Without hooks a custom tag does not change the key; the key is
        // placed at its content, after its properties.
        Case{"!t a: x\n!t a: y", "error: duplicate mapping key: a @2:4 [duplicate]"},
        Case{"!t a: x\n!u a: y", "error: duplicate mapping key: a @2:4 [duplicate]"},
        Case{"!t a: x\na: y", "error: duplicate mapping key: a @2:1 [duplicate]"},
        Case{"!<tag:yaml.org,2002:str> a: x\na: y", "error: duplicate mapping key: a @2:1 [duplicate]"},
        Case{"? !t [a]\n: x\n? [a]\n: y", "error: duplicate mapping key: [a] @3:3 [duplicate]"},
        Case{"?\n: x\n?\n: y", "error: duplicate mapping key: null @3:1 [duplicate]"},
        // Big integers and integral floats that Python reads as one int.
        Case{"+18446744073709551616: x\n18446744073709551616: y",
             "error: duplicate mapping key: 18446744073709551616 @2:1 [duplicate]"},
        Case{"1e19: x\n10000000000000000000: y",
             "error: duplicate mapping key: 10000000000000000000 @2:1 [duplicate]"},
        Case{"-1e19: x\n-10000000000000000000: y",
             "error: duplicate mapping key: -10000000000000000000 @2:1 [duplicate]"},
        Case{"9223372036854775808: x\n9.223372036854775808e18: y",
             "error: duplicate mapping key: 9.223372036854776e+18 @2:1 [duplicate]"},
        // Keys that Python keeps apart.
        Case{"'1': x\n1: y", R"(Mapping([(String("1"), String("x")), (Int(1), String("y"))]))"},
        Case{"1e19: x\n10000000000000000001: y",
             R"(Mapping([(Float(1e19), String("x")), (BigInt("10000000000000000001"), String("y"))]))"},
        Case{"1.5: x\n1.50001: y", R"(Mapping([(Float(1.5), String("x")), (Float(1.50001), String("y"))]))"},
        // Each mapping has its own key set, and merge keys may repeat.
        Case{"a: {k: 1}\nb: {k: 2}", R"(Mapping([(String("a"), Mapping([(String("k"), Int(1))])), (String("b"), Mapping([(String("k"), Int(2))]))]))"},
        Case{"- &a {x: 1}\n- &b {y: 2}\n- <<: *a\n  <<: *b",
             R"(Sequence([Mapping([(String("x"), Int(1))]), Mapping([(String("y"), Int(2))]), Mapping([(String("x"), Int(1)), (String("y"), Int(2))])]))"}));

TEST(DuplicateKeyModes, BigIntegerSeparatorsUnderYaml11) {
  // Both keys are 2 to the power 64, too big for Int. The mode has to be given because underscores
  // inside integers belong to YAML 1.1, and the helper defaults to 1.2.
  EXPECT_EQ(decode_summary("18_446_744_073_709_551_616: x\n18446744073709551616: y", kDuplicateError, ResolverMode::Yaml11),
            "error: duplicate mapping key: 18446744073709551616 @2:1 [duplicate]");
}

TEST(DuplicateKeyModes, TimestampsCompareAsPythonDatetimes) {
  // Timestamps must be on: as plain strings the two spellings below would differ and no duplicate
  // would be found.
  DecodeSwitches switches{.duplicate_keys_error = true, .timestamps = true};
  // The same instant under two offsets is one key; a date, a datetime
  // without offset and one with offset never are.
  std::string same_instant = decode_summary("2001-12-14T21:59:43.1-05:00: x\n2001-12-15 02:59:43.10 +0: y", switches);
  // 21:59:43.1 at five hours behind UTC is 02:59:43.1 on the next day, and .1 and .10 are both
  // 100000 microseconds. The message shows the key in UTC.
  EXPECT_EQ(same_instant, "error: duplicate mapping key: 2001-12-15T02:59:43.100000+00:00 @2:1 [duplicate]");
  // The third pair differs by a single microsecond, which is enough to keep the keys apart.
  for (const char* text : {"2001-12-15 02:59:43: x\n2001-12-15T02:59:43Z: y", "2001-12-15: x\n2001-12-15 00:00:00: y",
                           "2001-12-15T02:59:43Z: x\n2001-12-15T02:59:43.000001Z: y"}) {
    // Only the start of the summary is compared, since all that matters is that decoding gave a
    // mapping and no error.
    EXPECT_TRUE(decode_summary(text, switches).starts_with("Mapping(")) << text;
  }
}

TEST(DuplicateKeyModes, WarnErrorAndNeither) {
  EXPECT_EQ(decode_warnings("a: 1\na: 2\nb: {1: x, 1.0: y}", kDuplicateWarn),
            "duplicate mapping key 'a' at line 2, column 1; keeping the last value | "
            "duplicate mapping key '1.0' at line 3, column 11; keeping the last value");
  // Despite the wording of the warning, the decoded mapping still holds both pairs in order;
  // picking the last value is left to whoever reads them.
  EXPECT_EQ(decode_summary("a: 1\na: 2", kDuplicateWarn), R"(Mapping([(String("a"), Int(1)), (String("a"), Int(2))]))");
  DecodeSwitches both{.duplicate_keys_error = true, .duplicate_keys_warn = true};
  // With both switches on, the error wins and no value is returned.
  EXPECT_EQ(decode_summary("a: 1\na: 2", both), "error: duplicate mapping key: a @2:1 [duplicate]");
  EXPECT_EQ(decode_summary("a: 1\na: 2"), R"(Mapping([(String("a"), Int(1)), (String("a"), Int(2))]))");
}

TEST(DuplicateKeyModes, ValueFailureIsReportedBeforeTheKeyCheck) {
  // The second key is already a repeat, yet the error names the alias at column 4. The value is
  // thus decoded before its key is compared.
  EXPECT_EQ(decode_summary("a: 1\na: *missing", kDuplicateError), "error: unknown alias: *missing @2:4");
}

class ComplexKey : public ::testing::TestWithParam<Case> {};

TEST_P(ComplexKey, Decodes) {
  EXPECT_EQ(decode_summary(GetParam().text, kRejectComplex), GetParam().expected) << GetParam().text;
}

// These errors point at the start of the entry, so at the "?" of an explicit key: "[? {a: 1} : x]"
// reports column 2, not the mapping at column 4. An alias counts as what it refers to. A custom
// tag hides the collection, so a tagged sequence passes, as does a sequence that is not a key.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComplexKey,
    ::testing::Values(
        Case{"? [a]\n: 1", "error: complex mapping key (a sequence used as a key) @1:1 [complex]"},
        Case{"[{a: 1}: x]", "error: complex mapping key (a mapping used as a key) @1:2 [complex]"},
        Case{"[? {a: 1} : x]", "error: complex mapping key (a mapping used as a key) @1:2 [complex]"},
        Case{"x: 1\n[a, b]: c", "error: complex mapping key (a sequence used as a key) @2:1 [complex]"},
        Case{"- &s [a]\n- {*s : x}", "error: complex mapping key (a sequence used as a key) @2:4 [complex]"},
        Case{"? !t [a]\n: 1", R"(Mapping([(Tagged("!t", Sequence([String("a")])), Int(1))]))"},
        Case{"[a, b]", R"(Sequence([String("a"), String("b")]))"}));

TEST(ComplexKeyModes, ComplexCheckComesBeforeDuplicateCheck) {
  DecodeSwitches both{.duplicate_keys_error = true, .reject_complex_keys = true};
  // The first pair is refused at 1:1, before there is a second key to compare it with.
  EXPECT_EQ(decode_summary("? [a]\n: 1\n? [a]\n: 2", both),
            "error: complex mapping key (a sequence used as a key) @1:1 [complex]");
}

TEST(DuplicateKeyText, CanonicalForms) {
  struct Row {
    Value key;
    std::string_view text;
  };
  // Strings carry their length in bytes: "héllo" has five letters but six bytes in UTF-8.
  // Datetimes with an offset become minutes since 1970 in UTC, then seconds and microseconds: 2
  // January 00:30 is minute 1470, less an offset of 60 gives 1410. In the last row the offset of
  // one minute pushes the time before year 1, so the count must not rely on a valid calendar date.
  Row rows[] = {
      {Value::null(), "null"},
      {Value::boolean(true), "n:1"},
      {Value::integer(-5), "n:-5"},
      {Value::big_int("+18_446_744_073_709_551_616"), "n:18446744073709551616"},
      {Value::floating(1.5), "f:1.5"},
      {Value::floating(1e-7), "f:0.0000001"},
      {Value::floating(-2.5e-3), "f:-0.0025"},
      {Value::floating(123456.789), "f:123456.789"},
      {Value::floating(-INFINITY), "f:-inf"},
      {Value::floating(0x1p64), "n:18446744073709551616"},
      {Value::floating(-0.0), "n:0"},
      {Value::string("héllo"), "s:6:héllo"},
      {Value::timestamp(Date{2002, 12, 14}), "ts:2002-12-14"},
      {Value::timestamp(DateTime{1970, 1, 2, 0, 30, 5, 7, 60}), "ts:@1410:5.7"},
      {Value::timestamp(DateTime{1, 1, 1, 0, 0, 0, 0, 1}), "ts:@-1035593281:0.0"},
  };
  for (const Row& row : rows) EXPECT_EQ(duplicate_key_text(row.key), row.text) << debug_value(row.key);
}

TEST(ExactInteger, MatchesPythonIntOfTheFloat) {
  // Expected texts from Python's int(float).
  struct Row {
    double x;
    std::string_view text;
  };
  // 2 to the power 63 is the first value past the Int range. 1e23 has no exact double, so the
  // digits must be those of the nearest one, not a 1 with 23 zeros. The long row is the largest
  // finite double.
  for (Row row : {Row{0x1p63, "9223372036854775808"}, Row{-0x1p63, "-9223372036854775808"},
                  Row{1e23, "99999999999999991611392"}, Row{0x1.fffffffffffffp1023,
                  "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
                  "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
                  "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
                  "168738177180919299881250404026184124858368"},
                  Row{123.0, "123"}}) {
    // A fresh string for each row, because the function appends to what is there.
    std::string out;
    append_exact_integer(out, row.x);
    EXPECT_EQ(out, row.text) << row.x;
  }
}

}  // namespace
}  // namespace quendrile::testing
