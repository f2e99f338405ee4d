/*
 * Runs a Python script over a list of test inputs and returns its output lines, one per input,
 * passing both through temporary files so that the case texts stay out of the shell command.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace quendrile::testing {

// Asks tests/cpp/resolver/oracle.py (Python's float and int, PyYAML) for
// one answer per case. Nothing when python3 or PyYAML cannot be run; the
// caller then skips.
inline std::optional<std::vector<std::string>> ask_oracle(const std::string& mode,
                                                          const std::vector<std::string>& cases) {
  std::string script = __FILE__;
  // With no slash in __FILE__, rfind gives npos, npos + 1 wraps to 0 and the bare script name is
  // left.
  script = script.substr(0, script.rfind('/') + 1) + "oracle.py";
  char in_path[] = "/tmp/quendrile-oracle-in-XXXXXX";
  char out_path[] = "/tmp/quendrile-oracle-out-XXXXXX";
  const int in_fd = mkstemp(in_path);
  const int out_fd = mkstemp(out_path);
  if (in_fd < 0 || out_fd < 0) return std::nullopt;
  close(in_fd);
  close(out_fd);
  {
    std::ofstream in(in_path, std::ios::binary);
    // A newline ends each case, so a case must not hold one itself.
    for (const std::string& c : cases) in << c << '\n';
  }
  const std::string command =
      "python3 '" + script + "' " + mode + " " + in_path + " " + out_path + " 2>/dev/null";
  std::optional<std::vector<std::string>> answers;
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(out_path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // Answers are matched to cases by position, so a different count is treated as no answer.
    if (lines.size() == cases.size()) answers = std::move(lines);
  }
  std::remove(in_path);
  std::remove(out_path);
  return answers;
}

}  // namespace quendrile::testing
