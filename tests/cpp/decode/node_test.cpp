// Nodes: properties, tag expansion, scalars, anchors and aliases.
#include <gtest/gtest.h>

#include "decode/tags.hpp"
#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

class NodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(NodeTest, Decodes) { EXPECT_EQ(decode_summary(GetParam().text), GetParam().expected) << GetParam().text; }

// Of two tags the later one stands, unlike two anchors, which are an error. A core tag written
// with "!!" acts on the scalar and disappears, but the same tag in verbatim form is kept as a
// wrapper. Where the text does not fit the tag, the result is a string: an empty !!int gives "",
// not 0.
INSTANTIATE_TEST_SUITE_P(
    Tags, NodeTest,
    ::testing::Values(
        Case{"!a !b x", R"(Tagged("!b", String("x")))"},
        Case{"! x", R"(Tagged("!", String("x")))"},
        Case{"!!int 5", "Int(5)"},
        Case{"!!str 5", R"(String("5"))"},
        Case{"!!binary abc", R"(String("abc"))"},
        Case{"!<tag:yaml.org,2002:str> x", R"(Tagged("!<tag:yaml.org,2002:str>", String("x")))"},
        Case{"!e!x 1", "error: undefined tag handle: !e! @1:1"},
        // Core tags on collections are dropped; custom ones wrap them.
        Case{"!!map {a: 1}", R"(Mapping([(String("a"), Int(1))]))"},
        Case{"!!seq [a]", R"(Sequence([String("a")]))"},
        Case{"!t [a]", R"(Tagged("!t", Sequence([String("a")])))"},
        Case{"key: !foo\n- a\n- b", R"(Mapping([(String("key"), Tagged("!foo", Sequence([String("a"), String("b")])))]))"},
        Case{"key: !foo\n  - a\n  - b", R"(Mapping([(String("key"), Tagged("!foo", Sequence([String("a"), String("b")])))]))"},
        // Tagged empty nodes read the empty text through their tag.
        Case{"a: !!str", R"(Mapping([(String("a"), String(""))]))"},
        Case{"a: !!null", R"(Mapping([(String("a"), Null)]))"},
        Case{"a: !!int", R"(Mapping([(String("a"), String(""))]))"},
        Case{"a: !foo", R"(Mapping([(String("a"), Tagged("!foo", String("")))]))"},
        Case{"[!foo , b]", R"(Sequence([Tagged("!foo", String("")), String("b")]))"}));

// An anchor counts only once its node is complete, so in "&a [*a]" the alias is unknown. The same
// rule explains the last case: the inner *a still means 1, and the final *a means the finished
// list [1]. In "[&x !t *y]" the misplaced properties are reported, at the alias in column 8,
// although y is not defined either.
INSTANTIATE_TEST_SUITE_P(
    AnchorsAndAliases, NodeTest,
    ::testing::Values(
        Case{"&a &b x", "error: a node cannot have two anchors @1:4"},
        Case{"*a", "error: unknown alias: *a @1:1"},
        Case{"&a [*a]", "error: unknown alias: *a @1:5"},
        Case{"[&a 1, &a 2, *a]", "Sequence([Int(1), Int(2), Int(2)])"},
        Case{"[&x !t *y]", "error: an alias node cannot have an anchor or tag @1:8"},
        Case{"[!t *y]", "error: an alias node cannot have an anchor or tag @1:5"},
        // An alias copies the tag wrapper with its value.
        Case{"[&a !t {k: v}, *a]",
             R"(Sequence([Tagged("!t", Mapping([(String("k"), String("v"))])), Tagged("!t", Mapping([(String("k"), String("v"))]))]))"},
        // An anchored empty node is null; an alias of a whole collection
        // copies it; a redefinition inside the anchored node refers to the
        // earlier definition.
        Case{"a: &e\nb: *e", R"(Mapping([(String("a"), Null), (String("b"), Null)]))"},
        Case{"- &s [1, [2]]\n- *s", "Sequence([Sequence([Int(1), Sequence([Int(2)])]), Sequence([Int(1), Sequence([Int(2)])])])"},
        Case{"- &a 1\n- &a [*a]\n- *a", "Sequence([Int(1), Sequence([Int(1)]), Sequence([Int(1)])])"}));

