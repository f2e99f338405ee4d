/*
 * Implements the Python type of a live view, a handle whose path is resolved again in the
 * document's current tree on each read or edit. Most reads go through read_view, which turns a
 * path that no longer leads to a node into the stale error. Assignment and deletion go through
 * edit_handle and make the same check themselves. Errors travel as PyResult values up to the
 * run_entry family of wrappers, which stand between these bodies and CPython. The tables at the
 * end tie the functions to the type's slots, and view_type hands the type out.
 */
#include "ffi/document/view_object.hpp"

#include <array>

#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/binding/type_builder.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/document/item_access.hpp"
#include "ffi/document/leaf_walk.hpp"
#include "ffi/document/node_object.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/compose/nesting_depth.hpp"

namespace quendrile::ffi {
namespace {

// Passed to stale and handle_value, the shared helpers that are told whether the handle is a view.
constexpr bool kView = true;

// The resolved node of a read, or "stale view".
PyResult<HandleRead> read_view(PyObject* self) {
  PyResult<HandleRead> read = read_handle(self);
  if (!read) return read;
  // A path that finds nothing is a successful read with a null node. Turning it into an error here
  // lets the callers dereference read->node without a check of their own.
  if (read->node == nullptr) return stale(kView);
  return read;
}

PyResult<Ref> view_item(PyObject* self, PyObject* key) {
  PyResult<HandleRead> read = read_view(self);
  if (!read) return std::unexpected(std::move(read.error()));
  // The document and path go along with the node because a nested collection comes back as another
  // view, which is addressed by path and keeps no node.
  return lookup_item(handle_of(self).document, handle_of(self).path, *read->node, key);
}

PyObject* view_subscript(PyObject* self, PyObject* key) {
  return run_entry([&] { return view_item(self, key); });
}

// view_get uses both slots without a null check, so it relies on bind_arguments having filled
// them.
constexpr std::array<Parameter, 2> kGetParameters = {{{"key", true}, {"default", true}}};
constexpr ArgumentSpec kGetArguments{"get", kGetParameters, 0, {}};

PyObject* view_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 2> slots{};
    if (PyResult<void> bound = bind_arguments(kGetArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    PyResult<Ref> item = view_item(self, slots[0]);
    if (item) return item;
    // The error becomes the current Python exception and is cleared at once, because CPython
    // rejects a result returned with an exception still set. Kinds are not told apart: a stale
    // view gives the default just as a missing key does.
    std::move(item.error()).restore();
    PyErr_Clear();
    return Ref::borrow(slots[1]);
  });
}

PyObject* view_keys(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    LazyAnchors anchors(read->owner);
    const MappingNode* mapping = read->node->as_mapping();
    if (mapping == nullptr) {
      PyErr_SetString(PyExc_TypeError, "node is not a mapping");
      return python_error();
    }
    return collect_keys(*mapping, read->owner.record, anchors);
  });
}

// Serves both unwrap and to_dict. dumps and to_json call to_dict by name on a view, so that entry
// has to stay in the method table.
PyObject* view_unwrap(PyObject* self, PyObject*) {
  return run_entry([&] { return handle_value(self, kView); });
}

PyObject* view_range(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    return node_range_tuple(*read->node);
  });
}

PyObject* view_walk(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    LazyAnchors anchors(read->owner);
    const DocumentRecord& record = read->owner.record;
    // The record's mode and timestamps setting go along so that leaves are resolved by the
    // document's own rules.
    return walk_leaves_to_list(*read->node, anchors.get(), record.mode, record.timestamps);
  });
}

PyObject* view_to_yaml(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    // Comes before read_view, since an edit already waiting would otherwise have to sit out the
    // whole rendering behind this read.
    document_of(handle_of(self)).borrow.yield_to_waiting_edits();
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    std::string text;
    {
      // Both guards last to the end of this block, so they cover the rendering and end once the
      // GIL is held again. The text is declared outside the block to outlive them.
      const auto handle_unlocked = read->handle.unlocked();
      const auto document_unlocked = read->document.unlocked();
      text = without_gil([&] { return render_node(*read->node, read->owner.record.null_style); });
    }
    return checked(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  });
}

PyObject* view_node(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<PyTypeObject*> type = quendrile_node_class();
    if (!type) return std::unexpected(std::move(type.error()));
    // Reuses the view's document and path without resolving them here, so staleness is left for
    // the node handle's own reads to find.
    return make_handle(*type, handle_of(self).document, handle_of(self).path);
  });
}

Py_ssize_t view_length(PyObject* self) {
  return run_number_entry<Py_ssize_t>([&]() -> PyResult<Py_ssize_t> {
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    LazyAnchors anchors(read->owner);
    // A sequence counts its items, and a node that is neither mapping nor sequence counts as 1. A
    // view whose path now leads to a scalar is therefore true in a Python condition, while one on
    // an empty sequence is false.
    if (const MappingNode* mapping = read->node->as_mapping()) return count_keys(*mapping, read->owner.record, anchors);
    if (const SequenceNode* sequence = read->node->as_sequence()) return static_cast<Py_ssize_t>(sequence->items.size());
    return 1;
  });
}

