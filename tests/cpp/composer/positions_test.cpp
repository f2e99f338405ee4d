// Node positions: character columns against byte offsets, end positions,
// empty nodes, block scalar source and the byte order mark.
#include <gtest/gtest.h>

#include "compose_support.hpp"

namespace quendrile::testing {
namespace {

struct Position {
  std::uint32_t line, column, offset;
  friend bool operator==(const Position&, const Position&) = default;
};

// Lets GoogleTest print both positions when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.line << ", " << p.column << ", @" << p.offset << ")";
}

Position start_of(const YamlNode& node) { return {node.span.line, node.span.column, node.span.offset}; }
Position end_of(const YamlNode& node) { return {node.end_line, node.end_column, node.end_offset}; }

// One text, the node_at path of the node to check, and where that node starts and ends. The end is
// exclusive: it lies just past the node's last character.
struct PositionCase {
  std::string name;
  std::string yaml;
  std::string path;
  Position start;
  Position end;
};

// Columns count characters and offsets count bytes: in the second row the key has 3 characters but
// 5 bytes, so the value starts at column 5, offset 7, and ends at column 7, offset 11. Literals
// are split after some hex escapes because a following digit or letter from a to f would be read
// as part of the escape.
const std::vector<PositionCase> kPositions = {
    {"a plain scalar", "key: value\n", "key", {0, 5, 5}, {0, 10, 10}},
    {"columns count characters, offsets bytes", "\xC3\xA9t\xC3\xA9: \xE2\x82\xAC" "1\n", "\xC3\xA9t\xC3\xA9",
     {0, 5, 7}, {0, 7, 11}},
    {"a tab is one column", "a:\tb\n", "a", {0, 3, 3}, {0, 4, 4}},
    {"a CRLF line break is one break", "a: 1\r\nb: 22\r\n", "b", {1, 3, 9}, {1, 5, 11}},
    {"a lone CR breaks a line", "a: 1\rb: 22\r", "b", {1, 3, 8}, {1, 5, 10}},
    {"a quoted scalar ends after its closing quote", "a: 'x\n  y'\n", "a", {0, 3, 3}, {1, 4, 10}},
    {"a flow sequence ends just past its closing bracket", "k: [a, bb]\n", "k", {0, 3, 3}, {0, 10, 10}},
    {"an empty flow mapping ends past its closing brace", "a:\n  b: {}\n", "a/b", {1, 5, 8}, {1, 7, 10}},
    {"a block mapping ends with its latest child", "a:\n  b: xyz\n  c: 1\n", "a", {1, 2, 5}, {2, 6, 18}},
    {"a block mapping ending with a flow ends past its bracket", "a: [b,\n  c] \n", "", {0, 0, 0}, {1, 4, 11}},
    {"a missing value sits at zero", "a: 1\nkey:\n", "key", {0, 0, 0}, {0, 0, 0}},
    {"an alias ends where it starts", "a: &x 1\nb: *x\n", "b", {1, 3, 11}, {1, 3, 11}},
    {"a one-pair flow mapping ends with its value", "[ab: 1]\n", "0", {0, 1, 1}, {0, 6, 6}},
    {"a block mapping starts at its first key's properties", "&a !t k: v\n", "", {0, 0, 0}, {0, 10, 10}},
    {"an empty value of a one-pair flow mapping sits at the key's start", "[ab: ]\n", "0/ab", {0, 1, 1}, {0, 1, 1}},
    {"the empty key of a flow mapping entry sits at the colon", "{: v}\n", "", {0, 0, 0}, {0, 5, 5}},
    {"the byte order mark is before the first line", "\xEF\xBB\xBF" "a: b\n", "a", {0, 3, 6}, {0, 4, 7}},
    {"many nodes on one long line", "[a, b, c, \xC3\xA9\xC3\xA9, d]", "4", {0, 14, 16}, {0, 15, 17}},
};

TEST(ComposerPositions, Table) {
  for (const PositionCase& row : kPositions) {
    SCOPED_TRACE(row.name);
    YamlNode root = compose_one(row.yaml);
    const YamlNode& node = node_at(root, row.path);
    EXPECT_EQ(start_of(node), row.start);
    EXPECT_EQ(end_of(node), row.end);
  }
}

// Minified text: every node's end column is counted through its own
// characters only, so 200,000 nodes on one line compose in linear time.
TEST(ComposerPositions, ManyNodesOnOneLongLine) {
  // Each item is a two-byte character, one digit, a comma and a space, so 4 columns and 5 bytes.
  // Taking i % 10 keeps the digit to one character, which the arithmetic below depends on.
  constexpr int kItems = 200'000;
  std::string yaml = "[";
  for (int i = 0; i < kItems; ++i) yaml += "\xC3\xA9" + std::to_string(i % 10) + ", ";
  yaml += "{k: [x]}]";
  YamlNode root = compose_one(yaml);
  // The column of the final "{": one for the opening bracket and four for each item, 800,001 in
  // all.
  const std::uint32_t last_column = 1 + kItems * 4;
  // "{k: [x" is 6 characters, so "x" ends at column 800,007. Each item before it adds one byte
  // more than it has columns, which puts the offset kItems higher, at 1,000,007.
  EXPECT_EQ(end_of(node_at(root, "200000/k/0")), (Position{0, last_column + 6, last_column + 6 + kItems}));
  EXPECT_EQ(end_of(node_at(root, "199999")), (Position{0, last_column - 2, last_column - 2 + kItems}));
}

TEST(ComposerPositions, FileIdInEverySpanAndFailure) {
  // The id passed in must reach the root, nodes nested below it and the span of an error alike.
  auto roots = compose_file_with_comments(PaddedText("a: [b]\n"), 7);
  ASSERT_TRUE(roots.has_value());
  EXPECT_EQ((*roots)[0].span.file_id, 7u);
  EXPECT_EQ(node_at((*roots)[0], "a/0").span.file_id, 7u);
  auto failed = compose_file_with_comments(PaddedText("a: *x\n"), 3);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().span.file_id, 3u);
}

