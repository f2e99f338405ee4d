// Every stream of the YAML test suite that our loader accepts: its text
// comes back byte for byte while nothing is modified, and with every node
// marked modified the whole stream (every document kept, the empty
// explicit ones too) is re-emitted (document separators,
// directives and markers included) and reloads to the same values.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../support/yaml_suite.hpp"
#include "decode/decoder.hpp"
#include "roundtrip/compose/composer.hpp"
#include "roundtrip/document.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {
namespace {

namespace fs = std::filesystem;

// The plain decoder's reading of a stream, one line per document.
std::optional<std::string> stream_values(std::string_view text) {
  auto decoded = decode_stream(PaddedText(text), ResolverMode::Yaml12, {});
  if (!decoded) return std::nullopt;
  std::string values;
  for (const Value& document : decoded->documents) values += debug_value(document) + "\n";
  return values;
}

TEST(DocumentText, SuiteStreamsVerbatimAndReemitted) {
  const auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  std::size_t checked = 0;
  std::string failures;
  for (const fs::path& dir : dirs) {
    if (fs::exists(dir / "error")) continue;
    const std::string text = read_file(dir / "in.yaml");
    const std::optional<std::string> expected = stream_values(text);
    if (!expected) continue;
    ComposeResult roots = compose_with_comments(PaddedText(text));
    if (!roots) continue;
    const std::string name = yaml_suite_case_name(dir);
    DocumentRecord record;
    record.documents = std::move(*roots);
    record.source_text = text;
    if (document_to_yaml(record) != text) failures += name + ": not verbatim\n";
    // loads drops empty explicit documents; the plain decoder keeps them, as
    // the reading of loads_all does.
    auto stream = compose_all_with_comments(PaddedText(text));
    ASSERT_TRUE(stream.has_value()) << name;
    record.documents = std::move(stream->roots);
    for (YamlNode& root : record.documents) {
      walk_preorder(root, [](YamlNode& node) {
        node.comments.modified = true;
        return WalkStep::Descend;
      });
    }
    const std::string emitted = document_to_yaml(record);
    if (stream_values(emitted) != expected) {
      failures += name + ": re-emitted text reads differently:\n" + emitted + "\n";
    }
    ++checked;
  }
  EXPECT_GT(checked, 200u);
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace quendrile
