/*
 * Creates and destroys the Python object that wraps a DocumentRecord, and keeps facts worked out
 * from its trees. Allocation gives raw storage, so make_document constructs the record, borrow
 * flag and caches by hand, and document_dealloc destroys them by hand. Edits enter through
 * begin_edit, whose counter tells anchors_between_edits when its index is out of date. The
 * remaining functions turn Python objects into documents or path bytes, and stored paths into str.
 */
#include "ffi/document/document_object.hpp"

#include <array>
#include <new>
#include <utility>

#include "ffi/binding/args.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/binding/type_builder.hpp"
#include "ffi/document/document_items.hpp"
#include "roundtrip/tree/node_paths.hpp"

namespace quendrile::ffi {
namespace {

// The type is read first because the object's memory is gone after tp_free. An instance of a heap
// type owns a reference to its type, so that reference is dropped last.
void document_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  auto* document = reinterpret_cast<DocumentObject*>(self);
  // Trees are released without recursion, and without the lock when they
  // are large: the record holds no Python object, and nothing else can
  // reach it any more.
  const auto release = [document] { document->record.~DocumentRecord(); };
  constexpr std::size_t kReleaseUnlockedFrom = 64 * 1024;
  const std::optional<std::string>& text = document->record.source_text;
  // The source text's size stands in for the size of the trees: 65536 bytes or more releases the
  // lock, while 65535, or a record without text, keeps it.
  if (text && text->size() >= kReleaseUnlockedFrom) {
    without_gil(release);
  } else {
    release();
  }
  document->borrow.~BorrowFlag();
  document->caches.~DocumentCaches();
  type->tp_free(self);
  Py_DECREF(type);
}

constexpr const char kDocumentDoc[] =
    "A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`.\n\n"
    "It keeps comments, blank lines, styles, anchors and include boundaries, gives\n"
    "its text back byte for byte while unchanged (`to_yaml`), and writes itself and\n"
    "its included files back (`save`).";

// Nine slots and the zero entry that ends the table; a new slot needs the array size raised too.
std::array<PyType_Slot, 10> document_slots = {{
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_methods, document_methods},
    {Py_tp_getset, document_getset},
    {Py_sq_length, reinterpret_cast<void*>(document_length)},
    {Py_sq_contains, reinterpret_cast<void*>(document_contains)},
    {Py_mp_subscript, reinterpret_cast<void*>(document_subscript)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(document_assign)},
    {Py_tp_doc, const_cast<char*>(kDocumentDoc)},
    {0, nullptr},
}};

// No constructor: only the round-trip loaders create documents. The object
// holds no Python reference, so it takes no part in garbage collection.
PyType_Spec document_spec = {"quendrile.QuendrileDocument", sizeof(DocumentObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE |
                                 Py_TPFLAGS_DISALLOW_INSTANTIATION,
                             document_slots.data()};

TypeCell document_type(document_spec);

}  // namespace

PyResult<PyTypeObject*> quendrile_document_class() { return document_type.get(); }

PyResult<Ref> make_document(DocumentRecord record) {
  PyResult<PyTypeObject*> type = document_type.get();
  if (!type) return std::unexpected(std::move(type.error()));
  PyResult<Ref> object = checked((*type)->tp_alloc(*type, 0));
  if (!object) return object;
  auto* document = reinterpret_cast<DocumentObject*>(object->get());
  // These fields are not yet objects, so placement new is needed; plain assignment would run on
  // unconstructed members.
  new (&document->record) DocumentRecord(std::move(record));
  new (&document->borrow) BorrowFlag();
  new (&document->caches) DocumentCaches();
  return object;
}

PyResult<ExclusiveBorrow> begin_edit(DocumentObject& document) {
  PyResult<ExclusiveBorrow> borrow = document.borrow.try_exclusive();
  // Counted only once the borrow is granted, and before the caller changes anything, so an edit
  // that later fails still outdates the index.
  if (borrow) ++document.caches.edit_count;
  return borrow;
}

const AnchorIndex& anchors_between_edits(DocumentObject& document) {
  DocumentCaches& caches = document.caches;
  // An index built at count 3 serves until begin_edit makes the count 4; the next call then
  // replaces it, ending references returned earlier.
  if (!caches.anchors || caches.anchors_at != caches.edit_count) {
    caches.anchors = index_documents(document.record.documents);
    caches.anchors_at = caches.edit_count;
  }
  return *caches.anchors;
}

bool document_holds_aliases(DocumentObject& document) {
  // A stored false counts as an answer, so a stream without aliases is also walked only once.
  if (!document.caches.holds_aliases) document.caches.holds_aliases = has_aliases(document.record.documents);
  return *document.caches.holds_aliases;
}

DocumentObject* as_document(PyObject* object) {
  PyResult<PyTypeObject*> type = document_type.get();
  // A failure to create the class looks to the caller like an object of another class, with no
  // exception left set.
  if (!type) {
    std::move(type.error()).restore();
    PyErr_Clear();
    return nullptr;
  }
  return PyObject_TypeCheck(object, *type) ? reinterpret_cast<DocumentObject*>(object) : nullptr;
}

PyResult<std::string> read_os_path_argument(PyObject* object, std::string_view name) {
  PyResult<Ref> path = checked(PyOS_FSPath(object));
  // A failed encoding replaces the path with its error, so both failures leave through the next
  // check.
  if (path && PyUnicode_Check(path->get())) path = checked(PyUnicode_EncodeFSDefault(path->get()));
  if (!path) return noting_argument(PyResult<std::string>(std::unexpected(std::move(path.error()))), name);
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  // Asking for the size lets bytes with an embedded NUL through whole.
  if (PyBytes_AsStringAndSize(path->get(), &bytes, &size) < 0) {
    return noting_argument(PyResult<std::string>(python_error()), name);
  }
  return std::string(bytes, static_cast<std::size_t>(size));
}

PyResult<Ref> path_to_str(std::string_view path) {
  return checked(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
}

}  // namespace quendrile::ffi
