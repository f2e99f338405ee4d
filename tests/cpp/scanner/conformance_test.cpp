// Every well-formed case of the YAML test suite scans, and its anchors,
// aliases and scalars (text and style), in order, match its event stream.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/yaml_suite.hpp"
#include "scan_helpers.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::testing {
namespace {

namespace fs = std::filesystem;

std::string unescape_event_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case '0': out += '\0'; break;
      default: out += text[i]; break;
    }
  }
  return out;
}

// "&name", "*name" and style character + text, from the event stream.
std::vector<std::string> expected_items(const std::string& events) {
  std::vector<std::string> items;
  std::istringstream lines(events);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("=ALI ")) {
      items.push_back(line.substr(5));
      continue;
    }
    bool node = line.starts_with("+MAP") || line.starts_with("+SEQ");
    bool scalar = line.starts_with("=VAL ");
    if (!node && !scalar) continue;
    // Properties ("&anchor", "<tag>", the flow marker "{}" or "[]") come
    // first, separated by spaces; a scalar's value follows them.
    std::size_t pos = scalar ? 5 : 4;
    while (pos < line.size()) {
      if (line[pos] == ' ') {
        ++pos;
        continue;
      }
      bool property = line[pos] == '&' || line[pos] == '<' || node;
      if (property) {
        std::size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        if (line[pos] == '&') items.push_back(line.substr(pos, end - pos));
        pos = end;
        continue;
      }
      // An empty plain value is an implicit empty node, which has no token.
      std::string value = line.substr(pos, 1) + unescape_event_text(line.substr(pos + 1));
      if (value != ":") items.push_back(value);
      break;
    }
  }
  return items;
}

std::vector<std::string> scanned_items(const TokenList& list) {
  static constexpr char kStyles[] = {':', '\'', '"', '|', '>'};
  std::vector<std::string> items;
  for (const Token& t : list.tokens) {
    switch (t.kind) {
      case TokenKind::Anchor: items.push_back("&" + std::string(list.text(t))); break;
      case TokenKind::Alias: items.push_back("*" + std::string(list.text(t))); break;
      case TokenKind::Scalar:
        items.push_back(kStyles[static_cast<int>(t.style)] + std::string(list.text(t)));
        break;
      default: break;
    }
  }
  return items;
}

// Cases whose scan deliberately differs from their events, each with the
// rule it follows. None does today; a listed case that scans like its events
// is reported, so the list cannot go stale.
const std::map<std::string, std::string> kDeliberateDifferences = {
    {"L24T/01", "clip chomping keeps no line break where the input ends without one"},
};

// Empty when the case scans like its events, else what differs.
std::string check_case(const fs::path& dir) {
  PaddedText text(read_file(dir / "in.yaml"));
  auto result = scan_tokens(text.view());
  if (!result) {
    const Span& s = result.error().span;
    return result.error().message + " @" + std::to_string(s.line) + ":" + std::to_string(s.column);
  }
  auto scanned = scanned_items(*result);
  auto expected = expected_items(read_file(dir / "test.event"));
  if (scanned == expected) return "";
  std::size_t i = 0;
  while (i < scanned.size() && i < expected.size() && scanned[i] == expected[i]) ++i;
  return "item " + std::to_string(i) + " is " + (i < scanned.size() ? escape_for_dump(scanned[i]) : "missing") +
         ", expected " + (i < expected.size() ? escape_for_dump(expected[i]) : "none");
}

TEST(Conformance, WellFormedCasesScanLikeTheirEvents) {
  const auto dirs = yaml_suite_cases();
  ASSERT_FALSE(dirs.empty()) << yaml_suite_missing();
  int checked = 0;
  for (const fs::path& dir : dirs) {
    if (fs::exists(dir / "error") || !fs::exists(dir / "test.event")) continue;
    std::string name = yaml_suite_case_name(dir);
    std::string problem = check_case(dir);
    if (kDeliberateDifferences.contains(name)) {
      EXPECT_FALSE(problem.empty()) << name << ": scans like its events but is listed as a deliberate difference";
    } else {
      EXPECT_TRUE(problem.empty()) << name << ": " << problem;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quendrile::testing
