/*
 * Builds the Python type for a cursor onto one YAML node. Such an object keeps its document and a
 * path, not a pointer into the tree, so node accesses resolve the path afresh. Getters pass
 * through read_property and read_node, the value setter through edit_node, and a path that leads
 * nowhere becomes a stale error there. Subscripting makes a new handle whose path is one step
 * longer. The method, property and slot tables feed one type cell, which also serves the functions
 * that create and recognise handles.
 */
#include "ffi/document/node_object.hpp"

#include <array>

#include "directives/include_tag.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/type_builder.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/document/item_access.hpp"
#include "roundtrip/compose/nesting_depth.hpp"

namespace quendrile::ffi {
namespace {

constexpr bool kView = false;

// A property getter that reads the resolved node.
template <class Read>
PyObject* read_property(PyObject* self, Read&& read) {
  // The callback runs only after read_node has succeeded, so it may dereference the node without a
  // null check. What it returns must convert to PyResult<Ref>.
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    return read(*access->node, access->owner);
  });
}

// An unsigned long holds at least 32 bits, so no value is cut on the way to Python.
PyResult<Ref> size_value(std::uint32_t value) { return checked(PyLong_FromUnsignedLong(value)); }

// Only a missing text becomes None. A text that is present but empty still goes to make_str.
PyResult<Ref> text_or_none(const std::optional<std::string>& text) {
  if (!text) return Ref::borrow(Py_None);
  return make_str(*text);
}

const char* style_name(const YamlNode& node) {
  switch (node.type()) {
    case NodeType::Scalar:
      switch (node.as_scalar()->style) {
        case ScalarStyle::Plain: return "plain";
        case ScalarStyle::SingleQuoted: return "single";
        case ScalarStyle::DoubleQuoted: return "double";
        case ScalarStyle::Literal: return "literal";
        case ScalarStyle::Folded: return "folded";
      }
      // Reached only if the style holds none of the values listed above.
      return "plain";
    case NodeType::Sequence:
    // Flow is the only style tested for, so a collection with any other style value reads as
    // "block".
    case NodeType::Mapping: return node.style == CollectionStyle::Flow ? "flow" : "block";
    case NodeType::Alias: return "alias";
    case NodeType::Null: return "null";
  }
  return "null";
}

// The directive that produced the node, or its own tag unless a core one.
std::optional<std::string> source_tag(const YamlNode& node) {
  // A recorded source wins over the node's own tag, and its tag is returned without the core tag
  // test below.
  if (node.source()) return node.source()->tag;
  // Core tags are dropped in both spellings: "!!str" and "tag:yaml.org,2002:str" give nothing,
  // while a custom "!thing" passes through.
  if (!node.tag() || node.tag()->starts_with("!!") || node.tag()->starts_with("tag:yaml.org,2002:")) return std::nullopt;
  return node.tag();
}

PyObject* get_value(PyObject* self, void*) {
  return run_entry([&] { return handle_value(self, kView); });
}

int set_value(PyObject* self, PyObject* value, void*) {
  if (refuse_delete(value)) return -1;
  return run_status_entry([&]() -> PyResult<void> {
    // The value is converted before the node is opened for editing. A value that cannot be
    // converted therefore fails with no edit begun, and no node pointer is held while the
    // conversion runs.
    AssignedValue assigned(document_of(handle_of(self)).record, value);
    if (!assigned.node) return std::unexpected(std::move(assigned.node.error()));
    PyResult<HandleEdit> edit = edit_node(self);
    if (!edit) return std::unexpected(std::move(edit.error()));
    const HandlePath& path = handle_of(self).path;
    // edit_node has already resolved this path, so its document index is valid for the lookup
    // here.
    const std::uint32_t parent_depth = parent_depth_in_file(edit->owner.record.documents[path.document], path.steps);
    return assign_over(edit->owner, *edit->node, path.document, parent_depth, assigned);
  });
}

