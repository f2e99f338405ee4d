// Equality of values as Python compares what loads returns: numbers by exact
// value whatever their kind or spelling, mappings whatever their order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "schema/instance.hpp"
#include "schema/value_equality.hpp"

namespace quendrile {
namespace {

// The sign "+", underscores and leading zeros drop out and zero loses its sign, so equal decimal
// integers get one spelling. Text without a digit, or in hexadecimal, has no canonical form.
TEST(CanonicalIntegerText, Spellings) {
  EXPECT_EQ(canonical_integer_text("+18_446_744_073_709_551_616"), "18446744073709551616");
  EXPECT_EQ(canonical_integer_text("-00012"), "-12");
  EXPECT_EQ(canonical_integer_text("-0"), "0");
  EXPECT_EQ(canonical_integer_text("0x10"), std::nullopt);
  EXPECT_EQ(canonical_integer_text("+"), std::nullopt);
  EXPECT_EQ(canonical_integer_text("_"), std::nullopt);
}

// Both sides are plain function pointers, so the lambdas in the table must capture nothing, and
// each value is built only when its row runs.
struct EqualityCase {
  Value (*a)();
  Value (*b)();
  bool equal;
};

Value big(const char* text) { return Value::big_int(text); }

// Equal exactly when both have an equality text and the texts agree.
bool values_equal(const Value& a, const Value& b) {
  const std::optional<std::string> left = equality_text(a);
  const std::optional<std::string> right = equality_text(b);
  // Comparing the optionals directly would call two values without a text equal, because nullopt
  // == nullopt holds. The NaN row expects false even for the same input on both sides.
  return left && right && *left == *right;
}

TEST(EqualityText, Table) {
  // The large numbers sit where a double loses integers. 9007199254740993 is 2^53 + 1 and would
  // round to 9007199254740992.0, and 2^64 + 1 would round to 2^64, so comparing through double
  // would wrongly report both pairs equal.
  const EqualityCase cases[] = {
      {[] { return Value::integer(1); }, [] { return Value::floating(1.0); }, true},
      {[] { return Value::integer(0); }, [] { return Value::floating(-0.0); }, true},
      {[] { return big("+18446744073709551616"); }, [] { return big("18_446_744_073_709_551_616"); }, true},
      {[] { return big("18446744073709551616"); }, [] { return Value::floating(18446744073709551616.0); }, true},
      {[] { return big("18446744073709551617"); }, [] { return Value::floating(18446744073709551616.0); }, false},
      {[] { return Value::integer(9007199254740993); }, [] { return Value::floating(9007199254740992.0); }, false},
      {[] { return big("-9223372036854775808"); }, [] { return Value::integer(INT64_MIN); }, true},
      {[] { return Value::boolean(true); }, [] { return Value::integer(1); }, false},
      {[] { return Value::string("1"); }, [] { return Value::integer(1); }, false},
      {[] { return Value::floating(NAN); }, [] { return Value::floating(NAN); }, false},
      {[] { return Value::floating(INFINITY); }, [] { return Value::floating(INFINITY); }, true},
      {[] { return Value::floating(0.1); }, [] { return Value::floating(0.1); }, true},
      {[] {
         // The two mappings differ in pair order and also in the kind of b's number, 2.0 against
         // 2, so number equality has to hold inside collections too.
         Mapping pairs;
         pairs.push_back({Value::string("a"), Value::integer(1)});
         pairs.push_back({Value::string("b"), Value::floating(2.0)});
         return Value::mapping(std::move(pairs));
       },
       [] {
         Mapping pairs;
         pairs.push_back({Value::string("b"), Value::integer(2)});
         pairs.push_back({Value::string("a"), Value::integer(1)});
         return Value::mapping(std::move(pairs));
       },
       true},
      {[] {
         // Joined without boundaries, both sequences would read "abc", so the equality text has to
         // mark where each item ends.
         Sequence items;
         items.push_back(Value::string("ab"));
         items.push_back(Value::string("c"));
         return Value::sequence(std::move(items));
       },
       [] {
         Sequence items;
         items.push_back(Value::string("a"));
         items.push_back(Value::string("bc"));
         return Value::sequence(std::move(items));
       },
       false},
  };
  for (const EqualityCase& c : cases) {
    const Value a = c.a();
    const Value b = c.b();
    EXPECT_EQ(values_equal(a, b), c.equal) << debug_value(a) << " vs " << debug_value(b);
    EXPECT_EQ(values_equal(b, a), c.equal) << debug_value(b) << " vs " << debug_value(a);
  }
}

TEST(EqualityText, DeepValuesDoNotExhaustTheStack) {
  Value a;
  Value b;
  // Each round moves the value so far into a new one-item sequence, giving 200,000 levels without
  // copying the nest. Building the texts must not recurse once per level, and neither may the
  // destruction of a and b when the test ends.
  for (int i = 0; i < 200'000; ++i) {
    Sequence outer_a;
    outer_a.push_back(std::move(a));
    a = Value::sequence(std::move(outer_a));
    Sequence outer_b;
    outer_b.push_back(std::move(b));
    b = Value::sequence(std::move(outer_b));
  }
  EXPECT_TRUE(values_equal(a, b));
}

TEST(InstanceAsI128, Bounds) {
  const auto read = [](const char* text) {
    Instance instance;
    instance.kind = ValueKind::BigInt;
    instance.text = text;
    return instance_as_i128(instance);
  };
  // The lowest value is -2^127, whose magnitude is one more than the maximum. A parser that first
  // collects a positive number and then negates it would overflow here.
  EXPECT_EQ(read("-170141183460469231731687303715884105728"), std::numeric_limits<absl::int128>::min());
  EXPECT_EQ(read("170141183460469231731687303715884105727"), std::numeric_limits<absl::int128>::max());
  // One past the maximum gives no result instead of wrapping round or being clamped.
  EXPECT_EQ(read("170141183460469231731687303715884105728"), std::nullopt);
  EXPECT_EQ(read("1_000"), absl::int128(1000));
  EXPECT_EQ(read("-"), std::nullopt);
  // A bad character rejects the whole text; the leading 12 is not returned.
  EXPECT_EQ(read("12a"), std::nullopt);
}

}  // namespace
}  // namespace quendrile
