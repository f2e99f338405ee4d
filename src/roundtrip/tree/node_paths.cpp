/*
 * Translates in both directions between nodes of a YAML tree and the step paths that name them.
 * Resolving goes down from a root one step at a time, and const and mutable callers share the same
 * templates. Finding goes the other way: a pre-order walk builds a candidate path for each wanted
 * node, resolves it again from the root, and rebuilds it from the node's ancestors when it lands
 * elsewhere. Nodes are told apart by address, so the tree must not change during a call.
 */
#include "roundtrip/tree/node_paths.hpp"

#include <type_traits>

#include "roundtrip/tree/key_index.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {
namespace {

// Only the text counts, so a quoted and a plain key with the same text match each other.
bool key_has_text(const YamlNode& key, std::string_view text) {
  const ScalarNode* scalar = key.as_scalar();
  return scalar != nullptr && scalar->text == text;
}

template <class Node>
Node* step_into(Node& node, const PathStep& step) {
  if (auto* mapping = node.as_mapping()) {
    // A mapping is never addressed by position, so an Index step fails here instead of picking the
    // nth entry.
    if (step.kind == PathStep::Kind::Index) return nullptr;
    const NodePair* found = entry_with_text(*mapping, step.text, step.index);
    if (found == nullptr) return nullptr;
    // The caller's constness is the node's: the entry is one of its own.
    using Pair = std::conditional_t<std::is_const_v<Node>, const NodePair, NodePair>;
    auto& pair = const_cast<Pair&>(*found);
    return step.kind == PathStep::Kind::Key ? &pair.value : &pair.key;
  }
  if (auto* sequence = node.as_sequence()) {
    if (step.kind != PathStep::Kind::Index || step.index >= sequence->items.size()) return nullptr;
    return &sequence->items[step.index];
  }
  return nullptr;
}

// A path without steps gives the document root itself. The first step that fails ends the walk, so
// step_into is never handed a null node.
template <class Node>
Node* walk_path(std::span<Node> roots, const HandlePath& path) {
  if (path.document >= roots.size()) return nullptr;
  Node* node = &roots[path.document];
  for (const PathStep& step : path.steps) {
    node = step_into(*node, step);
    if (node == nullptr) return nullptr;
  }
  return node;
}

// A pre-order walk that carries the path of each node; `visit(node, path)`
// returns false to stop.
template <class Visit>
void walk_with_paths(const YamlNode& root, Visit&& visit) {
  struct Pending {
    const YamlNode* node;
    std::size_t depth;  // steps of the path that lead to it
    std::optional<PathStep> step;
  };
  NodePath path;
  std::vector<Pending> pending{{&root, 0, std::nullopt}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    // Cuts the path back to the parent's steps. After a visit to a node three steps deep, a
    // pending child of the root has depth 0, so all three go before its own step is added.
    path.resize(next.depth);
    if (next.step) path.push_back(std::move(*next.step));
    if (!visit(*next.node, path)) return;
    const std::size_t depth = path.size();
    if (const SequenceNode* sequence = next.node->as_sequence()) {
      // Children are pushed last to first because the stack pops the newest, which yields document
      // order.
      for (std::size_t i = sequence->items.size(); i-- > 0;) {
        pending.push_back({&sequence->items[i], depth, PathStep::at(static_cast<std::uint32_t>(i))});
      }
    } else if (const MappingNode* mapping = next.node->as_mapping()) {
      for (std::size_t i = mapping->pairs.size(); i-- > 0;) {
        const NodePair& pair = mapping->pairs[i];
        const ScalarNode* key = pair.key.as_scalar();
        // No step can name an entry whose key is not a scalar, so both its key and its value are
        // left out, with all that lies below them.
        if (key == nullptr) continue;
        pending.push_back({&pair.value, depth, PathStep::key(key->text.str())});
        pending.push_back({&pair.key, depth, PathStep::key_node(key->text.str())});
      }
    }
  }
}

// The path to `target` whose Key and KeyNode steps pass over the later
// entries with the same key text; none under a key that is no scalar.
std::optional<NodePath> path_past_repeated_keys(const YamlNode& root, const YamlNode& target) {
  std::vector<const YamlNode*> chain = ancestors_of(root, target);
  // An empty chain means either that the target is the root, whose path has no steps, or that it
  // is not in the tree; the address comparison separates the two.
  if (chain.empty() && &root != &target) return std::nullopt;
  chain.push_back(&target);
  NodePath path;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const YamlNode* child = chain[i + 1];
    if (const SequenceNode* sequence = chain[i]->as_sequence()) {
      // This search and the one over pairs below have no bounds check: they end because each node
      // in the chain is a direct child of the one before it.
      std::uint32_t item = 0;
      while (&sequence->items[item] != child) ++item;
      path.push_back(PathStep::at(item));
      continue;
    }
    const auto& pairs = chain[i]->as_mapping()->pairs;
    std::size_t entry = 0;
    while (&pairs[entry].key != child && &pairs[entry].value != child) ++entry;
    const ScalarNode* key = pairs[entry].key.as_scalar();
    if (key == nullptr) return std::nullopt;
    PathStep step = &pairs[entry].key == child ? PathStep::key_node(key->text.str()) : PathStep::key(key->text.str());
    // With three entries keyed "a", the first gets index 2, the second 1 and the last 0.
    for (std::size_t later = entry + 1; later < pairs.size(); ++later) {
      if (key_has_text(pairs[later].key, step.text)) ++step.index;
    }
    path.push_back(std::move(step));
  }
  return path;
}

}  // namespace