PyObject* get_line(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return size_value(node.span.line + 1); });
}
PyObject* get_column(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return size_value(node.span.column + 1); });
}
PyObject* get_offset(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return size_value(node.span.offset); });
}
PyObject* get_end_offset(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return size_value(node.end_offset); });
}
PyObject* node_range(PyObject* self, PyObject*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return node_range_tuple(node); });
}
PyObject* get_file(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject& owner) -> PyResult<Ref> {
    const std::vector<std::string>& paths = owner.record.file_paths;
    // A file id with no entry in the path list gives None: with two paths, ids 0 and 1 name a file
    // and 2 does not.
    if (node.span.file_id >= paths.size()) return Ref::borrow(Py_None);
    return path_to_str(paths[node.span.file_id]);
  });
}
PyObject* get_style(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) {
    return checked(PyUnicode_FromString(style_name(node)));
  });
}
PyObject* get_tag(PyObject* self, void*) {
  // Hands out the tag unfiltered, core tags included, unlike source_tag.
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return text_or_none(node.tag()); });
}
PyObject* get_source_tag(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) { return text_or_none(source_tag(node)); });
}
PyObject* get_source_target(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) -> PyResult<Ref> {
    if (!node.source()) return Ref::borrow(Py_None);
    return make_str(node.source()->target);
  });
}

// The test is a template argument because the property table takes plain function pointers: each
// instantiation is a getter of its own with the required signature. The test sees the filtered
// result of source_tag, not the raw tag.
template <bool (*Test)(const std::optional<std::string>&)>
PyObject* source_test(PyObject* self, void*) {
  return read_property(self, [](const YamlNode& node, DocumentObject&) {
    return Ref::borrow(Test(source_tag(node)) ? Py_True : Py_False);
  });
}

// The path indexing starts from: an alias is followed once, to the
// definition it means.
HandlePath base_path(const HandleObject& handle, const YamlNode& node, DocumentObject& owner) {
  if (!node.as_alias()) return handle.path;
  const YamlNode& root = owner.record.documents[handle.path.document];
  // The index is built anew over the whole document on each call for an alias, so subscripting one
  // costs a walk of the tree.
  AnchorIndex index;
  index_anchors(root, index);
  const YamlNode* definition = index.definition_of(node);
  // An alias without a known definition keeps its own path, so the caller then looks for the key
  // on the alias node itself.
  if (definition == nullptr) return handle.path;
  std::optional<NodePath> steps = path_to_node(root, *definition);
  if (!steps) return handle.path;
  // The result addresses the definition, not the alias. With "a: &x {k: 1}" and "b: *x",
  // subscripting the handle of b with "k" yields the path a, k, so an edit through that handle
  // changes the anchored node.
  return HandlePath{handle.path.document, std::move(*steps)};
}

PyObject* node_subscript(PyObject* self, PyObject* key) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    HandlePath base = base_path(handle_of(self), *access->node, access->owner);
    // Resolved again because base may now be the path of a definition instead of this handle's
    // own.
    const YamlNode* base_node = resolve_path(std::span<const YamlNode>(access->owner.record.documents), base);
    if (base_node == nullptr) return stale(kView);
    PyResult<PathStep> step = path_step_from_key(key);
    if (!step) return std::unexpected(std::move(step.error()));
    // The step is tried before a handle is made, so a missing key or index fails here and not at
    // the first use of the new handle.
    if (resolve_step(*base_node, *step) == nullptr) {
      if (base_node->as_sequence()) {
        PyErr_SetString(PyExc_IndexError, "index out of range");
        return python_error();
      }
      // The exception carries str(key), so a missing key 5 is reported as the text '5'. Anything
      // that is not a sequence, scalars included, ends here.
      PyResult<Ref> text = checked(PyObject_Str(key));
      if (!text) return text;
      PyErr_SetObject(PyExc_KeyError, text->get());
      return python_error();
    }
    base.steps.push_back(std::move(*step));
    return make_node_handle(handle_of(self).document, std::move(base));
  });
}

