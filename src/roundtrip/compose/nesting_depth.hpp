#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "roundtrip/tree/ast.hpp"
#include "roundtrip/tree/path_step.hpp"

// How deep an edit nests the file it lands in, counted as the composer
// counts when the file is read again: a root is at depth 1, a child one
// deeper, and a node a directive produced is the root of a file of its own.
// An edit that would nest a file past the composer's limit writes text no
// load reads back, so it is refused before the tree changes.
namespace quendrile {

// The depth of the node that `steps` reach from `root` (1 for no steps).
// Steps that do not resolve end the count where they stop.
std::uint32_t depth_in_file(const YamlNode& root, std::span<const PathStep> steps);

// The depth of the parent of the node that `steps` reach: the depth a node
// put in that place takes, less one (0 for a root).
inline std::uint32_t parent_depth_in_file(const YamlNode& root, std::span<const PathStep> steps) {
  return steps.empty() ? 0 : depth_in_file(root, steps.first(steps.size() - 1));
}

// When `children` placed below a node at `parent_depth` (0 for a new root)
// would reach past the composer's limit: the depth they would reach.
std::optional<std::uint64_t> depth_past_limit(std::uint32_t parent_depth, std::span<const YamlNode* const> children);

// The deepest nesting a file may have.
std::uint32_t max_file_depth();

}  // namespace quendrile
