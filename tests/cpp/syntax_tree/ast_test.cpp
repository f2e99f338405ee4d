/*
 * Checks the operations that walk whole syntax trees: finding where content ends, cloning, debug
 * printing and release. Trees are built by hand with chosen start positions, so expected values
 * follow from the text and the start alone. The last test runs all of them on one very deep tree
 * with a small stack.
 */
#include <gtest/gtest.h>

#include "../support/small_stack.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {
namespace {

// Sets the start only. The end fields keep their defaults, so a position that content_end reports
// past the start has to come from the text.
YamlNode scalar_at(std::string text, ScalarStyle style, std::uint32_t line, std::uint32_t column) {
  YamlNode node(ScalarNode{std::move(text), style});
  node.span = {0, line, column, 0};
  return node;
}

YamlNode sequence_of(std::vector<YamlNode> items, std::uint32_t line, std::uint32_t column) {
  YamlNode node(SequenceNode{std::move(items)});
  node.span = {0, line, column, 0};
  return node;
}

// A braced vector would have to copy its elements out of an initializer list; pushing them moves
// the nodes instead.
std::vector<YamlNode> nodes(YamlNode a, YamlNode b) {
  std::vector<YamlNode> out;
  out.push_back(std::move(a));
  out.push_back(std::move(b));
  return out;
}

TEST(ContentEnd, CountsValueCharactersNotSourceText) {
  struct Row {
    const char* name;
    YamlNode node;
    LineColumn expected;
  };
  Row rows[] = {
      {"plain", scalar_at("abc", ScalarStyle::Plain, 2, 4), {2, 7}},
      {"quotes are not counted", scalar_at("abc", ScalarStyle::DoubleQuoted, 2, 4), {2, 7}},
      {"characters, not bytes", scalar_at("\xC3\xA9t\xC3\xA9", ScalarStyle::Plain, 0, 1), {0, 4}},
      {"literal of two lines", scalar_at("a\nb\n", ScalarStyle::Literal, 3, 5), {5, 0}},
      {"after the last break", scalar_at("ab\ncd\xE2\x82\xAC", ScalarStyle::Folded, 1, 2), {2, 3}},
      {"empty flow mapping", [] {
         YamlNode node(MappingNode{});
         node.span = {0, 1, 6, 0};
         return node;
       }(), {1, 6}},
      {"greatest item wins by line first",
       sequence_of(nodes(scalar_at("a long line", ScalarStyle::Plain, 8, 2), scalar_at("x", ScalarStyle::Plain, 9, 2)),
                   8, 0),
       {9, 3}},
      {"alias at its start", [] {
         // The alias name adds no width, so the expected end equals the start.
         YamlNode node(AliasNode{"x"});
         node.span = {0, 4, 9, 0};
         return node;
       }(), {4, 9}},
  };
  for (const Row& row : rows) {
    const LineColumn end = content_end(row.node);
    EXPECT_EQ(end.line, row.expected.line) << row.name;
    EXPECT_EQ(end.column, row.expected.column) << row.name;
  }
}

TEST(CloneYamlNode, KeepsEveryField) {
  YamlNode key = scalar_at("k", ScalarStyle::Plain, 1, 0);
  key.explicit_key = true;
  key.comments.set_value_pad(70000);  // past 16 bits: kept beside the texts
  YamlNode value = scalar_at("v", ScalarStyle::SingleQuoted, 1, 3);
  value.set_anchor("a");
  value.set_tag("!secret");
  value.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!secret", "password", std::nullopt});
  value.comments.set_inline_spaces(2);
  value.comments.edit_texts().inline_comment = "note";
  std::vector<NodePair> pairs;
  pairs.push_back({std::move(key), std::move(value)});
  YamlNode root(MappingNode{std::move(pairs)});
  root.explicit_start = true;
  root.edit_properties().directives = {"YAML 1.2"};
  root.leading_bom = true;
  root.comments.edit_texts().edit_head().push_back({"top", false});
  root.comments.edit_texts().edit_foot() = {"end"};
  root.comments.set_blank_before(70000);

  const YamlNode copy = clone_yaml_node(root);
  EXPECT_EQ(debug_yaml_node(copy), debug_yaml_node(root));
  // Equal printouts would also result if both trees shared storage; differing addresses show that
  // the clone owns its own texts and source.
  EXPECT_NE(copy.comments.texts.get(), root.comments.texts.get());
  EXPECT_NE(copy.as_mapping()->pairs[0].value.source().get(), root.as_mapping()->pairs[0].value.source().get());
}

TEST(DebugYamlNode, PrintsFieldsInDeclarationOrder) {
  YamlNode item = scalar_at("a\"b", ScalarStyle::Plain, 0, 2);
  item.end_offset = 6;
  item.end_column = 6;
  item.comments.set_value_pad(1);
  YamlNode empty;
  empty.set_tag("!t");
  std::vector<YamlNode> items;
  items.push_back(std::move(item));
  items.push_back(std::move(empty));
  const YamlNode seq = sequence_of(std::move(items), 0, 0);

  // Serves the nodes whose comments are untouched. The first item has a value_pad of 1, so its
  // comments are spelled out in full below.
  const std::string comments_default =
      "Comments { blank_before: 0, head: [], inline: None, inline_spaces: 0, inline_before_value: false, "
      "value_pad: 0, compact: false, raw: None, foot: [], modified: false }";
  // No node here sets any of these fields, so all three end with the same text, closing brace
  // included.
  const std::string tail = ", style: Block, source: None, explicit_start: false, directives: [], leading_bom: false, "
                           "synthetic: false, explicit_key: false }";
  const std::string expected =
      "YamlNode { kind: Sequence([YamlNode { kind: Scalar(\"a\\\"b\", Plain), span: Span { file_id: 0, line: 0, "
      "column: 2, offset: 0 }, end_offset: 6, end_line: 0, end_column: 6, anchor: None, tag: None, comments: "
      "Comments { blank_before: 0, head: [], inline: None, inline_spaces: 0, inline_before_value: false, "
      "value_pad: 1, compact: false, raw: None, foot: [], modified: false }" +
      tail +
      ", YamlNode { kind: Null, span: Span { file_id: 0, line: 0, column: 0, offset: 0 }, end_offset: 0, "
      "end_line: 0, end_column: 0, anchor: None, tag: Some(\"!t\"), comments: " +
      comments_default + tail + "]), span: Span { file_id: 0, line: 0, column: 0, offset: 0 }, end_offset: 0, " +
      "end_line: 0, end_column: 0, anchor: None, tag: None, comments: " + comments_default + tail;
  EXPECT_EQ(debug_yaml_node(seq), expected);

  std::vector<NodePair> pairs;
  pairs.push_back({YamlNode(AliasNode{"x"}), YamlNode()});
  const std::string shown = debug_yaml_node(YamlNode(MappingNode{std::move(pairs)}));
  // A mapping prints each pair as a parenthesised key and value. The checks look at the opening,
  // the joint between key and value, and the closing brackets, leaving out the fields between
  // them.
  EXPECT_TRUE(shown.starts_with("YamlNode { kind: Mapping([(YamlNode { kind: Alias(\"x\"), span: ")) << shown;
  EXPECT_NE(shown.find("explicit_key: false }, YamlNode { kind: Null, "), std::string::npos) << shown;
  EXPECT_NE(shown.find("explicit_key: false })]), span: "), std::string::npos) << shown;
}

TEST(DeepSyntaxTrees, CloneContentEndPrintAndReleaseOnASmallStack) {
  run_on_small_stack([] {
    // 256 KiB over 100,000 levels is under three bytes a level, so a walk that used even one stack
    // frame per level would overflow.
    constexpr int kLevels = 100000;
    YamlNode tree = scalar_at("leaf", ScalarStyle::Plain, 7, 3);
    for (int i = 0; i < kLevels; ++i) {
      if (i % 2 == 0) {
        std::vector<YamlNode> items;
        items.push_back(std::move(tree));
        tree = YamlNode(SequenceNode{std::move(items)});
      } else {
        std::vector<NodePair> pairs;
        pairs.push_back({scalar_at("k", ScalarStyle::Plain, 0, 0), std::move(tree)});
        tree = YamlNode(MappingNode{std::move(pairs)});
      }
    }
    YamlNode copy = clone_yaml_node(tree);
    const LineColumn end = content_end(copy);
    EXPECT_EQ(end.line, 7u);
    EXPECT_EQ(end.column, 7u);
    const std::string shown = debug_yaml_node(copy);
    EXPECT_TRUE(shown.starts_with("YamlNode { kind: Mapping([(YamlNode { kind: Scalar(\"k\", Plain)"));
    // The clone goes through the explicit release function, while the original is left to its
    // destructor, so both ways of freeing a deep tree are exercised.
    drop_node_tree(std::move(copy));
    // `tree` is released here, on the small stack.
  });
}

}  // namespace
}  // namespace quendrile
