/*
 * Tests which texts must be quoted because a reader could take the plain form for something other
 * than that string. One table gives each text three expected answers, and a single loop asks
 * needs_quotes for them under the three resolver modes. The columns part on words, numbers,
 * timestamps and line separators that YAML 1.1 treats specially.
 */
#include <string>

#include <gtest/gtest.h>

#include "encode/plain_safety.hpp"

namespace quendrile::encode {
namespace {

// Expected answers of needs_quotes under YAML 1.2, YAML 1.1 and strict 1.1.
struct QuotingCase {
  std::string text;
  // In the table, strict departs from yaml11 in three rows only: y, N and _1 need quotes under
  // yaml11 but not under strict.
  bool yaml12, yaml11, strict;
};

// The YAML 1.2 answers also quote some forms that are special only to a 1.1 reader, such as yes,
// on, 0b101 and 1_000, while y, 1:30 and dates stay plain there. Neither column can be derived
// from the other, so a changed rule needs its own row.
TEST(NeedsQuotes, PerReadingMode) {
  // Some rules look at the first character and others at the whole text: -a, ?x and :x are quoted
  // although YAML would allow them plain, whereas ~ and << are reserved only when they stand
  // alone, so ~x and <x stay plain. A date with a one-digit month or day counts as a timestamp
  // only when a time follows. Literals are split before a letter such as b because a hex escape
  // would otherwise swallow it as another digit.
  const QuotingCase cases[] = {
      {"", true, true, true},
      {"hello world", false, false, false},
      {"\xef\xbb\xbf" "a", true, true, true},
      // reserved words
      {"~", true, true, true},
      {"y", false, true, false},
      {"N", false, true, false},
      {"yes", true, true, true},
      {"on", true, true, true},
      {"Off", true, true, true},
      {"null", true, true, true},
      {"NULL", true, true, true},
      {"nULL", false, false, false},
      {"True", true, true, true},
      {".inf", true, true, true},
      {"-.INF", true, true, true},
      {".NaN", true, true, true},
      {"<<", true, true, true},
      {"=", true, true, true},  // the YAML 1.1 value key
      // document markers and indicators
      {"...", true, true, true},
      {"... x", true, true, true},
      {"...x", false, false, false},
      {"---", true, true, true},
      {"- a", true, true, true},
      {"-a", true, true, true},
      {"?x", true, true, true},
      {":x", true, true, true},
      {"%x", true, true, true},
      {"@x", true, true, true},
      {"`x", true, true, true},
      {"!x", true, true, true},
      {"&x", true, true, true},
      {"*x", true, true, true},
      {"|", true, true, true},
      {">", true, true, true},
      {"[x", true, true, true},
      {"{x", true, true, true},
      {"#x", true, true, true},
      {"'x", true, true, true},
      {"\"x", true, true, true},
      {",x", true, true, true},
      {"~x", false, false, false},
      {"<x", false, false, false},
      {"\\x", false, false, false},
      // blanks, comments and values inside
      {"x ", true, true, true},
      {"a: b", true, true, true},
      {"a:", true, true, true},
      {"a:b", false, false, false},
      {"a #b", true, true, true},
      {"a#b", false, false, false},
      {"a\tb", true, true, true},
      {"a\nb", true, true, true},
      {"a\x7f", true, true, true},
      {"a\xc2\x9b", true, true, true},
      {"a\xef\xbf\xbe", true, true, true},
      // line separators break lines for a 1.1 reader only
      {"a\xc2\x85" "b", false, true, true},
      {"a\xe2\x80\xa8" "b", false, true, true},
      {"a\xe2\x80\xa9" "b", false, true, true},
      // numbers in any reading
      {"1", true, true, true},
      {"-1", true, true, true},
      {"1.5", true, true, true},
      {"1e5", true, true, true},
      {"0x1F", true, true, true},
      {"0o17", true, true, true},
      {"012", true, true, true},
      {"0b101", true, true, true},
      {"1_000", true, true, true},
      // 1.1 readers take these for integers by shape and fail on the value
      {"0x_", false, true, true},
      {"+0b__", false, true, true},
      {"0o_", false, false, false},
      {"1:30", false, true, true},
      {"123456789012345678901234567890", true, true, true},
      {"_1", false, true, false},
      {"_x", false, false, false},
      {"1a", false, false, false},
      {"1.2.3", false, false, false},
      {"+x", false, false, false},
      {".x", false, false, false},
      // timestamps
      {"2001-12-14", false, true, true},
      {"2001-12-14 21:59:43.10 -5", false, true, true},
      {"2001-12-14t21:59:43.10-05:00", false, true, true},
      {"2001-12-14T21:59:43Z", false, true, true},
      {"2001-1-1", false, false, false},
      {"2001-1-1 1:00:00", false, true, true},
      {"2001-12-14T21:59:43z", false, false, false},
      {"2001-12-14T21:59:43+0500", false, false, false},
  };
  // The message names the mode, since a row makes three checks and may fail in just one of them.
  for (const auto& c : cases) {
    EXPECT_EQ(needs_quotes(c.text, ResolverMode::Yaml12), c.yaml12) << "1.2: " << c.text;
    EXPECT_EQ(needs_quotes(c.text, ResolverMode::Yaml11), c.yaml11) << "1.1: " << c.text;
    EXPECT_EQ(needs_quotes(c.text, ResolverMode::Yaml11Strict), c.strict) << "strict: " << c.text;
  }
}

}  // namespace
}  // namespace quendrile::encode
