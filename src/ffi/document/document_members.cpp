// The members of QuendrileDocument other than item access and handles: each borrows the
// document (shared for reads, exclusive for set_origin), delegates to the
// core, and converts the result.

#include <array>

#include "decode/directive_block.hpp"
#include "directives/anchor_index.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/document/document_items.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/document/item_access.hpp"
#include "ffi/document/document_writeback.hpp"
#include "ffi/document/leaf_walk.hpp"
#include "ffi/document/tree_snapshot.hpp"
#include "roundtrip/tree/head_comments.hpp"

namespace quendrile::ffi {

namespace {

// Nothing here checks that the record is borrowed: callers take a borrow through borrow_of first
// and hold it for as long as they use the reference.
DocumentRecord& record_of(PyObject* self) { return reinterpret_cast<DocumentObject*>(self)->record; }
BorrowFlag& borrow_of(PyObject* self) { return reinterpret_cast<DocumentObject*>(self)->borrow; }

PyResult<Ref> type_error(const char* message) {
  PyErr_SetString(PyExc_TypeError, message);
  return python_error();
}

// The caller must hold a borrow and have made sure there is a document, since front() on an empty
// vector is undefined. A root that is a sequence or a scalar raises TypeError.
PyResult<Ref> first_root_keys(DocumentObject& owner) {
  LazyAnchors anchors(owner);
  const MappingNode* mapping = owner.record.documents.front().as_mapping();
  if (mapping == nullptr) return type_error("node is not a mapping");
  return collect_keys(*mapping, owner.record, anchors);
}

PyObject* document_keys(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // This refuses an empty stream as well as one of several documents, which is what lets
    // first_root_keys call front().
    if (record_of(self).documents.size() != 1) {
      return type_error("keys() is only available on a single mapping document");
    }
    return first_root_keys(*reinterpret_cast<DocumentObject*>(self));
  });
}

}  // namespace

// Works in three steps: take the shared borrow, write the text with the GIL released, then build
// the bytes object once the GIL is held again. to_yaml() is a thin wrapper around it.
PyResult<Ref> document_yaml_bytes(DocumentObject& document) {
  // This comes before the share is taken, because an edit needs the exclusive borrow and cannot
  // have it while this call holds a shared one.
  document.borrow.yield_to_waiting_edits();
  PyResult<SharedBorrow> borrow = document.borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  std::string text;
  {
    // The guard spans the whole time the GIL is released and ends only after without_gil has taken
    // it back. Other Python threads can run meanwhile, so the shared borrow must stay held to keep
    // the tree from changing under the writer. The writing must touch no Python object; its result
    // is a plain std::string.
    const auto unlocked = borrow->unlocked();
    text = without_gil([&] { return document_to_yaml(document.record); });
  }
  // The length is passed explicitly, so a zero byte would not cut the text short. The bytes object
  // gets its own copy of the buffer.
  return checked(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

namespace {

PyObject* document_to_yaml_method(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> { return document_yaml_bytes(*reinterpret_cast<DocumentObject*>(self)); });
}

constexpr std::array<Parameter, 1> kPathParameter = {{{"path", true}}};
constexpr ArgumentSpec kSetOriginArguments{"set_origin", kPathParameter, 0, {}};

// Changes only the stored path: no node is touched, so the loaded text is not dropped as it is
// when a document is deleted.
PyObject* document_set_origin(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 1> slots{};
    if (PyResult<void> bound = bind_arguments(kSetOriginArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    PyResult<ExclusiveBorrow> borrow = borrow_of(self).try_exclusive();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyResult<std::string> path = read_os_path_argument(slots[0], "path");
    if (!path) return std::unexpected(std::move(path.error()));
    // Reached only once the argument has converted, so a bad path leaves the former origin in
    // place.
    record_of(self).origin = std::move(*path);
    return Ref::borrow(Py_None);
  });
}

// Covers the first document only, also in a longer stream; an empty stream gives None.
PyObject* document_range(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.empty()) return Ref::borrow(Py_None);
    return node_range_tuple(record.documents.front());
  });
}

