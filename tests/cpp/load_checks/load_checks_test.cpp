/*
 * Tests the checks run on parsed YAML trees: repeated mapping keys, reported as one finding or as
 * a list of warnings, and plain scalars whose type differs between YAML 1.1 and 1.2. Trees are
 * built by hand, so positions exist only where a test sets them. The duplicate checks need an
 * anchor index made from the same roots beforehand, since an alias key is judged by the value it
 * refers to. Two tests guard cost and stack depth on very large input.
 */
#include <gtest/gtest.h>

#include "../support/node_builders.hpp"
#include "../support/small_stack.hpp"
#include "directives/load_checks.hpp"

namespace quendrile {
namespace {

using namespace build;

// Indexes the root as a single document and asks for the first finding. The index is gone when the
// tests read the result, so a finding must not point into it.
std::optional<DuplicateKeyFinding> first_duplicate(const YamlNode& root, ResolverMode mode = ResolverMode::Yaml12) {
  AnchorIndex index = index_documents(std::span(&root, 1));
  return find_duplicate_key(root, mode, index);
}

std::vector<std::string> warnings_of(const YamlNode& root, ResolverMode mode = ResolverMode::Yaml12) {
  AnchorIndex index = index_documents(std::span(&root, 1));
  return duplicate_key_warnings(std::span(&root, 1), mode, index);
}

TEST(DuplicateKeys, ErrorAndWarningTexts) {
  YamlNode root = mapping(pairs(at(0, 0, scalar("a")), scalar("1"), at(1, 0, scalar("a")), scalar("2")));
  std::optional<DuplicateKeyFinding> finding = first_duplicate(root);
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->message, "duplicate mapping key: a");
  EXPECT_EQ(finding->span.line, 1u);
  EXPECT_EQ(finding->span.column, 0u);
  EXPECT_EQ(warnings_of(root),
            std::vector<std::string>{"duplicate mapping key 'a' at line 2, column 1; keeping the last value"});
}

// Keys that Python folds into one dict key, and keys it keeps apart.
TEST(DuplicateKeys, KeysCountAsOneWhenPythonFoldsThem) {
  // Owns its two key nodes and is not const in the loop, because they are moved into the mapping
  // under test.
  struct Row {
    const char* name;
    YamlNode first;
    YamlNode second;
    bool duplicate;
    ResolverMode mode = ResolverMode::Yaml12;
  };
  // Numbers compare by exact value across types, as in Python, where 1, 1.0 and True are one dict
  // key. The float written as 2^64 therefore equals that integer, while 0.1 and its near neighbour
  // differ. A mapping used as a key compares as the sequence of its pairs, so {a: b} equals [[a,
  // b]]. The two timestamps name one instant: 21:59 at five hours behind UTC is 2:59 UTC on the
  // next day, which only counts when the mode reads them as timestamps.
  Row rows[] = {
      {"int and float", scalar("1"), scalar("1.0"), true},
      {"int and hex", scalar("1"), scalar("0x1"), true},
      {"int and bool", scalar("1"), scalar("true"), true},
      {"zero and negative zero float", scalar("0"), scalar("-0.0"), true},
      {"quoted and plain", scalar("1", ScalarStyle::DoubleQuoted), scalar("1"), false},
      {"string tag on a number", tagged("!!str", scalar("1")), scalar("1", ScalarStyle::SingleQuoted), true},
      {"two empty keys", empty(), empty(), true},
      {"empty key and null", empty(), scalar("~"), true},
      {"big int with a plus sign", scalar("+123456789012345678901234567890"),
       scalar("123456789012345678901234567890"), true},
      {"big int with separators (1.1)", scalar("123_456_789_012_345_678_901"), scalar("123456789012345678901"), true,
       ResolverMode::Yaml11},
      {"big int hex and decimal", scalar("0x1000000000000000000"), scalar("4722366482869645213696"), true},
      {"float of 2^64 and its int", scalar("1.8446744073709551616e19"), scalar("18446744073709551616"), true},
      {"float of 2^63 and its int", scalar("9223372036854775808.0"), scalar("9223372036854775808"), true},
      {"close floats stay apart", scalar("0.1"), scalar("0.10000000000000002"), false},
      {"sequence and same items", sequence(items(scalar("1"), scalar("a"))),
       sequence(items(scalar("1.0"), scalar("a", ScalarStyle::SingleQuoted))), true},
      {"mapping and the sequence of its pairs", mapping(pairs(scalar("a"), scalar("b"))),
       sequence(items(sequence(items(scalar("a"), scalar("b"))))), true},
      {"sequences of different length", sequence(items(scalar("1"))), sequence(items(scalar("1"), scalar("1"))), false},
      {"timestamps at one instant (strict 1.1)", scalar("2001-12-14t21:59:43.10-05:00"),
       scalar("2001-12-15 2:59:43.10Z"), true, ResolverMode::Yaml11Strict},
      {"timestamps are text under 1.2", scalar("2001-12-14t21:59:43.10-05:00"), scalar("2001-12-15 2:59:43.10Z"),
       false},
  };
  for (Row& row : rows) {
    // The two values differ, so a finding can only come from the keys.
    YamlNode root = mapping(pairs(std::move(row.first), scalar("x"), std::move(row.second), scalar("y")));
    EXPECT_EQ(first_duplicate(root, row.mode).has_value(), row.duplicate) << row.name;
  }
}

TEST(DuplicateKeys, AliasKeysMeanTheirDefinition) {
  // - &a x
  // - {*a: 1, x: 2}          duplicate: *a is x
  // - &a 1
  // - {*a: 1, &a 2: 0, *a: 2}  the third key (2) repeats the second, not the first (1)
  YamlNode root = sequence(items(anchored("a", scalar("x")), mapping(pairs(alias("a"), scalar("1"), scalar("x"), scalar("2")))));
  std::optional<DuplicateKeyFinding> finding = first_duplicate(root);
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->message, "duplicate mapping key: x");

