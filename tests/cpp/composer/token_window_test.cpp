// Composing reads the tokens and comments a window at a time as the scanner
// produces them. Whatever the window's size, every tree, comment, position
// and error must be what composing the whole token list gives, and a scan
// error later in the text must still win over a composing error before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/yaml_suite.hpp"
#include "compose_support.hpp"
#include "scanner/scanner.hpp"

namespace quendrile::testing {
namespace {

constexpr std::uint32_t kFileId = 3;

// One block of what the window must carry over a boundary: comments of
// every kind (heads, after values, after flow entries and their commas,
// after empty nodes, after closing brackets, feet), blank lines, implicit
// keys whose Key token is inserted late, texts changed by folding and
// escapes, block scalars, properties, aliases and indentless sequences.
std::string block(int i) {
  std::string n = std::to_string(i);
  return "# head of k" + n + "\n"
         "k" + n + ":  # on the key line\n"
         "  # below the key line\n"
         "  plain: word " + n + "\n"
         "    continued on a second line  # after a plain scalar\n"
         "\n"
         "  quoted: \"tab\\tand \\u00e9 " + n + "\" # after a quoted scalar\n"
         "  literal: |  # a header comment is the scalar's\n    line one\n    line two " + n + "\n"
         "  # after a block scalar\n"
         "  folded: >-\n    folded\n    text\n"
         "  flow: [a, # after a comma\n    b,  # after b's comma\n    {c: d}  # after a flow mapping\n  ]  # after the bracket\n"
         "  empty: # after an empty value\n"
         "  empty flow: {x: , y: }  # after empty values\n"
         "  base: &b" + n + " {x: " + n + ", y: [1, 2, {z: 3}]}  # anchored\n"
         "  copy: *b" + n + " # an alias\n"
         "  ? [complex, " + n + "]  # an explicit key\n  : value\n"
         "  ?  # an empty explicit key\n"
         "  [flow, key]: flow-key value\n"
         "  &a" + n + " anchored: !!str 12\n"
         "  list:\n  - one  # an item\n  -  # an empty item\n  - - nested\n    - \"two\n      lines\"\n"
         "  -\n    # below a dash\n    dash: on its own line\n"
         "  [f, \"k\\tq\"]: after a dedent\n"
         "  nest:\n    deep: 1\n    # a foot inside\n"
         "  *b" + n + " : alias key after a dedent\n";
}

std::string blocks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += block(i);
  return text;
}

std::string long_text(int count) {
  std::string text = "\xEF\xBB\xBF# the stream's head\n%YAML 1.2\n%TAG !e! tag:example.com,2000:\n--- !e!map\n";
  text += blocks(count);
  text += "... # after the end marker\n---\n- second document  # its comment\n- [a, b, c]\n---\n# an empty document\n"
          "...\n# the stream's foot\n";
  return text;
}

// The source ranges of every node, in document order: the debug printout
// leaves them out.
void append_source_ranges(const YamlNode& root, std::string& out) {
  std::vector<const YamlNode*> work{&root};
  while (!work.empty()) {
    const YamlNode* node = work.back();
    work.pop_back();
    out += std::to_string(node->source_start) + "-" + std::to_string(node->source_end) + " ";
    if (const auto* seq = node->as_sequence()) {
      for (std::size_t i = seq->items.size(); i-- > 0;) work.push_back(&seq->items[i]);
    } else if (const auto* map = node->as_mapping()) {
      for (std::size_t i = map->pairs.size(); i-- > 0;) {
        work.push_back(&map->pairs[i].value);
        work.push_back(&map->pairs[i].key);
      }
    }
  }
}

// Everything a composition gives, one line per document, or its error.
template <class Composed>
std::string summary(const Composed& composed) {
  if (!composed) {
    const Span& s = composed.error().span;
    return "error: " + composed.error().message + " @" + std::to_string(s.file_id) + ":" + std::to_string(s.line) +
           ":" + std::to_string(s.column) + ":" + std::to_string(s.offset);
  }
  std::string out;
  for (std::size_t i = 0; i < composed->roots.size(); ++i) {
    out += "start " + std::to_string(composed->document_starts[i]) + ": " + debug_yaml_node(composed->roots[i]);
    out += "\nranges: ";
    append_source_ranges(composed->roots[i], out);
    out += "\n";
  }
  return out;
}

// The whole text scanned first, then composed: the reference.
std::string whole_list_summary(const PaddedText& text, bool keep_empty) {
  auto list = scan_tokens(text.view(), ScanOptions{.keep_comments = true, .file_id = kFileId});
  if (!list) return summary(std::expected<ComposedStream, ScanError>(std::unexpected(list.error())));
  return summary(compose_token_list(*list, keep_empty));
}

std::string window_summary(const PaddedText& text, bool keep_empty, std::size_t chunk_tokens) {
  TokenStream tokens(text.view(), ScanOptions{.keep_comments = true, .file_id = kFileId}, chunk_tokens);
  return summary(compose_token_stream(tokens, keep_empty));
}

// Windows of a few tokens put a boundary at every kind of token and
// comment; the default size is checked too.
void expect_same_as_whole_list(const std::string& yaml, std::initializer_list<std::size_t> chunks) {
  PaddedText text(yaml);
  for (bool keep_empty : {false, true}) {
    const std::string expected = whole_list_summary(text, keep_empty);
    for (std::size_t chunk : chunks) {
      EXPECT_EQ(window_summary(text, keep_empty, chunk), expected) << "window of " << chunk << " tokens";
    }
  }
}

TEST(ComposerTokenWindow, EveryBoundaryComposesAsTheWholeList) {
  ASSERT_EQ(whole_list_summary(PaddedText(long_text(2)), false).find("error: "), std::string::npos);
  expect_same_as_whole_list(long_text(2), {1, 2, 3, 5, 8, 13, TokenStream::kChunkTokens});
}

TEST(ComposerTokenWindow, LongTextsComposeAsTheWholeList) {
  expect_same_as_whole_list(long_text(150), {TokenStream::kChunkTokens});
  // One long line of flow content: the window keeps only its own tokens.
  std::string flow = "[";
  for (int i = 0; i < 5000; ++i) flow += "{k" + std::to_string(i) + ": [v, w]}, ";
  expect_same_as_whole_list(flow + "last]  # the line's only comment\n", {7, TokenStream::kChunkTokens});
}

TEST(ComposerTokenWindow, SuiteCasesComposeAsTheWholeList) {
  auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  for (const auto& dir : dirs) {
    SCOPED_TRACE(yaml_suite_case_name(dir));
    expect_same_as_whole_list(read_file(dir / "in.yaml"), {1, 2, 3, 5});
  }
}

TEST(ComposerTokenWindow, ScanErrorLaterInTheTextWinsOverEarlierComposingError) {
  const std::string early = "k: !undefined!x 1\n" + blocks(300);  // an undefined tag handle fails composing
  const std::vector<std::pair<std::string, std::string>> cases = {
      {early + "x: \"\\q\"\n", "error: unknown escape character"},
      {early + "y: [1, 2\n", "error: "},
      {early, "error: undefined tag handle: !undefined!"},
  };
  for (const auto& [yaml, error] : cases) {
    SCOPED_TRACE(error);
    EXPECT_TRUE(whole_list_summary(PaddedText(yaml), false).starts_with(error));
    expect_same_as_whole_list(yaml, {5, TokenStream::kChunkTokens});
  }
}

}  // namespace
}  // namespace quendrile::testing
