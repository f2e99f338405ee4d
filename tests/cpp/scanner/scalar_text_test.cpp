// Scalar texts after folding, escapes and chomping.

#include <string>

#include <gtest/gtest.h>

#include "scan_helpers.hpp"

namespace quendrile::testing {
namespace {

struct TextCase {
  std::string text;
  std::string tokens;
};

void expect_texts(std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(scan_dump(c.text), c.tokens) << "input: " << escape_for_dump(c.text);
  }
}

TEST(ScalarText, SingleQuoted) {
  expect_texts({
      {"'it''s'", "S(it's)"},
      {"'a\\b'", "S(a\\b)"},
      {"'a\tb'", "S(a\\tb)"},
      {"'a\n  b'", "S(a b)"},
      {"'a\n\n  b'", "S(a\\nb)"},
      {"'a  \n  b'", "S(a b)"},
      {"'a\n'", "S(a )"},
      {"'a\n \t\n b'", "S(a\\nb)"},
      {"''", "S()"},
      {"''''", "S(')"},
      {"- 'a\r\n  b'", "SEQ - S(a b) END"},
  });
}

TEST(ScalarText, DoubleQuoted) {
  expect_texts({
      {"\"a\\tb\"", "D(a\\tb)"},
      {"\"\\x41\\u00e9\\U0001F600\"", "D(A\xC3\xA9\xF0\x9F\x98\x80)"},
      {"\"\\\"\"", "D(\")"},
      {"\"\\0\\a\\b\\v\\f\\r\\e\\ \\/\\\\\"", std::string("D(\0\a\b\v\f\r\x1b /\\)", 13)},
      {"\"\\N\\_\\L\\P\"", "D(\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9)"},
      {"\"a\\\n   b\"", "D(ab)"},
      {"\"a \\\n b\"", "D(a b)"},
      {"\"a\\\n\n b\"", "D(a\\nb)"},
      {"\"a\\\n \tb\"", "D(a\\tb)"},
      // The literal blank before the break goes; the escaped tab stays.
      {"\"a \\t \n b\"", "D(a \\t b)"},
      {"\"a\\\t\"", "D(a\\t)"},
      {"\"a\n\n\n b\"", "D(a\\n\\nb)"},
      {"\"\"", "D()"},
      {"a: \"a\n b\"", "MAP K P(a) : D(a b) END"},
      {"[\"a\nb\"]", "[ D(a b) ]"},
  });
}

TEST(ScalarText, BlockScalarChomping) {
  expect_texts({
      {"|\n a\n b\n", "L(a\\nb\\n)"},
      {"|-\n a\n b\n", "L(a\\nb)"},
      {"|+\n a\n\n", "L(a\\n\\n)"},
      {"|\n a\n\n\n", "L(a\\n)"},
      // Clipping keeps the last line break, and the text ends without one.
      {"|\n a", "L(a)"},
      {">\n a\n b", "F(a b)"},
      {"|-\n a", "L(a)"},
      {"|+\n a", "L(a)"},
      {"|", "L()"},
      {"|+", "L()"},
      {"|\n", "L()"},
      {"key: |+\n\nnext: 1", "MAP K P(key) : L(\\n) K P(next) : P(1) END"},
      {"key: |-\n\nnext: 1", "MAP K P(key) : L() K P(next) : P(1) END"},
      // The suite's JEF9: trailing blank lines kept by "+".
      {"- |+\n\n\n", "SEQ - L(\\n\\n) END"},
      {"- |+\n   \n", "SEQ - L(\\n) END"},
      {"- |+\n   ", "SEQ - L(\\n) END"},
      // L24T: a line of spaces past the indentation is content.
      {"foo: |\n  x\n   \n", "MAP K P(foo) : L(x\\n \\n) END"},
      {"foo: |\n  x\n   ", "MAP K P(foo) : L(x\\n ) END"},
  });
}

TEST(ScalarText, BlockScalarIndentationAndFolding) {
  expect_texts({
      {">\n a\n b\n\n c\n", "F(a b\\nc\\n)"},
      {">\n a\n  b\n c\n", "F(a\\n b\\nc\\n)"},
      {">\n a\n\n  b\n", "F(a\\n\\n b\\n)"},
      {">-\n a\n b", "F(a b)"},
      {"|2\n   a\n", "L( a\\n)"},
      {"key: |2\n    a\n", "MAP K P(key) : L(  a\\n) END"},
      {"|\n a\n---\n", "L(a\\n) ---"},
      {"key: |\n  a\nnext: 1", "MAP K P(key) : L(a\\n) K P(next) : P(1) END"},
      {"| # c\n a\n", "L(a\\n)"},
      {"|\n\n  a\n   b\n", "L(\\na\\n b\\n)"},
      {"- |\n  a\n- b", "SEQ - L(a\\n) - P(b) END"},
      // 96NN: a tab after the indentation is content.
      {"foo: |-\n \tbar\n", "MAP K P(foo) : L(\\tbar) END"},
      // R4YG: detection, explicit indentation, and tabs in folded text.
      {"- |\n detected\n", "SEQ - L(detected\\n) END"},
      {"- >\n \n  \n  # detected\n", "SEQ - F(\\n\\n# detected\\n) END"},
      {"- |1\n  explicit\n", "SEQ - L( explicit\\n) END"},
      {"- >\n \t\n detected\n", "SEQ - F(\\t\\ndetected\\n) END"},
      // At stream level, only blank lines after the header hold no content.
      {"|\n  \n", "L()"},
      {"|+\n  \n \n", "L(\\n\\n)"},
  });
}

}  // namespace
}  // namespace quendrile::testing