  YamlNode redefined = sequence(items(anchored("a", scalar("1")),
                                      mapping(pairs(alias("a"), scalar("1"), anchored("a", scalar("2")), scalar("0"),
                                                    alias("a"), scalar("2")))));
  EXPECT_EQ(warnings_of(redefined),
            std::vector<std::string>{
                "duplicate mapping key '2' at line 1, column 1; keeping the last value"});
}

// A plain << asks for a merge and is not an ordinary key, and the !!merge tag gives it the same
// meaning. Quotes turn it into a string, and the quote style does not matter, so the second
// mapping has one key twice.
TEST(DuplicateKeys, MergeKeysMayRepeatQuotedOnesMayNot) {
  YamlNode merges = mapping(pairs(scalar("<<"), empty(), tagged("!!merge", scalar("<<")), empty(), scalar("<<"), empty()));
  EXPECT_FALSE(first_duplicate(merges));
  YamlNode quoted = mapping(pairs(scalar("<<", ScalarStyle::SingleQuoted), empty(), scalar("<<", ScalarStyle::DoubleQuoted), empty()));
  EXPECT_TRUE(first_duplicate(quoted));
}

// The message shows the key's resolved value in flow form, not its source text: {true: null}
// stands for a pair written once as true with an empty value and once as True with a tilde.
TEST(DuplicateKeys, ShownKeysOfEveryKind) {
  YamlNode empties = mapping(pairs(empty(), scalar("1"), empty(), scalar("2")));
  EXPECT_EQ(first_duplicate(empties)->message, "duplicate mapping key: null");
  YamlNode lists = mapping(pairs(sequence(items(scalar("a"))), scalar("1"), sequence(items(scalar("a"))), scalar("2")));
  EXPECT_EQ(first_duplicate(lists)->message, "duplicate mapping key: [a]");
  YamlNode maps = mapping(pairs(mapping(pairs(scalar("true"), empty())), scalar("1"),
                                mapping(pairs(scalar("True"), scalar("~"))), scalar("2")));
  EXPECT_EQ(first_duplicate(maps)->message, "duplicate mapping key: {true: null}");
}

