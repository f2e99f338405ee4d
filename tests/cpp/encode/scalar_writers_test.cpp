/*
 * Tests the low-level helpers that turn one scalar into YAML text: float formatting, folding at a
 * width, column tracking, the checks that tell which style a text fits, escaping, and block scalar
 * headers and bodies. The helpers that write append to a caller's string, so the tests build that
 * string first and compare it whole afterwards. Several tables carry one column for raw and one
 * for escaped line separators, as the answer depends on the reader's YAML version.
 */
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "encode/scalar_writers.hpp"

namespace quendrile::encode {
namespace {

TEST(FormatFloat, LayoutsOfShortestDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1.0e-05"},
      {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {1e16, "1.0e+16"},
      {123456789012345.6, "123456789012345.6"},
      {1e100, "1.0e+100"},
      {-1.25e-100, "-1.25e-100"},
      {5e-324, "5.0e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::nan(""), ".nan"},
      {-std::nan(""), ".nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

// The prefix stands for output already written, and its last line sets the starting column. With
// "x\nabc" that column is 3; "dd" takes it to 5, and " ee" would reach 8, past the width of 6, so
// the line breaks there.
std::string folded(std::string prefix, std::string_view text, std::uint32_t indent, std::uint32_t width) {
  write_folded(prefix, text, indent, width);
  return prefix;
}

// A reader turns a lone line break inside a quoted scalar back into one space and drops the blanks
// around it. Breaking within a run of spaces, beside a tab or at either end would therefore change
// the text. A line may fill the width exactly: "aa bb" is 5 wide and stays whole at width 5.
TEST(WriteFolded, BreaksOnlyAtSingleSpacesBetweenNonBlanks) {
  const struct {
    const char* prefix;
    const char* text;
    std::uint32_t indent, width;
    const char* expected;
  } cases[] = {
      {"", "aa bb cc", 2, 5, "aa bb\n  cc"},
      {"", "", 2, 5, ""},
      {"", "aaaaaaaaaa bb", 0, 5, "aaaaaaaaaa\nbb"},          // a long word overruns
      {"", "aa  bb  cc", 1, 3, "aa  bb  cc"},                  // runs of spaces stay
      {"", " aa bb ", 1, 3, " aa\n bb "},                       // end spaces stay
      {"x\nabc", "dd ee", 4, 6, "x\nabcdd\n    ee"},             // column after the last line feed
      {"", "a\t b c", 0, 3, "a\t b\nc"},                        // a tab before the space
      {"", "a \tb c", 0, 3, "a \tb\nc"},                        // a tab after the space
  };
  for (const auto& c : cases)
    EXPECT_EQ(folded(c.prefix, c.text, c.indent, c.width), c.expected) << c.text;
}

// Must agree with write_folded on what a break point is, here one space with a non-blank on both
// sides. In " ab " the spaces touch the ends, so neither counts.
TEST(BreakPoints, InteriorSingleSpace) {
  EXPECT_TRUE(has_interior_single_space("a b"));
  EXPECT_FALSE(has_interior_single_space("a  b"));
  EXPECT_FALSE(has_interior_single_space(" ab "));
  EXPECT_FALSE(has_interior_single_space("a\t b"));
  EXPECT_FALSE(has_interior_single_space("ab"));
}

TEST(Columns, EndsAtColumnAgreesWithCurrentColumn) {
  const std::string_view outputs[] = {"", "ab", "\n", "a\n", "a\nbc", "a\n\nbcd", "{k: 1, j: 2"};
  for (const std::string_view out : outputs) {
    // Goes one past the output's length to cover a column that cannot occur. For "a\nbc" the
    // columns run from 0 to 5 and only 2 matches.
    for (std::size_t column = 0; column <= out.size() + 1; ++column) {
      EXPECT_EQ(ends_at_column(out, column), current_column(out) == column) << out << " at " << column;
    }
  }
}

// A literal block needs a line feed, so "abc" does not fit although it is printable. Leading
// blanks on the first non-empty line are refused because a reader would count spaces there as the
// block's indentation; "a\n\tb" is fine, as its tab comes on a later line.
TEST(ScalarChecks, PrintableSingleLineAndLiteralFit) {
  const struct {
    const char* text;
    bool printable;
    bool literal_raw;
    bool literal_escaped;  // under a YAML 1.1 reader
  } cases[] = {
      {"", true, false, false},
      {"abc", true, false, false},
      {"a\tb", false, false, false},
      {"x\n", false, true, true},
      {"\nx", false, true, true},
      {"\n\n", false, true, true},
      {"a\r\nb", false, false, false},
      {"\n  a\nb", false, false, false},
      {"\tx\n", false, false, false},
      {"a\n\tb", false, true, true},
      {"a\x7f\nb", false, false, false},
      {"a\xc2\x9b\nb", false, false, false},      // U+009B
      {"a\xc2\x85\nb", false, true, false},       // NEL
      {"a\xe2\x80\xa8\nb", false, true, false},   // LS
      {"a\xef\xbf\xbe\nb", false, false, false},  // U+FFFE
      {"\xc2\x85", true, false, false},
      {"\xef\xbf\xbf", false, false, false},
      {"caf\xc3\xa9\n\xf0\x9f\x98\x80", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_printable_single_line(c.text), c.printable) << c.text;
    EXPECT_EQ(fits_literal_block(c.text, LineSeparators::Raw), c.literal_raw) << c.text;
    // A literal block has no escapes, so a text with NEL or LS cannot use one when separators have
    // to be escaped.
    EXPECT_EQ(fits_literal_block(c.text, LineSeparators::Escaped), c.literal_escaped) << c.text;
  }
}

// The two modes differ only for U+0085, U+2028 and U+2029, which become \N, \L and \P when
// escaped. The NUL row states its length, or the string would end after "a".
TEST(EscapeDoubleQuoted, EscapesPerCharacter) {
  const struct {
    std::string text;
    const char* raw;
    const char* escaped;
  } cases[] = {
      {std::string("a\0b", 3), "a\\0b", "a\\0b"},
      {"\t\n\r\"\\", "\\t\\n\\r\\\"\\\\", "\\t\\n\\r\\\"\\\\"},
      {"\x07\x1f\x7f", "\\x07\\x1f\\x7f", "\\x07\\x1f\\x7f"},
      {"\xc2\x9b", "\\x9b", "\\x9b"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\\ufffe\\uffff", "\\ufffe\\uffff"},
      {"x\xc2\x85y", "x\xc2\x85y", "x\\Ny"},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\xe2\x80\xa8\xe2\x80\xa9", "\\L\\P"},
      {"caf\xc3\xa9 \xe2\x80\xa6", "caf\xc3\xa9 \xe2\x80\xa6", "caf\xc3\xa9 \xe2\x80\xa6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_double_quoted(c.text, LineSeparators::Raw), c.raw);
    EXPECT_EQ(escape_double_quoted(c.text, LineSeparators::Escaped), c.escaped);
  }
  std::string out;
  write_single_quoted(out, "it's");
  EXPECT_EQ(out, "'it''s'");
}

// The header tells how many final line feeds to keep: |- for none, | for one, |+ for more. A text
// of only "\n" needs |+ as well, because without any content line the other two would read back as
// empty.
TEST(BlockScalars, HeaderKeepsTrailingLineFeeds) {
  const struct {
    const char* text;
    const char* header;
    const char* body;  // indent 2
  } cases[] = {
      {"a\nb", "|-", "\n  a\n  b\n"},
      {"a\n\nb\n", "|", "\n  a\n\n  b\n"},
      {"a\n\nb\n\n\n", "|+", "\n  a\n\n  b\n\n\n"},
      {"\n", "|+", "\n\n"},
      {"\n\nx", "|-", "\n\n\n  x\n"},
  };
  for (const auto& c : cases) {
    std::string header, body;
    write_block_header(header, c.text, '|');
    // The body opens with the line feed that ends the header line and closes with one even for
    // "a\nb", so the text is wrong unless paired with its header. Empty lines get no indentation.
    write_literal_body(body, c.text, 2);
    EXPECT_EQ(header, c.header) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

}  // namespace
}  // namespace quendrile::encode