int view_contains(PyObject* self, PyObject* key) {
  return run_number_entry<int>([&]() -> PyResult<int> {
    PyResult<HandleRead> read = read_view(self);
    if (!read) return std::unexpected(std::move(read.error()));
    PyResult<bool> found = contains_item(read->owner, *read->node, key);
    if (!found) return std::unexpected(std::move(found.error()));
    return *found ? 1 : 0;
  });
}

PyObject* view_repr(PyObject* self) {
  return run_entry([&]() -> PyResult<Ref> {
    // Uses read_handle rather than read_view so that a stale view can still be printed instead of
    // raising.
    PyResult<HandleRead> read = read_handle(self);
    if (!read) return std::unexpected(std::move(read.error()));
    if (read->node == nullptr) return checked(PyUnicode_FromString("QuendrileDocumentView(<stale>)"));
    return checked(PyUnicode_FromFormat("QuendrileDocumentView(%s)", node_kind_name(*read->node)));
  });
}

// Assignment with a value, deletion without one.
int view_assign(PyObject* self, PyObject* key, PyObject* value) {
  return run_status_entry([&]() -> PyResult<void> {
    std::optional<AssignedValue> assigned;
    std::optional<AssignedKey> assigned_key;
    // Value and key are converted before edit_handle opens the edit, so a value that cannot be
    // converted fails with the document untouched. It is also reported ahead of a stale view.
    // Deletion skips this and passes the raw key on.
    if (value != nullptr) {
      const DocumentRecord& record = document_of(handle_of(self)).record;
      assigned.emplace(record, value);
      if (!assigned->node) return std::unexpected(std::move(assigned->node.error()));
      assigned_key.emplace(record, key);
    }
    PyResult<HandleEdit> edit = edit_handle(self, true);
    if (!edit) return std::unexpected(std::move(edit.error()));
    if (edit->node == nullptr) return stale(kView);
    const HandlePath& path = handle_of(self).path;
    if (!assigned) return delete_item(edit->owner, *edit->node, path.document, key);
    // The depth of the viewed node within its file tells set_item how deep the new value will sit.
    // Deletion adds no nesting and has returned by now.
    const std::uint32_t depth = depth_in_file(edit->owner.record.documents[path.document], path.steps);
    return set_item(edit->owner, *edit->node, path.document, depth, *assigned_key, *assigned);
  });
}

// Casting through void (*)() avoids the compiler's warning about mismatched function types.
// CPython calls the method with its real signature because the table entry carries METH_FASTCALL |
// METH_KEYWORDS.
PyCFunction fastcall(PyObject* (*method)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method));
}

PyMethodDef view_methods[] = {
    {"get", fastcall(view_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, key, default)\n--\n\nThe item under `key`, or `default` when there is none."},
    {"keys", view_keys, METH_NOARGS, "keys($self)\n--\n\nThe distinct keys of the mapping."},
    {"unwrap", view_unwrap, METH_NOARGS, "unwrap($self)\n--\n\nThe node as plain Python values."},
    {"to_dict", view_unwrap, METH_NOARGS, "to_dict($self)\n--\n\nThe node as plain Python values."},
    {"range", view_range, METH_NOARGS,
     "range($self)\n--\n\n(start line, start column, end line, end column) of the node, 1-based."},
    {"walk", view_walk, METH_NOARGS,
     "walk($self)\n--\n\nEvery scalar leaf below the node as (path, value) pairs, paths relative to the view."},
    {"to_yaml", view_to_yaml, METH_NOARGS, "to_yaml($self)\n--\n\nThe node written as a YAML document."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef view_getset[] = {
    {"node", view_node, nullptr, "The node handle (QuendrileNode) of the viewed node.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char kViewDoc[] =
    "A live proxy onto a nested node of a QuendrileDocument, addressed by path.\n\n"
    "Reads and edits go to the document's current tree on every access.";

// The size counts ten slots plus the zero entry that ends the list for CPython, so it must grow
// with each slot added. The length function fills both the mapping and the sequence slot.
std::array<PyType_Slot, 11> view_slots = {{
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(view_repr)},
    {Py_tp_methods, view_methods},
    {Py_tp_getset, view_getset},
    {Py_mp_subscript, reinterpret_cast<void*>(view_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(view_assign)},
    {Py_mp_length, reinterpret_cast<void*>(view_length)},
    {Py_sq_length, reinterpret_cast<void*>(view_length)},
    {Py_sq_contains, reinterpret_cast<void*>(view_contains)},
    {Py_tp_doc, const_cast<char*>(kViewDoc)},
    {0, nullptr},
}};

// Named with its module: a type without one makes CPython 3.11 warn on
// every import, which fails imports run with warnings as errors.
PyType_Spec view_spec = {"quendrile.QuendrileDocumentView", sizeof(HandleObject), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE |
                             Py_TPFLAGS_DISALLOW_INSTANTIATION,
                         view_slots.data()};

TypeCell view_type(view_spec);

}  // namespace

PyResult<PyTypeObject*> quendrile_document_view_class() { return view_type.get(); }

// dumps and to_json ask this to decide whether an object must be swapped for its plain values
// before encoding.
bool is_document_view(PyObject* object) { return view_type.holds(object); }

}  // namespace quendrile::ffi
