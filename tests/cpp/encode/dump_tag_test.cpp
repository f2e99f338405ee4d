/*
 * Runs validate_dump_tag over a table of tags and compares the exact message for each refused one.
 * The rows cover the leading "!", forbidden characters, the verbatim form, named handles and flow
 * indicators.
 */
#include <string>

#include <gtest/gtest.h>

#include "encode/dump_tag.hpp"

namespace quendrile::encode {
namespace {

TEST(ValidateDumpTag, AcceptsOrNamesTheFirstFailingCheck) {
  // The two rows about named handles end in this text, so it is kept once and appended to the part
  // that quotes the tag.
  const std::string named =
      ": a named tag handle (!name!suffix) needs a %TAG directive, which dumps does not emit; use a "
      "primary (!suffix), secondary (!!suffix), or verbatim (!<uri>) tag";
  const struct {
    std::string tag;
    std::string error;  // empty: accepted
  } cases[] = {
      {"!", ""},
      {"!!", ""},
      {"!foo", ""},
      {"!!str", ""},
      {"!<tag:x,y>", ""},
      {"!a[b", ""},
      {"!caf\xc3\xa9", ""},
      {"", "invalid tag \"\": a tag must start with '!'"},
      {"foo", "invalid tag \"foo\": a tag must start with '!'"},
      {"!a b", "invalid tag \"!a b\": a tag cannot contain whitespace or control characters (found ' ')"},
      {"!a\tb", "invalid tag \"!a\\tb\": a tag cannot contain whitespace or control characters (found '\\t')"},
      {"!a\xc2\xa0", "invalid tag \"!a\\u{a0}\": a tag cannot contain whitespace or control characters (found '\\u{a0}')"},
      {"!a\x7f", "invalid tag \"!a\\u{7f}\": a tag cannot contain whitespace or control characters (found '\\u{7f}')"},
      {"!a\xc2\x9b", "invalid tag \"!a\\u{9b}\": a tag cannot contain whitespace or control characters (found '\\u{9b}')"},
      {"!a\xef\xbf\xbe", "invalid tag \"!a\\u{fffe}\": a tag cannot contain whitespace or control characters (found '\\u{fffe}')"},
      {"!<x\xef\xbf\xbf>", "invalid tag \"!<x\\u{ffff}>\": a tag cannot contain whitespace or control characters (found '\\u{ffff}')"},
      {"!<>", "invalid tag \"!<>\": a verbatim tag must be '!<...>' with non-empty content and no interior '>'"},
      {"!<a>b>", "invalid tag \"!<a>b>\": a verbatim tag must be '!<...>' with non-empty content and no interior '>'"},
      {"!<ab", "invalid tag \"!<ab\": a verbatim tag must be '!<...>' with non-empty content and no interior '>'"},
      {"!a!b", "invalid tag \"!a!b\"" + named},
      {"!!!", "invalid tag \"!!!\"" + named},
      {"!a,b", "invalid tag \"!a,b\": a shorthand tag cannot contain a flow indicator (found ',')"},
      {"!a}", "invalid tag \"!a}\": a shorthand tag cannot contain a flow indicator (found '}')"},
      {"!\"'", ""},
  };
  for (const auto& c : cases) {
    const auto result = validate_dump_tag(c.tag);
    // Success is turned into an empty string, so one comparison serves accepted and refused tags
    // alike.
    EXPECT_EQ(result ? std::string() : result.error(), c.error) << c.tag;
  }
}

}  // namespace
}  // namespace quendrile::encode
