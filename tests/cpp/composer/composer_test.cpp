// Documents, properties, collections and the composer's failures.
#include <gtest/gtest.h>

#include "../support/small_stack.hpp"
#include "compose_support.hpp"

namespace quendrile::testing {
namespace {

// The body of suite_events for one document: its node lines only.
std::string node_events(const YamlNode& root) {
  std::vector<YamlNode> one;
  one.push_back(clone_yaml_node(root));
  std::string events = suite_events(one);
  // The search for the line break starts at "+DOC", so a "---" after it on the same line is cut
  // off too, and the body runs up to the last "-DOC".
  const std::size_t begin = events.find('\n', events.find("+DOC")) + 1;
  return events.substr(begin, events.rfind("-DOC") - begin);
}

TEST(ComposerDocuments, EmptyTextsAndEmptyExplicitDocuments) {
  EXPECT_TRUE(compose_ok("").empty());
  EXPECT_TRUE(compose_ok("# only a comment\n").empty());
  EXPECT_TRUE(compose_ok("---\n").empty());

  // compose_ok gives no root for this same text, while compose_all_with_comments keeps the empty
  // document as a null root that still records its start marker.
  auto all = compose_all_with_comments(PaddedText("---\n"));
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->roots.size(), 1u);
  const YamlNode& empty = all->roots[0];
  EXPECT_TRUE(empty.is_null());
  EXPECT_TRUE(empty.explicit_start);
  EXPECT_EQ(empty.span.offset, 0u);

  // A tag is enough to keep an otherwise empty document, so the root must be there whether
  // keep_empty is set or not.
  for (bool keep_empty : {false, true}) {
    auto tagged = compose_stream(PaddedText("--- !t\n"), 0, keep_empty);
    ASSERT_TRUE(tagged.has_value());
    ASSERT_EQ(tagged->roots.size(), 1u);
    EXPECT_TRUE(tagged->roots[0].is_null());
    EXPECT_EQ(tagged->roots[0].tag(), "!t");
  }
}

TEST(ComposerDocuments, DirectivesAndStarts) {
  YamlNode root = compose_one("%YAML 1.2\n---\na\n");
  EXPECT_EQ(root.directives(), std::vector<std::string>{"YAML 1.2"});
  EXPECT_TRUE(root.explicit_start);
  EXPECT_FALSE(compose_one("a\n").explicit_start);

  // The directives of a dropped empty document go with it.
  YamlNode after_empty = compose_one("%YAML 1.2\n---\n---\na\n");
  EXPECT_TRUE(after_empty.directives().empty());
  EXPECT_TRUE(after_empty.explicit_start);

  // The starts are byte offsets, and a document starts at its directives: "a\n" takes 2 bytes,
  // "--- b\n" 6 and "...\n" 4, so the third starts at 12, where %YAML stands, and not at its "---"
  // at 22.
  auto all = compose_all_with_comments(PaddedText("a\n--- b\n...\n%YAML 1.2\n--- c\n"));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->document_starts, (std::vector<std::uint32_t>{0, 2, 12}));
}

TEST(ComposerNodes, PropertiesAndAliases) {
  // The later tag replaces the earlier one, whereas a second anchor on one node is a failure (see
  // ComposerFailures).
  YamlNode retagged = compose_one("!a !b x\n");
  EXPECT_EQ(retagged.tag(), "!b");
  // A redefined anchor is accepted; the alias keeps only the name.
  YamlNode doc = compose_one("a: &x 1\nb: &x 2\nc: *x\n");
  ASSERT_NE(node_at(doc, "c").as_alias(), nullptr);
  EXPECT_EQ(node_at(doc, "c").as_alias()->name, "x");
  EXPECT_EQ(node_at(doc, "b").anchor(), "x");
}

struct Structure {
  std::string yaml;
  std::string events;
};

TEST(ComposerCollections, Structures) {
  // A pair inside a flow sequence becomes a mapping of its own, "+MAP {}", and a missing key or
  // value becomes an empty "=VAL :". A trailing comma adds no item, but a bare dash does.
  const std::vector<Structure> cases = {
      {"[a: 1, b]\n", "+SEQ []\n+MAP {}\n=VAL :a\n=VAL :1\n-MAP\n=VAL :b\n-SEQ\n"},
      {"[a, ]\n", "+SEQ []\n=VAL :a\n-SEQ\n"},
      {"[? a : b, : c]\n", "+SEQ []\n+MAP {}\n=VAL :a\n=VAL :b\n-MAP\n+MAP {}\n=VAL :\n=VAL :c\n-MAP\n-SEQ\n"},
      {"-\n- b\n", "+SEQ\n=VAL :\n=VAL :b\n-SEQ\n"},
      {"key:\n- a\n- b\n", "+MAP\n=VAL :key\n+SEQ\n=VAL :a\n=VAL :b\n-SEQ\n-MAP\n"},
      {"? - a\n  - b\n: c\n", "+MAP\n+SEQ\n=VAL :a\n=VAL :b\n-SEQ\n=VAL :c\n-MAP\n"},
      {"?\n- a\n:\n- c\n", "+MAP\n+SEQ\n=VAL :a\n-SEQ\n+SEQ\n=VAL :c\n-SEQ\n-MAP\n"},
  };
  for (const Structure& row : cases) {
    EXPECT_EQ(node_events(compose_one(row.yaml)), row.events) << row.yaml;
  }
}

