/*
 * Checks the quoted, escaped form of text: a table maps raw bytes to the expected literal, grouped
 * by Unicode category, and a last step covers the appending variant. Combining marks are escaped
 * when they extend a grapheme, while ordinary letters and emoji stay as they are.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/escaped_text.hpp"

namespace quendrile {
namespace {

TEST(EscapedLiteral, EscapesByUnicodeCategory) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  // The NUL case passes its length because a view built from a plain literal would stop at the
  // NUL. For malformed UTF-8, each bad byte yields its own U+FFFD: the truncated "\xe2\x82" gives
  // two.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\u0085", R"("\u{85}")"},                 // Cc
      {"\u00a0\u3000", R"("\u{a0}\u{3000}")"},   // Zs other than the space
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"}, // Zl, Zp
      {"\u200d\ufeff", R"("\u{200d}\u{feff}")"}, // Cf
      {"\ue000", R"("\u{e000}")"},               // Co
      {"\u0378\uffff", R"("\u{378}\u{ffff}")"},  // Cn
      {"e\u0301", R"("e\u{301}")"},              // Mn, Grapheme_Extend
      {"\u09be", R"("\u{9be}")"},                // Mc with Grapheme_Extend
      {"\u0903", "\"\u0903\""},                  // Mc without it
      {"\U0001F3FB", "\"\U0001F3FB\""},          // emoji modifier: Sk, kept
      {"caf\u00e9 \u4e2d \U0001F600", "\"caf\u00e9 \u4e2d \U0001F600\""},
      {"\xff", R"("\u{fffd}")"},
      {"\xe2\x82", R"("\u{fffd}\u{fffd}")"},
      {"\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped_literal(c.text), c.shown);
  }
  // The appending form must keep what the string already holds.
  std::string out = "style=";
  append_escaped_literal(out, "auto");
  EXPECT_EQ(out, R"(style="auto")");
}

}  // namespace
}  // namespace quendrile
