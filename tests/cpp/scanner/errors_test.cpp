// Every scan error with the position it is reported at.

#include <string>

#include <gtest/gtest.h>

#include "scan_helpers.hpp"

namespace quendrile::testing {
namespace {

// One input and the place its error is reported. Line and column count from zero; the offset
// counts bytes while the column counts characters, so after a two-byte letter the column is 1 and
// the offset 2. A leading byte order mark takes three bytes but no column.
struct ErrorCase {
  // A std::string rather than a C string, so that an input can hold a NUL byte.
  std::string text;
  const char* message;
  std::uint32_t line, column, offset;
};

// Compares the whole dump, so the wording and all three numbers must match exactly. A mismatch
// does not stop the loop, and the input is printed escaped because many contain control characters
// or line breaks.
void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    std::string expected = std::string("error: ") + c.message + " @" + std::to_string(c.line) + ":" +
                           std::to_string(c.column) + ":" + std::to_string(c.offset);
    EXPECT_EQ(scan_dump(c.text), expected) << "input: " << escape_for_dump(c.text);
  }
}

TEST(ScanErrors, DisallowedCharacters) {
  expect_errors({
      {"a\x07", "disallowed control character U+0007", 0, 1, 1},
      {"a\r\n\x01", "disallowed control character U+0001", 1, 0, 3},
      {"a\rb\n\x1f", "disallowed control character U+001F", 2, 0, 4},
      {"\x7f", "disallowed control character U+007F", 0, 0, 0},
      {std::string("a\0b", 3), "disallowed control character U+0000", 0, 1, 1},
      {"\xc3\xa9\xc2\x80", "disallowed control character U+0080", 0, 1, 2},
      {"a: \xef\xbf\xbe", "disallowed control character U+FFFE", 0, 3, 3},
      {"\xef\xbb\xbf\xef\xbf\xbf", "disallowed control character U+FFFF", 0, 0, 3},
      // Found before any other error, wherever it stands.
      {"]\n\x08", "disallowed control character U+0008", 1, 0, 2},
  });
}

TEST(ScanErrors, StateMachine) {
  expect_errors({
      {"[a,\n\tb]", "a tab cannot be used for indentation", 1, 0, 4},
      {"[a", "unclosed flow collection at end of input", 0, 2, 2},
      {"{a: [b,\n", "unclosed flow collection at end of input", 1, 0, 8},
      {"\"a\"#c", "a comment must be preceded by whitespace", 0, 3, 3},
      {"[a,#c]", "a comment must be preceded by whitespace", 0, 3, 3},
      {",a", "a plain scalar cannot start with ','", 0, 0, 0},
      {"[-]", "a plain scalar cannot be a bare '-' here", 0, 1, 1},
      {"[a, - ]", "a plain scalar cannot be a bare '-' here", 0, 4, 4},
      {"@x", "'@' is a reserved indicator and cannot start a plain scalar", 0, 0, 0},
      {"[`x]", "'`' is a reserved indicator and cannot start a plain scalar", 0, 1, 1},
      {"a: 1\n%YAML 1.2", "a directive must start the stream or follow a document-end marker (...)", 1, 0, 5},
      {"- a\n%YAML 1.2", "a directive must start the stream or follow a document-end marker (...)", 1, 0, 4},
      {"... x", "unexpected content after document-end marker (...)", 0, 0, 0},
  });
}

// In the sequence case the outer entries stand at column 0 and the inner at 4, so a dash at column
// 2 belongs to neither. Tab errors point past the tab, at the token that needed the indentation:
// the key in "\ta: 1", but the ":" at offset 4 in "\t[a]: b", since only that makes the collection
// a key.
TEST(ScanErrors, IndentationKeysAndEntries) {
  expect_errors({
      // After "---" no implicit key is allowed, so the ":" opens the mapping.
      {"--- a: 1", "a block collection cannot start on the same line as ---", 0, 5, 5},
      {"--- - a", "a block collection cannot start on the same line as ---", 0, 4, 4},
      {"a: - b", "a block sequence cannot start on the same line as its mapping key", 0, 3, 3},
      {"&x - a", "a block sequence entry cannot follow an anchor or tag on the same line", 0, 3, 3},
      {"!t - a", "a block sequence entry cannot follow an anchor or tag on the same line", 0, 3, 3},
      {"-\n    - a\n  - b", "a sequence entry is indented past its sequence", 2, 2, 12},
      {"\ta: 1", "a tab cannot be used for indentation", 0, 1, 1},
      {"?\ta", "a tab cannot be used for indentation", 0, 1, 1},
      {"\t? a", "a tab cannot be used for indentation", 0, 1, 1},
      {"\t- a", "a tab cannot be used for indentation", 0, 1, 1},
      {"\t[a]: b", "a tab cannot be used for indentation", 0, 4, 4},
      {"-\t- a", "a tab cannot be used for indentation", 0, 2, 2},
  });
}

