// Every well-formed case of the YAML test suite composes into trees whose
// event lines equal the case's test.event, and every error case fails.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "compose_support.hpp"

namespace quendrile::testing {
namespace {

namespace fs = std::filesystem;

fs::path suite_root() {
  if (const char* env = std::getenv("QUENDRILE_YAML_TEST_SUITE")) return env;
  return fs::path(__FILE__).parent_path() / "../../../../shared/conformance/yaml-test-suite";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<fs::path> case_dirs() {
  std::vector<fs::path> dirs;
  if (!fs::exists(suite_root())) return dirs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::canonical(suite_root()))) {
    if (entry.is_regular_file() && entry.path().filename() == "in.yaml") dirs.push_back(entry.path().parent_path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

// A tree keeps no "..." marker, so document ends are compared without it.
std::string without_end_markers(std::string events) {
  std::string out;
  std::istringstream lines(events);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "-DOC ...") line = "-DOC";
    out += line + "\n";
  }
  return out;
}

// Cases whose composition deliberately differs from the suite, each with
// the rule it follows. A listed case that behaves like the suite is
// reported, so the list cannot go stale.
const std::map<std::string, std::string> kReasonedExceptions = {};

// Empty when the case composes as the suite expects, else what differs.
std::string check_case(const fs::path& dir) {
  PaddedText text(read_file(dir / "in.yaml"));
  auto composed = compose_all_with_comments(text);
  if (fs::exists(dir / "error")) return composed ? "composed although the case is an error" : "";
  if (!composed) {
    const Span& s = composed.error().span;
    return composed.error().message + " @" + std::to_string(s.line) + ":" + std::to_string(s.column);
  }
  std::string got = suite_events(composed->roots);
  std::string expected = without_end_markers(read_file(dir / "test.event"));
  if (got == expected) return "";
  return "events differ:\n--- expected\n" + expected + "--- composed\n" + got;
}

TEST(ComposerConformance, SuiteCases) {
  auto dirs = case_dirs();
  if (dirs.empty()) GTEST_SKIP() << "test suite data not found at " << suite_root();
  std::vector<std::string> failures;
  for (const fs::path& dir : dirs) {
    std::string name = fs::relative(dir, fs::canonical(suite_root())).string();
    std::string problem = check_case(dir);
    if (kReasonedExceptions.contains(name)) {
      if (problem.empty()) failures.push_back(name + ": behaves like the suite but is listed as an exception");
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
