/*
 * Checks how an index binds aliases to definitions: an alias means the latest node of its name
 * that was complete before it in the same document, and nothing otherwise. index_anchors adds one
 * root to an index, while index_documents takes a span of roots. Results are pointers into the
 * tree under test and are compared by address, so a tree is not changed once it has been indexed.
 */
#include <gtest/gtest.h>

#include "../support/node_builders.hpp"
#include "../support/small_stack.hpp"
#include "directives/anchor_index.hpp"

namespace quendrile {
namespace {

using namespace build;

// Returns the element itself, not a copy, because the tests compare its address.
const YamlNode& item(const YamlNode& node, std::size_t i) { return node.as_sequence()->items[i]; }

TEST(AnchorIndex, AnAliasMeansTheLatestCompleteDefinitionBeforeIt) {
  // [&x 1, *x, &x [*x], *x]: the alias inside the second definition still
  // means the first; the last alias means the second.
  YamlNode root = sequence(items(anchored("x", scalar("1")), alias("x"),
                                 anchored("x", sequence(items(alias("x")))), alias("x")));
  AnchorIndex index;
  index_anchors(root, index);
  const YamlNode& first = item(root, 0);
  const YamlNode& second = item(root, 2);
  EXPECT_EQ(index.definition_of(item(root, 1)), &first);
  EXPECT_EQ(index.definition_of(item(second, 0)), &first);
  EXPECT_EQ(index.definition_of(item(root, 3)), &second);
  // A redefinition does not replace the earlier entry; both stay listed, in document order.
  ASSERT_EQ(index.definitions().size(), 2u);
  EXPECT_EQ(index.definitions()[0], &first);
  EXPECT_EQ(index.definitions()[1], &second);
}

TEST(AnchorIndex, UnboundAliases) {
  struct Row {
    const char* name;
    std::vector<YamlNode> roots;
    std::size_t document;  // where the alias is: the item 0 of this root
  };
  Row rows[] = {
      {"inside its own anchor's node", documents(anchored("a", sequence(items(alias("a"))))), 0},
      {"before its anchor", documents(sequence(items(alias("a"), anchored("a", scalar("1"))))), 0},
      {"anchor in an earlier document",
       documents(sequence(items(anchored("a", scalar("1")))), sequence(items(alias("a")))), 1},
  };
  for (const Row& row : rows) {
    // A new index per row keeps definitions of one row from binding aliases of the next.
    AnchorIndex index = index_documents(row.roots);
    EXPECT_EQ(index.definition_of(item(row.roots[row.document], 0)), nullptr) << row.name;
  }
}

TEST(AnchorIndex, AKeyIsCompleteBeforeItsValue) {
  YamlNode root = mapping(pairs(anchored("a", scalar("k")), alias("a")));
  AnchorIndex index = index_documents(std::span(&root, 1));
  const NodePair& pair = root.as_mapping()->pairs[0];
  // The pair is &a k: *a, so the value binds to the key beside it.
  EXPECT_EQ(index.definition_of(pair.value), &pair.key);
}

TEST(AnchorIndex, DeepTreesNeedNoDeepStack) {
  YamlNode root = anchored("a", scalar("x"));
  for (int i = 0; i < 100000; ++i) root = sequence(items(std::move(root)));
  run_on_small_stack([&] {
    AnchorIndex index = index_documents(std::span(&root, 1));
    // Only the innermost scalar has an anchor; the 100000 lists around it add depth but no
    // definitions.
    EXPECT_EQ(index.definitions().size(), 1u);
  });
}

}  // namespace
}  // namespace quendrile
