#include "ffi/document/handle.hpp"

#include <array>
#include <limits>
#include <new>

#include "ffi/convert/node_convert.hpp"

namespace quendrile::ffi {
namespace {

// Mappings shorter than this are scanned; longer ones get a key index.
constexpr std::size_t kIndexedMappingSize = 16;

// Item access makes and drops a handle at every step: a few dropped ones
// are kept, with the storage of their paths, for the next ones. Only the
// two handle classes' own objects are kept (a subclass may differ in size).
constexpr std::size_t kSpareHandles = 16;
std::array<PyObject*, kSpareHandles> spare_handles;
std::size_t spare_count = 0;

bool recyclable(PyTypeObject* type) {
  return type->tp_basicsize == sizeof(HandleObject) && !PyType_HasFeature(type, Py_TPFLAGS_HAVE_GC);
}

// A handle of `type` on `document`, its path empty and not yet resolved.
PyResult<Ref> new_handle(PyTypeObject* type, PyObject* document) {
  PyObject* object = nullptr;
  if (spare_count > 0 && recyclable(type)) {
    object = PyObject_Init(spare_handles[--spare_count], type);
  } else {
    object = type->tp_alloc(type, 0);
    if (object == nullptr) return python_error();
    new (&handle_of(object).path) HandlePath();
    new (&handle_of(object).borrow) BorrowFlag();
  }
  HandleObject& handle = handle_of(object);
  handle.document = Py_NewRef(document);
  handle.resolved = nullptr;
  handle.resolved_at = 0;
  return Ref::steal(object);
}

// A handle with the path `parent`, resolved to `node`: its caller adds the
// step from `parent` to `node`.
PyResult<Ref> new_child_handle(PyTypeObject* type, PyObject* document, const HandlePath& parent,
                               const YamlNode& node) {
  PyResult<Ref> object = new_handle(type, document);
  if (!object) return object;
  HandleObject& handle = handle_of(object->get());
  handle.path.document = parent.document;
  handle.path.steps.reserve(parent.steps.size() + 1);
  handle.path.steps.assign(parent.steps.begin(), parent.steps.end());
  handle.resolved = &node;
  handle.resolved_at = document_of(handle).caches.edit_count + 1;
  return object;
}

// A handle edit may change a key node in place (its value, an alias made of
// it): the index of the mapping that holds it would then be wrong.
void forget_key_index_above(DocumentObject& owner, const HandlePath& key_path) {
  const YamlNode* node = &owner.record.documents[key_path.document];
  for (std::size_t i = 0; i + 1 < key_path.steps.size(); ++i) node = resolve_step(*node, key_path.steps[i]);
  node->as_mapping()->key_index.reset();
}

}  // namespace

const YamlNode* resolve_step_for_read(DocumentObject& document, const YamlNode& node, const PathStep& step) {
  const MappingNode* mapping = node.as_mapping();
  if (mapping == nullptr || step.kind == PathStep::Kind::Index || step.index > 0) return resolve_step(node, step);
  const NodePair* pair = last_entry_with_text(document.record, *mapping, step.text);
  if (pair == nullptr) return nullptr;
  return step.kind == PathStep::Kind::Key ? &pair->value : &pair->key;
}

KeyIndex* key_index_of(const DocumentRecord& record, const MappingNode& mapping) {
  // The slot count first: a small mapping is known without reading its
  // list's bookkeeping, which a read would otherwise fetch for nothing.
  if (!mapping.key_index && mapping.pairs.slot_count() >= kIndexedMappingSize &&
      mapping.pairs.size() >= kIndexedMappingSize) {
    mapping.key_index.reset(new KeyIndex(mapping, record.mode, record.timestamps));
  }
  return mapping.key_index.get();
}

const NodePair* last_entry_with_text(const DocumentRecord& record, const MappingNode& mapping,
                                     std::string_view text) {
  if (KeyIndex* index = key_index_of(record, mapping)) {
    const std::optional<KeyIndex::Found> entries = index->find(text);
    return entries ? entries->last : nullptr;
  }
  return mapping.pairs.find_last([text](const NodePair& pair) {
    const ScalarNode* key = pair.key.as_scalar();
    return key != nullptr && key->text == text;
  });
}

PyResult<Ref> make_handle(PyTypeObject* type, PyObject* document, HandlePath path) {
  PyResult<Ref> object = new_handle(type, document);
  if (object) handle_of(object->get()).path = std::move(path);
  return object;
}

PyResult<Ref> make_key_child_handle(PyTypeObject* type, PyObject* document, const HandlePath& parent,
                                    std::string_view text, const YamlNode& node) {
  PyResult<Ref> object = new_child_handle(type, document, parent, node);
  if (object) {
    PathStep& step = handle_of(object->get()).path.steps.emplace_back();
    step.kind = PathStep::Kind::Key;
    step.text.assign(text);
  }
  return object;
}

PyResult<Ref> make_index_child_handle(PyTypeObject* type, PyObject* document, const HandlePath& parent,
                                      std::uint32_t index, const YamlNode& node) {
  PyResult<Ref> object = new_child_handle(type, document, parent, node);
  if (object) handle_of(object->get()).path.steps.push_back(PathStep::at(index));
  return object;
}

void handle_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  HandleObject& handle = handle_of(self);
  Py_CLEAR(handle.document);
  if (spare_count < kSpareHandles && recyclable(type)) {
    handle.path.steps.clear();
    spare_handles[spare_count++] = self;
  } else {
    handle.path.~HandlePath();
    handle.borrow.~BorrowFlag();
    type->tp_free(self);
  }
  Py_DECREF(type);
}

