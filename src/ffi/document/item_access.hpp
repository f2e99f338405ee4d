#pragma once

// Reads and edits of single items of a mapping or sequence node of a
// round-trip document, shared by the document's item protocol and its
// views. Reads match mapping keys by Python equality of the key's loaded
// value; edits convert the Python value first, so a failed conversion
// changes nothing.

#include "ffi/document/handle.hpp"

namespace quendrile::ffi {

// The item under `key` of the node at `path`: a view for a mapping or
// sequence, else its plain value (an alias is followed first).
PyResult<Ref> lookup_item(PyObject* document, const HandlePath& path, const YamlNode& node, PyObject* key,
                          LazyAnchors& anchors);

// A view of the node at `path` when it (or what an alias of it means) is a
// collection, else its plain value.
PyResult<Ref> make_view_or_value(PyObject* document, HandlePath path, const YamlNode& node,
                                 LazyAnchors& anchors);

// The distinct keys of a mapping, in order of first appearance.
PyResult<Ref> collect_keys(const MappingNode& mapping, const DocumentRecord& record, LazyAnchors& anchors);

// The number of distinct keys of a mapping (the length of collect_keys).
PyResult<Py_ssize_t> count_keys(const MappingNode& mapping, const DocumentRecord& record, LazyAnchors& anchors);

// A str key among the mapping's scalar key texts.
bool mapping_contains_str(const DocumentRecord& record, const YamlNode& node, PyObject* key);

// Assignment and deletion in the container of document `document`, under
// the alias guard. The caller holds the document alone.
PyResult<void> set_item(DocumentObject& owner, YamlNode& container, std::uint32_t document, PyObject* key,
                        PyObject* value);
PyResult<void> delete_item(DocumentObject& owner, YamlNode& container, std::uint32_t document, PyObject* key);

// `replacement` in the place of `old`: the old node's comments around it,
// anchor and tag stay; the rest comes from the replacement. Marks it
// modified.
void merge_replacement(YamlNode& old, YamlNode replacement);

// The ValueError of an edit that would leave an alias without its anchor.
std::unexpected<PendingException> anchor_still_referenced_error(const std::string& name, bool deletion);

}  // namespace quendrile::ffi