// Hex literals are converted, also past 64 bits: 0x1F is 31, and a 1 with sixteen zeros becomes
// the decimal text of 2 to the power 64.
INSTANTIATE_TEST_SUITE_P(
    Scalars, NodeTest,
    ::testing::Values(
        Case{"[~, true, 0x1F, 1.5, .inf, '1']", R"(Sequence([Null, Bool(true), Int(31), Float(1.5), Float(inf), String("1")]))"},
        Case{"[0x10000000000000000, 123456789012345678901234]",
             R"(Sequence([BigInt("18446744073709551616"), BigInt("123456789012345678901234")]))"},
        // A plain "<<" outside a mapping key is the string "<<".
        Case{"[<<]", R"(Sequence([String("<<")]))"}));

TEST(NodeTimestamps, OnlyUntaggedPlainScalarsAreTried) {
  DecodeSwitches switches{.timestamps = true};
  // Only the first item becomes a Timestamp. Even the !!timestamp tag leaves a string, and month
  // 13 makes the last item fall back to one without an error.
  EXPECT_EQ(decode_summary("[2001-12-14, '2001-12-14', !!str 2001-12-14, !!timestamp 2001-12-14, 2001-13-01]", switches),
            R"(Sequence([Timestamp(Date { year: 2001, month: 12, day: 14 }), String("2001-12-14"), String("2001-12-14"), )"
            R"(String("2001-12-14"), String("2001-13-01")]))");
  // With the default switches the same plain date stays a string.
  EXPECT_EQ(decode_summary("2001-12-14"), R"(String("2001-12-14"))");
}

TEST(NodeWarnings, Yaml11DifferencesAreWarned) {
  DecodeSwitches switches{.warn_yaml11 = true};
  // Keys and values are both checked. The quoted 'yes' gives no warning, but the plain one under
  // !!bool does, placed at the scalar in column 11 and not at its tag.
  EXPECT_EQ(decode_warnings("yes: on\nq: 'yes'\nt: !!bool yes\n", switches, ResolverMode::Yaml11),
            "YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column 1 | "
            "YAML 1.1 syntax 'on' resolves as bool in 1.1 but str in 1.2 at line 1, column 6 | "
            "YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 3, column 11");
  // Warnings need both the switch and the 1.1 mode; either one alone gives none.
  EXPECT_EQ(decode_warnings("yes: on\n", switches, ResolverMode::Yaml12), "");
  EXPECT_EQ(decode_warnings("yes: on\n", {}, ResolverMode::Yaml11), "");
}

TEST(TagExpansion, HandlesAndPrefixes) {
  TagHandles handles;
  handles.emplace("!e!", "urn:e:");
  struct Row {
    std::string_view tag;
    std::string_view expected;
  };
  // "!!" expands without an entry in the table. A handle with nothing after it gives the bare
  // prefix, and a verbatim tag stays as written even when a known handle stands inside it.
  for (Row row : {Row{"!e!x", "urn:e:x"}, Row{"!e!", "urn:e:"}, Row{"!!int", "tag:yaml.org,2002:int"},
                  Row{"!x", "!x"}, Row{"!", "!"}, Row{"!<!e!x>", "!<!e!x>"}}) {
    auto expanded = expand_tag(row.tag, handles, Span{});
    ASSERT_TRUE(expanded) << row.tag;
    EXPECT_EQ(*expanded, row.expected) << row.tag;
  }
  // Must follow the loop, whose rows expect "!x" and "!" to come back unchanged while the table
  // has no "!" entry.
  handles.emplace("!", "urn:primary:");
  EXPECT_EQ(expand_tag("!x", handles, Span{}).value(), "urn:primary:x");
  // The "!" entry does not stand in for a named handle that is missing.
  EXPECT_EQ(expand_tag("!f!x", handles, Span{0, 2, 3, 9}).error().message, "undefined tag handle: !f!");
  EXPECT_TRUE(is_custom_tag("!"));
  // Agrees with the Tags suite above, where this verbatim tag stays wrapped around its value.
  EXPECT_TRUE(is_custom_tag("!<tag:yaml.org,2002:str>"));
  EXPECT_FALSE(is_custom_tag("tag:yaml.org,2002:str"));
}

}  // namespace
}  // namespace quendrile::testing
