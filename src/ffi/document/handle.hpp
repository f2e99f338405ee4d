#pragma once

// The record shared by QuendrileDocumentView and QuendrileNode: the document
// and a path from one of its roots. Each access borrows the handle and the
// document and resolves the path again, finding its node or finding that it
// is stale. The node found last is kept with the document's edit count of
// then: while no edit has begun since, the walk would find it again, so a
// read takes it without walking; after any edit the path is walked anew.

#include <optional>

#include "directives/anchor_index.hpp"
#include "ffi/binding/borrow_flag.hpp"
#include "ffi/document/document_object.hpp"
#include "roundtrip/tree/key_index.hpp"
#include "roundtrip/tree/node_paths.hpp"

namespace quendrile::ffi {

struct HandleObject {
  PyObject_HEAD
  HandlePath path;
  PyObject* document;  // strong: the document outlives its handles
  BorrowFlag borrow;
  const YamlNode* resolved;  // what the path reached, nullptr when stale
  std::uint64_t resolved_at;  // the document's edit count then, plus one (0: never resolved)
};

// A new handle of `type` (one of the two handle classes).
PyResult<Ref> make_handle(PyTypeObject* type, PyObject* document, HandlePath path);
// A handle of `type` whose path is `parent` and one more step (the value
// under the key `text`, or the item at `index`), which a read has just
// resolved to `node`.
PyResult<Ref> make_key_child_handle(PyTypeObject* type, PyObject* document, const HandlePath& parent,
                                    std::string_view text, const YamlNode& node);
PyResult<Ref> make_index_child_handle(PyTypeObject* type, PyObject* document, const HandlePath& parent,
                                      std::uint32_t index, const YamlNode& node);
void handle_dealloc(PyObject* self);

inline HandleObject& handle_of(PyObject* self) { return *reinterpret_cast<HandleObject*>(self); }
inline DocumentObject& document_of(const HandleObject& handle) {
  return *reinterpret_cast<DocumentObject*>(handle.document);
}

// A read: the handle and its document borrowed shared; `node` is nullptr
// when the path no longer resolves.
struct HandleRead {
  SharedBorrow handle;
  SharedBorrow document;
  DocumentObject& owner;
  const YamlNode* node;
};
inline PyResult<HandleRead> read_handle(PyObject* self);

// An edit: the handle borrowed (shared, or alone for item edits), the
// document alone; `node` as for reads.
struct HandleEdit {
  std::optional<SharedBorrow> shared_handle;
  std::optional<ExclusiveBorrow> exclusive_handle;
  ExclusiveBorrow document;
  DocumentObject& owner;
  YamlNode* node;
};
PyResult<HandleEdit> edit_handle(PyObject* self, bool handle_alone);

// The node a path reaches, looking up keys of large mappings through their
// key indexes (reads only: edits walk the trees directly).
const YamlNode* find_for_read(DocumentObject& document, const HandlePath& path);

// resolve_step through the key index of large mappings (reads only).
const YamlNode* resolve_step_for_read(DocumentObject& document, const YamlNode& node, const PathStep& step);

// The key index of a large mapping, built on first use; none for a small
// one, which is scanned.
KeyIndex* key_index_of(const DocumentRecord& record, const MappingNode& mapping);

// The last entry whose key is a scalar with this text; large mappings
// answer from their key index.
const NodePair* last_entry_with_text(const DocumentRecord& record, const MappingNode& mapping,
                                     std::string_view text);

// The plain Python value of the node a view (`view`) or node handle
// reaches now; KeyError "stale view" or "stale node" when none.
PyResult<Ref> handle_value(PyObject* self, bool view);

// KeyError with the message.
std::unexpected<PendingException> key_error(const char* message);
std::unexpected<PendingException> stale(bool view);

// Index from a key: ints, bools and objects with __index__ from 0 to
// 2**32 - 1; the conversion's TypeError or OverflowError otherwise.
PyResult<std::uint32_t> index_from_key(PyObject* key);

// Index step for an index, Key step for a str, else TypeError "mapping keys
// must be str or int".
PyResult<PathStep> path_step_from_key(PyObject* key);

// (line, column, end line, end column), 1-based.
PyResult<Ref> node_range_tuple(const YamlNode& node);

// "scalar", "sequence", "mapping", "alias" or "null".
const char* node_kind_name(const YamlNode& node);

// An anchor index built only when some conversion meets an alias. With
// `between_edits`, the document's own, kept until the next edit
// (anchors_between_edits says who may ask for it).
class LazyAnchors {
 public:
  explicit LazyAnchors(DocumentObject& document, bool between_edits = false)
      : document_(document), between_edits_(between_edits) {}
  const AnchorIndex& get() {
    if (!document_holds_aliases(document_)) return none_;
    if (between_edits_) return anchors_between_edits(document_);
    if (!index_) index_ = index_documents(document_.record.documents);
    return *index_;
  }
  // The index a conversion of `node` needs: empty for a lone scalar.
  const AnchorIndex& for_node(const YamlNode& node);

 private:
  DocumentObject& document_;
  bool between_edits_;
  std::optional<AnchorIndex> index_;
  AnchorIndex none_;
};

// Inline: every read of a view starts here.
inline PyResult<HandleRead> read_handle(PyObject* self) {
  HandleObject& handle = handle_of(self);
  PyResult<SharedBorrow> handle_borrow = handle.borrow.try_share();
  if (!handle_borrow) return std::unexpected(std::move(handle_borrow.error()));
  DocumentObject& owner = document_of(handle);
  PyResult<SharedBorrow> document_borrow = owner.borrow.try_share();
  if (!document_borrow) return std::unexpected(std::move(document_borrow.error()));
  const std::uint64_t now = owner.caches.edit_count + 1;
  if (handle.resolved_at != now) {
    handle.resolved = find_for_read(owner, handle.path);
    handle.resolved_at = now;
  }
  return HandleRead{std::move(*handle_borrow), std::move(*document_borrow), owner, handle.resolved};
}

}  // namespace quendrile::ffi
