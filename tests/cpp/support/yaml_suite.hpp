#pragma once

// Where the YAML test suite's data lies (tests/yaml-test-suite, or where
// QUENDRILE_YAML_TEST_SUITE says) and how its cases are read.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quendrile {

inline std::filesystem::path yaml_suite_root() {
  if (const char* env = std::getenv("QUENDRILE_YAML_TEST_SUITE")) return env;
  std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
  // Under ccache's base directory the compiler names this file relative to
  // the build folder, which also holds the test programs: run from anywhere,
  // they find the data from where they lie.
  if (here.is_relative()) here = std::filesystem::read_symlink("/proc/self/exe").parent_path() / here;
  return here / "../../yaml-test-suite";
}

// What a test that finds no case says, so that missing data fails the run
// instead of leaving it nothing to check.
inline std::string yaml_suite_missing() {
  return "no YAML test suite cases at " + yaml_suite_root().string() +
         " (the data ships in tests/yaml-test-suite; QUENDRILE_YAML_TEST_SUITE overrides it)";
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every case directory (one holding "in.yaml"), sorted; none when the suite
// is missing (see yaml_suite_missing).
inline std::vector<std::filesystem::path> yaml_suite_cases() {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs;
  if (!fs::exists(yaml_suite_root())) return dirs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::canonical(yaml_suite_root()))) {
    if (entry.is_regular_file() && entry.path().filename() == "in.yaml") dirs.push_back(entry.path().parent_path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

// A case's name as the suite writes it: "6PBE", or "2JQS/00" for a subcase.
inline std::string yaml_suite_case_name(const std::filesystem::path& dir) {
  return std::filesystem::relative(dir, std::filesystem::canonical(yaml_suite_root())).string();
}

// Runs `check` on every case; it answers "" when the case behaves as the
// suite says. `listed` names the reasoned exceptions (a set, or a map to the
// reasons): an unlisted case must pass and a listed one must not, so the list
// cannot go stale. Returns one line per problem.
template <class Listed, class Check>
std::string suite_case_problems(const std::vector<std::filesystem::path>& dirs, const Listed& listed, Check check) {
  std::string report;
  for (const auto& dir : dirs) {
    const std::string name = yaml_suite_case_name(dir);
    const std::string problem = check(dir);
    if (listed.contains(name)) {
      if (problem.empty()) report += name + ": behaves as the suite says but is listed as an exception\n";
    } else if (!problem.empty()) {
      report += name + ": " + problem + "\n";
    }
  }
  return report;
}

}  // namespace quendrile
