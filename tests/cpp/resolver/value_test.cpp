/*
 * Checks the document value tree: counting nodes, equality, deep copies, the debug text and the
 * release of large trees. Trees are built with short helper functions, and the debug text doubles
 * as the failure message of the equality test. Several tests move values or change a copy after it
 * is made, because ownership is what they are about.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "build_values.hpp"
#include "resolver/value.hpp"

namespace quendrile {
namespace {

using namespace testing;

TEST(ValueCount, CountsEveryNode) {
  // The mapping, its key, the sequence and the two integers make 1 + 1 + 1 + 2 = 5. The mapping
  // entry itself is not a node, but a tag is: a tagged null counts as 2.
  EXPECT_EQ(count_value_nodes(Map(KV(S("a"), Seq(I(1), I(2))))), 5u);
  EXPECT_EQ(count_value_nodes(T("!t", N())), 2u);
  EXPECT_EQ(count_value_nodes(Seq()), 1u);
  EXPECT_EQ(value_node_count(Value::big_int("123")), 1u);
}

TEST(ValueEquals, ComparesKindAndContent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // Equality is by kind and stored fields, not by meaning. 12:00 at +60 minutes and 11:00 at
  // offset 0 are the same instant yet differ, as do an unset offset and an offset of 0. Mapping
  // order counts. Doubles follow the usual rules, so NaN is unequal to itself and 0.0 equals -0.0.
  Case cases[] = {
      {I(1), F(1.0), false},
      {I(1), Value::big_int("1"), false},
      {Value::big_int("1"), S("1"), false},
      {B(true), I(1), false},
      {N(), N(), true},
      {F(nan), F(nan), false},
      {F(0.0), F(-0.0), true},
      {S(std::string("a\0b", 3)), S(std::string("a\0c", 3)), false},
      {Value::timestamp(DateTime{2001, 1, 1, 12, 0, 0, 0, 60}),
       Value::timestamp(DateTime{2001, 1, 1, 11, 0, 0, 0, 0}), false},
      {Value::timestamp(DateTime{2001, 1, 1, 12, 0, 0, 0, {}}),
       Value::timestamp(DateTime{2001, 1, 1, 12, 0, 0, 0, 0}), false},
      {Value::timestamp(Date{2001, 1, 1}), Value::timestamp(DateTime{2001, 1, 1, 0, 0, 0, 0, {}}), false},
      {Value::timestamp(Date{2001, 1, 1}), Value::timestamp(Date{2001, 1, 1}), true},
      {Map(KV(S("a"), I(1)), KV(S("b"), I(2))), Map(KV(S("b"), I(2)), KV(S("a"), I(1))), false},
      {Map(KV(S("a"), I(1)), KV(S("b"), I(2))), Map(KV(S("a"), I(1)), KV(S("b"), I(2))), true},
      {Map(KV(S("a"), I(1))), Map(KV(S("a"), I(2))), false},
      {Seq(I(1), Seq(I(2))), Seq(I(1), Seq(I(2))), true},
      {Seq(I(1), Seq(I(2))), Seq(I(1), Seq(I(3))), false},
      {Seq(I(1)), Seq(I(1), I(1)), false},
      {T("!a", T("!b", I(1))), T("!a", T("!b", I(1))), true},
      {T("!a", I(1)), T("!b", I(1)), false},
      // A borrowed text is a string like any other.
      {Value::borrowed_string("a long text held elsewhere"), S("a long text held elsewhere"), true},
      {Value::borrowed_string("a"), S("b"), false},
      {Value::borrowed_string("1"), I(1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_equals(c.a, c.b), c.equal) << debug_value(c.a) << " vs " << debug_value(c.b);
    // The swapped call makes sure that the answer does not depend on which side is borrowed or
    // shorter.
    EXPECT_EQ(value_equals(c.b, c.a), c.equal) << debug_value(c.b) << " vs " << debug_value(c.a);
  }
}

TEST(ValueClone, CopiesDeeplyAndExactly) {
  Value original = Map(KV(S("list"), Seq(I(1), F(2.5), N(), B(false))),
                       KV(T("!k", S("key")), Value::big_int("-99999999999999999999")),
                       KV(Value::timestamp(Date{2002, 12, 14}), Merge()));
  // Spare room in the original makes the capacity check below meaningful: the copy must be sized
  // for its 3 entries, not for the 100 reserved.
  original.as_mapping()->reserve(100);
  Value copy = clone_value(original);
  EXPECT_TRUE(value_equals(copy, original));
  EXPECT_EQ(debug_value(copy), debug_value(original));
  EXPECT_EQ(copy.as_mapping()->capacity(), 3u);
  *(*copy.as_mapping())[0].value.as_sequence()->at(0).as_int() = 7;
  // The copy's first list item was just set to 7; the original must still hold 1, which fails if
  // the two share the nested sequence.
  EXPECT_EQ(*(*original.as_mapping())[0].value.as_sequence()->at(0).as_int(), 1);
}

TEST(ValueClone, OwnsBorrowedText) {
  std::string text = "a text that the copy must not point at";
  Value copy = clone_value(Seq(Value::borrowed_string(text)));
  // Overwriting with the same length changes the characters under the borrowed view, so a copy
  // that still pointed there would read as a row of x.
  text.assign(text.size(), 'x');
  ASSERT_NE((*copy.as_sequence())[0].as_string(), nullptr);
  EXPECT_EQ(*(*copy.as_sequence())[0].as_string(), "a text that the copy must not point at");
}

TEST(ValueDebug, WritesTheDiagnosticForm) {
  struct Case {
    Value value;
    std::string_view shown;
  };
  // Floats keep a mark of their kind, so 1.0 is not shown as 1, and negative zero keeps its sign.
  // A borrowed string prints exactly like an owned one. The lent text is a literal and so outlives
  // the value.
  Case cases[] = {
      {N(), "Null"},
      {B(true), "Bool(true)"},
      {I(-5), "Int(-5)"},
      {Value::big_int("123456789012345678901"), R"(BigInt("123456789012345678901"))"},
      {F(1.0), "Float(1.0)"},
      {F(1e16), "Float(1e16)"},
      {F(-0.0), "Float(-0.0)"},
      {F(std::numeric_limits<double>::quiet_NaN()), "Float(NaN)"},
      {F(-std::numeric_limits<double>::infinity()), "Float(-inf)"},
      {S("say \"hi\"\n"), R"(String("say \"hi\"\n"))"},
      {Value::borrowed_string("lent"), R"(String("lent"))"},
      {Value::timestamp(Date{2002, 12, 14}), "Timestamp(Date { year: 2002, month: 12, day: 14 })"},
      {Seq(I(1), N()), "Sequence([Int(1), Null])"},
      {Seq(), "Sequence([])"},
      {Map(), "Mapping([])"},
      {Map(KV(S("a"), Seq(I(1))), KV(N(), B(false))),
       R"(Mapping([(String("a"), Sequence([Int(1)])), (Null, Bool(false))]))"},
      {T("!t", Map(KV(I(1), I(2)))), R"(Tagged("!t", Mapping([(Int(1), Int(2))])))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_value(c.value), c.shown);
  }
}

TEST(ValueRelease, WideTreesAndMoves) {
  Mapping pairs;
  // Each pair adds three nodes, the integer key, the sequence and its string. With the mapping
  // itself that gives 3 * 1000000 + 1 = 3000001.
  for (int i = 0; i < 1000000; ++i) pairs.push_back(KV(I(i), Seq(S("x"))));
  Value wide = Value::mapping(std::move(pairs));
  EXPECT_EQ(count_value_nodes(wide), 3000001u);
  Value moved = std::move(wide);
  moved = Seq(I(1));  // the old tree is released by the assignment
  EXPECT_EQ(debug_value(moved), "Sequence([Int(1)])");
  // Release through drop_value is tried on the small tree; the wide one has already gone in the
  // assignment above.
  drop_value(std::move(moved));
}

}  // namespace
}  // namespace quendrile
