/*
 * Checks copy_unanchored, which copies a node with aliases replaced by their definitions and
 * anchors dropped, and ExpandedCopyCost, which works out the size of such a copy from the index
 * without making it. Each test finishes its tree first, then indexes it, then copies or measures
 * nodes of that same tree. The two results are held against each other, and deep or exponential
 * input shows that neither stack depth nor expanded size gets in the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/node_builders.hpp"
#include "../support/small_stack.hpp"
#include "directives/load_expansion.hpp"
#include "directives/unanchored_copy.hpp"

namespace quendrile {
namespace {

using namespace build;

// Nesting levels of one-item sequences down to the first node that is none.
std::size_t sequence_depth(const YamlNode* node, const YamlNode** bottom) {
  std::size_t depth = 0;
  while (const SequenceNode* sequence = node->as_sequence()) {
    // at() throws on an empty sequence, so a broken chain ends the test with an error.
    node = &sequence->items.at(0);
    ++depth;
  }
  *bottom = node;
  return depth;
}

// lol0: &l0 "lol"; each later level a list of `width` aliases of the one below.
YamlNode alias_bomb(int levels, int width) {
  // Item n of the returned list is level n, which lets tests pick a level by its index. Expanded,
  // a level has 1 + width times the nodes below it: 1, 11, 111 for width 10, and 1, 3, 7 for width
  // 2.
  std::vector<YamlNode> list;
  list.push_back(anchored("l0", scalar("lol")));
  for (int level = 1; level <= levels; ++level) {
    std::vector<YamlNode> aliases;
    for (int i = 0; i < width; ++i) aliases.push_back(alias("l" + std::to_string(level - 1)));
    list.push_back(anchored("l" + std::to_string(level), sequence(std::move(aliases))));
  }
  return sequence(std::move(list));
}

TEST(CopyUnanchored, KeepsTagsAndCommentsDropsAnchorsAndSources) {
  YamlNode target = anchored("a", tagged("!t", sequence(items(anchored("b", scalar("x")), tagged("!u", alias("nowhere"))))));
  target.comments.edit_texts().inline_comment = "kept";
  target.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!include", "f.yaml", 1});
  YamlNode root = sequence(items(std::move(target)));
  AnchorIndex index = index_documents(std::span(&root, 1));
  // The definition itself is copied here, not an alias of it, so its own anchor and source have to
  // go while its tag and comment stay.
  YamlNode copy = copy_unanchored(root.as_sequence()->items[0], index);
  EXPECT_FALSE(copy.anchor());
  EXPECT_FALSE(copy.source());
  EXPECT_EQ(copy.tag(), "!t");
  EXPECT_EQ(copy.comments.inline_comment(), "kept");
  const auto& list = copy.as_sequence()->items;
  EXPECT_FALSE(list[0].anchor());
  // An alias that binds to nothing turns into an empty node but keeps the tag written on it.
  EXPECT_TRUE(list[1].is_null());
  EXPECT_EQ(list[1].tag(), "!u");
}

TEST(CopyUnanchored, ASecretStaysItsDirective) {
  YamlNode secret = scalar("hunter2");
  // Unlike the !include source in the test above, a !secret source has to survive the copy, even
  // when the node is reached through an alias of the mapping around it.
  secret.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!secret", "pw", std::nullopt});
  YamlNode root = sequence(items(anchored("h", mapping(pairs(scalar("pw"), std::move(secret)))), alias("h")));
  AnchorIndex index = index_documents(std::span(&root, 1));
  YamlNode copy = copy_unanchored(root.as_sequence()->items[1], index);
  const YamlNode& value = copy.as_mapping()->pairs[0].value;
  ASSERT_TRUE(value.source());
  EXPECT_EQ(value.source()->target, "pw");
}

TEST(CopyUnanchored, ALongChainOfNestedAliasesIsCopiedWhole) {
  // a0: a scalar; each later a(i) a one-item list holding *a(i-1).
  std::vector<YamlNode> chain;
  chain.push_back(anchored("a0", scalar("bottom")));
  for (int i = 1; i <= 300; ++i) {
    chain.push_back(anchored("a" + std::to_string(i), sequence(items(alias("a" + std::to_string(i - 1))))));
  }
  YamlNode root = sequence(std::move(chain));
  AnchorIndex index = index_documents(std::span(&root, 1));
  const YamlNode copy = copy_unanchored(root.as_sequence()->items[300], index);
  const YamlNode* bottom = nullptr;
  // 300 lists deep and the scalar still there: the limit of one hundred nested aliases that holds
  // for expansion tables does not apply to this copy.
  EXPECT_EQ(sequence_depth(&copy, &bottom), 300u);
  EXPECT_EQ(bottom->as_scalar()->text, "bottom");
}

TEST(CopyUnanchored, DeepDefinitionsNeedNoDeepStack) {
  YamlNode deep = scalar("x");
  for (int i = 0; i < 50000; ++i) deep = sequence(items(std::move(deep)));
  YamlNode root = sequence(items(anchored("a", std::move(deep)), alias("a")));
  AnchorIndex index = index_documents(std::span(&root, 1));
  // Copying, counting, measuring and freeing the copy all happen on the small stack. The alias
  // itself adds no node: measured through it, the definition costs the same 50001 as its copy.
  run_on_small_stack([&] {
    const YamlNode copy = copy_unanchored(root.as_sequence()->items[1], index);
    EXPECT_EQ(copy_cost_of(copy).nodes, 50001u);
    EXPECT_EQ(ExpandedCopyCost(index).of(root.as_sequence()->items[1]).nodes, 50001u);
  });
}

TEST(ExpandedCopyCost, IsWhatTheCopyCosts) {
  YamlNode root = alias_bomb(4, 10);
  // Added before indexing, because growing the vector may move the nodes the index points at.
  root.as_sequence()->items.push_back(tagged("!t", alias("missing")));
  AnchorIndex index = index_documents(std::span(&root, 1));
  ExpandedCopyCost measured(index);
  const CopyCost cost = measured.of(root);
  const CopyCost copied = copy_cost_of(copy_unanchored(root, index));
  // Levels 0 to 4 account for 1 + 11 + 111 + 1111 + 11111 = 12345 of these nodes.
  EXPECT_EQ(cost.nodes, copied.nodes);
  EXPECT_EQ(cost.text_bytes, copied.text_bytes);
  // The same measurer answers again for a single level after it has measured the whole root.
  EXPECT_EQ(measured.of(root.as_sequence()->items[4]).nodes, 11111u);
}

TEST(ExpandedCopyCost, AnExponentialBombIsMeasuredWithoutExpandingIt) {
  // each level doubles: 2^100 nodes, measured in a hundred steps
  YamlNode root = alias_bomb(100, 2);
  AnchorIndex index = index_documents(std::span(&root, 1));
  const CopyCost cost = ExpandedCopyCost(index).of(root.as_sequence()->items[100]);
  EXPECT_TRUE(exceeds_alias_budget(cost));
  // With width 2, level 31 already has 2^32 - 1 nodes, the largest 32-bit count; higher levels no
  // longer fit, and the reported number stays at that value.
  EXPECT_EQ(cost.nodes, UINT32_MAX);
}

}  // namespace
}  // namespace quendrile