struct RawCase {
  std::string name;
  std::string yaml;
  std::string path;
  // The exact source expected from raw(), or nullopt for a scalar that is not in block style.
  std::optional<std::string> raw;
};

// The source runs from the "|" or ">" through the line break of the last content line, if there is
// one. The key or dash before it and the indentation of the next line stay out.
const std::vector<RawCase> kRaw = {
    {"a literal scalar followed by more text", "a: |\n  x\n  y\nb: 1\n", "a", "|\n  x\n  y\n"},
    {"the next line's indentation is not part of it", "- |\n  x\n- y\n", "0", "|\n  x\n"},
    {"a folded scalar running to the end of the text", "a: >-\n  x\n  y", "a", ">-\n  x\n  y"},
    {"a quoted scalar has none", "a: 'x'\n", "a", std::nullopt},
    {"the header comment stays in the source text", "a: | # c\n  x\nb: 1\n", "a", "| # c\n  x\n"},
};

TEST(ComposerPositions, BlockScalarSource) {
  for (const RawCase& row : kRaw) {
    SCOPED_TRACE(row.name);
    YamlNode root = compose_one(row.yaml);
    EXPECT_EQ(node_at(root, row.path).comments.raw(), row.raw);
  }
}

TEST(ComposerPositions, ByteOrderMarkOnFirstRootOnly) {
  // The literal is split because "a" is a hex digit and would otherwise extend the \xBF escape.
  // The mark belongs to the text as a whole, so only the first root carries it.
  std::vector<YamlNode> roots = compose_ok("\xEF\xBB\xBF" "a\n---\nb\n");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_TRUE(roots[0].leading_bom);
  EXPECT_FALSE(roots[1].leading_bom);
  EXPECT_FALSE(compose_one("a\n").leading_bom);
}

}  // namespace
}  // namespace quendrile::testing
