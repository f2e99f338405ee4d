#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roundtrip/tree/ast.hpp"
#include "roundtrip/tree/path_step.hpp"

// Paths of handles into the documents of a round-trip stream. A handle
// never points into a tree: it keeps the position of its document and the
// steps from that document's root, and every access walks them again.
namespace quendrile {

struct HandlePath {
  std::uint32_t document = 0;  // position of the document in the stream
  NodePath steps;

  friend bool operator==(const HandlePath&, const HandlePath&) = default;
};

// The child a step addresses: a Key or KeyNode step takes the last entry
// whose key is a scalar with exactly the step's text (before it as many as
// the step passes over); aliases are never followed.
const YamlNode* resolve_step(const YamlNode& node, const PathStep& step);
YamlNode* resolve_step(YamlNode& node, const PathStep& step);

// The entry position of a Key or KeyNode step in a mapping (the one
// resolve_step takes), if any: the last with the text, `passed` later ones
// passed over.
std::optional<std::size_t> matching_entry(const MappingNode& mapping, std::string_view text,
                                          std::uint32_t passed = 0);
// Its entry: the last with the text found through the mapping's key index
// where it has one, since a scan would make every step into a large mapping
// cost its size.
const NodePair* entry_with_text(const MappingNode& mapping, std::string_view text, std::uint32_t passed = 0);

// The node a path addresses, or nullptr.
const YamlNode* resolve_path(std::span<const YamlNode> roots, const HandlePath& path);
YamlNode* resolve_path(std::span<YamlNode> roots, const HandlePath& path);

// The path from `root` to `target` in document order, built with the steps
// a handle uses (KeyNode for a key node); entries with non-scalar keys are
// passed over. None when `target` is not below `root` or no path reaches it
// (a node under an earlier entry of a repeated key).
std::optional<NodePath> path_to_node(const YamlNode& root, const YamlNode& target);

// The paths of the nodes `wanted` picks, in document order; nodes no path
// reaches are left out.
std::vector<NodePath> collect_paths(const YamlNode& root, const std::function<bool(const YamlNode&)>& wanted);

// The nodes from `root` down to the parent of `target` (empty when `target`
// is the root or not in the tree).
std::vector<const YamlNode*> ancestors_of(const YamlNode& root, const YamlNode& target);

// The first node of the tree, in document order, that bears the anchor.
const YamlNode* first_anchored(const YamlNode& root, std::string_view name);

// Whether any node of the trees is an alias.
bool has_aliases(std::span<const YamlNode> roots);

}  // namespace quendrile
