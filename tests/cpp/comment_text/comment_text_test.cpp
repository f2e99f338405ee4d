/*
 * Checks the three operations on comment text: validate_inline_comment accepts a single line,
 * split_comment_lines cuts a text into lines, and join_comment_lines rewrites its breaks as LF.
 * They take an optional text and give back either a value or a CommentTextError, whose kind, code
 * point and message are compared. LF, CR and CR LF are refused inline but separate lines in the
 * other two, while NEL, LS, PS and control characters are refused by all three. Where a text has
 * both a refused break and a control character, the break is the one reported.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/comment_text.hpp"

namespace quendrile {
namespace {

using namespace std::string_literals;
using Kind = CommentTextError::Kind;

// Messages are written out in full, so that a change of wording fails a test.
const std::string kInlineMessage =
    "an inline comment cannot contain a line break; use comment_before or comment_after for a "
    "multi-line comment";
// The doubled backslash puts a visible backslash and n into the message, not a line break.
const std::string kUnicodeBreakMessage =
    "a comment cannot contain NEL, LS, or PS line breaks; use \\n to separate comment lines";

// Texts every operation keeps as they are: no trimming, no "#" handling, and
// characters next to the refused ranges stay allowed.
const std::vector<std::string> kKeptTexts = {
    "",
    "  padded  ",
    "# hash inside # too",
    "tab\there",
    "\u00A0 no-break space, \u00A1 after C1",
    "byte order mark \uFEFF and \uFFFD replacement",
    "\u2027 before LS, \u202A after PS",
    "non-BMP \U0001F600 and \U0010FFFD",
    "~ is the last printable ASCII",
};

TEST(CommentText, KeptTextsPassEveryOperationUnchanged) {
  for (const std::string& text : kKeptTexts) {
    auto inline_result = validate_inline_comment(text);
    ASSERT_TRUE(inline_result.has_value()) << text;
    // The result holds an optional, so for the empty text this also demands an empty string that
    // is present, not an absent one.
    EXPECT_EQ(*inline_result, text);
    auto lines = split_comment_lines(text);
    ASSERT_TRUE(lines.has_value()) << text;
    // A text without breaks is one line, and that goes for the empty text too: one empty line, not
    // an empty list.
    EXPECT_EQ(*lines, std::vector<std::string>{text});
    auto joined = join_comment_lines(text);
    ASSERT_TRUE(joined.has_value()) << text;
    EXPECT_EQ(*joined, text);
  }
}

TEST(CommentText, AbsentStaysAbsent) {
  EXPECT_EQ(validate_inline_comment(std::nullopt).value(), std::nullopt);
  // An absent comment gives no lines, whereas an empty one gives a single empty line.
  EXPECT_TRUE(split_comment_lines(std::nullopt).value().empty());
  EXPECT_EQ(join_comment_lines(std::nullopt).value(), std::nullopt);
}

TEST(CommentText, InlineCommentRefusesEveryLineBreak) {
  for (const std::string& text :
       {"a\nb"s, "a\rb"s, "a\r\nb"s, "trailing\n"s, "a\u0085b"s, "a\u2028b"s, "a\u2029b"s,
        // The break is reported even when a control character comes first.
        "\x01 then\n"s}) {
    auto result = validate_inline_comment(text);
    ASSERT_FALSE(result.has_value()) << text;
    // Inline, the Unicode breaks share one error kind with LF and CR; the other two operations
    // report them as UnicodeLineBreak.
    EXPECT_EQ(result.error().kind, Kind::InlineLineBreak);
    EXPECT_EQ(result.error().message(), kInlineMessage);
  }
}

TEST(CommentText, SplitOnLfCrAndCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // The number of lines is the number of breaks plus one, so a trailing break leaves an empty last
  // line: "one\n" gives "one" and "". CR LF counts as a single break, which makes "a\r\n\nb" three
  // lines and not four.
  const std::vector<Case> cases = {
      {"one\r\ntwo", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"one\n", {"one", ""}},
      {"\n", {"", ""}},
      {"\r\r\n", {"", "", ""}},    // lone CR, then one CR LF
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks, not one
      {"a\r\n\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    auto lines = split_comment_lines(c.text);
    ASSERT_TRUE(lines.has_value()) << c.text;
    EXPECT_EQ(*lines, c.lines) << c.text;
  }
}

TEST(CommentText, JoinNormalisesBreaksToLf) {
  // Breaks are replaced one for one and a trailing break is kept, so the joined text has as many
  // lines as the split gives.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour"},
      {"end\r\n", "end\n"},
      {"\r", "\n"},
  };
  for (const auto& [text, expected] : cases) {
    auto joined = join_comment_lines(text);
    ASSERT_TRUE(joined.has_value()) << text;
    EXPECT_EQ(*joined, expected);
  }
}

TEST(CommentText, BlockRefusesUnicodeBreaksAnywhere) {
  // The last text starts with a control character, yet the LS at its end is what gets reported.
  const std::vector<std::pair<std::string, char32_t>> cases = {
      {"a\u0085b", 0x85}, {"a\nb\u2028", 0x2028}, {"\u2029", 0x2029}, {"\x01 first\u2028", 0x2028}};
  for (const auto& [text, code_point] : cases) {
    for (const auto& error : {split_comment_lines(text).error(), join_comment_lines(text).error()}) {
      EXPECT_EQ(error.kind, Kind::UnicodeLineBreak) << text;
      EXPECT_EQ(error.code_point, code_point) << text;
      EXPECT_EQ(error.message(), kUnicodeBreakMessage);
    }
  }
}

TEST(CommentText, ControlCharactersAreRefusedEverywhere) {
  struct Case {
    std::string text;
    std::string code;
  };
  // The s suffix on the first text keeps what follows the NUL; a plain literal would end there
  // when made into a string. U+0080 and U+009F are the two ends of a refused range, and the kept
  // texts above include U+00A0 just past it. With two control characters in a text, the first is
  // named.
  const std::vector<Case> cases = {
      {"nul \0 inside"s, "U+0000"},     {"bell \a", "U+0007"},
      {"\x1f unit separator", "U+001F"}, {"delete \x7f", "U+007F"},
      {"c1 \u0080", "U+0080"},           {"c1 \u009F", "U+009F"},
      {"non \uFFFE char", "U+FFFE"},     {"non \uFFFF char", "U+FFFF"},
      {"first wins \x02\x03", "U+0002"},
  };
  for (const Case& c : cases) {
    const std::string message = "a comment cannot contain control character " + c.code;
    // The extra first line shows that splitting and joining look past the first break. The inline
    // check gets the bare text, since it would report that break before the control character.
    const std::string block = "line\n" + c.text;
    for (const auto& error : {validate_inline_comment(c.text).error(),
                              split_comment_lines(block).error(),
                              join_comment_lines(block).error()}) {
      EXPECT_EQ(error.kind, Kind::ControlCharacter) << c.code;
      EXPECT_EQ(error.message(), message);
    }
  }
}

}  // namespace
}  // namespace quendrile
