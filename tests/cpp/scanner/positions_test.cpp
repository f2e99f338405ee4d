// Spans and end offsets of tokens, the byte order mark, and comment records.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_helpers.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::testing {
namespace {

TokenList scan_ok(const PaddedText& text, const ScanOptions& options = {}) {
  auto result = scan_tokens(text.view(), options);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? std::move(*result) : TokenList{};
}

struct PositionCase {
  const char* text;
  std::size_t index;  // into the full list, StreamStart included
  TokenKind kind;
  std::uint32_t line, column, offset, end_offset;
};

TEST(Positions, TokenSpansAndEndOffsets) {
  const PositionCase cases[] = {
      {"", 0, TokenKind::StreamStart, 0, 0, 0, 0},
      {"", 1, TokenKind::StreamEnd, 0, 0, 0, 0},
      {"\xEF\xBB\xBF", 0, TokenKind::StreamStart, 0, 0, 3, 3},
      {"\xEF\xBB\xBF", 1, TokenKind::StreamEnd, 0, 0, 3, 3},
      {"\xEF\xBB\xBF" "a: 1", 3, TokenKind::Scalar, 0, 0, 3, 4},
      {"a: 1", 3, TokenKind::Scalar, 0, 0, 0, 1},
      {"a: 1", 4, TokenKind::Value, 0, 1, 1, 1},
      {"a: 1", 5, TokenKind::Scalar, 0, 3, 3, 4},
      {"a: 1\n", 7, TokenKind::StreamEnd, 1, 0, 5, 5},
      {"a:\n  b: 1\nc: 2", 10, TokenKind::BlockEnd, 2, 0, 10, 10},
      // Line breaks: LF, CRLF and a lone CR each end one line.
      {"[a,\r\nb]", 4, TokenKind::Scalar, 1, 0, 5, 6},
      {"[a,\rb]", 4, TokenKind::Scalar, 1, 0, 4, 5},
      {"[a,\n\rb]", 4, TokenKind::Scalar, 2, 0, 5, 6},
      // Columns count characters, not bytes; a tab is one column.
      {"\xC3\xA9: 1", 4, TokenKind::Value, 0, 1, 2, 2},
      {"\xF0\x9F\x98\x80: 1", 5, TokenKind::Scalar, 0, 3, 6, 7},
      {"a:\tb", 5, TokenKind::Scalar, 0, 3, 3, 4},
      // Inserted tokens stand at the key's column and the ":" offset.
      {"&x a: 1", 1, TokenKind::MappingStart, 0, 0, 4, 4},
      {"&x a: 1", 2, TokenKind::Key, 0, 0, 4, 4},
      {"x:\n  [a]: b", 6, TokenKind::Key, 1, 2, 8, 8},
      // Plain scalars end after their last content character.
      {"x: abc   # c", 5, TokenKind::Scalar, 0, 3, 3, 6},
      {"a\n  b\n\n", 1, TokenKind::Scalar, 0, 0, 0, 5},
      {"[a , b]", 2, TokenKind::Scalar, 0, 1, 1, 2},
      // Quoted scalars end after the closing quote.
      {"\"x\"", 1, TokenKind::Scalar, 0, 0, 0, 3},
      {"\"a\" : b", 3, TokenKind::Scalar, 0, 0, 0, 3},
      {"'a\n b'", 1, TokenKind::Scalar, 0, 0, 0, 6},
      // Block scalars end where scanning resumes.
      {"key: |\n  a\nnext: 1", 5, TokenKind::Scalar, 0, 5, 5, 11},
      {"- >\n  a\n\n  b\n", 3, TokenKind::Scalar, 0, 2, 2, 13},
  };
  for (const PositionCase& c : cases) {
    PaddedText text(c.text);
    TokenList list = scan_ok(text);
    ASSERT_LT(c.index, list.tokens.size()) << escape_for_dump(c.text);
    const Token& t = list.tokens[c.index];
    EXPECT_EQ(t.kind, c.kind) << escape_for_dump(c.text);
    EXPECT_EQ(t.span, (Span{0, c.line, c.column, c.offset})) << escape_for_dump(c.text);
    EXPECT_EQ(t.end_offset, c.end_offset) << escape_for_dump(c.text);
  }
}

TEST(Positions, ByteOrderMarkAndFileId) {
  PaddedText marked("\xEF\xBB\xBF" "a");
  EXPECT_TRUE(scan_ok(marked).bom);
  // Two bytes of a mark are no mark.
  PaddedText partial("\xEF\xBB");
  TokenList list = scan_ok(partial);
  EXPECT_FALSE(list.bom);
  EXPECT_EQ(list.tokens[0].span.offset, 0u);

  PaddedText text("a: [b]");
  for (const Token& t : scan_ok(text, {.file_id = 7}).tokens) EXPECT_EQ(t.span.file_id, 7u);
  auto failed = scan_tokens(PaddedText("a: ]").view(), {.file_id = 7});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().span.file_id, 7u);
}