// A single document gives its bare value, any other count a list: two documents give a list of
// two, an empty stream an empty list.
PyObject* document_to_dict(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    // One index is built over the whole stream and shared by the conversions below, while the
    // alias cache and the tag handles are made anew for each document.
    const AnchorIndex anchors = index_documents(record.documents);
    if (record.documents.size() == 1) {
      AliasObjectCache cache;
      // %TAG handles hold only for the document that declares them, so they are read from this
      // root's own directives. The conversion gets a pointer to this local, which lives until the
      // call returns.
      const TagHandles handles = declared_tag_handles(record.documents.front().directives());
      return node_value_to_python(record.documents.front(), record.mode, record.timestamps, anchors, cache,
                                  &handles);
    }
    PyResult<Ref> list = checked(PyList_New(0));
    if (!list) return list;
    for (const YamlNode& root : record.documents) {
      AliasObjectCache cache;
      const TagHandles handles = declared_tag_handles(root.directives());
      PyResult<Ref> value = node_value_to_python(root, record.mode, record.timestamps, anchors, cache, &handles);
      if (!value) return value;
      // PyList_Append takes its own reference, so `value` can release its one at the end of each
      // round. A failure drops the partly filled list.
      if (PyList_Append(list->get(), value->get()) < 0) return python_error();
    }
    return list;
  });
}

// Reads only the first document, so the leaves of later ones do not appear; an empty stream gives
// an empty list, not None.
PyObject* document_walk(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.empty()) return checked(PyList_New(0));
    const AnchorIndex anchors = index_documents(record.documents);
    return walk_leaves_to_list(record.documents.front(), anchors, record.mode, record.timestamps);
  });
}

PyObject* document_to_tree(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.empty()) return Ref::borrow(Py_None);
    // An empty stream has already returned None, so past this test there is exactly one document
    // and front() is valid.
    if (record.documents.size() > 1) {
      PyErr_SetString(PyExc_ValueError, "to_tree() requires one document; use loads_all(option=OPT_ROUND_TRIP)");
      return python_error();
    }
    const YamlNode& root = record.documents.front();
    // The root's head comments are joined here and handed over beside the node, so the snapshot
    // builder receives them as an argument of their own.
    return build_tree_snapshot(root, join_head_comments(root.comments.head(), HeadPart::All), false, record.mode,
                               record.timestamps);
  });
}

PyObject* get_origin(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // This refers into the record, so it is converted to a Python str before the borrow ends. None
    // means no origin is set.
    const std::optional<std::string>& origin = record_of(self).origin;
    if (!origin) return Ref::borrow(Py_None);
    return path_to_str(*origin);
  });
}

PyObject* get_explicit_start(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    // The emptiness test must come first: it keeps front() from being called on a stream without
    // documents, which reports False.
    const bool explicit_start = !record.documents.empty() && record.documents.front().explicit_start;
    return Ref::borrow(explicit_start ? Py_True : Py_False);
  });
}

// PyMethodDef stores a two-argument function pointer, while these methods take four. The step
// through `void (*)()` is the usual way to cast between unlike function types without a compiler
// warning. CPython picks the real signature from the flags, so each entry wrapped in this must
// carry METH_FASTCALL | METH_KEYWORDS.
PyCFunction fastcall(PyObject* (*method)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method));
}

}  // namespace