std::optional<std::size_t> matching_entry(const MappingNode& mapping, std::string_view text, std::uint32_t passed) {
  for (std::size_t i = mapping.pairs.size(); i-- > 0;) {
    // The count drops only on a match, since && skips the decrement otherwise. With "a" at
    // positions 0, 1 and 2 and passed = 1, position 2 lowers it to 0 and position 1 is returned.
    if (key_has_text(mapping.pairs[i].key, text) && passed-- == 0) return i;
  }
  return std::nullopt;
}

const NodePair* entry_with_text(const MappingNode& mapping, std::string_view text, std::uint32_t passed) {
  // The index is asked only for the last entry; passing over later ones needs the scan. A miss in
  // the index is final, with no scan after it, so the index must agree with the pairs.
  if (passed == 0 && mapping.key_index) {
    const std::optional<KeyIndex::Found> found = mapping.key_index->find(text);
    return found ? found->last : nullptr;
  }
  const std::optional<std::size_t> entry = matching_entry(mapping, text, passed);
  return entry ? &mapping.pairs[*entry] : nullptr;
}

const YamlNode* resolve_step(const YamlNode& node, const PathStep& step) { return step_into(node, step); }
YamlNode* resolve_step(YamlNode& node, const PathStep& step) { return step_into(node, step); }

const YamlNode* resolve_path(std::span<const YamlNode> roots, const HandlePath& path) {
  return walk_path(roots, path);
}
YamlNode* resolve_path(std::span<YamlNode> roots, const HandlePath& path) { return walk_path(roots, path); }

std::optional<NodePath> path_to_node(const YamlNode& root, const YamlNode& target) {
  // At most one node has the target's address, so the first path is the only one. The root gives
  // an empty path, which differs from nullopt.
  std::vector<NodePath> paths = collect_paths(root, [&](const YamlNode& node) { return &node == &target; });
  if (paths.empty()) return std::nullopt;
  return std::move(paths.front());
}

std::vector<NodePath> collect_paths(const YamlNode& root, const std::function<bool(const YamlNode&)>& wanted) {
  std::vector<NodePath> paths;
  walk_with_paths(root, [&](const YamlNode& node, const NodePath& path) {
    if (!wanted(node)) return true;
    // The walk's key steps all have index 0 and so mean the last entry with that text. In {a: 1,
    // a: 2} the path built for the 1 resolves to the 2, and the address comparison below catches
    // it.
    const YamlNode* reached = &root;
    for (const PathStep& step : path) reached = reached == nullptr ? nullptr : resolve_step(*reached, step);
    if (reached == &node) {
      paths.push_back(path);
    } else if (std::optional<NodePath> past = path_past_repeated_keys(root, node)) {
      // A value a repeated key shadows: its steps pass over the later keys.
      paths.push_back(std::move(*past));
    }
    return true;
  });
  return paths;
}

std::vector<const YamlNode*> ancestors_of(const YamlNode& root, const YamlNode& target) {
  struct Pending {
    const YamlNode* node;
    std::size_t depth;
  };
  std::vector<const YamlNode*> chain;
  std::vector<Pending> pending{{&root, 0}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    chain.resize(next.depth);
    // Returns before the node is added, so the chain ends at the target's parent.
    if (next.node == &target) return chain;
    chain.push_back(next.node);
    if (const SequenceNode* sequence = next.node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) pending.push_back({&*it, chain.size()});
    } else if (const MappingNode* mapping = next.node->as_mapping()) {
      for (auto it = mapping->pairs.rbegin(); it != mapping->pairs.rend(); ++it) {
        pending.push_back({&it->value, chain.size()});
        pending.push_back({&it->key, chain.size()});
      }
    }
  }
  return {};
}

const YamlNode* first_anchored(const YamlNode& root, std::string_view name) {
  const YamlNode* found = nullptr;
  walk_preorder(root, [&](const YamlNode& node) {
    if (node.anchor() && *node.anchor() == name) {
      found = &node;
      return WalkStep::Stop;
    }
    return WalkStep::Descend;
  });
  return found;
}

bool has_aliases(std::span<const YamlNode> roots) {
  for (const YamlNode& root : roots) {
    // The walk returns false only when stopped, and here only an alias stops it.
    const bool none = walk_preorder(root, [](const YamlNode& node) {
      return node.as_alias() ? WalkStep::Stop : WalkStep::Descend;
    });
    if (!none) return true;
  }
  return false;
}

}  // namespace quendrile
