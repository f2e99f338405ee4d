/*
 * Finds the paths of aliases with a given name and of anchored nodes. Both collectors recurse
 * through one child walker and share a single path buffer, which grows by a step before a visit
 * and shrinks after it, so each match stores a copy of the path as it stands.
 */
#include "directives/anchor_paths.hpp"

#include "core/stack_guard.hpp"

namespace quendrile {
namespace {

// Calls `visit(child, path)` for each child the path steps can name, with the
// child's step on the path for the duration of the call.
template <class Visit>
void for_each_addressable_child(const YamlNode& node, NodePath& path, Visit&& visit) {
  if (const SequenceNode* sequence = node.as_sequence()) {
    for (std::size_t i = 0; i < sequence->items.size(); ++i) {
      path.push_back(PathStep::at(static_cast<std::uint32_t>(i)));
      visit(sequence->items[i]);
      path.pop_back();
    }
  } else if (const MappingNode* mapping = node.as_mapping()) {
    for (const NodePair& pair : mapping->pairs) {
      const ScalarNode* key = pair.key.as_scalar();
      // Anchors and aliases anywhere below such a pair are therefore not reported.
      if (key == nullptr) continue;
      path.push_back(PathStep::key_node(key->text.str()));
      visit(pair.key);
      // The value's step takes the place of the key's, so one pop ends the pair.
      path.back() = PathStep::key(key->text.str());
      visit(pair.value);
      path.pop_back();
    }
  }
}

}  // namespace

void collect_alias_paths(const YamlNode& node, std::string_view name, NodePath& path, std::vector<NodePath>& out) {
  with_stack_guard([&] {
    if (const AliasNode* alias = node.as_alias()) {
      // An alias ends the walk here whether or not its name matches.
      if (alias->name == name) out.push_back(path);
      return;
    }
    for_each_addressable_child(node, path,
                               [&](const YamlNode& child) { collect_alias_paths(child, name, path, out); });
  });
}

void collect_anchor_paths(const YamlNode& node, NodePath& path, std::vector<std::pair<std::string, NodePath>>& out) {
  with_stack_guard([&] {
    if (node.anchor()) out.emplace_back(*node.anchor(), path);
    for_each_addressable_child(node, path, [&](const YamlNode& child) { collect_anchor_paths(child, path, out); });
  });
}

}  // namespace quendrile
