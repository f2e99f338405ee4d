/*
 * Checks the two walks that report where anchors and aliases sit, as paths of key and item steps.
 * Both take a path to work on and append to a result vector in document order.
 */
#include <gtest/gtest.h>

#include "../support/node_builders.hpp"
#include "directives/anchor_paths.hpp"

namespace quendrile {
namespace {

using namespace build;

TEST(AnchorPaths, AnchorsOnValuesKeysAndItems) {
  // k: &a v   &b key: [x, &c y]   [complex]: &d skipped
  YamlNode root = mapping(pairs(scalar("k"), anchored("a", scalar("v")),                     //
                                anchored("b", scalar("key")), sequence(items(scalar("x"), anchored("c", scalar("y")))),
                                sequence(items(scalar("complex"))), anchored("d", scalar("skipped"))));
  NodePath path;
  std::vector<std::pair<std::string, NodePath>> found;
  collect_anchor_paths(root, path, found);
  // Three results for four anchors: &d sits under a key that is a list, which no key step can
  // name. An anchor on a key ends in a key_node step, one on a value in a key step.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (std::pair<std::string, NodePath>{"a", {PathStep::key("k")}}));
  EXPECT_EQ(found[1], (std::pair<std::string, NodePath>{"b", {PathStep::key_node("key")}}));
  EXPECT_EQ(found[2], (std::pair<std::string, NodePath>{"c", {PathStep::key("key"), PathStep::at(1)}}));
  // The working path must be handed back as it came.
  EXPECT_TRUE(path.empty());
}

TEST(AnchorPaths, AliasesByNameOutsideNonScalarKeys) {
  // Of the six aliases of a, two are reported. The second pair has an alias as its key and the
  // third a list, so neither those keys nor their values get a path.
  YamlNode root = sequence(items(alias("a"), mapping(pairs(scalar("k"), alias("a"), alias("a"), alias("a"),
                                                           sequence(items(alias("a"))), alias("a"))),
                                 alias("b")));
  NodePath path;
  std::vector<NodePath> found;
  collect_alias_paths(root, "a", path, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (NodePath{PathStep::at(0)}));
  EXPECT_EQ(found[1], (NodePath{PathStep::at(1), PathStep::key("k")}));
}

}  // namespace
}  // namespace quendrile
