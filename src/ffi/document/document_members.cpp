// The members of QuendrileDocument other than item access: each borrows the
// document (shared for reads, exclusive for set_origin), delegates to the
// core, and converts the result.

#include <array>

#include "directives/anchor_index.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/document/document_writeback.hpp"
#include "ffi/document/leaf_walk.hpp"
#include "ffi/document/tree_snapshot.hpp"
#include "roundtrip/head_comments.hpp"

namespace quendrile::ffi {

namespace {

DocumentRecord& record_of(PyObject* self) { return reinterpret_cast<DocumentObject*>(self)->record; }
BorrowFlag& borrow_of(PyObject* self) { return reinterpret_cast<DocumentObject*>(self)->borrow; }

PyResult<Ref> type_error(const char* message) {
  PyErr_SetString(PyExc_TypeError, message);
  return python_error();
}

// Each distinct key of a mapping's pairs once, in order of first
// appearance, as its plain value; keys compare as Python would fold them.
PyResult<Ref> collect_keys(const MappingNode& mapping, const DocumentRecord& record, const AnchorIndex& anchors) {
  PyResult<Ref> keys = checked(PyList_New(0));
  if (!keys) return keys;
  PyResult<Ref> seen = checked(PyDict_New());
  if (!seen) return seen;
  AliasObjectCache cache;
  for (const NodePair& pair : mapping.pairs) {
    PyResult<Ref> form = node_key_to_python(pair.key, record.mode, record.timestamps, anchors, cache);
    if (!form) return form;
    const int known = PyDict_Contains(seen->get(), form->get());
    if (known < 0) return python_error();
    if (known == 1) continue;
    if (PyDict_SetItem(seen->get(), form->get(), Py_None) < 0) return python_error();
    PyResult<Ref> value = node_value_to_python(pair.key, record.mode, record.timestamps, anchors, cache);
    if (!value) return value;
    if (PyList_Append(keys->get(), value->get()) < 0) return python_error();
  }
  return keys;
}

PyResult<Ref> first_root_keys(const DocumentRecord& record) {
  const AnchorIndex anchors = index_documents(std::span(record.documents).first(1));
  const MappingNode* mapping = record.documents.front().as_mapping();
  if (mapping == nullptr) return type_error("node is not a mapping");
  return collect_keys(*mapping, record, anchors);
}

PyObject* document_keys(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.size() != 1) return type_error("keys() is only available on a single mapping document");
    return first_root_keys(record);
  });
}

PyObject* document_to_yaml_method(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const std::string text = document_to_yaml(record_of(self));
    return checked(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  });
}

constexpr std::array<Parameter, 1> kPathParameter = {{{"path", true}}};
constexpr ArgumentSpec kSetOriginArguments{"set_origin", kPathParameter, 0, {}};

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
    record_of(self).origin = std::move(*path);
    return Ref::borrow(Py_None);
  });
}

PyObject* document_range(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.empty()) return Ref::borrow(Py_None);
    const YamlNode& root = record.documents.front();
    return checked(Py_BuildValue("(kkkk)", static_cast<unsigned long>(root.span.line) + 1,
                                 static_cast<unsigned long>(root.span.column) + 1,
                                 static_cast<unsigned long>(root.end_line) + 1,
                                 static_cast<unsigned long>(root.end_column) + 1));
  });
}

PyObject* document_to_dict(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    const AnchorIndex anchors = index_documents(record.documents);
    if (record.documents.size() == 1) {
      AliasObjectCache cache;
      return node_value_to_python(record.documents.front(), record.mode, record.timestamps, anchors, cache);
    }
    PyResult<Ref> list = checked(PyList_New(0));
    if (!list) return list;
    for (const YamlNode& root : record.documents) {
      AliasObjectCache cache;
      PyResult<Ref> value = node_value_to_python(root, record.mode, record.timestamps, anchors, cache);
      if (!value) return value;
      if (PyList_Append(list->get(), value->get()) < 0) return python_error();
    }
    return list;
  });
}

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
    if (record.documents.size() > 1) {
      PyErr_SetString(PyExc_ValueError, "to_tree() requires one document; use loads_all(option=OPT_ROUND_TRIP)");
      return python_error();
    }
    const YamlNode& root = record.documents.front();
    return build_tree_snapshot(root, join_head_comments(root.comments.head(), HeadPart::All), false, record.mode,
                               record.timestamps);
  });
}

