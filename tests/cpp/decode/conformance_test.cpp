// The YAML test suite: every case with an expected JSON form decodes to it,
// and every case marked as an error fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../support/yaml_suite.hpp"
#include "decode_support.hpp"
#include "json_reader.hpp"

namespace quendrile::testing {
namespace {

namespace fs = std::filesystem;

// Cases known to differ, each with its reason. A listed case that passes is
// reported too, so the list cannot go stale.
const std::set<std::string> kKnownDifferences = {
    "L24T/01",  // clip chomping keeps no line break where the input ends without one
};

// Empty when the case behaves as the suite expects, else what went wrong.
std::string check_case(const fs::path& dir) {
  std::string yaml = read_file(dir / "in.yaml");
  auto decoded = decode_stream(PaddedText(yaml), ResolverMode::Yaml12, {});
  if (fs::exists(dir / "error")) return decoded ? "decoded although the case is an error" : "";
  if (!decoded) return error_summary(decoded.error());
  if (!fs::exists(dir / "in.json")) return "";
  auto expected = read_json_values(read_file(dir / "in.json"));
  if (!expected) return "unreadable in.json";
  bool same = expected->size() == decoded->documents.size();
  for (std::size_t i = 0; same && i < expected->size(); ++i) {
    same = python_equal(decoded->documents[i], (*expected)[i]);
  }
  if (same) return "";
  std::string got = "decoded to";
  for (const Value& doc : decoded->documents) got += " " + debug_value(doc) + ";";
  return got;
}

TEST(Conformance, SuiteCases) {
  auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  const std::string report = suite_case_problems(dirs, kKnownDifferences, check_case);
  EXPECT_TRUE(report.empty()) << "of " << dirs.size() << " cases:\n" << report;
}

}  // namespace
}  // namespace quendrile::testing
