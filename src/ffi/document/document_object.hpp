#pragma once

// QuendrileDocument: the Python object around a DocumentRecord, with the
// borrow flag that keeps re-entrant reads and edits apart. The members are
// in document_members.cpp; save and the include write-back functions in
// document_writeback.cpp.

#include "ffi/binding/borrow_flag.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "core/hash.hpp"
#include "directives/anchor_index.hpp"
#include "ffi/document/read_memo.hpp"
#include "roundtrip/document.hpp"

namespace quendrile::ffi {

// Facts about the trees that reads would otherwise walk the whole stream
// for. begin_edit counts the edits, and only make_alias can add an alias.
// (The key indexes of large mappings live in the mappings themselves.)
struct DocumentCaches {
  std::optional<bool> holds_aliases;
  // Edits begun so far: a node a handle resolved stays where it was while
  // this count is unchanged.
  std::uint64_t edit_count = 0;
  // What reads found under str keys since the last edit.
  ReadMemo read_memo;
  // The anchor index of the stream after `anchors_at` edits: it names
  // nodes, which the next edit may move or free (anchors_between_edits).
  std::optional<AnchorIndex> anchors;
  std::uint64_t anchors_at = 0;
};

struct DocumentObject {
  PyObject_HEAD
  DocumentRecord record;
  BorrowFlag borrow;
  DocumentCaches caches;
};

// The class, created on first use and kept for the life of the process.
PyResult<PyTypeObject*> quendrile_document_class();

// A new QuendrileDocument that owns `record`.
PyResult<Ref> make_document(DocumentRecord record);

// The object as a document (the class or a subclass), or nullptr.
DocumentObject* as_document(PyObject* object);

// The anchor index of the stream, built again only after an edit began
// (rule anchors-between-edits): for readers that hold a shared borrow of the
// document with the interpreter lock, so that no edit is under way while it
// is built or read and no other thread builds it meanwhile.
const AnchorIndex& anchors_between_edits(DocumentObject& document);

// The exclusive borrow of every edit of the trees.
PyResult<ExclusiveBorrow> begin_edit(DocumentObject& document);

// The stream's YAML text as bytes (to_yaml, and dumps of a document); the
// text is made without the interpreter lock.
PyResult<Ref> document_yaml_bytes(DocumentObject& document);

// Whether some node of the stream is an alias (asked once, then kept).
bool document_holds_aliases(DocumentObject& document);

// The method and property tables (document_members.cpp).
extern PyMethodDef document_methods[];
extern PyGetSetDef document_getset[];
PyObject* document_repr(PyObject* self);
Py_ssize_t document_length(PyObject* self);
int document_contains(PyObject* self, PyObject* key);

// A path argument of the document's methods: a str encoded with the
// file-system encoding, bytes as they are, other objects through
// os.fspath; a failure notes the argument's name.
PyResult<std::string> read_os_path_argument(PyObject* object, std::string_view name);

// A stored path as a str, invalid UTF-8 replaced by U+FFFD.
PyResult<Ref> path_to_str(std::string_view path);

}  // namespace quendrile::ffi
