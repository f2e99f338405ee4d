#pragma once

#include <type_traits>
#include <vector>

#include "roundtrip/tree/ast.hpp"

// A pre-order walk with a heap work list, for trees of any depth: the node
// before its children, sequence items in order, in each mapping pair the key
// before the value.
namespace quendrile {

enum class WalkStep { Descend, Skip, Stop };

// `visit(node)` says whether to go below the node, pass over its children, or
// end the walk. Returns false when the walk was stopped. `Node` is YamlNode
// or const YamlNode; the visitor may edit a node's own fields but not the
// child lists of nodes the walk has yet to reach.
template <class Node, class Visit>
bool walk_preorder(Node& root, Visit&& visit) {
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    const WalkStep step = visit(*node);
    if (step == WalkStep::Stop) return false;
    if (step == WalkStep::Skip) continue;
    if (auto* sequence = node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) pending.push_back(&*it);
    } else if (auto* mapping = node->as_mapping()) {
      for (auto it = mapping->pairs.rbegin(); it != mapping->pairs.rend(); ++it) {
        pending.push_back(&it->value);
        pending.push_back(&it->key);
      }
    }
  }
  return true;
}

}  // namespace quendrile
