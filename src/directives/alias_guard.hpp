#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

// Edits of round-trip documents must not leave an alias without the
// definition it means: an alias is dangling unless a complete definition of
// its name comes before it in its own document. The guard counts dangling
// aliases per document and name before an edit (less those the edit takes
// away with the nodes it removes) and after it; a count that grew means the
// edit broke an alias, and the caller puts the saved documents back.
namespace quendrile {

class AliasGuard {
 public:
  // Idle (no counting, no copy) when `has_aliases` is false.
  AliasGuard(std::vector<YamlNode>& roots, bool has_aliases);

  bool active() const { return active_; }

  // Before the edit: a subtree of document `document` that the edit removes
  // or replaces; its dangling aliases leave with it.
  void removing(const YamlNode& subtree, std::uint32_t document);

  // After the edit: the name of an alias the edit left dangling, if any; the
  // documents are then put back as they were before the guard was made.
  std::optional<std::string> check_and_undo();

 private:
  using Counts = std::map<std::pair<std::uint32_t, std::string>, std::uint32_t>;
  static Counts dangling(std::span<const YamlNode> roots);

  std::vector<YamlNode>& roots_;
  bool active_;
  std::vector<YamlNode> saved_;
  AnchorIndex before_index_;
  Counts before_;
};

// What an alias placed at `at` (a node of the tree of `root`) would mean:
// the latest definition of `name` complete before it in document order,
// within its anchor scope (opens_anchor_scope).
struct AliasTarget {
  const YamlNode* definition = nullptr;
  bool any_definition = false;  // some node of the tree bears the name
  bool inside_own = false;      // `at` is, or lies inside, a node bearing the name
  // No definition is in scope, but one complete before `at` lies in another
  // scope: another file.
  bool only_in_other_scope = false;
};
AliasTarget alias_target_at(const YamlNode& root, const YamlNode& at, std::string_view name);

}  // namespace quendrile