int node_contains(PyObject* self, PyObject* key) {
  return run_number_entry<int>([&]() -> PyResult<int> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    // Aliases are followed as in node_subscript, so a membership test and a lookup search the same
    // node.
    const HandlePath base = base_path(handle_of(self), *access->node, access->owner);
    const YamlNode* base_node = resolve_path(std::span<const YamlNode>(access->owner.record.documents), base);
    if (base_node == nullptr) return stale(kView);
    PyResult<bool> found = contains_item(access->owner, *base_node, key);
    if (!found) return std::unexpected(std::move(found.error()));
    return *found ? 1 : 0;
  });
}

PyObject* node_repr(PyObject* self) {
  return run_entry([&]() -> PyResult<Ref> {
    // Uses read_handle, not read_node, because a stale handle must still be printable: the null
    // node is shown as text instead of raising.
    PyResult<HandleRead> access = read_handle(self);
    if (!access) return std::unexpected(std::move(access.error()));
    if (access->node == nullptr) return checked(PyUnicode_FromString("QuendrileNode(<stale>)"));
    return checked(PyUnicode_FromFormat("QuendrileNode(%s)", node_kind_name(*access->node)));
  });
}

PyCFunction fastcall(PyObject* (*method)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  // The detour through void (*)() avoids compiler warnings about casting between unlike function
  // types. Python calls the method with its real signature only if its table entry has
  // METH_FASTCALL | METH_KEYWORDS.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method));
}