// The position depends on the rule. A multiline collection used as a key is reported at its
// closing bracket, stray content right after the bracket (offset 3 in "[a] b", before the space),
// and a missing comma at the start of the second entry. In "key: [a,\nb]" the b is at column 0, no
// deeper than the key.
TEST(ScanErrors, FlowCollections) {
  expect_errors({
      {"]", "unexpected ']' with no open flow collection", 0, 0, 0},
      {"a: }", "unexpected '}' with no open flow collection", 0, 3, 3},
      {"[a}", "mismatched flow collection: '}' cannot close a '['", 0, 2, 2},
      {"{a]", "mismatched flow collection: ']' cannot close a '{'", 0, 2, 2},
      {"[a] b", "unexpected content after flow collection", 0, 3, 3},
      {"[a,\nb]: c", "a multiline flow collection cannot be an implicit mapping key", 1, 1, 5},
      {"[a, , b]", "empty flow entry (stray ',')", 0, 4, 4},
      {"[,]", "empty flow entry (stray ',')", 0, 1, 1},
      {"key: [a,\nb]", "flow content must be indented more than its block context", 1, 0, 9},
      {"[a,\n---\n]", "a document marker is not allowed inside a flow collection", 1, 0, 4},
      {"['a' 'b']", "missing ',' between flow collection entries", 0, 5, 5},
      {"[a [b]]", "missing ',' between flow collection entries", 0, 3, 3},
      {"[*a\n: b]", "the implicit key of a flow sequence pair must be on one line", 1, 0, 4},
  });
}

TEST(ScanErrors, NestingLimit) {
  std::string deepest(1000, '[');
  // Exactly 1000 open brackets are still accepted. A successful dump starts with "[" and a failed
  // one with "error: ", so the first character tells them apart.
  EXPECT_EQ(scan_dump(deepest + std::string(1000, ']')).substr(0, 1), "[");
  // The bracket one past the limit is refused as it opens, at offset 1000, ahead of any complaint
  // that the others are unclosed.
  EXPECT_EQ(scan_dump(deepest + "["), "error: maximum nesting depth (1000) exceeded @0:1000:1000");
}

// A property standing at its key's column is an error unless it begins the next key, and a ":" on
// a later line comes too late for that. The same holds deeper down: in the "b:" case both the key
// and the tag are at column 2. In "!a[b] x" the "[" is part of the tag but the "]" ends it, which
// leaves a closing bracket with nothing open.
TEST(ScanErrors, AnchorsAliasesTags) {
  expect_errors({
      {"* x", "expected alias name", 0, 0, 0},
      {"a: *", "expected alias name", 0, 3, 3},
      {"& x", "expected anchor name", 0, 0, 0},
      {"[&]", "expected anchor name", 0, 1, 1},
      {"key:\n&a x", "a node property must be indented past its mapping key", 1, 0, 5},
      {"key:\n!t x", "a node property must be indented past its mapping key", 1, 0, 5},
      // Only a ":" on the property's line makes it the start of a key.
      {"key:\n&a x\nb: 1", "a node property must be indented past its mapping key", 1, 0, 5},
      {"key:\n&a\nb: 1", "a node property must be indented past its mapping key", 1, 0, 5},
      {"key:\n!t |\n x", "a node property must be indented past its mapping key", 1, 0, 5},
      {"key:\n&a x\n y\nb: 1", "a node property must be indented past its mapping key", 1, 0, 5},
      {"key:\n&a [x,\n y]: 1", "a node property must be indented past its mapping key", 1, 0, 5},
      {"a:\n  b:\n  !t [x]\n  c: 1", "a node property must be indented past its mapping key", 2, 2, 10},
      {"!<x y> a", "unterminated verbatim tag: expected '>'", 0, 0, 0},
      {"- !<x", "unterminated verbatim tag: expected '>'", 0, 2, 2},
      {"!<> a", "a verbatim tag must not be empty", 0, 0, 0},
      // A tag ends at ",", "]" and "}" in block context too.
      {"!a[b] x", "unexpected ']' with no open flow collection", 0, 4, 4},
      {"- !!str, x", "a plain scalar cannot start with ','", 0, 7, 7},
  });
}

