#pragma once

#include <string>

#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The plain value of a syntax node under the load's reading mode: scalars
// resolved (only core tags honoured, so never Timestamp or Tagged), tagged
// empty nodes read as the empty text under their tag, aliases and untagged
// empty nodes as Null. Iterative: copies pasted by aliases can be far
// deeper than any nesting limit.
Value node_to_value(const YamlNode& node, ResolverMode mode);

// The identity text two merge keys share exactly when they are the same key
// (same kind and content under the mode: the plain 1 and the quoted "1"
// differ).
std::string merge_node_key_text(const YamlNode& key, ResolverMode mode);

}  // namespace quendrile