// The part of each doc string before "--" is read by CPython as the text signature, so its layout
// must be kept. The null entry ends the table.
PyMethodDef node_methods[] = {
    {"range", node_range, METH_NOARGS,
     "range($self)\n--\n\n(start line, start column, end line, end column) of the node, 1-based."},
    {"make_alias", fastcall(node_make_alias), METH_FASTCALL | METH_KEYWORDS,
     "make_alias($self, name)\n--\n\nTurn the node into an alias of the anchor `name` defined before it."},
    {"detach", node_detach, METH_NOARGS,
     "detach($self)\n--\n\nReplace an alias by an independent copy of what it names; returns its handle."},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes a property read-only: assigning to it raises AttributeError. The final
// all-null entry ends the table.
PyGetSetDef node_getset[] = {
    {"value", get_value, set_value, "The node as plain Python values; assigning replaces its content.", nullptr},
    {"line", get_line, nullptr, "1-based line of the node's first character.", nullptr},
    {"column", get_column, nullptr, "1-based column of the node's first character.", nullptr},
    {"offset", get_offset, nullptr, "0-based byte offset of the node's first character.", nullptr},
    {"end_offset", get_end_offset, nullptr, "0-based byte offset just past the node's last character.", nullptr},
    {"file", get_file, nullptr, "Path of the file the node was read from, or None.", nullptr},
    {"comment", node_get_comment, node_set_comment, "The comment on the node's line.", nullptr},
    {"comment_before", node_get_comment_before, node_set_comment_before, "The comment lines above the node.",
     nullptr},
    {"comment_after", node_get_comment_after, node_set_comment_after,
     "The comment lines after a block collection or the document root. A collection emptied by deletions "
     "keeps them; one replaced keeps them only where what replaces it can hold them.",
     nullptr},
    {"style", get_style, nullptr, "Presentation style of the node.", nullptr},
    {"anchor", node_get_anchor, node_set_anchor, "The node's anchor name, or None.", nullptr},
    {"tag", get_tag, nullptr, "The node's tag as written, or None.", nullptr},
    {"source_tag", get_source_tag, nullptr, "The directive or custom tag that produced the node.", nullptr},
    {"source_target", get_source_target, nullptr, "The directive's argument, or None.", nullptr},
    {"is_secret", source_test<is_secret_source>, nullptr, "Produced by !secret.", nullptr},
    {"is_env_var", source_test<is_env_var_source>, nullptr, "Produced by !env_var.", nullptr},
    {"is_include", source_test<is_include_source>, nullptr, "Produced by an include directive.", nullptr},
    {"is_alias", node_get_is_alias, nullptr, "The node is an alias.", nullptr},
    {"target", node_get_target, nullptr, "Handle of the anchor definition an alias names, or None.", nullptr},
    {"aliases", node_get_aliases, nullptr, "Handles of the aliases naming this node's anchor.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char kNodeDoc[] =
    "A cursor onto one node of a QuendrileDocument, addressed by path: positions,\n"
    "style, tag, anchor, comments and value, read and edited on the current tree.";

// The array size counts the closing zero slot, so adding a slot means raising the 8. There is no
// slot for item assignment: node["k"] = v raises TypeError, and content is changed through the
// value property.
std::array<PyType_Slot, 8> node_slots = {{
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(node_repr)},
    {Py_tp_methods, node_methods},
    {Py_tp_getset, node_getset},
    {Py_mp_subscript, reinterpret_cast<void*>(node_subscript)},
    {Py_sq_contains, reinterpret_cast<void*>(node_contains)},
    {Py_tp_doc, const_cast<char*>(kNodeDoc)},
    {0, nullptr},
}};

// Python code cannot call the type to create a handle, set attributes on the type or, as
// Py_TPFLAGS_BASETYPE is absent, subclass it.
PyType_Spec node_spec = {"quendrile.QuendrileNode", sizeof(HandleObject), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                         node_slots.data()};

// The class getter, make_node_handle and is_node_handle share this one cell, so they agree on a
// single type object.
TypeCell node_type(node_spec);

}  // namespace

PyResult<PyTypeObject*> quendrile_node_class() { return node_type.get(); }

// Does not itself check that the path resolves; node_subscript does so before calling.
PyResult<Ref> make_node_handle(PyObject* document, HandlePath path) {
  PyResult<PyTypeObject*> type = node_type.get();
  if (!type) return std::unexpected(std::move(type.error()));
  return make_handle(*type, document, std::move(path));
}

bool is_node_handle(PyObject* object) { return node_type.holds(object); }

PyResult<HandleRead> read_node(PyObject* self) {
  PyResult<HandleRead> read = read_handle(self);
  // read_handle can succeed with a null node when the path leads nowhere. Turning that into an
  // error here lets callers use the node directly.
  if (read && read->node == nullptr) return stale(kView);
  return read;
}

// The editing twin of read_node. The comment_before setter calls edit_handle instead, since the
// lines it changes may belong to another node than the one the path names.
PyResult<HandleEdit> edit_node(PyObject* self) {
  PyResult<HandleEdit> edit = edit_handle(self, false);
  if (edit && edit->node == nullptr) return stale(kView);
  return edit;
}

bool refuse_delete(PyObject* value) {
  // Python calls a setter with a null value for "del node.comment", so setters must ask this
  // before touching the value, and return -1 when it is true because the exception is already set.
  if (value != nullptr) return false;
  PyErr_SetString(PyExc_AttributeError, "property has no deleter");
  return true;
}

PyResult<std::optional<std::string>> optional_text_argument(PyObject* value, const char* name) {
  // None succeeds with an empty optional, which differs from the str "" that yields a present,
  // empty text. An error is returned only for other types or a failed conversion.
  if (value == Py_None) return std::optional<std::string>{};
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "argument '%s' must be str or None, not %.200s", name, Py_TYPE(value)->tp_name);
    return python_error();
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value, &size);
  // A str with lone surrogates has no UTF-8 form; Python has then already set the exception.
  if (text == nullptr) return python_error();
  // The buffer belongs to the str object, so the text is copied. Using the size keeps embedded
  // null characters.
  return std::optional<std::string>(std::string(text, static_cast<std::size_t>(size)));
}

}  // namespace quendrile::ffi
