// The plain road scans a window of tokens ahead of the decoder instead of the
// whole text first. Long texts, which cross many window boundaries, must
// decode exactly as from the whole token list, and scan errors must still
// win over decoding errors found earlier in the text.
#include <gtest/gtest.h>

#include <string>

#include "decode_support.hpp"
#include "scanner/scanner.hpp"

namespace quendrile::testing {
namespace {

// One block of everything whose tokens or texts the window must carry over
// a boundary: implicit keys (Key and MappingStart inserted before a pending
// node), a flow collection as a key, texts changed by folding and escapes,
// block scalars, anchors and aliases, tags, flow collections, indentless
// sequences, merge keys, and keys whose Key token is inserted after a window
// boundary.
std::string block(int i) {
  std::string n = std::to_string(i);
  return "k" + n + ":\n"
         "  plain: word " + n + "\n"
         "    continued on a second line\n"
         "  quoted: \"tab\\tand \\u00e9 " + n + "\"\n"
         "  single: 'it''s " + n + "'\n"
         "  literal: |\n    line one\n    line two " + n + "\n"
         "  folded: >-\n    folded\n    text\n"
         "  base: &b" + n + " {x: " + n + ", y: [1, 2, {z: 3}]}\n"
         "  copy: *b" + n + "\n"
         "  ? [complex, " + n + "]\n  : value\n"
         "  [flow, key]: flow-key value\n"
         "  &a" + n + " anchored: !!str 12\n"
         "  tagged: !custom {q: 1}\n"
         "  list:\n  - one\n  - - nested\n    - \"two\n      lines\"\n"
         "  merged:\n    <<: *b" + n + "\n    w: 4\n"
         // A node that may be a key, right after the tokens closing a block:
         // a window may end with its key still pending.
         "  [f, \"k\\tq\"]: after a dedent\n"
         "  nest:\n    deep: 1\n"
         "  &n" + n + " anchored after a dedent: yes\n"
         "  nest2:\n    deep: 2\n"
         "  *b" + n + " : alias key after a dedent\n";
}

std::string long_text(int blocks) {
  std::string text = "%YAML 1.2\n--- !!map\n";
  for (int i = 0; i < blocks; ++i) text += block(i);
  text += "...\n---\n- second document\n- [a, b, c]\n";
  return text;
}

// Windows of a few tokens put a boundary at every kind of token; the default
// size is checked on long texts.
void expect_same_as_whole_list(const std::string& text, const DecodeSwitches& switches,
                               std::size_t chunk_tokens = TokenStream::kChunkTokens) {
  PaddedText padded(text);
  TokenStream tokens(padded.view(), {}, chunk_tokens);
  auto windowed = decode_token_stream(tokens, ResolverMode::Yaml12, switches);
  auto list = scan_tokens(padded.view());
  ASSERT_TRUE(list.has_value()) << list.error().message;
  auto whole = decode_tokens(*list, ResolverMode::Yaml12, switches);
  ASSERT_EQ(windowed.has_value(), whole.has_value());
  if (!whole) {
    EXPECT_EQ(error_summary(windowed.error()), error_summary(whole.error()));
    return;
  }
  ASSERT_EQ(windowed->documents.size(), whole->documents.size());
  for (std::size_t i = 0; i < whole->documents.size(); ++i) {
    EXPECT_TRUE(value_equals(windowed->documents[i], whole->documents[i])) << "document " << i;
  }
  EXPECT_EQ(windowed->warnings, whole->warnings);
}

TEST(TokenWindow, EveryBoundaryDecodesAsTheWholeList) {
  for (std::size_t chunk : {1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE(chunk);
    expect_same_as_whole_list(long_text(3), {.duplicate_keys_warn = true}, chunk);
  }
}

TEST(TokenWindow, LongTextsDecodeAsFromTheWholeList) {
  for (int blocks : {1, 150, 700}) {
    SCOPED_TRACE(blocks);
    expect_same_as_whole_list(long_text(blocks), {});
    expect_same_as_whole_list(long_text(blocks), {.duplicate_keys_warn = true, .warn_yaml11 = true});
  }
}

// The summary of the text's scan error, as decode_summary shows errors.
std::string scan_error_summary(const std::string& text) {
  PaddedText padded(text);
  auto list = scan_tokens(padded.view());
  if (list) return "no scan error";
  return error_summary(LoadError{list.error().message, list.error().span});
}

TEST(TokenWindow, DecodingErrorsAfterManyWindows) {
  std::string duplicate = long_text(300) + "...\n---\nk: 1\nk: 2\n";
  expect_same_as_whole_list(duplicate, {.duplicate_keys_error = true});
  EXPECT_NE(decode_summary(duplicate, {.duplicate_keys_error = true}).find("[duplicate]"), std::string::npos);
}

TEST(TokenWindow, ScanErrorLaterInTheTextWinsOverEarlierDecodingError) {
  std::string body = long_text(300).substr(std::string("%YAML 1.2\n--- !!map\n").size());
  for (std::string text : {"a: 1\na: 2\n" + body + "x: \"\\q\"\n", "a: 1\na: 2\n" + body + "y: [1, 2\n"}) {
    std::string expected = scan_error_summary(text);
    EXPECT_NE(expected, "no scan error");
    EXPECT_EQ(decode_summary(text, {.duplicate_keys_error = true}), expected);
  }
}

}  // namespace
}  // namespace quendrile::testing
