/*
 * Builds a tree of read-only Python objects from a syntax node. The recursive snapshot picks kind
 * and style, gets the value from children_tuple, entries_tuple or node_value, then allocates the
 * object and moves the gathered fields in. The two tuple builders call snapshot again for the
 * children, so collections are finished from the inside out. Leading comments are passed down by
 * the caller, because which head lines belong to a node depends on its place in the parent.
 */
#include "ffi/document/tree_snapshot.hpp"

#include <array>
#include <new>
#include <utility>

#include "core/stack_guard.hpp"
#include "directives/anchor_index.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/type_builder.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/types/descriptor_fields.hpp"
#include "roundtrip/tree/head_comments.hpp"

namespace quendrile::ffi {
namespace {

// Filled on the C++ stack and moved into the Python object once nothing more can fail. The
// defaults describe a null node, whose case in snapshot sets nothing but the value. kind and style
// point at string literals and need no release.
struct TreeNodeFields {
  const char* kind = "scalar";
  PyObject* value = nullptr;  // owned
  const char* style = "null";
  std::optional<std::string> tag;
  std::optional<std::string> anchor;
  std::optional<std::string> comment;
  std::optional<std::string> comment_before;
  std::optional<std::string> comment_after;
  bool is_merge_key = false;
};

struct TreeNodeObject {
  PyObject_HEAD
  TreeNodeFields fields;
};

TreeNodeFields& fields_of(PyObject* self) { return reinterpret_cast<TreeNodeObject*>(self)->fields; }

int tree_node_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(fields_of(self).value);
  return 0;
}

// Deep trees release their nested tuples and snapshots through the
// trashcan, not one C frame per level.
void tree_node_dealloc(PyObject* self) {
  // Read before tp_free gives up the memory; the instance's reference to its heap type is dropped
  // last.
  PyTypeObject* type = Py_TYPE(self);
  // Untracking comes before the fields are torn down, so the collector cannot traverse a
  // half-destroyed object.
  PyObject_GC_UnTrack(self);
  Py_TRASHCAN_BEGIN(self, tree_node_dealloc)
  Py_CLEAR(fields_of(self).value);
  // Ends the lifetime begun by the placement new in snapshot; tp_free alone would leak the
  // strings. The destructor does not touch value, a raw pointer, hence the clear before it.
  fields_of(self).~TreeNodeFields();
  type->tp_free(self);
  Py_DECREF(type);
  Py_TRASHCAN_END
}

PyObject* get_kind(PyObject* self, void*) { return PyUnicode_FromString(fields_of(self).kind); }
// Py_NewRef needs a non-null pointer, which holds because snapshot obtains the value before it
// allocates the object.
PyObject* get_value(PyObject* self, void*) { return Py_NewRef(fields_of(self).value); }
PyObject* get_style(PyObject* self, void*) { return PyUnicode_FromString(fields_of(self).style); }
PyObject* get_tag(PyObject* self, void*) { return optional_text_to_python(fields_of(self).tag); }
PyObject* get_anchor(PyObject* self, void*) { return optional_text_to_python(fields_of(self).anchor); }
PyObject* get_comment(PyObject* self, void*) { return optional_text_to_python(fields_of(self).comment); }
PyObject* get_comment_before(PyObject* self, void*) {
  return optional_text_to_python(fields_of(self).comment_before);
}
PyObject* get_comment_after(PyObject* self, void*) { return optional_text_to_python(fields_of(self).comment_after); }
PyObject* get_is_merge_key(PyObject* self, void*) { return PyBool_FromLong(fields_of(self).is_merge_key); }

PyGetSetDef tree_node_getset[] = {
    {"kind", get_kind, nullptr, "\"scalar\", \"alias\", \"mapping\" or \"sequence\".", nullptr},
    {"value", get_value, nullptr,
     "Scalar: its Python value; alias: the anchor name; sequence: a tuple of item snapshots; mapping: a tuple "
     "of (key, value) snapshot pairs.",
     nullptr},
    {"style", get_style, nullptr, "The scalar or collection style; \"alias\" or \"null\" for those nodes.", nullptr},
    {"tag", get_tag, nullptr, "The tag as written, or None.", nullptr},
    {"anchor", get_anchor, nullptr, "The anchor name, or None.", nullptr},
    {"comment", get_comment, nullptr, "The comment on the node's line, or None.", nullptr},
    {"comment_before", get_comment_before, nullptr, "The comment lines above the node, or None.", nullptr},
    {"comment_after", get_comment_after, nullptr, "The comment lines after the node's content, or None.", nullptr},
    {"is_merge_key", get_is_merge_key, nullptr, "The node is a merge key (<< or !!merge).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char kTreeNodeDoc[] =
    "An owned node snapshot.\n\n"
    "Returned by `QuendrileDocument.to_tree()`: the node's kind, value, style, tag,\n"
    "anchor and comments, a collection holding its children's snapshots.";

std::array<PyType_Slot, 5> tree_node_slots = {{
    {Py_tp_dealloc, reinterpret_cast<void*>(tree_node_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(tree_node_traverse)},
    {Py_tp_getset, tree_node_getset},
    {Py_tp_doc, const_cast<char*>(kTreeNodeDoc)},
    {0, nullptr},
}};

PyType_Spec tree_node_spec = {"quendrile.QuendrileTreeNode", sizeof(TreeNodeObject), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
                                  Py_TPFLAGS_DISALLOW_INSTANTIATION,
                              tree_node_slots.data()};

TypeCell tree_node_type(tree_node_spec);

const char* scalar_style_text(ScalarStyle style) {
  switch (style) {
    case ScalarStyle::SingleQuoted:
      return "single";
    case ScalarStyle::DoubleQuoted:
      return "double";
    case ScalarStyle::Literal:
      return "literal";
    case ScalarStyle::Folded:
      return "folded";
    default:
      return "plain";
  }
}

// An explicit tag decides alone: a plain << tagged !!str is no merge key, and a node tagged
// !!merge is one whatever its text. Without a tag the style matters, so a quoted "<<" is an
// ordinary key.
bool is_merge_key(const YamlNode& node) {
  if (node.tag()) return *node.tag() == "!!merge" || *node.tag() == "tag:yaml.org,2002:merge";
  const ScalarNode* scalar = node.as_scalar();
  return scalar != nullptr && scalar->style == ScalarStyle::Plain && scalar->text == "<<";
}

struct Settings {
  ResolverMode mode;
  bool timestamps;
};

PyResult<Ref> snapshot(const YamlNode& node, std::optional<std::string> comment_before, bool is_item,
                       const Settings& settings);

PyResult<Ref> children_tuple(const SequenceNode& sequence, const Settings& settings) {
  PyResult<Ref> tuple = checked(PyTuple_New(static_cast<Py_ssize_t>(sequence.items.size())));
  if (!tuple) return tuple;
  for (std::size_t i = 0; i < sequence.items.size(); ++i) {
    const YamlNode& item = sequence.items[i];
    // For an item with a comment on its dash line, only the head lines above the dash are its own
    // here. With "x" above the dash and "y" below it, the item gets "x", and entries_tuple gives
    // "y" to the first value if the item is a mapping.
    const HeadPart part = item.comments.inline_before_value ? HeadPart::AboveIntroducer : HeadPart::All;
    PyResult<Ref> child = snapshot(item, join_head_comments(item.comments.head(), part), true, settings);
    if (!child) return child;
    // The tuple takes over the reference, so child must release it. An early return leaves later
    // slots null, which tuple deallocation accepts.
    PyTuple_SET_ITEM(tuple->get(), static_cast<Py_ssize_t>(i), child->release());
  }
  return tuple;
}

// Rule of position: the first value carries the mapping's own head lines
// (the part below the dash for an item whose comment stands on its dash
// line), a later value the head lines of its key.
PyResult<Ref> entries_tuple(const YamlNode& node, const MappingNode& mapping, bool is_item,
                            const Settings& settings) {
  PyResult<Ref> tuple = checked(PyTuple_New(static_cast<Py_ssize_t>(mapping.pairs.size())));
  if (!tuple) return tuple;
  for (std::size_t i = 0; i < mapping.pairs.size(); ++i) {
    const NodePair& pair = mapping.pairs[i];
    std::optional<std::string> key_text = join_head_comments(pair.key.comments.head(), HeadPart::All);
    std::optional<std::string> value_text;
    if (i == 0) {
      const HeadPart part =
          is_item && node.comments.inline_before_value ? HeadPart::BelowIntroducer : HeadPart::All;
      value_text = join_head_comments(node.comments.head(), part);
    } else {
      // Copied, since the key's snapshot takes the text by move just below. A comment above the
      // second key thus shows on both that key and its value.
      value_text = key_text;
    }
    // Keys and values have no dash of their own, so is_item is false and a mapping nested here
    // hands all its head lines to its first value.
    PyResult<Ref> key = snapshot(pair.key, std::move(key_text), false, settings);
    if (!key) return key;
    PyResult<Ref> value = snapshot(pair.value, std::move(value_text), false, settings);
    if (!value) return value;
    // PyTuple_Pack takes references of its own, so key and value still drop theirs at the end of
    // the round.
    PyResult<Ref> entry = checked(PyTuple_Pack(2, key->get(), value->get()));
    if (!entry) return entry;
    PyTuple_SET_ITEM(tuple->get(), static_cast<Py_ssize_t>(i), entry->release());
  }
  return tuple;
}

// Reached for scalars and nulls only, so an empty anchor index and a throwaway cache are enough.
// Aliases are recorded by name and not followed, which keeps the snapshot's size tied to the tree
// as written.
PyResult<Ref> node_value(const YamlNode& node, const Settings& settings) {
  static const AnchorIndex no_anchors;
  AliasObjectCache cache;
  return node_value_to_python(node, settings.mode, settings.timestamps, no_anchors, cache);
}

PyResult<Ref> snapshot(const YamlNode& node, std::optional<std::string> comment_before, bool is_item,
                       const Settings& settings) {
  return with_stack_guard([&]() -> PyResult<Ref> {
    TreeNodeFields fields;
    PyResult<Ref> value;
    switch (node.type()) {
      case NodeType::Sequence:
        fields.kind = "sequence";
        fields.style = node.style == CollectionStyle::Flow ? "flow" : "block";
        value = children_tuple(*node.as_sequence(), settings);
        break;
      case NodeType::Mapping:
        fields.kind = "mapping";
        fields.style = node.style == CollectionStyle::Flow ? "flow" : "block";
        value = entries_tuple(node, *node.as_mapping(), is_item, settings);
        break;
      case NodeType::Alias:
        fields.kind = "alias";
        fields.style = "alias";
        value = make_str(node.as_alias()->name);
        break;
      case NodeType::Scalar:
        fields.style = scalar_style_text(node.as_scalar()->style);
        value = node_value(node, settings);
        break;
      case NodeType::Null:
        value = node_value(node, settings);
        break;
    }
    // One check serves all cases; a failure in a child ends the whole snapshot here, before an
    // object exists.
    if (!value) return value;
    fields.tag = node.tag();
    fields.anchor = node.anchor();
    fields.comment = node.comments.inline_comment();
    fields.comment_before = std::move(comment_before);
    fields.comment_after = join_comment_lines(node.comments.foot());
    fields.is_merge_key = is_merge_key(node);
    PyResult<PyTypeObject*> type = tree_node_type.get();
    if (!type) return std::unexpected(std::move(type.error()));
    PyResult<Ref> object = checked((*type)->tp_alloc(*type, 0));
    if (!object) return object;
    // Nothing may fail or return between the allocation and the placement new: deallocation would
    // destroy fields that were never constructed. Until this release the Ref still owns the value,
    // so a failed allocation does not leak it.
    fields.value = value->release();
    new (&fields_of(object->get())) TreeNodeFields(std::move(fields));
    return object;
  });
}

}  // namespace

PyResult<PyTypeObject*> quendrile_tree_node_class() { return tree_node_type.get(); }

// The caller must describe the root's position, as its parent is not seen here. Passing is_item as
// false for a mapping with a comment on its dash line would give its first value all the head
// lines, not just those below the dash.
PyResult<Ref> build_tree_snapshot(const YamlNode& node, std::optional<std::string> comment_before, bool is_item,
                                  ResolverMode mode, bool timestamps) {
  return snapshot(node, std::move(comment_before), is_item, Settings{mode, timestamps});
}

}  // namespace quendrile::ffi
