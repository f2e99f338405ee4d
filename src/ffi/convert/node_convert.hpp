#pragma once

// Syntax trees to plain Python objects.

#include "decode/tags.hpp"
#include "directives/anchor_index.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/tags/tag_hooks.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// One document as dicts, lists, str, int, float, bool, None, dates (only
// under strict YAML 1.1) and what the tag hooks return, with merge keys
// applied and complex keys as tuples. `anchors` must cover the document.
// Exceptions of hooks and of dict insertions (an unhashable key) end the
// conversion and come back unchanged.
PyResult<Ref> node_tree_to_python(const YamlNode& root, ResolverMode mode, const TagHooks& hooks,
                                  const AnchorIndex& anchors);

// Hook-free readings of single nodes of a document held as a tree; `cache`
// is the caller's, so that aliases share their objects across calls. Keys
// are always hashable; only a failure of the interpreter itself (memory) can
// come back. `handles`: the %TAG handles of the node's document, when known.
PyResult<Ref> node_value_to_python(const YamlNode& node, ResolverMode mode, bool timestamps,
                                   const AnchorIndex& anchors, AliasObjectCache& cache,
                                   const TagHandles* handles = nullptr);
PyResult<Ref> node_key_to_python(const YamlNode& node, ResolverMode mode, bool timestamps,
                                 const AnchorIndex& anchors, AliasObjectCache& cache);

}  // namespace quendrile::ffi
