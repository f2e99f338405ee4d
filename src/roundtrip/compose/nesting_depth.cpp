/*
 * Measures how deep nodes nest and compares that with the limit compose_node enforces while
 * reading. One function counts down a path from a root at depth 1; the other adds the height of
 * each child's subtree to its parent's depth, so the two counts fit together.
 */
#include "roundtrip/compose/nesting_depth.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "roundtrip/compose/composer_state.hpp"
#include "roundtrip/tree/node_paths.hpp"

namespace quendrile {

std::uint32_t depth_in_file(const YamlNode& root, std::span<const PathStep> steps) {
  std::uint32_t depth = 1;
  const YamlNode* node = &root;
  for (const PathStep& step : steps) {
    node = resolve_step(*node, step);
    // A step that leads nowhere ends the walk, and the depth of the last node reached is returned.
    if (node == nullptr) break;
    // A node with a source() restarts the count: if the second of three steps lands on one, depth
    // runs 1, 2, 1, 2.
    depth = node->source() ? 1 : depth + 1;
  }
  return depth;
}

namespace {

// The number of nodes on the longest way down from a sequence or mapping.
// Iterative.
std::uint32_t collection_height(const YamlNode& node) {
  std::uint32_t height = 0;
  std::vector<std::pair<const YamlNode*, std::uint32_t>> pending{{&node, 1}};
  while (!pending.empty()) {
    const auto [next, depth] = pending.back();
    pending.pop_back();
    height = std::max(height, depth);
    if (const SequenceNode* sequence = next->as_sequence()) {
      for (const YamlNode& item : sequence->items) pending.emplace_back(&item, depth + 1);
    } else if (const MappingNode* mapping = next->as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        // Keys can be collections too, so they count like values.
        pending.emplace_back(&pair.key, depth + 1);
        pending.emplace_back(&pair.value, depth + 1);
      }
    }
  }
  return height;
}

}  // namespace

std::optional<std::uint64_t> depth_past_limit(std::uint32_t parent_depth, std::span<const YamlNode* const> children) {
  std::uint64_t deepest = 0;
  for (const YamlNode* child : children) {
    // Most children are leaves (height 1): no walk, no allocation.
    const std::uint32_t height = child->as_sequence() || child->as_mapping() ? collection_height(*child) : 1;
    deepest = std::max<std::uint64_t>(deepest, parent_depth + height);
  }
  // Exactly 1000 still fits: parent depth 998 with height 2 passes, height 3 returns 1001.
  if (deepest > kMaxComposeDepth) return deepest;
  return std::nullopt;
}

std::uint32_t max_file_depth() { return kMaxComposeDepth; }

}  // namespace quendrile
