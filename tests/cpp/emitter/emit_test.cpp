// Exact output of the NodeEmitter for loaded (composed) and hand-built trees:
// comment placement, layout options, directive boundaries, and the rules
// that keep a re-emitted tree reading back as the same values.
#include <functional>

#include <gtest/gtest.h>

#include "decode/decoder.hpp"
#include "roundtrip/compose/composer.hpp"
#include "roundtrip/emit/emit.hpp"

namespace quendrile {
namespace {

using encode::NullStyle;

// Composes a text that must hold exactly one document. A failure is reported without ending the
// test, and a null node is returned if there is no root at all.
YamlNode compose_one(std::string_view text) {
  auto roots = compose_with_comments(PaddedText(text));
  EXPECT_TRUE(roots && roots->size() == 1) << text;
  return roots && !roots->empty() ? std::move(roots->front()) : YamlNode();
}

// Marks the node and everything below it, keys included, so that the emitter writes block scalars
// anew instead of reusing their source text. For "a: |  # kept" with a body four columns deep, the
// marked tree gives a plain "|" header and a body at two columns, while the unmarked one returns
// the source as it was.
void mark_modified(YamlNode& node) {
  node.comments.modified = true;
  if (auto* seq = node.as_sequence())
    for (YamlNode& item : seq->items) mark_modified(item);
  if (auto* map = node.as_mapping())
    for (NodePair& pair : map->pairs) {
      mark_modified(pair.key);
      mark_modified(pair.value);
    }
}

// The node must be a mapping with more than k pairs; nothing is checked here. The reference lasts
// only as long as the pair stays in place.
YamlNode& value_of(YamlNode& mapping, std::size_t k) { return mapping.as_mapping()->pairs[k].value; }

// The synthetic flag tells hand-built nodes from loaded ones, which the emitter treats
// differently, for example when it writes nulls.
YamlNode scalar(std::string text, ScalarStyle style = ScalarStyle::Plain) {
  YamlNode node(ScalarNode{std::move(text), style});
  node.synthetic = true;
  return node;
}

// A default node is already null; the flag is what makes it follow the requested null style.
YamlNode synthetic_null() {
  YamlNode node;
  node.synthetic = true;
  return node;
}

// The kind passed in decides between mapping and sequence, and the style between block and flow.
YamlNode empty_collection(NodeKind kind, CollectionStyle style = CollectionStyle::Block) {
  YamlNode node(std::move(kind));
  node.synthetic = true;
  node.style = style;
  return node;
}
YamlNode mapping_node(CollectionStyle style = CollectionStyle::Block) {
  return empty_collection(MappingNode{}, style);
}
YamlNode sequence_node(CollectionStyle style = CollectionStyle::Block) {
  return empty_collection(SequenceNode{}, style);
}

// Appends an entry (an item) and hands the collection back, for chains.
YamlNode with(YamlNode map, YamlNode key, YamlNode value) {
  // The collection is taken and returned by value, so calls nest from the inside out: the
  // innermost call adds the first entry.
  map.as_mapping()->pairs.push_back(NodePair{std::move(key), std::move(value)});
  return map;
}
YamlNode with(YamlNode map, std::string key, YamlNode value) {
  return with(std::move(map), scalar(std::move(key)), std::move(value));
}
YamlNode with(YamlNode seq, YamlNode item) {
  seq.as_sequence()->items.push_back(std::move(item));
  return seq;
}

// The value the plain loader reads from a text.
std::string reloaded(std::string_view text) {
  // Errors and empty streams come back as text too, so that two results can be compared as
  // strings. Only the first document is looked at.
  auto decoded = decode_stream(PaddedText(text), ResolverMode::Yaml12, {});
  if (!decoded) return "error: " + decoded.error().message;
  return decoded->documents.empty() ? "nothing" : debug_value(decoded->documents.front());
}

// One source text, a change to its tree and the exact text to expect. A null edit leaves the tree
// as loaded, which is how the rows about unmodified block scalars reach the reuse of source text.
struct LoadedCase {
  const char* name;
  const char* source;
  std::function<void(YamlNode&)> edit;  // applied to the composed root
  const char* expected;
};

class LoadedTrees : public ::testing::TestWithParam<LoadedCase> {};

TEST_P(LoadedTrees, EmitExactlyAndReloadTheSame) {
  const LoadedCase& c = GetParam();
  YamlNode root = compose_one(c.source);
  if (c.edit) c.edit(root);
  const std::string text = render_node(root, NullStyle::Keyword);
  EXPECT_EQ(text, c.expected);
  // Compares values rather than bytes, so a difference in layout alone can be told from one that
  // changes the data.
  EXPECT_EQ(reloaded(text), reloaded(c.expected)) << "the expected text itself reloads differently";
}

// The rows are grouped by the rule they exercise. In the first, the folded body reads as "x y", a
// line break and "z"; a break inside the text makes the emitter choose the literal style, which
// shows that break as it is. A folded body of a single line has no such break and stays folded.
const LoadedCase kLoadedCases[] = {
    // Rule block-scalar-safety.
    {"folded_with_inner_breaks_becomes_literal", "a: >\n  x\n  y\n\n  z\n", &mark_modified, "a: |\n  x y\n  z\n"},
    {"folded_single_line_stays_folded", "a: >\n  x\n", &mark_modified, "a: >\n  x\n"},
    {"leading_space_gets_indentation_indicator", "a: |2\n   lead\n  next\n", &mark_modified,
     "a: |2\n   lead\n  next\n"},
    {"indicator_in_sequence_item", "- |1\n  x\n", &mark_modified, "- |2\n   x\n"},
    {"indicator_at_root", "--- |1\n  x\n", &mark_modified, "---\n|2\n   x\n"},
    {"empty_body_gets_indentation_indicator", "x\n",
     [](YamlNode& root) {
       // The root is replaced before the comment is added, since the assignment would otherwise
       // discard it. The text is empty and has no final line break, hence the "-" in the header.
       root = scalar("", ScalarStyle::Literal);
       root.comments.edit_texts().edit_foot().push_back("after");
     },
     "|-2\n# after\n"},
    {"control_character_forces_double_quotes", "a: |\n  x\n",
     [](YamlNode& root) {
       // The hex escape ends before "y", which is no hex digit, so the text is x, the byte 01, y
       // and a line feed. A block scalar has no escapes to write that byte with.
       value_of(root, 0).as_scalar()->text = "x\x01y\n";
       mark_modified(root);
     },
     "a: \"x\\x01y\\n\"\n"},
    {"carriage_return_forces_double_quotes", "a: |\n  x\n",
     [](YamlNode& root) {
       // A YAML reader turns a carriage return with its line feed into a single line feed, so the
       // pair survives only as escapes in double quotes.
       value_of(root, 0).as_scalar()->text = "x\r\ny\n";
       mark_modified(root);
     },
     "a: \"x\\r\\ny\\n\"\n"},
    // Rule quoted-lines.
    {"multi_line_single_quoted_becomes_double", "a: 'x\n\n  y'\n", &mark_modified, "a: \"x\\ny\"\n"},
    {"multi_line_plain_becomes_double", "a: x\n\n  y\n", &mark_modified, "a: \"x\\ny\"\n"},
    {"single_quoted_tab_stays_single", "a: 'x\ty'\n", &mark_modified, "a: 'x\ty'\n"},
    {"single_quoted_control_becomes_double", "a: 'x'\n",
     [](YamlNode& root) {
       // Single quotes have no escape for a control character, so the quoting changes although the
       // source was single-quoted.
       value_of(root, 0).as_scalar()->text = "x\x7f";
       mark_modified(root);
     },
     "a: \"x\\x7f\"\n"},
    // Rule raw-block-reuse.
    {"raw_kept_at_its_place", "a: |  # kept\n    x\n\n    y\nb: 1\n", &mark_modified, "a: |\n  x\n\n  y\nb: 1\n"},
    {"raw_kept_when_unmodified", "a: |  # kept\n    x\nb: 1\n", nullptr, "a: |  # kept\n    x\nb: 1\n"},
    {"raw_moved_deeper_is_regenerated", "k: |\n  x\n",
     [](YamlNode& root) {
       // The old root is moved out first, because it becomes a child of the node assigned to root.
       // Its body stands at column 2, which is now the column of k itself, so the source text
       // would no longer lie inside k and is written again at column 4.
       YamlNode inner = std::move(root);
       MappingNode outer;
       outer.pairs.push_back(NodePair{scalar("outer"), std::move(inner)});
       root = YamlNode(std::move(outer));
     },
     "outer:\n  k: |\n    x\n"},
    {"raw_with_indicator_moved_is_regenerated", "k: |1\n   x\n",
     [](YamlNode& root) {
       // With the indicator 1, two of the three spaces before x belong to the text. Below outer, k
       // stands at column 2, so the new indicator 2 puts the content at column 4, and the two
       // spaces of text bring x to column 6.
       YamlNode inner = std::move(root);
       MappingNode outer;
       outer.pairs.push_back(NodePair{scalar("outer"), std::move(inner)});
       root = YamlNode(std::move(outer));
     },
     "outer:\n  k: |2\n      x\n"},
    {"raw_deeper_than_new_parent_is_kept", "outer:\n  k: |\n      x\n",
     [](YamlNode& root) {
       // Here the move goes the other way: the body at column 6 is still deeper than k at column
       // 0, so its source text can be reused with its six spaces.
       YamlNode inner = std::move(value_of(root, 0));  // out of the tree before it is replaced
       root = std::move(inner);
     },
     "k: |\n      x\n"},
    // Rule raw-final-break.
    {"raw_without_final_break_ends_without_one", "a: |-\n  x", nullptr, "a: |-\n  x"},
    {"raw_with_final_break_keeps_it", "a: |-\n  x\n", nullptr, "a: |-\n  x\n"},
    // Rule compact-first.
    {"compact_mapping_kept", "- a: 1\n  b: 2\n", &mark_modified, "- a: 1\n  b: 2\n"},
    {"compact_mapping_with_head_on_first_key", "- a: 1\n  b: 2\n",
     [](YamlNode& root) {
       // A head comment needs a line of its own above the key, so the mapping can't begin on the
       // line of the dash and moves below it.
       root.as_sequence()->items[0].as_mapping()->pairs[0].key.comments.edit_texts().edit_head().push_back({"head"});
     },
     "-\n  # head\n  a: 1\n  b: 2\n"},
    {"compact_mapping_with_blank_before_first_key", "- a: 1\n",
     [](YamlNode& root) { root.as_sequence()->items[0].as_mapping()->pairs[0].key.comments.set_blank_before(1); },
     "-\n\n  a: 1\n"},
    {"compact_sequence_kept", "- - a\n  - b\n", &mark_modified, "- - a\n  - b\n"},
    {"compact_sequence_with_head_on_first_item", "- - a\n  - b\n",
     [](YamlNode& root) {
       // The same holds for a nested sequence: the comment on its first item takes away the
       // compact "- - a" form.
       root.as_sequence()->items[0].as_sequence()->items[0].comments.edit_texts().edit_head().push_back({"head"});
     },
     "-\n  # head\n  - a\n  - b\n"},
    // Comment placement.
    {"comments_of_block_mapping", "# top\n# about a\na: 1 # one\n\nb:\n  - x  # x\n  # end of b\n# end\n",
     &mark_modified, "# top\n# about a\na: 1 # one\n\nb:\n  - x  # x\n  # end of b\n# end\n"},
    {"comment_on_key_line_value_below", "key: # c\n  # below\n  value\n", &mark_modified,
     "key: # c\n  # below\n  value\n"},
    {"item_value_below_its_dash_comment", "- # c\n  # below\n  value\n- x\n", &mark_modified,
     "- # c\n  # below\n  value\n- x\n"},
    {"mapping_item_with_dash_comment", "- # c\n  a: 1\n  b: 2\n", &mark_modified, "- # c\n  a: 1\n  b: 2\n"},
    {"sequence_value_below_key_comment", "k: # c\n  # below\n  - a\n", &mark_modified,
     "k: # c\n  # below\n  - a\n"},
    {"comment_between_key_and_value", "k:\n  # above\n  v\n", &mark_modified, "k:\n  # above\n  v\n"},
    {"flow_mapping_with_comments", "m: {a: 1, # one\n  b: 2}\n", &mark_modified,
     "m: {\n    a: 1, # one\n    b: 2\n  }\n"},
    {"root_collection_inline_comment", "&x\na: 1\n",
     [](YamlNode& root) { root.comments.edit_texts().inline_comment = "top"; }, "&x # top\na: 1\n"},
    // Keys.
    {"explicit_key_kept", "? |\n  k\n: v\n", &mark_modified, "? |\n  k\n: v\n"},
    {"alias_key_spaced", "a: &x 1\n*x : 2\n", &mark_modified, "a: &x 1\n*x : 2\n"},
    {"alias_key_in_flow", "[&x a, {*x : 1}]\n", &mark_modified, "[&x a, {*x : 1}]\n"},
    // Rules tagged-empty and property-after-empty.
    {"tagged_empty_values", "a: !!str\nb: [!!str , x]\n", &mark_modified, "a: !!str\nb: [!!str , x]\n"},
    {"key_with_anchor_after_empty_value", "? b\n&anchor c: 3\n", &mark_modified, "? b\n:\n? &anchor c\n: 3\n"},
    // Nulls of loaded trees stay as they were under every null style.
    {"loaded_empty_value_stays_empty", "a:\nb: ~\n", &mark_modified, "a:\nb: ~\n"},
    // Sequences under keys keep their source column.
    {"sequence_at_key_column_stays", "a:\n- x\nb:\n  - y\n", &mark_modified, "a:\n- x\nb:\n  - y\n"},
    // Directives and markers.
    {"directives_and_marker", "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n--- !e!x\na: 1\n", &mark_modified,
     "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n---\n!e!x\na: 1\n"},
};

// GoogleTest builds test names from the row names, so these must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Emitter, LoadedTrees, ::testing::ValuesIn(kLoadedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// YAML limits a key without "?" to 1024 characters, so 1100 force the explicit form, in block and
// in flow style alike.
TEST(Emitter, LongKeyTakesTheExplicitForm) {
  const std::string key(1100, 'k');
  YamlNode root = with(mapping_node(), key, scalar("v"));
  EXPECT_EQ(render_node(root, NullStyle::Keyword), "? " + key + "\n: v\n");
  YamlNode flow = with(mapping_node(CollectionStyle::Flow), key, scalar("v"));
  EXPECT_EQ(render_node(flow, NullStyle::Keyword), "{? " + key + ": v}\n");
}

// Rule directive-boundary: a node a directive produced is its directive
// wherever it stands, and the expanded value never reaches the text.
TEST(Emitter, DirectiveNodesAreWrittenAsTheirDirective) {
  // Each call builds a new node with its own source. The scalar text and the !!str tag are there
  // to be ignored: neither may appear in the output.
  const auto secret = [] {
    YamlNode node = scalar("hunter2");
    node.synthetic = false;  // directive nodes come from loading
    node.set_tag("!!str");
    node.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!secret", "db_password", std::nullopt});
    return node;
  };
  // Puts the node in four places: as a block value, a flow item, a key and a block item, since
  // each is written under different layout rules.
  YamlNode root = with(with(with(with(mapping_node(), "value", secret()), "flow",
                                     with(sequence_node(CollectionStyle::Flow), secret())),
                                secret(), scalar("as key")),
                       "items", with(sequence_node(), secret()));
  const std::string text = render_node(root, NullStyle::Keyword);
  EXPECT_EQ(text,
            "value: !secret db_password\nflow: [!secret db_password]\n!secret db_password: as key\n"
            "items:\n- !secret db_password\n");
  // Repeats part of the exact comparison so that an expanded value in the text fails with a check
  // of its own.
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(render_node(secret(), NullStyle::Keyword), "!secret db_password\n");
}

// One node, two ways to write it: render_node stops at the directive, while render_include_content
// passes over the source of the node it is given and writes what was included.
TEST(Emitter, IncludeContentIsWrittenInsteadOfTheDirective) {
  YamlNode included = with(mapping_node(), "a", scalar("1"));
  included.edit_properties().source = std::make_unique<IncludeSource>(IncludeSource{"!include", "part.yaml", 1u});
  EXPECT_EQ(render_node(included, NullStyle::Keyword), "!include part.yaml\n");
  EXPECT_EQ(render_include_content(included), "a: 1\n");
}

TEST(Emitter, NullStylesApplyToSyntheticNullsOnly) {
  const auto tree = [] {
    // A loaded empty node, as the composer leaves "c:".
    return with(with(with(mapping_node(), "a", synthetic_null()), "c", YamlNode()), "s",
                with(sequence_node(), synthetic_null()));
  };
  // The null style reaches a and the item of s, which are synthetic. The loaded c stays empty in
  // all three calls.
  EXPECT_EQ(render_node(tree(), NullStyle::Default), "a:\nc:\ns:\n-\n");
  EXPECT_EQ(render_node(tree(), NullStyle::Keyword), "a: null\nc:\ns:\n- null\n");
  EXPECT_EQ(render_node(tree(), NullStyle::Tilde), "a: ~\nc:\ns:\n- ~\n");
  EXPECT_EQ(render_node(synthetic_null(), NullStyle::Tilde), "~\n");
  // A loaded null at the root can't be left empty as c is, for empty text holds no document; it is
  // written as "null" even under the tilde style.
  EXPECT_EQ(render_node(YamlNode(), NullStyle::Tilde), "null\n");
}

// One set of options and the text they give for the tree that DumpsOptions builds.
struct LayoutCase {
  const char* name;
  EmitterSettings settings;
  const char* expected;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// {k: [a, b], m: {x: "long text with several words"}} under the dumps
// settings of each option.
TEST_P(Layout, DumpsOptions) {
  YamlNode root = with(with(mapping_node(), "k", with(with(sequence_node(), scalar("a")), scalar("b"))), "m",
                       with(mapping_node(), "x", scalar("long text with several words")));
  // The emitter takes ownership of the tree, so each parameter builds its own.
  EXPECT_EQ(emit_owned_document(std::move(root), GetParam().settings), GetParam().expected);
}

// A width of 0 means no folding, as the rows with it show by keeping the long text on one line.
// With option_layout set, indentless decides whether sequences stand under their key's column or
// one step deeper.
EmitterSettings dumps_settings(std::uint32_t indent, std::uint32_t width, bool indentless, bool single,
                               bool explicit_end) {
  EmitterSettings s;
  s.indent = indent;
  s.width = width;
  s.option_layout = true;
  s.indentless_sequences = indentless;
  s.single_quotes = single;
  s.explicit_end = explicit_end;
  s.null_style = NullStyle::Default;
  return s;
}

// In the rows of width 20, the six characters up to and including the opening quote plus the 14 of
// "long text with" fill the line exactly, so the text breaks there and goes on under the quote. A
// text that has to fold is quoted even though it would be plain on one line; single_quotes chooses
// the kind of quote.
const LayoutCase kLayoutCases[] = {
    {"default", dumps_settings(2, 0, false, false, false), "k:\n  - a\n  - b\nm:\n  x: long text with several words\n"},
    {"indent_4", dumps_settings(4, 0, false, false, false),
     "k:\n    - a\n    - b\nm:\n    x: long text with several words\n"},
    {"indentless", dumps_settings(2, 0, true, false, false), "k:\n- a\n- b\nm:\n  x: long text with several words\n"},
    {"width_folds_into_double_quotes", dumps_settings(2, 20, false, false, false),
     "k:\n  - a\n  - b\nm:\n  x: \"long text with\n     several words\"\n"},
    {"width_with_single_quotes", dumps_settings(2, 20, false, true, false),
     "k:\n  - a\n  - b\nm:\n  x: 'long text with\n     several words'\n"},
    {"explicit_end", dumps_settings(2, 0, false, false, true),
     "k:\n  - a\n  - b\nm:\n  x: long text with several words\n...\n"},
};

INSTANTIATE_TEST_SUITE_P(Emitter, Layout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The width is checked at a separator, not before an item. After "beta," the line has 16
// characters, so gamma still follows; after "gamma," it has 23, past the limit of 20, and the
// break comes there.
TEST(Emitter, FlowSeparatorWrapsAtTheWidth) {
  YamlNode seq = sequence_node(CollectionStyle::Flow);
  for (const char* word : {"alpha", "beta", "gamma", "delta", "epsilon"}) seq = with(std::move(seq), scalar(word));
  YamlNode root = with(mapping_node(), "k", std::move(seq));
  EXPECT_EQ(emit_owned_document(std::move(root), dumps_settings(2, 20, false, false, false)),
            "k: [alpha, beta, gamma,\n  delta, epsilon]\n");
}

TEST(Emitter, PlainTextsUnsafeInFlowAreQuoted) {
  YamlNode seq = sequence_node(CollectionStyle::Flow);
  // Unquoted, a comma would end the item, and "x:" or "p: q" would be read as a pair; "ok" shows
  // that harmless words stay plain.
  for (const char* text : {"a,b", "x:", "p: q", "ok"}) seq = with(std::move(seq), scalar(text));
  EXPECT_EQ(render_node(seq, NullStyle::Keyword), "[\"a,b\", \"x:\", \"p: q\", ok]\n");
  // Must come after render_node, because it moves the sequence away.
  EXPECT_EQ(emit_owned_document(std::move(seq), dumps_settings(2, 0, false, true, false)),
            "['a,b', 'x:', 'p: q', ok]\n");
}

// Emitting and then destroying the tree both have to cope with 20000 levels, so a call per level
// in either could exhaust the stack.
TEST(Emitter, DeepTreesNeedNoDeepStack) {
  YamlNode root = scalar("leaf");
  for (int i = 0; i < 20000; ++i) {
    // The old root is moved into the new sequence before the result is assigned back, so each pass
    // adds one level around the leaf.
    root = with(sequence_node(), std::move(root));
  }
  const std::string text = render_node(root, NullStyle::Keyword);
  // Looks for the innermost item alone, which shows that the emitter got to the bottom.
  EXPECT_NE(text.find("- leaf\n"), std::string::npos);
}

}  // namespace
}  // namespace quendrile