// CPython splits each doc string at the `--` line: the part before it becomes
// `__text_signature__`, the rest `__doc__`. The signature must therefore start with the method's
// own name and keep that exact layout. The entry of nulls ends the table and has to stay last.
PyMethodDef document_methods[] = {
    {"get", fastcall(document_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, key, default)\n--\n\nThe item under `key`, or `default` when there is none."},
    {"keys", document_keys, METH_NOARGS, "keys($self)\n--\n\nThe distinct keys of a single mapping document."},
    {"to_yaml", document_to_yaml_method, METH_NOARGS,
     "to_yaml($self)\n--\n\nThe document as YAML bytes: the loaded text while unchanged."},
    {"set_origin", fastcall(document_set_origin), METH_FASTCALL | METH_KEYWORDS,
     "set_origin($self, path)\n--\n\nSet `origin`, the path `save()` with no argument writes the document to."},
    {"save", fastcall(document_save), METH_FASTCALL | METH_KEYWORDS,
     "save($self, path=None)\n--\n\n"
     "Write the document back to disk, saving **only the changed files**.\n\n"
     "Included files whose content was modified are rewritten in place; untouched\n"
     "includes are left exactly as they were. The root file is rewritten only if\n"
     "root-level content changed, or when an explicit `path` is given. With no\n"
     "`path`, the document must have an `origin` (see `set_origin`). An edit\n"
     "below an `!include_dir_*` value makes it raise ValueError.\n"
     "Returns the list of paths that were written."},
    {"range", document_range, METH_NOARGS,
     "range($self)\n--\n\n(start line, start column, end line, end column) of the first document, 1-based."},
    {"to_tree", document_to_tree, METH_NOARGS,
     "to_tree($self)\n--\n\nAn owned snapshot tree of the one document (QuendrileTreeNode), or None."},
    {"to_dict", document_to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\nThe document as plain Python values; a list of them for a stream of several."},
    {"walk", document_walk, METH_NOARGS,
     "walk($self)\n--\n\n"
     "Every scalar leaf of document 0 (the first of a stream) as a list of\n"
     "(path, value) pairs.\n\n"
     "Each path is a tuple of mapping keys and sequence indices, so a leaf can\n"
     "be edited by descending through all but the last element and assigning\n"
     "through the last."},
    {"locate", fastcall(document_locate), METH_FASTCALL | METH_KEYWORDS,
     "locate($self, path)\n--\n\nThe node handle at a path of keys and indices, or None."},
    {nullptr, nullptr, 0, nullptr},
};

// Each entry has a null setter, so assigning to one of these attributes from Python raises
// AttributeError; the origin is changed through set_origin() instead. The entry of nulls ends the
// table.
PyGetSetDef document_getset[] = {
    {"origin", get_origin, nullptr, "The path `save()` writes to; set only by `set_origin` (not by `root_path`), else None.", nullptr},
    {"explicit_start", get_explicit_start, nullptr, "The first document began with \"---\".", nullptr},
    {"node", document_node, nullptr, "The node handle (QuendrileNode) of the first document's root.", nullptr},
    {"anchors", document_anchors, nullptr, "The anchored nodes of the first document by name.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Even the repr takes a shared borrow to read the count, so it raises when the borrow is refused.
PyObject* document_repr(PyObject* self) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return checked(PyUnicode_FromFormat("QuendrileDocument(documents=%zu)", record_of(self).documents.size()));
  });
}

// The length depends on the shape of the stream. One document counts as its root does: `a: 1` and
// `b: 2` in a mapping give 2, a list of three items gives 3, and a scalar or null root gives 1.
// Any other stream gives its number of documents, 0 when empty.
Py_ssize_t document_length(PyObject* self) {
  return run_number_entry<Py_ssize_t>([&]() -> PyResult<Py_ssize_t> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.size() != 1) return static_cast<Py_ssize_t>(record.documents.size());
    const YamlNode& root = record.documents.front();
    if (const MappingNode* mapping = root.as_mapping()) {
      LazyAnchors anchors(*reinterpret_cast<DocumentObject*>(self));
      // The number of pairs would not do, since a pair may be a merge key or repeat another key;
      // count_keys gets the anchors for this.
      return count_keys(*mapping, record, anchors);
    }
    if (const SequenceNode* sequence = root.as_sequence()) return static_cast<Py_ssize_t>(sequence->items.size());
    return 1;
  });
}

int document_contains(PyObject* self, PyObject* key) {
  return run_number_entry<int>([&]() -> PyResult<int> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    // The count is tested first, so front() is reached only when there is one document. For an
    // empty stream or one of several, `in` answers False without raising.
    return record.documents.size() == 1 && mapping_contains_str(record, record.documents.front(), key) ? 1 : 0;
  });
}

}  // namespace quendrile::ffi
