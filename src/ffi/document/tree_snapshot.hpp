#pragma once

// QuendrileTreeNode: an owned snapshot of one node of a round-trip document
// (kind, value, style, tag, anchor, comments, merge-key flag), a
// collection's snapshot holding its children's. Built in one pass for
// QuendrileDocument.to_tree; independent of the document afterwards.

#include <optional>
#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

PyResult<PyTypeObject*> quendrile_tree_node_class();

// The snapshot of `node` and everything below it; `comment_before` is the
// text its parent chose for it, `is_item` whether it is a sequence item.
PyResult<Ref> build_tree_snapshot(const YamlNode& node, std::optional<std::string> comment_before, bool is_item,
                                  ResolverMode mode, bool timestamps);

}  // namespace quendrile::ffi
