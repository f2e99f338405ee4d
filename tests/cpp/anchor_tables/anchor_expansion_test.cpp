/*
 * Checks the table that build_expanded_anchors makes: a detached copy of an anchored definition,
 * with the aliases inside it replaced by copies of what they mean. Trees are built by hand, handed
 * over as a span of one root, and then queried with nodes of that same tree: expansion_for takes
 * the alias, expansion_of the definition. The definitions the table lists are pointers into the
 * tree, so the root has to be finished before the table is built and must stay in place while it
 * is used. Further tests pin down the limits on nodes and on nesting, and that deep trees need
 * little stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/node_builders.hpp"
#include "../support/small_stack.hpp"
#include "directives/anchor_expansion.hpp"

namespace quendrile {
namespace {

using namespace build;

// Walks with a vector of pending nodes instead of recursion, because it also runs on the small
// stack with a tree 50000 levels deep. A mapping counts itself, its keys and its values, so {a:
// [1, 2]} gives 1 + 1 + 1 + 2 = 5.
std::uint64_t count_nodes(const YamlNode& root) {
  std::uint64_t total = 0;
  std::vector<const YamlNode*> pending{&root};
  while (!pending.empty()) {
    // This refers to the tree node, not to the vector's slot, so it stays valid after the pop and
    // after pushes that reallocate the vector.
    const YamlNode& node = *pending.back();
    pending.pop_back();
    ++total;
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& child : sequence->items) pending.push_back(&child);
    } else if (const MappingNode* mapping = node.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        pending.push_back(&pair.key);
        pending.push_back(&pair.value);
      }
    }
  }
  return total;
}

// Nesting levels of one-item sequences down to the first node that is none.
std::size_t sequence_depth(const YamlNode* node, const YamlNode** bottom) {
  std::size_t depth = 0;
  while (const SequenceNode* sequence = node->as_sequence()) {
    // Follows the first item and ignores any others; at() throws on an empty sequence, so a badly
    // cut chain fails the test instead of reading past the end.
    node = &sequence->items.at(0);
    ++depth;
  }
  *bottom = node;
  return depth;
}

TEST(ExpandedAnchors, AnAliasGetsACopyOfItsDefinitionWithoutProperties) {
  // a: &x [1, 2]   b: *x
  YamlNode list = anchored("x", at(0, 3, sequence(items(scalar("1"), scalar("2"))), 3));
  // The style and the comment are set here so that the checks below can see them dropped: the copy
  // is Block and has no comment texts.
  list.style = CollectionStyle::Flow;
  list.comments.edit_texts().inline_comment = "note";
  YamlNode root = mapping(pairs(scalar("a"), std::move(list), scalar("b"), alias("x")));
  ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
  const YamlNode* copy = table.expansion_for(root.as_mapping()->pairs[1].value);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->as_sequence(), nullptr);
  EXPECT_EQ(copy->style, CollectionStyle::Block);
  EXPECT_FALSE(copy->anchor());
  EXPECT_FALSE(copy->comments.has_texts());
  // The position does carry over: the 0, 3 and 3 given to at() are the last three span fields, and
  // the final 3 is the end offset too.
  EXPECT_EQ(copy->span, (Span{0, 0, 3, 3}));
  EXPECT_EQ(copy->end_offset, 3u);
  ASSERT_EQ(copy->as_sequence()->items.size(), 2u);
  EXPECT_EQ(copy->as_sequence()->items[1].as_scalar()->text, "2");
}

TEST(ExpandedAnchors, ARedefinedNameExpandsPerDefinition) {
  // [&x 1, *x, &x 2, *x]
  YamlNode root = sequence(items(anchored("x", scalar("1")), alias("x"), anchored("x", scalar("2")), alias("x")));
  ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
  const auto& list = root.as_sequence()->items;
  // A lookup by name alone would give both aliases the same text. The alias at item 1 has only the
  // first definition before it and gets "1"; the one at item 3 follows both and gets "2".
  EXPECT_EQ(table.expansion_for(list[1])->as_scalar()->text, "1");
  EXPECT_EQ(table.expansion_for(list[3])->as_scalar()->text, "2");
}

TEST(ExpandedAnchors, TheNodeBudgetCutsAnAliasBombShort) {
  // lol0: &l0 "lol"; each later level a list of ten aliases of the one below.
  std::vector<YamlNode> levels;
  levels.push_back(anchored("l0", scalar("lol")));
  // Expanded whole, a level holds one list plus ten copies of the level below: 1, 11, 111 and so
  // on, up to 1,111,111,111 nodes at level 9.
  for (int level = 1; level <= 9; ++level) {
    std::vector<YamlNode> aliases;
    for (int i = 0; i < 10; ++i) aliases.push_back(alias("l" + std::to_string(level - 1)));
    levels.push_back(anchored("l" + std::to_string(level), sequence(std::move(aliases))));
  }
  YamlNode root = sequence(std::move(levels));
  ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
  std::uint64_t total = 0;
  // The sum runs over the whole table because one budget is shared by its definitions; a budget
  // per definition would let the total grow with their number. The bound adds a slack of 900
  // nodes.
  for (const YamlNode* definition : table.index().definitions()) total += count_nodes(*table.expansion_of(*definition));
  // Nodes past the budget are single empty nodes standing for whole subtrees.
  EXPECT_LE(total, std::uint64_t{kExpansionNodeBudget} + 10 * 9 * 10);
  // The last level is cut to a single empty node, while level 4 still fits and comes out whole
  // with 1 + 10 * 1111 = 11111 nodes.
  EXPECT_TRUE(table.expansion_of(root.as_sequence()->items[9])->is_null());
  EXPECT_EQ(count_nodes(*table.expansion_of(root.as_sequence()->items[4])), 11111u);
}

TEST(ExpandedAnchors, NestedAliasesStopAfterOneHundred) {
  // a0: a scalar; each later a(i) a one-item list holding *a(i-1).
  std::vector<YamlNode> chain;
  chain.push_back(anchored("a0", scalar("bottom")));
  for (int i = 1; i <= 101; ++i) {
    chain.push_back(anchored("a" + std::to_string(i), sequence(items(alias("a" + std::to_string(i - 1))))));
  }
  YamlNode root = sequence(std::move(chain));
  ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
  const YamlNode* bottom = nullptr;
  // Both sides of the limit. Expanding a100 passes through 100 nested aliases and still reaches
  // the scalar. In a101 the innermost alias, *a0, is the 101st, so an empty node stands there; the
  // 101 lists around it remain.
  EXPECT_EQ(sequence_depth(table.expansion_of(root.as_sequence()->items[100]), &bottom), 100u);
  EXPECT_EQ(bottom->as_scalar()->text, "bottom");
  EXPECT_EQ(sequence_depth(table.expansion_of(root.as_sequence()->items[101]), &bottom), 101u);
  EXPECT_TRUE(bottom->is_null());
}

TEST(ExpandedAnchors, AnAliasWithoutDefinitionIsAnEmptyNodeAtItsPosition) {
  YamlNode root = anchored("a", sequence(items(at(2, 4, alias("missing"), 17))));
  ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
  // The root is itself the definition, so its expansion is a copy of the list, and item 0 of that
  // copy is what became of the unbound alias.
  const YamlNode& copy = table.expansion_of(root)->as_sequence()->items[0];
  EXPECT_TRUE(copy.is_null());
  EXPECT_EQ(copy.span, (Span{0, 2, 4, 17}));
  EXPECT_EQ(copy.end_offset, 17u);
}

TEST(CopyUnanchored, KeepsTagsAndCommentsDropsAnchorsAndSources) {
  YamlNode target = anchored("a", tagged("!t", sequence(items(anchored("b", scalar("x")), tagged("!u", alias("nowhere"))))));
  target.comments.edit_texts().inline_comment = "kept";
  target.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!include", "f.yaml", 1});
  // The node is moved into its final place before indexing, since the index points at nodes.
  YamlNode root = sequence(items(std::move(target)));
  AnchorIndex index = index_documents(std::span(&root, 1));
  std::uint32_t budget = kExpansionNodeBudget;
  // Called directly, the copy keeps tags and comment texts, unlike the table's expansions, which
  // drop the comment. The budget is passed by reference and lowered as nodes are made.
  YamlNode copy = copy_unanchored(root.as_sequence()->items[0], index, 0, budget);
  EXPECT_FALSE(copy.anchor());
  EXPECT_FALSE(copy.source());
  EXPECT_EQ(copy.tag(), "!t");
  EXPECT_EQ(copy.comments.inline_comment(), "kept");
  const auto& list = copy.as_sequence()->items;
  EXPECT_FALSE(list[0].anchor());
  EXPECT_TRUE(list[1].is_null());
  EXPECT_EQ(list[1].tag(), "!u");
  // Three nodes were paid for: the sequence, the scalar, and the empty node in place of the
  // unbound alias.
  EXPECT_EQ(budget, kExpansionNodeBudget - 3);
}

TEST(ExpandedAnchors, DeepDefinitionsNeedNoDeepStack) {
  YamlNode deep = scalar("x");
  for (int i = 0; i < 50000; ++i) deep = sequence(items(std::move(deep)));
  YamlNode root = sequence(items(anchored("a", std::move(deep)), alias("a")));
  // The table is built, counted and also destroyed inside the lambda, so freeing the deep copy has
  // to manage with the small stack as well. The count is 50000 sequences plus the scalar.
  run_on_small_stack([&] {
    ExpandedAnchors table = build_expanded_anchors(std::span(&root, 1));
    EXPECT_EQ(count_nodes(*table.expansion_for(root.as_sequence()->items[1])), 50001u);
  });
}

}  // namespace
}  // namespace quendrile
