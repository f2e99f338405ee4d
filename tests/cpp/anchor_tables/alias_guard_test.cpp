/*
 * Checks how aliases find their definitions when a tree is edited. The first three tests tell an
 * AliasGuard of a removal, make the edit and then ask check_and_undo, which names the anchor and
 * restores the tree when an alias lost its definition, and returns nothing when the edit stands.
 * The last two check alias_target_at and the lookup of nodes by path, in both directions.
 */
#include <gtest/gtest.h>

#include "../support/node_builders.hpp"
#include "directives/alias_guard.hpp"
#include "roundtrip/tree/node_paths.hpp"

namespace quendrile {
namespace {

using namespace build;

// a: &x 1, b: *x, c: &x 2, d: *x
std::vector<YamlNode> redefined() {
  // An alias takes the latest definition before it, so *x at b means 1 and *x at d means 2.
  return documents(mapping(pairs(scalar("a"), anchored("x", scalar("1")), scalar("b"), alias("x"), scalar("c"),
                                 anchored("x", scalar("2")), scalar("d"), alias("x"))));
}

TEST(AliasGuard, RemovingTheOnlyDefinitionBeforeAnAliasIsUndone) {
  std::vector<YamlNode> roots = redefined();
  MappingNode& mapping = *roots[0].as_mapping();
  AliasGuard guard(roots, true);
  // The guard is told before the edit, while the node still holds its anchor.
  guard.removing(mapping.pairs[0].value, 0);
  mapping.pairs[0].value.set_anchor(std::nullopt);  // the later definition does not help *x at b
  EXPECT_EQ(guard.check_and_undo(), std::optional<std::string>("x"));
  EXPECT_EQ(roots[0].as_mapping()->pairs[0].value.anchor(), std::optional<std::string>("x"));
}

TEST(AliasGuard, RemovingAnAliasWithItsDefinitionOrAnUnusedDefinitionIsKept) {
  std::vector<YamlNode> roots = redefined();
  {
    MappingNode& mapping = *roots[0].as_mapping();
    AliasGuard guard(roots, true);
    guard.removing(mapping.pairs[3].value, 0);
    mapping.pairs.erase_at(3);  // d: *x goes; c's x is then unused
    EXPECT_EQ(guard.check_and_undo(), std::nullopt);
  }
  MappingNode& mapping = *roots[0].as_mapping();
  AliasGuard guard(roots, true);
  // With d gone no alias follows c's x, and b still has a's x before it, so this definition can
  // go.
  guard.removing(mapping.pairs[2].value, 0);
  mapping.pairs.erase_at(2);
  EXPECT_EQ(guard.check_and_undo(), std::nullopt);
  EXPECT_EQ(roots[0].as_mapping()->pairs.size(), 2u);
}

TEST(AliasGuard, AnAliasThatAlreadyMeantNothingBlamesNoEdit) {
  std::vector<YamlNode> roots =
      documents(sequence(items(alias("gone"), anchored("y", scalar("1")), scalar("2"))));
  SequenceNode& sequence = *roots[0].as_sequence();
  AliasGuard guard(roots, true);
  // The removed item carries neither anchor nor alias; *gone had no definition before the edit
  // either.
  guard.removing(sequence.items[2], 0);
  sequence.items.pop_back();
  EXPECT_EQ(guard.check_and_undo(), std::nullopt);
}

TEST(AliasTarget, LatestCompleteDefinitionBeforeThePlace) {
  // [&x a, &x [b, HERE], c]
  YamlNode root = sequence(items(anchored("x", scalar("a")),
                                 anchored("x", sequence(items(scalar("b"), scalar("here")))), scalar("c")));
  const YamlNode& first = root.as_sequence()->items[0];
  const YamlNode& inside = root.as_sequence()->items[1].as_sequence()->items[1];
  // The second x is still open at this place, since the place lies within it, so the first x is
  // the target.
  AliasTarget target = alias_target_at(root, inside, "x");
  EXPECT_EQ(target.definition, &first);
  EXPECT_TRUE(target.inside_own);
  target = alias_target_at(root, first, "x");
  // Nothing is complete before the first x, yet definitions of the name exist.
  EXPECT_EQ(target.definition, nullptr);
  EXPECT_TRUE(target.any_definition && target.inside_own);
  target = alias_target_at(root, root.as_sequence()->items[2], "x");
  EXPECT_EQ(target.definition, &root.as_sequence()->items[1]);
  EXPECT_FALSE(alias_target_at(root, first, "none").any_definition);
}

TEST(NodePaths, RepeatedKeysResolveToTheLastEntry) {
  YamlNode root = mapping(pairs(scalar("a"), scalar("1"), scalar("a", ScalarStyle::DoubleQuoted), scalar("2")));
  std::vector<YamlNode> roots = documents(std::move(root));
  const YamlNode* found = resolve_path(std::span<const YamlNode>(roots), HandlePath{0, {PathStep::key("a")}});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->as_scalar()->text, "2");
  EXPECT_EQ(resolve_path(std::span<const YamlNode>(roots), HandlePath{1, {}}), nullptr);
  // The shadowed value is reached by passing over the later "a".
  const YamlNode& earlier = roots[0].as_mapping()->pairs[0].value;
  PathStep past_later = PathStep::key("a");
  // The index on a key step counts the later entries of the same key to pass over; without it the
  // last one is found.
  past_later.index = 1;
  EXPECT_EQ(path_to_node(roots[0], earlier), (std::optional<NodePath>(NodePath{past_later})));
  EXPECT_EQ(resolve_path(std::span<const YamlNode>(roots), HandlePath{0, {past_later}}), &earlier);
  EXPECT_EQ(path_to_node(roots[0], roots[0].as_mapping()->pairs[1].key),
            (std::optional<NodePath>(NodePath{PathStep::key_node("a")})));
}

}  // namespace
}  // namespace quendrile
