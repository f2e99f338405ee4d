#pragma once

// Syntax trees to annotated Python objects: mappings as QuendrileAnnotatedDict,
// sequences as QuendrileAnnotatedList, strings (and, on request, ints and
// floats) as the package's annotated scalar classes, each carrying the file,
// line, column and offsets of its node. Everything else as on the plain tree
// road (node_tree_to_python), whose rules for aliases, merge keys, complex
// keys and tag hooks hold here too.

#include <string>
#include <vector>

#include "directives/anchor_index.hpp"
#include "ffi/convert/converted_subtrees.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/tags/tag_hooks.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// `file_names` name the files by file id (empty: no object names a file).
// With `release`, the tree is consumed: each collection's children go to it
// once converted, the root's too (only for a tree that binds no alias).
PyResult<Ref> node_tree_to_annotated(const YamlNode& root, std::vector<std::string> file_names, ResolverMode mode,
                                     const TagHooks& hooks, const AnchorIndex& anchors, bool annotate_numbers,
                                     ConvertedSubtrees* release = nullptr);

}  // namespace quendrile::ffi
