#pragma once

// Every leaf below a node with its data path: (path tuple, value) pairs in
// document order, for QuendrileDocument.walk (and views, later).

#include "directives/anchor_index.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// Paths are relative to `start`: an int per sequence position, the key's
// value per mapping entry. Entries whose key is not a scalar are skipped
// with their values; aliases are leaves holding their resolved value;
// empty collections give nothing. One traversal with a heap work list.
PyResult<Ref> walk_leaves_to_list(const YamlNode& start, const AnchorIndex& anchors, ResolverMode mode,
                                  bool timestamps);

}  // namespace quendrile::ffi
