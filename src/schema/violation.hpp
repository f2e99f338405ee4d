#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/span.hpp"

namespace quendrile {

// The first failure a validation finds: what is wrong, where in the document
// (as an instance path such as $.server.port or $.hosts[2]) and at which node.
struct SchemaViolation {
  std::string message;
  std::string path;
  Span span;
};

// One step of an instance path, kept on the walker's stack and rendered only
// when a violation is reported, so that a passing validation builds no path
// text at all.
struct PathStep {
  const PathStep* parent = nullptr;  // null for the document root "$"
  std::string_view key;              // a mapping key's text, used as it stands
  std::size_t index = 0;             // a sequence item's index
  bool is_index = false;

  static PathStep root() { return {}; }
  static PathStep child_key(const PathStep& parent, std::string_view key) { return {&parent, key, 0, false}; }
  static PathStep child_index(const PathStep& parent, std::size_t index) { return {&parent, {}, index, true}; }
};

// "$", "$.server.port", "$.hosts[2]": keys without escaping.
std::string render_path(const PathStep& step);

}  // namespace quendrile