TEST(DuplicateKeys, OrderOfFindings) {
  // {x: {b: 1, b: 2}, a: 1, a: 2, y: {c: 1, c: 2}}: the outer repeat of a
  // comes after the repeat inside x and before the one inside y.
  YamlNode root = mapping(pairs(scalar("x"), mapping(pairs(scalar("b"), scalar("1"), scalar("b"), scalar("2"))),
                                scalar("a"), scalar("1"), scalar("a"), scalar("2"), scalar("y"),
                                mapping(pairs(scalar("c"), scalar("1"), scalar("c"), scalar("2")))));
  std::vector<std::string> warnings = warnings_of(root);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_TRUE(warnings[0].starts_with("duplicate mapping key 'b'"));
  EXPECT_TRUE(warnings[1].starts_with("duplicate mapping key 'a'"));
  EXPECT_TRUE(warnings[2].starts_with("duplicate mapping key 'c'"));
  // The single finding follows the same order as the warnings, so it matches the first of them
  // although a nested mapping holds it.
  EXPECT_EQ(first_duplicate(root)->message, "duplicate mapping key: b");
}

// The first document has no repeat, so the search has to move on to the second. The third adds to
// the warnings but must not replace the first finding.
TEST(DuplicateKeys, FirstFindingAcrossDocuments) {
  std::vector<YamlNode> roots = documents(mapping(pairs(scalar("a"), scalar("1"))),
                                          mapping(pairs(scalar("b"), scalar("1"), scalar("b"), scalar("2"))),
                                          mapping(pairs(scalar("c"), scalar("1"), scalar("c"), scalar("2"))));
  AnchorIndex index = index_documents(roots);
  EXPECT_EQ(first_duplicate_key_in_documents(roots, ResolverMode::Yaml12, index)->message, "duplicate mapping key: b");
  // The same index serves both calls, as it covers all three documents.
  EXPECT_EQ(duplicate_key_warnings(roots, ResolverMode::Yaml12, index).size(), 2u);
}

// A huge anchored list used as the key of many entries: each entry must cost
// a lookup, not a walk of the list.
TEST(DuplicateKeys, AliasKeysOfAHugeDefinitionStayCheap) {
  // Walking the list for each of the 20000 alias keys would mean 4 billion item visits, so a
  // regression shows up as a test that barely finishes.
  std::vector<YamlNode> big;
  for (int i = 0; i < 200000; ++i) big.push_back(scalar(std::to_string(i)));
  std::vector<NodePair> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back(NodePair{alias("big"), scalar("v")});
  YamlNode root = sequence(items(anchored("big", sequence(std::move(big))), mapping(std::move(entries))));
  // Each entry after the first repeats the same key, which leaves 19999 warnings.
  EXPECT_EQ(warnings_of(root).size(), 19999u);
}

// Only the check runs on the small stack; the tree is built outside it. A walk that used a stack
// frame per level would overflow there.
TEST(DuplicateKeys, DeepTreesNeedNoDeepStack) {
  YamlNode deep = mapping(pairs(scalar("k"), scalar("1"), scalar("k"), scalar("2")));
  // Each round makes the tree so far the value of a new mapping with a sequence as its key. The
  // only repeat stays in the innermost mapping, so the single warning proves that the walk reached
  // the bottom.
  for (int i = 0; i < 50000; ++i) deep = mapping(pairs(sequence(items(scalar("x"))), std::move(deep)));
  run_on_small_stack([&] { EXPECT_EQ(warnings_of(deep).size(), 1u); });
}

// The quoted 'on' gives no warning because quotes make it text in both versions. The yes inside a
// sequence used as a key is still found, so keys are searched as well as values.
TEST(Yaml11Warnings, PlainScalarsThatReadDifferently) {
  // key: on / quoted: 'on' / [yes]: 1
  YamlNode root = mapping(pairs(at(0, 0, scalar("key")), at(0, 5, scalar("on")), at(1, 0, scalar("quoted")),
                                at(1, 8, scalar("on", ScalarStyle::SingleQuoted)),
                                sequence(items(at(2, 1, scalar("yes")))), at(2, 7, scalar("1"))));
  std::vector<YamlNode> roots = documents(std::move(root));
  EXPECT_EQ(yaml11_warnings(roots, ResolverMode::Yaml11),
            (std::vector<std::string>{
                "YAML 1.1 syntax 'on' resolves as bool in 1.1 but str in 1.2 at line 1, column 6",
                "YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 3, column 2",
            }));
  // The same tree gives nothing in YAML 1.2 mode, where these scalars already read as strings.
  EXPECT_TRUE(yaml11_warnings(roots, ResolverMode::Yaml12).empty());
}

}  // namespace
}  // namespace quendrile