TEST(ComposerCollections, ExplicitKeysAndEmptyEntries) {
  YamlNode lone = compose_one("? a\n");
  // A key without a ':' still makes a full pair: the value is null and has the default span
  // instead of a place in the text.
  const NodePair& pair = lone.as_mapping()->pairs.at(0);
  EXPECT_TRUE(pair.key.explicit_key);
  EXPECT_TRUE(pair.value.is_null());
  EXPECT_EQ(pair.value.span, Span{});

  YamlNode bare = compose_one("?\n");
  EXPECT_TRUE(bare.as_mapping()->pairs.at(0).key.is_null());
  EXPECT_EQ(bare.as_mapping()->pairs.at(0).key.span, Span{});

  EXPECT_FALSE(compose_one("a: 1\n").as_mapping()->pairs.at(0).key.explicit_key);

  YamlNode dash = compose_one("-\n- b\n");
  EXPECT_EQ(dash.as_sequence()->items.at(0).span, (Span{0, 0, 0, 0}));
}

TEST(ComposerCollections, ItemLayout) {
  struct Row {
    std::string yaml;
    std::uint32_t value_pad;
    bool compact;
  };
  const std::vector<Row> rows = {
      {"-   x\n", 3, false}, {"- x\n", 1, false},  {"- &a x\n", 0, false}, {"- !t x\n", 0, false},
      {"- - a\n", 0, true},  {"- [a]\n", 1, false}, {"- *a\n", 0, false},
  };
  for (const Row& row : rows) {
    std::string yaml = row.yaml;
    // An alias needs its anchor earlier in the document, so that row gets an anchored item in
    // front; the item under test is therefore taken from the back of the sequence.
    if (yaml.find('*') != std::string::npos) yaml = "- &a 1\n" + yaml;
    YamlNode root = compose_one(yaml);
    const YamlNode& item = root.as_sequence()->items.back();
    // The alias row expects the one space after its dash instead of the figure in the table.
    EXPECT_EQ(item.comments.value_pad(), yaml.find('*') != std::string::npos ? 1u : row.value_pad) << row.yaml;
    EXPECT_EQ(item.comments.compact, row.compact) << row.yaml;
  }
}

TEST(ComposerNesting, ThousandLevelsComposeAndOneMoreFails) {
  const auto nested = [](int levels) {
    // The scalar counts as a level too: 1000 levels are 999 brackets around "a". With 1001 levels
    // there are 1000 brackets, and the failure points at the scalar behind them, column 1000.
    return std::string(levels - 1, '[') + "a" + std::string(levels - 1, ']');
  };
  EXPECT_EQ(compose_error(nested(1000)), "");
  EXPECT_EQ(compose_error(nested(1001)), "maximum nesting depth (1000) exceeded @0:1000");
  // No node is composed inside an empty collection at the last level.
  EXPECT_EQ(compose_error(std::string(1000, '[') + std::string(1000, ']')), "");
}

TEST(ComposerNesting, DeepBlockNestingWithCommentsOnASmallStack) {
  std::string yaml;
  // The loop opens 998 mappings, the line after it one more, and the scalar "v" is level 1000, so
  // the text reaches the nesting limit without passing it.
  for (int level = 0; level < 998; ++level) yaml += std::string(level, ' ') + "k:  # c\n";
  yaml += std::string(998, ' ') + "k: v\n# end\n";
  // The roots are local to the callback, so the tree is composed, searched and destroyed on the
  // small stack.
  run_on_small_stack([&] {
    std::vector<YamlNode> roots = compose_ok(yaml);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(comment_fields(node_at(roots[0], "k")), "inline=c spaces=2 before");
    EXPECT_EQ(comment_fields(roots[0]), "foot=[end]");
  });
}

struct Failure {
  std::string yaml;
  std::string error;
};

TEST(ComposerFailures, Messages) {
  // Positions are 0-based. An anchor is not yet known inside its own node, so "&a [*a]" fails, and
  // it does not reach into the next document, so "*x" after "---" fails as well.
  const std::vector<Failure> cases = {
      {"&a &b x\n", "a node cannot have two anchors @0:3"},
      {"&a [*a]\n", "unknown alias: *a @0:4"},
      {"&a *b\n", "an alias node cannot have an anchor or tag @0:3"},
      {"a: &x 1\n---\nb: *x\n", "unknown alias: *x @2:3"},
      {"%YAML 1.2\n%YAML 1.2\n---\na\n", "duplicate %YAML directive @1:0"},
      {"%YAML 1.2\n", "directive must be followed by a document start (---) @0:0"},
      {"!e!x a\n", "undefined tag handle: !e! @0:0"},
      {"- a\n- b\nc: d\n", "trailing content after document @2:0"},
      {"--- {}\n%YAML 1.2\n--- b\n",
       "a directive must start the stream or follow a document-end marker (...) @1:0"},
      {"[a, b]: c\n- d\n", "a block collection cannot be a mapping key @1:0"},
  };
  for (const Failure& row : cases) EXPECT_EQ(compose_error(row.yaml), row.error) << row.yaml;
}

}  // namespace
}  // namespace quendrile::testing
