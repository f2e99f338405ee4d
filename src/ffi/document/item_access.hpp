#pragma once

// Reads and edits of single items of a mapping or sequence node of a
// round-trip document, shared by the document's item protocol and its
// views. Reads match mapping keys by Python equality of the key's loaded
// value; edits convert the Python value first, so a failed conversion
// changes nothing.

#include <initializer_list>
#include <optional>

#include "ffi/document/handle.hpp"

namespace quendrile::ffi {

// The item under `key` of the node at `path`: a view for a mapping or
// sequence, else its plain value (an alias is followed first).
PyResult<Ref> lookup_item(PyObject* document, const HandlePath& path, const YamlNode& node, PyObject* key);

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

// `key in node`: a str key among a mapping's key texts, or an item of a
// sequence equal to `key` as a list compares, each item read as to_dict()
// reads it; nothing is in a scalar.
PyResult<bool> contains_item(DocumentObject& owner, const YamlNode& node, PyObject* key);

// A value to assign, converted before the edit takes the document (convert
// first, change after), so that reading it may read that document, as a
// view of it does. `value` is what the same-value rule compares: for a view
// or node handle, its value as read then. `node` is the converted value, or
// why there is none. Built where it is kept and passed on by reference, the
// node moves once: into its place in the tree.
struct AssignedValue {
  AssignedValue(const DocumentRecord& record, PyObject* object);
  Ref value;
  PyResult<YamlNode> node;
};

// A key to assign under, converted as values are before the edit takes
// the document: a handle inside a list or dict key reads its document, and
// the repr in a refusal reads a handle's or the document's own. Exact str
// and int keys, most keys, are converted only where a new entry needs them:
// they run no Python code. A key that fails to convert fails only there; a
// sequence reads it as an index, an existing entry may match it.
struct AssignedKey {
  AssignedKey(const DocumentRecord& record, PyObject* key);
  PyObject* object;
  std::optional<PyResult<YamlNode>> node;
};

// Assignment and deletion in the container of document `document`, under
// the alias guard. The caller holds the document alone. `container_depth` is
// the container's depth in the file that holds it (depth_in_file).
PyResult<void> set_item(DocumentObject& owner, YamlNode& container, std::uint32_t document,
                        std::uint32_t container_depth, AssignedKey& key, AssignedValue& value);
PyResult<void> delete_item(DocumentObject& owner, YamlNode& container, std::uint32_t document, PyObject* key);

// Whether assigning `value` over `node` changes the document: false when
// the node already holds that value (same types, equal). A change that
// would replace a directive holding a secret or an environment variable's
// value, the node's own or one below it, is refused with ValueError.
PyResult<bool> assignment_changes(DocumentObject& owner, const YamlNode& node, PyObject* value);

// `value` assigned over `old` in document `document`, below a node at
// `parent_depth` (0 for a root): nothing when it changes nothing; refused
// when it would nest too deep; a str keeps the replaced scalar's style
// where it can; merged and marked modified under the alias guard.
PyResult<void> assign_over(DocumentObject& owner, YamlNode& old, std::uint32_t document, std::uint32_t parent_depth,
                          AssignedValue& value);

// `replacement` in the place of `old`: the old node's comments around it,
// anchor and tag stay; the rest comes from the replacement. Marks it
// modified.
void merge_replacement(YamlNode& old, YamlNode&& replacement);

// The ValueError of an edit that would nest the file it lands in deeper
// than a load reads: `children` placed below a node at `parent_depth`.
PyResult<void> check_nesting(std::uint32_t parent_depth, std::initializer_list<const YamlNode*> children);

// The ValueError of an edit that would leave an alias without its anchor.
std::unexpected<PendingException> anchor_still_referenced_error(const std::string& name, bool deletion);

}  // namespace quendrile::ffi