PyObject* get_origin(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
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
    const bool explicit_start = !record.documents.empty() && record.documents.front().explicit_start;
    return Ref::borrow(explicit_start ? Py_True : Py_False);
  });
}

PyCFunction fastcall(PyObject* (*method)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method));
}

}  // namespace

// Item access (get, __getitem__, assignment) and handles (node, anchors,
// locate) come with the node classes.
PyMethodDef document_methods[] = {
    {"keys", document_keys, METH_NOARGS, "keys($self)\n--\n\nThe distinct keys of a single mapping document."},
    {"to_yaml", document_to_yaml_method, METH_NOARGS,
     "to_yaml($self)\n--\n\nThe document as YAML bytes: the loaded text while unchanged."},
    {"set_origin", fastcall(document_set_origin), METH_FASTCALL | METH_KEYWORDS,
     "set_origin($self, path)\n--\n\nRecord the path this document was loaded from (used by `save`)."},
    {"save", fastcall(document_save), METH_FASTCALL | METH_KEYWORDS,
     "save($self, path=None)\n--\n\n"
     "Write the document back to disk, saving **only the changed files**.\n\n"
     "Included files whose content was modified are rewritten in place; untouched\n"
     "includes are left exactly as they were. The root file is rewritten only if\n"
     "root-level content changed, or when an explicit `path` is given. With no\n"
     "`path`, the document must have been loaded from disk (see `set_origin`).\n"
     "Returns the list of paths that were written."},
    {"range", document_range, METH_NOARGS,
     "range($self)\n--\n\n(start line, start column, end line, end column) of the first document, 1-based."},
    {"to_tree", document_to_tree, METH_NOARGS,
     "to_tree($self)\n--\n\nAn owned snapshot tree of the one document (QuendrileTreeNode), or None."},
    {"to_dict", document_to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\nThe document as plain Python values; a list of them for a stream of several."},
    {"walk", document_walk, METH_NOARGS,
     "walk($self)\n--\n\n"
     "Walk every scalar leaf of the first document, yielding (path, value) pairs.\n\n"
     "The result is a list; each path is a tuple of mapping keys and sequence\n"
     "indices, so a leaf can be edited by descending through all but the last\n"
     "element and assigning through the last."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef document_getset[] = {
    {"origin", get_origin, nullptr, "The path this document was loaded from, if any.", nullptr},
    {"explicit_start", get_explicit_start, nullptr, "The first document began with \"---\".", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* document_repr(PyObject* self) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return checked(PyUnicode_FromFormat("QuendrileDocument(documents=%zu)", record_of(self).documents.size()));
  });
}

Py_ssize_t document_length(PyObject* self) {
  Py_ssize_t length = -1;
  PyObject* status = run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const DocumentRecord& record = record_of(self);
    if (record.documents.size() != 1) {
      length = static_cast<Py_ssize_t>(record.documents.size());
    } else if (const YamlNode& root = record.documents.front(); root.as_mapping()) {
      PyResult<Ref> keys = first_root_keys(record);
      if (!keys) return keys;
      length = PyList_GET_SIZE(keys->get());
    } else if (const SequenceNode* sequence = root.as_sequence()) {
      length = static_cast<Py_ssize_t>(sequence->items.size());
    } else {
      length = 1;
    }
    return Ref::borrow(Py_None);
  });
  if (status == nullptr) return -1;
  Py_DECREF(status);
  return length;
}

int document_contains(PyObject* self, PyObject* key) {
  int found = -1;
  PyObject* status = run_entry([&]() -> PyResult<Ref> {
    PyResult<SharedBorrow> borrow = borrow_of(self).try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    found = 0;
    const DocumentRecord& record = record_of(self);
    if (record.documents.size() != 1 || !PyUnicode_Check(key)) return Ref::borrow(Py_None);
    const MappingNode* mapping = record.documents.front().as_mapping();
    if (mapping == nullptr) return Ref::borrow(Py_None);
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key, &size);
    if (text == nullptr) {
      PyErr_Clear();  // a str without a UTF-8 form equals no key text
      return Ref::borrow(Py_None);
    }
    const std::string_view wanted(text, static_cast<std::size_t>(size));
    for (const NodePair& pair : mapping->pairs) {
      const ScalarNode* scalar = pair.key.as_scalar();
      if (scalar != nullptr && scalar->text == wanted) {
        found = 1;
        break;
      }
    }
    return Ref::borrow(Py_None);
  });
  if (status == nullptr) return -1;
  Py_DECREF(status);
  return found;
}

}  // namespace quendrile::ffi