const YamlNode* find_for_read(DocumentObject& document, const HandlePath& path) {
  const std::vector<YamlNode>& roots = document.record.documents;
  if (path.document >= roots.size()) return nullptr;
  const YamlNode* node = &roots[path.document];
  for (const PathStep& step : path.steps) {
    node = resolve_step_for_read(document, *node, step);
    if (node == nullptr) return nullptr;
  }
  return node;
}

PyResult<HandleEdit> edit_handle(PyObject* self, bool handle_alone) {
  HandleObject& handle = handle_of(self);
  DocumentObject& owner = document_of(handle);
  // The document first: while the edit waits for reads of other threads
  // that run without the lock, it holds no borrow that another thread's
  // access to this handle would meet. Once it has the document, no such
  // read can hold the handle either (it borrows both), so nothing below
  // waits.
  PyResult<ExclusiveBorrow> document_borrow = begin_edit(owner);
  if (!document_borrow) return std::unexpected(std::move(document_borrow.error()));
  std::optional<SharedBorrow> shared;
  std::optional<ExclusiveBorrow> exclusive;
  if (handle_alone) {
    PyResult<ExclusiveBorrow> borrow = handle.borrow.try_exclusive();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    exclusive.emplace(std::move(*borrow));
  } else {
    PyResult<SharedBorrow> borrow = handle.borrow.try_share();
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    shared.emplace(std::move(*borrow));
  }
  // Found as a read finds it, through the key index of a large mapping: a
  // walk by key text would make each edit through a view cost the size of
  // the mappings on its path. The document is the caller's to edit.
  YamlNode* node = const_cast<YamlNode*>(find_for_read(owner, handle.path));
  if (node != nullptr && !handle.path.steps.empty() && handle.path.steps.back().kind == PathStep::Kind::KeyNode) {
    forget_key_index_above(owner, handle.path);
  }
  return HandleEdit{std::move(shared), std::move(exclusive), std::move(*document_borrow), owner, node};
}

PyResult<Ref> handle_value(PyObject* self, bool view) {
  PyResult<HandleRead> read = read_handle(self);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->node == nullptr) return stale(view);
  LazyAnchors anchors(read->owner);
  AliasObjectCache cache;
  const DocumentRecord& record = read->owner.record;
  return node_value_to_python(*read->node, record.mode, record.timestamps, anchors.get(), cache);
}

std::unexpected<PendingException> key_error(const char* message) {
  PyErr_SetString(PyExc_KeyError, message);
  return python_error();
}

std::unexpected<PendingException> stale(bool view) { return key_error(view ? "stale view" : "stale node"); }

PyResult<std::uint32_t> index_from_key(PyObject* key) {
  PyResult<Ref> number = checked(PyNumber_Index(key));
  if (!number) return std::unexpected(std::move(number.error()));
  const unsigned long long value = PyLong_AsUnsignedLongLong(number->get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return python_error();
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "number too large to fit in target type");
    return python_error();
  }
  return static_cast<std::uint32_t>(value);
}

PyResult<PathStep> path_step_from_key(PyObject* key) {
  if (PyResult<std::uint32_t> index = index_from_key(key)) return PathStep::at(*index);
  PyErr_Clear();
  if (PyUnicode_Check(key)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key, &size);
    if (text == nullptr) return python_error();
    return PathStep::key(std::string(text, static_cast<std::size_t>(size)));
  }
  PyErr_SetString(PyExc_TypeError, "mapping keys must be str or int");
  return python_error();
}

PyResult<Ref> node_range_tuple(const YamlNode& node) {
  return checked(Py_BuildValue("(kkkk)", static_cast<unsigned long>(node.span.line) + 1,
                               static_cast<unsigned long>(node.span.column) + 1,
                               static_cast<unsigned long>(node.end_line) + 1,
                               static_cast<unsigned long>(node.end_column) + 1));
}

const char* node_kind_name(const YamlNode& node) {
  switch (node.type()) {
    case NodeType::Scalar: return "scalar";
    case NodeType::Sequence: return "sequence";
    case NodeType::Mapping: return "mapping";
    case NodeType::Alias: return "alias";
    case NodeType::Null: return "null";
  }
  return "null";
}

const AnchorIndex& LazyAnchors::for_node(const YamlNode& node) {
  if (node.as_scalar() || node.is_null()) return none_;
  return get();
}

}  // namespace quendrile::ffi
