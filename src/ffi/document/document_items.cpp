// The item protocol of QuendrileDocument and its handle members. A stream of
// one document behaves like that document's root; any other stream like a
// list of documents indexed by position.

#include <array>

#include "directives/anchor_paths.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/document/document_items.hpp"
#include "ffi/document/item_access.hpp"
#include "ffi/document/node_object.hpp"

namespace quendrile::ffi {
namespace {

// An unchecked cast: `self` must be a QuendrileDocument.
DocumentObject& owner_of(PyObject* self) { return *reinterpret_cast<DocumentObject*>(self); }

std::unexpected<PendingException> index_out_of_range() {
  PyErr_SetString(PyExc_IndexError, "index out of range");
  return python_error();
}

// With exactly one document the key goes to the root's own lookup, so `doc["a"]` reads the root's
// key `a`. With none or several the key must be an index, and an empty stream then has no index
// that passes. The shared borrow is held until the result is built.
PyResult<Ref> document_item(PyObject* self, PyObject* key) {
  DocumentObject& owner = owner_of(self);
  PyResult<SharedBorrow> borrow = owner.borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  std::vector<YamlNode>& roots = owner.record.documents;
  if (roots.size() == 1) return lookup_item(self, HandlePath{}, roots.front(), key);
  PyResult<std::uint32_t> index = index_from_key(key);
  if (!index) {
    // restore() hands the pending error back to the interpreter so that PyErr_Clear can drop it;
    // the KeyError below then takes the place of whatever index_from_key raised.
    std::move(index.error()).restore();
    PyErr_Clear();
    PyErr_SetString(PyExc_KeyError, "multi-document access requires an integer index");
    return python_error();
  }
  // The index is unsigned, so only the upper end needs a test: with three documents 0 to 2 pass
  // and 3 raises IndexError.
  if (*index >= roots.size()) return index_out_of_range();
  LazyAnchors anchors(owner);
  // The path holds the document's index and no steps, which names that document's root.
  return make_view_or_value(self, HandlePath{*index, {}}, roots[*index], anchors);
}

// A lone document deletes the key inside its root; otherwise the whole document at the index goes.
// Deleting from a stream of two leaves one, and from then on keys are looked up in its root
// instead of being read as an index.
PyResult<void> delete_document(PyObject* self, PyObject* key) {
  DocumentObject& owner = owner_of(self);
  PyResult<ExclusiveBorrow> borrow = begin_edit(owner);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  std::vector<YamlNode>& roots = owner.record.documents;
  if (roots.size() == 1) return delete_item(owner, roots.front(), 0, key);
  PyResult<std::uint32_t> index = index_from_key(key);
  if (!index) return std::unexpected(std::move(index.error()));
  if (*index >= roots.size()) return index_out_of_range();
  // Documents do not share anchors: removing one breaks no alias elsewhere.
  roots.erase(roots.begin() + *index);
  // The loaded text still contains the removed document, so it no longer stands for this stream.
  owner.record.source_text.reset();
  return {};
}

PyResult<void> assign_document(PyObject* self, PyObject* key, PyObject* value) {
  // CPython passes a null value for `del doc[key]`, so both operations come through here.
  if (value == nullptr) return delete_document(self, key);
  DocumentObject& owner = owner_of(self);
  // Value and key are prepared before begin_edit takes the exclusive borrow, so this work is not
  // done under it. A value that cannot be converted returns here with the document unchanged.
  AssignedValue assigned(owner.record, value);
  if (!assigned.node) return std::unexpected(std::move(assigned.node.error()));
  AssignedKey assigned_key(owner.record, key);
  PyResult<ExclusiveBorrow> borrow = begin_edit(owner);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  std::vector<YamlNode>& roots = owner.record.documents;
  if (roots.size() == 1) return set_item(owner, roots.front(), 0, 1, assigned_key, assigned);
  // The index is read from the raw key, since here it picks a document and is not written into any
  // mapping.
  PyResult<std::uint32_t> index = index_from_key(key);
  if (!index) return std::unexpected(std::move(index.error()));
  if (*index >= roots.size()) return index_out_of_range();
  // A replaced document keeps what makes its text read as its values: its
  // directives and marker, as a root replaced through its node does.
  return assign_over(owner, roots[*index], *index, 0, assigned);
}

constexpr std::array<Parameter, 2> kGetParameters = {{{"key", true}, {"default", true}}};
constexpr ArgumentSpec kGetArguments{"get", kGetParameters, 0, {}};
constexpr std::array<Parameter, 1> kLocateParameters = {{{"path", true}}};
constexpr ArgumentSpec kLocateArguments{"locate", kLocateParameters, 0, {}};

}  // namespace

PyObject* document_subscript(PyObject* self, PyObject* key) {
  return run_entry([&] { return document_item(self, key); });
}

int document_assign(PyObject* self, PyObject* key, PyObject* value) {
  return run_status_entry([&] { return assign_document(self, key, value); });
}

// The lookup is that of document_item, so the key follows the same rules: in a stream of two
// documents `get(5, d)` gives `d`, while with a single document 5 is looked up in its root.
PyObject* document_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 2> slots{};
    if (PyResult<void> bound = bind_arguments(kGetArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    PyResult<Ref> item = document_item(self, slots[0]);
    if (item) return item;
    // The failed lookup's exception is put back and cleared, so that none is left set when a
    // normal result is returned.
    std::move(item.error()).restore();
    PyErr_Clear();
    return Ref::borrow(slots[1]);
  });
}

