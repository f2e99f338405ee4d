#include <gtest/gtest.h>

#include "../support/small_stack.hpp"
#include "build_values.hpp"
#include "decode/merge.hpp"

namespace quendrile {
namespace {

using namespace testing;

// Levels cycle through a sequence, a mapping holding a merge key whose
// source carries the next level, and a tagged value; the innermost value
// is a list of lists a million deep as a merge source.
Value deep_tree(int levels, std::uint32_t& nodes) {
  Value value = I(0);
  nodes = 1;
  for (int i = 0; i < levels; ++i) {
    switch (i % 3) {
      case 0:
        value = Seq(std::move(value));
        nodes += 1;
        break;
      case 1:
        value = Map(KV(Merge(), Map(KV(S("k"), std::move(value)))));
        nodes += 5;  // outer mapping, marker and its "<<", inner mapping, key
        break;
      default:
        value = T("!t", std::move(value));
        nodes += 1;
        break;
    }
  }
  return value;
}

TEST(DeepTrees, EveryWalkerHandlesAMillionLevelsOnASmallStack) {
  run_on_small_stack([] {
    constexpr int kLevels = 1000000;
    std::uint32_t nodes = 0;
    Value tree = deep_tree(kLevels, nodes);
    EXPECT_EQ(count_value_nodes(tree), nodes);

    Value copy = clone_value(tree);
    EXPECT_TRUE(value_equals(copy, tree));

    const std::string shown = debug_value(tree);
    EXPECT_TRUE(shown.starts_with(
        "Sequence([Tagged(\"!t\", Mapping([(Tagged(\"tag:yaml.org,2002:merge\", String(\"<<\")), "
        "Mapping([(String(\"k\"), Sequence([Tagged("));
    EXPECT_TRUE(shown.ends_with("])"));

    std::string identity;
    merge_key_text(identity, tree);
    EXPECT_TRUE(identity.starts_with("7:1:6:2:!t8:1:6:23:"));

    unmark_merge_keys(copy);  // keys only: the whole tree is one "key" here
    EXPECT_FALSE(value_equals(copy, tree));

    apply_value_merge_keys(tree);
    // Each merging mapping became {k: next level}.
    const std::string merged = debug_value(tree);
    EXPECT_TRUE(merged.starts_with(
        "Sequence([Tagged(\"!t\", Mapping([(String(\"k\"), Sequence([Tagged(\"!t\", Mapping([(String("));

    // A merge source nested a million lists deep.
    Value source = I(7);
    for (int i = 0; i < kLevels; ++i) source = Seq(std::move(source));
    Value holder = Map(KV(Merge(), std::move(source)));
    apply_value_merge_keys(holder);
    EXPECT_EQ((*holder.as_mapping())[0].value.kind(), ValueKind::Sequence);
    // Release of all four trees happens here, on the small stack.
  });
}

}  // namespace
}  // namespace quendrile
