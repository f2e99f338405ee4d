/*
 * Detects edits that leave aliases without a definition, and finds what an alias would mean at a
 * given place. AliasGuard is made before the edit, told of each subtree about to go through
 * removing, and asked once afterwards through check_and_undo. alias_target_at is independent of it
 * and walks one tree with its own stack.
 */
#include "directives/alias_guard.hpp"

#include <utility>

#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {
namespace {

void count_dangling(const YamlNode& subtree, std::uint32_t document, const AnchorIndex& index,
                    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t>& counts, int sign) {
  walk_preorder(subtree, [&](const YamlNode& node) {
    if (const AliasNode* alias = node.as_alias(); alias && index.definition_of(node) == nullptr) {
      auto& count = counts[{document, alias->name.str()}];
      // Subtraction stops at zero, since the unsigned count would otherwise wrap to a huge number
      // and hide later breakage.
      count = sign > 0 ? count + 1 : (count == 0 ? 0 : count - 1);
    }
    return WalkStep::Descend;
  });
}

}  // namespace

// roots is held by reference, so the caller's vector must outlive the guard. The clone is made up
// front because check_and_undo restores the whole list.
AliasGuard::AliasGuard(std::vector<YamlNode>& roots, bool has_aliases) : roots_(roots), active_(has_aliases) {
  if (!active_) return;
  saved_ = clone_node_list(roots);
  before_index_ = index_documents(roots);
  for (std::uint32_t i = 0; i < roots.size(); ++i) count_dangling(roots[i], i, before_index_, before_, +1);
}

// The lookup uses the index built before the edit, so the subtree must still be in its tree. With
// two dangling "a" in document 0 and one of them removed here, a count of two after the edit is a
// growth and is undone.
void AliasGuard::removing(const YamlNode& subtree, std::uint32_t document) {
  if (active_) count_dangling(subtree, document, before_index_, before_, -1);
}

AliasGuard::Counts AliasGuard::dangling(std::span<const YamlNode> roots) {
  const AnchorIndex index = index_documents(roots);
  Counts counts;
  for (std::uint32_t i = 0; i < roots.size(); ++i) count_dangling(roots[i], i, index, counts, +1);
  return counts;
}

std::optional<std::string> AliasGuard::check_and_undo() {
  if (!active_) return std::nullopt;
  before_index_ = AnchorIndex();  // it points into trees the edit changed
  for (const auto& [where, count] : dangling(roots_)) {
    auto before = before_.find(where);
    if (count <= (before == before_.end() ? 0 : before->second)) continue;
    // This destroys the edited trees, so pointers into them end here. saved_ is spent, which
    // leaves nothing for a second undo.
    roots_ = std::move(saved_);
    return where.second;
  }
  return std::nullopt;
}

// at is found by address, so it must be a node of this very tree and not a copy.
AliasTarget alias_target_at(const YamlNode& root, const YamlNode& at, std::string_view name) {
  // Pre-order with a marker after each subtree, so that a definition counts
  // only once its node has ended, and a scope's names are dropped with it.
  struct Pending {
    const YamlNode* node;
    bool leaving;
  };
  AliasTarget target;
  std::vector<const YamlNode*> open;       // nodes bearing the name that have not ended
  std::vector<const YamlNode*> enclosing;  // the definition in each scope around the current one
  const YamlNode* in_any_scope = nullptr;  // the latest complete definition, whatever its scope
  std::vector<Pending> pending{{&root, false}};
  bool reached = false;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const YamlNode& node = *next.node;
    const bool bears = node.anchor() && *node.anchor() == name && !node.as_alias();
    if (next.leaving) {
      // The markers still on the stack belong to nodes around at, and skipping them keeps
      // definition as it stood there. The walk goes on only to complete any_definition.
      if (reached) continue;  // nothing from here on comes before it
      if (opens_anchor_scope(node)) {
        // The outer scope's definition returns before the node's own anchor is looked at, so an
        // anchor on the node that opens a scope counts in the scope around it.
        target.definition = enclosing.back();
        enclosing.pop_back();
      }
      if (bears) {
        target.definition = in_any_scope = &node;
        open.pop_back();
      }
      continue;
    }
    if (bears) target.any_definition = true;
    if (&node == &at) {
      reached = true;
      target.inside_own = bears || !open.empty();
    }
    if (!reached) {
      if (bears) open.push_back(&node);
      if (opens_anchor_scope(node)) enclosing.push_back(std::exchange(target.definition, nullptr));
      pending.push_back({&node, true});
    }
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) pending.push_back({&*it, false});
    } else if (const MappingNode* mapping = node.as_mapping()) {
      // The stack gives back the last push first, so pairs go in reversed and each value before
      // its key, to be visited in document order.
      for (auto it = mapping->pairs.rbegin(); it != mapping->pairs.rend(); ++it) {
        pending.push_back({&it->value, false});
        pending.push_back({&it->key, false});
      }
    }
  }
  target.only_in_other_scope = target.definition == nullptr && in_any_scope != nullptr;
  return target;
}

}  // namespace quendrile