TEST(PaddedText, PadsWithZerosAndKeepsItsBytesWhenMoved) {
  for (std::string text : {std::string(), std::string("ab"), std::string(100, 'x')}) {
    PaddedText copied(std::string_view{text});
    PaddedText taken{std::string(text)};
    for (const PaddedText* padded : {&copied, &taken}) {
      std::string_view view = padded->view();
      EXPECT_EQ(view, text);
      for (std::size_t i = 0; i < kScanPadding; ++i) EXPECT_EQ(view.data()[view.size() + i], '\0');
    }
    const char* bytes = copied.view().data();
    PaddedText moved(std::move(copied));
    EXPECT_EQ(moved.view().data(), bytes);
  }
  std::string roomy("abc");
  roomy.reserve(64);
  const char* bytes = roomy.data();
  EXPECT_EQ(PaddedText(std::move(roomy)).view().data(), bytes);
}

struct CommentCase {
  const char* text;
  std::vector<std::pair<std::string, Span>> comments;
};

TEST(Positions, Comments) {
  const CommentCase cases[] = {
      {"# c\na: 1 # d", {{"c", {0, 0, 0, 0}}, {"d", {0, 1, 5, 9}}}},
      {"#a\n#  a\n#\n", {{"a", {0, 0, 0, 0}}, {" a", {0, 1, 0, 3}}, {"", {0, 2, 0, 8}}}},
      // Trailing Unicode white space goes, U+FEFF is not white space.
      {"# a \t\xE3\x80\x80\n# b\xEF\xBB\xBF", {{"a", {0, 0, 0, 0}}, {"b\xEF\xBB\xBF", {0, 1, 0, 9}}}},
      {"\xEF\xBB\xBF# c", {{"c", {0, 0, 0, 3}}}},
      {"[a, # c\n b]", {{"c", {0, 0, 4, 4}}}},
      {"\xC3\xA9: x # c", {{"c", {0, 0, 5, 6}}}},
      // A header comment of a block scalar is not handed out.
      {"| # h\n a\n# d", {{"d", {0, 2, 0, 9}}}},
      // "#" inside a scalar is no comment.
      {"a#b: 'c#d'", {}},
  };
  for (const CommentCase& c : cases) {
    PaddedText text(c.text);
    TokenList list = scan_ok(text, {.keep_comments = true});
    ASSERT_EQ(list.comments.size(), c.comments.size()) << escape_for_dump(c.text);
    for (std::size_t i = 0; i < c.comments.size(); ++i) {
      EXPECT_EQ(list.comments[i].text, c.comments[i].first) << escape_for_dump(c.text);
      EXPECT_EQ(list.comments[i].span, c.comments[i].second) << escape_for_dump(c.text);
    }
  }
  PaddedText text("# c\na: 1 # d");
  EXPECT_TRUE(scan_ok(text).comments.empty());
}

TEST(Positions, InitialCapacityFollowsTheTextSize) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {10, 8}, {100, 50}, {100000, 12500}, {1000000, 65536}};
  for (auto [size, capacity] : cases) {
    PaddedText text(std::string(size, 'a'));
    EXPECT_EQ(scan_ok(text).tokens.capacity(), capacity) << size;
  }
}

}  // namespace
}  // namespace quendrile::testing
