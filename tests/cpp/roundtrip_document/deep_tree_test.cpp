// The walks of document text, upgrade and write-back on a tree far deeper
// than any nesting limit (as nested includes can make one), on a small
// stack: none of them may recurse on depth.
#include <gtest/gtest.h>

#include "roundtrip/document.hpp"
#include "roundtrip/upgrade.hpp"
#include "roundtrip/writeback.hpp"
#include "../support/small_stack.hpp"

namespace quendrile {
namespace {

constexpr std::size_t kDepth = 200000;

// Mappings nested kDepth deep; the innermost value is the plain scalar yes
// (a string under YAML 1.2, a boolean under 1.1) and is an !include boundary.
YamlNode deep_tree() {
  YamlNode leaf(ScalarNode{"yes", ScalarStyle::Plain});
  leaf.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!include", "leaf.yaml", 1});
  YamlNode node = std::move(leaf);
  for (std::size_t i = 0; i < kDepth; ++i) {
    YamlNode parent(MappingNode{});
    parent.as_mapping()->pairs.push_back({YamlNode(ScalarNode{"k", ScalarStyle::Plain}), std::move(node)});
    node = std::move(parent);
  }
  return node;
}

TEST(DeepTree, WalksNeedNoStack) {
  run_on_small_stack([] {
    DocumentRecord record;
    record.documents.push_back(deep_tree());
    record.file_paths = {"root.yaml", "leaf.yaml"};
    record.file_texts = {std::string("root"), std::string("yes\n")};
    EXPECT_FALSE(any_modified(record.documents.front()));
    EXPECT_EQ(file_change(record.documents.front()), FileChange::None);
    upgrade_to_yaml12(record.documents.front(), ResolverMode::Yaml11);
    EXPECT_TRUE(any_modified(record.documents.front()));
    // The rewritten scalar lies inside the included file, not the root's.
    EXPECT_EQ(file_change(record.documents.front()), FileChange::None);
    std::vector<IncludeWrite> writes;
    collect_changed_include_texts(record.documents.front(), record.file_texts, writes);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].text, "true\n");
    auto include_files = plan_include_writeback(record);
    ASSERT_TRUE(include_files.has_value());
    EXPECT_EQ(include_files->size(), 1u);
  });
}

}  // namespace
}  // namespace quendrile
