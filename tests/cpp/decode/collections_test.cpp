// Block, flow and indentless collections.
#include <gtest/gtest.h>

#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

// A YAML text and the debug form of its decoded value, or "error: " with the message and a 1-based
// line:column.
struct Case {
  const char* text;
  const char* expected;
};

class CollectionTest : public ::testing::TestWithParam<Case> {};

TEST_P(CollectionTest, Decodes) {
  EXPECT_EQ(decode_summary(GetParam().text), GetParam().expected) << GetParam().text;
}

// A bare dash is a Null item, while a trailing comma in a flow sequence adds nothing. A pair
// inside a flow sequence decodes to its own one-entry mapping, with Null for a missing key or
// value.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CollectionTest,
    ::testing::Values(
        Case{"- a\n-\n- b", R"(Sequence([String("a"), Null, String("b")]))"},
        Case{"-\n-", "Sequence([Null, Null])"},
        Case{"[a, b, ]", R"(Sequence([String("a"), String("b")]))"},
        Case{"[a: 1, b]", R"(Sequence([Mapping([(String("a"), Int(1))]), String("b")]))"},
        Case{"[: b]", R"(Sequence([Mapping([(Null, String("b"))])]))"},
        Case{"[? a : b]", R"(Sequence([Mapping([(String("a"), String("b"))])]))"},
        Case{"[? a]", R"(Sequence([Mapping([(String("a"), Null)])]))"},
        // Single-pair mappings never count as duplicates of one another.
        Case{"[a: 1, a: 2]", R"(Sequence([Mapping([(String("a"), Int(1))]), Mapping([(String("a"), Int(2))])]))"}));

// Repeated keys are both kept, in source order, and collections may be keys. A sequence at its
// key's own indentation is still that key's value and ends at the next key. In "&k a: *k" the
// anchor belongs to the key, not to the mapping, so the alias gives "a".
INSTANTIATE_TEST_SUITE_P(
    Mappings, CollectionTest,
    ::testing::Values(
        Case{"{a, b: c}", R"(Mapping([(String("a"), Null), (String("b"), String("c"))]))"},
        Case{"{a: 1, a: 2}", R"(Mapping([(String("a"), Int(1)), (String("a"), Int(2))]))"},
        Case{"a:\n- x\n- y\nb: z",
             R"(Mapping([(String("a"), Sequence([String("x"), String("y")])), (String("b"), String("z"))]))"},
        Case{"a:\n- x\n-\nb:", R"(Mapping([(String("a"), Sequence([String("x"), Null])), (String("b"), Null)]))"},
        Case{"? a\n? b\n: c", R"(Mapping([(String("a"), Null), (String("b"), String("c"))]))"},
        Case{"? - x\n: 1", R"(Mapping([(Sequence([String("x")]), Int(1))]))"},
        Case{"? a: 1\n: 2", R"(Mapping([(Mapping([(String("a"), Int(1))]), Int(2))]))"},
        Case{"[a, b]: c", R"(Mapping([(Sequence([String("a"), String("b")]), String("c"))]))"},
        Case{"&k a: *k", R"(Mapping([(String("a"), String("a"))]))"},
        Case{"a: 1\nb", "error: expected ':' after mapping key @2:1"},
        Case{"a: 1\n- b", "error: a block collection cannot be a mapping key @2:1"}));

}  // namespace
}  // namespace quendrile::testing
