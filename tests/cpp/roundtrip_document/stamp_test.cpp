// The "%YAML 1.2" stamp of upgraded documents: it replaces a %YAML line at
// the top, keeps other directives, adds "---" only where the text has none,
// follows a byte order mark and takes the text's line breaks.
#include <gtest/gtest.h>

#include "roundtrip/document.hpp"

namespace quendrile {
namespace {

TEST(Stamp, Table) {
  struct Case {
    std::string text;
    std::string stamped;
  };
  const std::vector<Case> cases = {
      {"%YAML 1.1\n---\na: 1\n", "%YAML 1.2\n---\na: 1\n"},
      {"a: 1\n", "%YAML 1.2\n---\na: 1\n"},
      {"\xEF\xBB\xBF" "a: 1\n", "\xEF\xBB\xBF%YAML 1.2\n---\na: 1\n"},
      {"%TAG !e! tag:example.com,2000:\n---\na: 1\n", "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n---\na: 1\n"},
      {"--- a\n", "%YAML 1.2\n--- a\n"},
      // The stamp takes the line break of the text's first line.
      {"---\r\na\n", "%YAML 1.2\r\n---\r\na\n"},
      {"a: 1\r", "%YAML 1.2\r---\ra: 1\r"},
      {"---\tscalar\n", "%YAML 1.2\n---\tscalar\n"},
      {"----\n", "%YAML 1.2\n---\n----\n"},
      // Comments and blank lines above the directives stay where they are,
      // so no second marker (an empty document) is made.
      {"# top\n\n%YAML 1.1\n---\na: 1\n", "%YAML 1.2\n# top\n\n---\na: 1\n"},
      {"# top\na: 1\n", "%YAML 1.2\n---\n# top\na: 1\n"},
      // Only the top: a later document keeps its own directive.
      {"a: 1\n...\n%YAML 1.1\n---\nb: 2\n", "%YAML 1.2\n---\na: 1\n...\n%YAML 1.1\n---\nb: 2\n"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    stamp_yaml12(text);
    EXPECT_EQ(text, c.stamped) << c.text;
  }
}

TEST(Stamp, DocumentTextStampsOnlyStreamsWithDocuments) {
  DocumentRecord record;
  record.upgrade_1_1 = true;
  record.source_text = "# only a comment\n";
  EXPECT_EQ(document_to_yaml(record), "# only a comment\n");
  record.documents.emplace_back(ScalarNode{"a", ScalarStyle::Plain});
  record.source_text = "a\n";
  EXPECT_EQ(document_to_yaml(record), "%YAML 1.2\n---\na\n");
}

}  // namespace
}  // namespace quendrile
