#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roundtrip/tree/ast.hpp"
#include "roundtrip/tree/path_step.hpp"

namespace quendrile {

// Both walks give a sequence item an Index step, and for each mapping pair
// whose key is a scalar the key a KeyNode step and the value a Key step, both
// with the key's text; pairs whose key is no scalar are skipped, value and
// all. `path` is the path of `node`; it is extended and restored on the way.

// Appends the path of every alias naming `name`, in document order.
void collect_alias_paths(const YamlNode& node, std::string_view name, NodePath& path, std::vector<NodePath>& out);

// Appends (anchor name, path) for every anchored node, a node before its
// children.
void collect_anchor_paths(const YamlNode& node, NodePath& path,
                          std::vector<std::pair<std::string, NodePath>>& out);

}  // namespace quendrile
