// The YAML test suite: every case with an expected JSON form decodes to it,
// and every case marked as an error fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "decode_support.hpp"
#include "json_reader.hpp"

namespace quendrile::testing {
namespace {

namespace fs = std::filesystem;

// The suite's data lies beside the repository unless the environment says
// where.
fs::path suite_root() {
  if (const char* env = std::getenv("QUENDRILE_YAML_TEST_SUITE")) return env;
  return fs::path(__FILE__).parent_path() / "../../../../shared/conformance/yaml-test-suite";
}

const fs::path kSuite = suite_root();

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> case_dirs() {
  std::vector<fs::path> dirs;
  if (!fs::exists(kSuite)) return dirs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::canonical(kSuite))) {
    if (entry.is_regular_file() && entry.path().filename() == "in.yaml") dirs.push_back(entry.path().parent_path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

std::string case_name(const fs::path& dir) { return fs::relative(dir, fs::canonical(kSuite)).string(); }

// Cases known to differ, each with its reason. A listed case that passes is
// reported too, so the list cannot go stale.
const std::set<std::string> kKnownDifferences = {};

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
  auto dirs = case_dirs();
  if (dirs.empty()) GTEST_SKIP() << "test suite data not found at " << kSuite;
  std::vector<std::string> failures;
  for (const fs::path& dir : dirs) {
    std::string name = case_name(dir);
    std::string problem = check_case(dir);
    if (kKnownDifferences.contains(name)) {
      if (problem.empty()) failures.push_back(name + ": passes but is listed as a known difference");
    } else if (!problem.empty()) {
      failures.push_back(name + ": " + problem);
    }
  }
  std::string report;
  for (const std::string& failure : failures) report += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << dirs.size() << " cases differ:\n" << report;
}

}  // namespace
}  // namespace quendrile::testing