// All three are reported at the start of the scalar, not at the ":" that reveals the error. In
// "{a: b\n c: d}" the value runs on over the break as "b c", so the second ":" arrives where a
// comma was due, and the position is that of b, offset 4.
TEST(ScanErrors, PlainScalars) {
  expect_errors({
      {"a\nb: c", "an implicit mapping key cannot span multiple lines", 0, 0, 0},
      {"{a: b\n c: d}", "missing ',' between flow collection entries", 0, 4, 4},
      {"[a\n: b]", "the implicit key of a flow sequence pair must be on one line", 0, 1, 1},
  });
}

// Unknown escapes and bad hex digits are reported at the offending character, as with the G at
// offset 5, and the message quotes a multibyte character whole. Unterminated input, document
// markers and invalid code points are reported at the opening quote. D800 is a surrogate, and
// 110000 is one past the last code point.
TEST(ScanErrors, QuotedScalars) {
  expect_errors({
      {"'abc", "unterminated single-quoted scalar", 0, 0, 0},
      {"a: 'b\n\n", "unterminated single-quoted scalar", 0, 3, 3},
      {"\"abc", "unterminated double-quoted scalar", 0, 0, 0},
      {"\"a\\", "unterminated escape sequence", 0, 0, 0},
      {"\"a\n---\nb\"", "a document marker cannot appear inside a quoted scalar", 0, 0, 0},
      {"'a\n...\n'", "a document marker cannot appear inside a quoted scalar", 0, 0, 0},
      {"\"a\\\n---\n\"", "a document marker cannot appear inside a quoted scalar", 0, 0, 0},
      {"\"\\q\"", "unknown escape character: '\\q'", 0, 2, 2},
      {"\"\\\xc3\xa9\"", "unknown escape character: '\\\xc3\xa9'", 0, 2, 2},
      {"\"\\u12G4\"", "invalid hex digit in unicode escape: 'G'", 0, 5, 5},
      {"\"\\u12", "incomplete unicode escape", 0, 0, 0},
      {"\"\\uD800\"", "invalid unicode code point: U+D800", 0, 0, 0},
      {"\"\\U00110000\"", "invalid unicode code point: U+110000", 0, 0, 0},
      {"a: \"a\nb\"", "a multi-line quoted scalar must be indented past its block context", 1, 0, 6},
      {"a:\n  b: 'x\n  y'", "a multi-line quoted scalar must be indented past its block context", 2, 2, 13},
      {"\"a\nb\": c", "an implicit mapping key cannot span multiple lines", 0, 0, 0},
      {"\"a\" b", "unexpected content after quoted scalar", 0, 3, 3},
      {"\ta: \"b\"", "a tab cannot be used for indentation", 0, 1, 1},
      {"\t\"a\": b", "a tab cannot be used for indentation", 0, 1, 1},
      {"--- 'a': b", "a block collection cannot start on the same line as ---", 0, 7, 7},
  });
}

// The header takes at most one digit from 1 to 9 and one chomping sign, so "|0" fails on its zero
// and "|12" on its second digit. The empty-line error is found only when content follows, two
// spaces against one here, and is reported back at the indicator.
TEST(ScanErrors, BlockScalars) {
  expect_errors({
      {"|0", "unexpected content after block scalar indicator", 0, 1, 1},
      {"|x", "unexpected content after block scalar indicator", 0, 1, 1},
      {"|+-", "unexpected content after block scalar indicator", 0, 2, 2},
      {"|12", "unexpected content after block scalar indicator", 0, 2, 2},
      {"> a", "unexpected content after block scalar indicator", 0, 2, 2},
      {"|#c", "a comment must be preceded by whitespace", 0, 1, 1},
      {"|-#c", "a comment must be preceded by whitespace", 0, 2, 2},
      {"|\n  \n a\n", "a leading empty line in a block scalar is indented more than the content", 0, 0, 0},
      {"a:\n  b: |\n  \t\n  c: d", "a tab cannot be used for indentation", 2, 2, 12},
  });
}

}  // namespace
}  // namespace quendrile::testing
