// Streams, documents and directives.
#include <gtest/gtest.h>

#include "decode_support.hpp"

namespace quendrile::testing {
namespace {

// Values and errors share one text form, so a single string comparison covers both. An empty
// expected text means the input holds no document at all. The numbers after "@" are line and
// column counted from 1: the alias opening the third line of its input is reported at 3:1.
struct Case {
  const char* text;
  const char* expected;  // documents joined by " | ", or "error: ..."
};

class StreamTest : public ::testing::TestWithParam<Case> {};

// Test names carry only the row's index, so the input goes into the failure message.
TEST_P(StreamTest, Decodes) { EXPECT_EQ(decode_summary(GetParam().text), GetParam().expected) << GetParam().text; }

// A bare "---" opens a document holding Null, while a closing "..." opens none. An error in a
// later document replaces the whole summary: in the !e! row the first document is valid, yet only
// the second one's failure is expected, at 3:5, where its tag follows "--- ".
INSTANTIATE_TEST_SUITE_P(
    Documents, StreamTest,
    ::testing::Values(
        Case{"", ""},
        Case{"# only a comment\n", ""},
        Case{"---", "Null"},
        Case{"--- a\n--- b", R"(String("a") | String("b"))"},
        Case{"a: 1\n--- \nb: 2", R"(Mapping([(String("a"), Int(1))]) | Mapping([(String("b"), Int(2))]))"},
        Case{"a\n...\n---\nb\n...\n", R"(String("a") | String("b"))"},
        // Anchors and tag handles belong to one document.
        Case{"&x a\n---\n*x", "error: unknown alias: *x @3:1"},
        Case{"%TAG !e! urn:app:\n--- !e!x 1\n--- !e!x 2", "error: undefined tag handle: !e! @3:5"},
        Case{"- a\nb: c", "error: trailing content after document @2:1"},
        Case{"'a'\n'b'", "error: trailing content after document @2:1"}));

// The version is judged by its form, digits on both sides of one dot, so 3.7 passes and 1.x does
// not. A "#" after a space or tab starts a comment, which leaves "%YAML #1.2" without a version. A
// duplicate is reported at the second directive.
INSTANTIATE_TEST_SUITE_P(
    YamlDirective, StreamTest,
    ::testing::Values(
        Case{"%YAML 1.2\n---\na", R"(String("a"))"},
        Case{"%YAML 3.7\n---\na", R"(String("a"))"},
        Case{"%YAML 1.1 # old\n---\na", R"(String("a"))"},
        Case{"%YAML 1.1\t#old\n---\na", R"(String("a"))"},
        Case{"%YAML 1.2\n%YAML 1.2\n---\na", "error: duplicate %YAML directive @2:1"},
        Case{"%YAML 1.2.3\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML 1\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML 1.x\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML .2\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML #1.2\n---\na", "error: invalid %YAML directive @1:1"},
        Case{"%YAML 1.2 extra\n---\na", "error: invalid %YAML directive @1:1"},
        // One %YAML per block: a later document may carry its own.
        Case{"%YAML 1.2\n--- a\n...\n%YAML 1.2\n--- b", R"(String("a") | String("b"))"}));

// The prefix replaces the handle, so !e!x becomes urn:app: plus x. Under such a tag the plain 1
// stays a String instead of becoming an Int. A directive without a prefix raises no error itself;
// the failure appears where the handle is used, at 3:1.
INSTANTIATE_TEST_SUITE_P(
    TagDirective, StreamTest,
    ::testing::Values(
        Case{"%TAG !e! urn:app:\n---\n!e!x 1", R"(Tagged("urn:app:x", String("1")))"},
        Case{"%TAG !! urn:app:\n---\n!!x 1", R"(Tagged("urn:app:x", String("1")))"},
        Case{"%TAG ! urn:app:\n---\n!x 1", R"(Tagged("urn:app:x", String("1")))"},
        Case{"%TAG !e! urn:app:\n%TAG !e! urn:other:\n---\na",
             "error: duplicate %TAG directive for handle '!e!' @2:1"},
        // A handle without both "!" is ignored, and so is a directive short
        // of a prefix.
        Case{"%TAG e urn:app:\n---\na", R"(String("a"))"},
        Case{"%TAG !e!\n---\n!e!x 1", "error: undefined tag handle: !e! @3:1"},
        // "!!" is redefined for its document only.
        Case{"%TAG !! urn:app:\n--- !!x 1\n...\n--- !!int 2", R"(Tagged("urn:app:x", String("1")) | Int(2))"},
        Case{"%FOO bar\n---\na", R"(String("a"))"}));

// The error points at the first directive of the block, even when another follows it. After "..."
// directives are allowed again.
INSTANTIATE_TEST_SUITE_P(
    DirectivePlacement, StreamTest,
    ::testing::Values(
        Case{"%YAML 1.2\na", "error: directive must be followed by a document start (---) @1:1"},
        Case{"%YAML 1.2\n%FOO\n", "error: directive must be followed by a document start (---) @1:1"},
        Case{"--- a\n...\n%YAML 1.2\n--- b", R"(String("a") | String("b"))"}));

}  // namespace
}  // namespace quendrile::testing
