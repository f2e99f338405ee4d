// Every well-formed case of the YAML test suite composes into trees whose
// event lines equal the case's test.event, and every error case fails.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "../support/yaml_suite.hpp"
#include "compose_support.hpp"

namespace quendrile::testing {
namespace {

namespace fs = std::filesystem;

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
const std::map<std::string, std::string> kReasonedExceptions = {
    {"L24T/01", "clip chomping keeps no line break where the input ends without one"},
};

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
  auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  const std::string report = suite_case_problems(dirs, kReasonedExceptions, check_case);
  EXPECT_TRUE(report.empty()) << "of " << dirs.size() << " cases:\n" << report;
}

}  // namespace
}  // namespace quendrile::testing
