// Token sequences the scanner does not produce from text, fed to the decoder
// directly: its own guards must hold without relying on the scanner.
#include <gtest/gtest.h>

#include <initializer_list>

#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

struct Tok {
  TokenKind kind;
  std::string_view text = {};
  bool flag = false;
};

// Each token sits on its own line: line n + 1 is the n-th token.
TokenList make_tokens(std::initializer_list<Tok> toks) {
  TokenList list;
  std::uint32_t line = 0;
  for (const Tok& tok : toks) {
    Token token;
    token.kind = tok.kind;
    token.flag = tok.flag;
    token.span = Span{0, line++, 0, 0};
    token.text_owned = true;
    token.text_offset = static_cast<std::uint32_t>(list.owned_text.size());
    token.text_size = static_cast<std::uint32_t>(tok.text.size());
    list.owned_text.append(tok.text);
    list.tokens.push_back(token);
  }
  return list;
}

std::string summary(const TokenList& list) {
  auto out = decode_tokens(list, ResolverMode::Yaml12, {});
  if (!out) return error_summary(out.error());
  std::string text;
  for (const Value& doc : out->documents) text += (text.empty() ? "" : " | ") + debug_value(doc);
  return text;
}

using K = TokenKind;

TEST(TokenList, EntryThatConsumesNothingFailsInsteadOfLooping) {
  for (bool flow : {true, false}) {
    TokenList list = make_tokens({{K::StreamStart}, {K::MappingStart, {}, flow}, {K::SequenceEnd},
                                  {K::MappingEnd}, {K::StreamEnd}});
    EXPECT_EQ(summary(list), "error: unexpected token in mapping @3:1") << "flow " << flow;
  }
}

TEST(TokenList, DirectiveAfterDocumentNeedsDocumentEnd) {
  TokenList list = make_tokens({{K::StreamStart}, {K::DocumentStart}, {K::Scalar, "a"}, {K::Directive, "YAML 1.2"},
                                {K::DocumentStart}, {K::Scalar, "b"}, {K::StreamEnd}});
  EXPECT_EQ(summary(list),
            "error: a directive must be at the start of the stream or follow a document-end marker (...) @4:1");
}

TEST(TokenList, StrayTokensAreSkipped) {
  // A stray closing token makes no document; a stream start inside a node
  // is stepped over together with the anchor before it.
  TokenList list = make_tokens({{K::StreamStart}, {K::BlockEnd}, {K::Anchor, "x"}, {K::StreamStart},
                                {K::Scalar, "a"}, {K::StreamEnd}});
  EXPECT_EQ(summary(list), R"(String("a"))");
}

TEST(TokenList, DirectiveAtTheEndNeedsDocumentStart) {
  TokenList list = make_tokens({{K::StreamStart}, {K::Directive, "YAML 1.2"}, {K::Directive, "FOO"}});
  EXPECT_EQ(summary(list), "error: directive must be followed by a document start (---) @2:1");
}

}  // namespace
}  // namespace quendrile::testing