// An empty path names the root of the first document.
PyObject* document_node(PyObject* self, void*) {
  return run_entry([&] { return make_node_handle(self, HandlePath{}); });
}

// Works in two stages: names and paths are collected under the shared borrow, then the borrow ends
// and the dict is built from those copies. An empty stream gives an empty dict.
PyObject* document_anchors(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    std::vector<std::pair<std::string, NodePath>> anchors;
    {
      PyResult<SharedBorrow> borrow = owner_of(self).borrow.try_share();
      if (!borrow) return std::unexpected(std::move(borrow.error()));
      const std::vector<YamlNode>& roots = owner_of(self).record.documents;
      NodePath path;
      if (!roots.empty()) collect_anchor_paths(roots.front(), path, anchors);
    }
    PyResult<Ref> table = checked(PyDict_New());
    if (!table) return table;
    // If a name comes up twice, PyDict_SetItem replaces the earlier handle, so the last one
    // collected stays. The steps are moved out because each entry is used once.
    for (auto& [name, steps] : anchors) {
      PyResult<Ref> key = make_str(name);
      if (!key) return key;
      PyResult<Ref> node = make_node_handle(self, HandlePath{0, std::move(steps)});
      if (!node) return node;
      if (PyDict_SetItem(table->get(), key->get(), node->get()) < 0) return python_error();
    }
    return table;
  });
}

PyObject* document_locate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 1> slots{};
    if (PyResult<void> bound = bind_arguments(kLocateArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    // A str is itself a sequence, so without this test "ab" would be split into the steps "a" and
    // "b".
    if (PyUnicode_Check(slots[0])) {
      PyErr_SetString(PyExc_TypeError, "locate() takes a sequence of str/int path segments, not a str");
      return python_error();
    }
    // Copying into a list accepts any iterable and fixes its items before the loop reads them.
    PyResult<Ref> items = checked(PySequence_List(slots[0]));
    if (!items) return items;
    HandlePath path;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items->get()); ++i) {
      PyResult<PathStep> step = path_step_from_key(PyList_GET_ITEM(items->get(), i));
      if (!step) return std::unexpected(std::move(step.error()));
      path.steps.push_back(std::move(*step));
    }
    {
      // The borrow covers only the existence test and ends with this block, before the handle is
      // made. A path that leads to no node gives None, not a handle.
      PyResult<SharedBorrow> borrow = owner_of(self).borrow.try_share();
      if (!borrow) return std::unexpected(std::move(borrow.error()));
      if (find_for_read(owner_of(self), path) == nullptr) return Ref::borrow(Py_None);
    }
    return make_node_handle(self, std::move(path));
  });
}

}  // namespace quendrile::ffi
