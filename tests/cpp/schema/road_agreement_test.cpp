// The plain road's shortcut (the Value tree loads returns) and the syntax-tree
// validator must give the same verdict on every document the shortcut
// accepts to read: checked over every case of the JSON-Schema-Test-Suite.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "decode/decoder.hpp"
#include "encode/json_writer.hpp"
#include "schema/validator.hpp"
#include "schema_support.hpp"

namespace quendrile::testing {
namespace {

const std::filesystem::path kSuite = "/usr/share/json-schema-test-suite/tests/draft7";

const Value* member(const Value& mapping, std::string_view name) {
  for (const ValuePair& pair : *mapping.as_mapping()) {
    if (const std::string* key = pair.key.as_string(); key && *key == name) return &pair.value;
  }
  return nullptr;
}

std::string json_text(const Value& value) {
  encode::OutputBuffer out;
  EXPECT_TRUE(write_json_value(out, clone_value(value), encode::JsonSettings{}).has_value());
  return std::string(out.view());
}

TEST(RoadAgreement, EverySuiteCaseGetsOneVerdict) {
  if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "json-schema-test-suite is not installed";
  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSuite)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    // A few files write characters outside the Basic Multilingual Plane as
    // JSON surrogate escapes, which YAML does not pair; the Python suite test
    // covers them.
    auto decoded = decode_stream(PaddedText(text.str()), ResolverMode::Yaml12, DecodeSwitches{});
    if (!decoded) continue;
    const Value& groups = decoded->documents.front();
    for (const Value& group : *groups.as_sequence()) {
      const Value& schema = *member(group, "schema");
      for (const Value& test : *member(group, "tests")->as_sequence()) {
        const std::string data = json_text(*member(test, "data"));
        const Value document = decode_first(data);
        if (!value_tree_reads_like_nodes(document)) continue;
        const bool node_passes = !validate_document(compose_first(data), schema, ResolverMode::Yaml12);
        EXPECT_EQ(value_passes(document, schema, ResolverMode::Yaml12), node_passes)
            << entry.path() << ": " << *member(test, "description")->as_string() << ": " << data;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 400u);
}

}  // namespace
}  // namespace quendrile::testing
