// The comment properties of QuendrileNode. Texts cross the boundary bare
// (no "#", nothing trimmed); several lines travel as one str joined by line
// feeds. Each property reads and writes the Comments of the node where the
// composer keeps that text and the emitter writes it.

#include <algorithm>

#include "core/comment_text.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/document/node_object.hpp"
#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/tree/head_comments.hpp"

namespace quendrile::ffi {
namespace {

struct HeadOwner {
  const YamlNode* node;
  HeadPart part;
  // The key of a mapping's first entry, read with the mapping: the lines it
  // holds of its own (it was a later entry once, whose entries before were
  // removed) stand below the mapping's, above the same line.
  const YamlNode* first_key = nullptr;
};

const YamlNode* first_key_of(const YamlNode& node) {
  const MappingNode* mapping = node.as_mapping();
  return mapping != nullptr && !mapping->pairs.empty() ? &mapping->pairs.front().key : nullptr;
}

// The node whose head lines are the handle's comment_before: the lines
// above a mapping's first entry belong to the mapping (and to that entry's
// key, where it holds some), those above a later entry to its key, those
// above an item (up to its dash) to the item (and to its first key, where
// it is a mapping).
std::optional<HeadOwner> head_owner(std::span<const YamlNode> roots, const HandlePath& path) {
  if (path.steps.empty()) {
    const YamlNode* root = resolve_path(roots, path);
    if (root == nullptr) return std::nullopt;
    return HeadOwner{root, HeadPart::All, first_key_of(*root)};
  }
  const PathStep& last = path.steps.back();
  HandlePath rest{path.document, NodePath(path.steps.begin(), path.steps.end() - 1)};
  const YamlNode* container = resolve_path(roots, rest);
  if (container == nullptr) return std::nullopt;
  if (last.kind == PathStep::Kind::Index) {
    const YamlNode* item = resolve_step(*container, last);
    if (item == nullptr) return std::nullopt;
    if (item->comments.inline_before_value) return HeadOwner{item, HeadPart::AboveIntroducer};
    return HeadOwner{item, HeadPart::All, first_key_of(*item)};
  }
  const MappingNode* mapping = container->as_mapping();
  if (mapping == nullptr) return std::nullopt;
  const NodePair* entry = entry_with_text(*mapping, last.text, last.index);
  if (entry == nullptr) return std::nullopt;
  if (last.kind == PathStep::Kind::KeyNode || entry != &mapping->pairs.front()) {
    return HeadOwner{&entry->key, HeadPart::All};
  }
  const bool item_mapping = rest.steps.size() >= 1 && rest.steps.back().kind == PathStep::Kind::Index;
  const bool below = item_mapping && container->comments.inline_before_value;
  return HeadOwner{container, below ? HeadPart::BelowIntroducer : HeadPart::All, &entry->key};
}

// The lines the handle reads: the owner's, then those the first entry's key
// holds of its own.
std::optional<std::string> read_head(const HeadOwner& owner) {
  std::optional<std::string> text = join_head_comments(owner.node->comments.head(), owner.part);
  if (owner.first_key == nullptr) return text;
  std::optional<std::string> own = join_head_comments(owner.first_key->comments.head(), HeadPart::All);
  if (!own) return text;
  return text ? *text + '\n' + *own : own;
}

// An equal assignment of comment lines changes nothing, so it marks nothing.
bool same_lines(const std::vector<HeadComment>& a, const std::vector<HeadComment>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HeadComment& x, const HeadComment& y) {
    return x.below_introducer == y.below_introducer && std::string_view(x.text) == std::string_view(y.text);
  });
}

// Rule head-above-marker: the head lines of a later document that stand
// above its part of the stream (above its marker, or after "..." above its
// content) lie in the part of the document before, nearest first.
std::vector<std::string> head_lines_before_part(const DocumentRecord& record, std::size_t document) {
  if (record.documents.size() == 1) return record.stream_place.head_before;
  if (document == 0 || !record.source_text || record.document_starts.size() != record.documents.size()) return {};
  return stream_place_of(*record.source_text, record.document_starts, record.documents, document,
                         std::ranges::binary_search(record.heads_on_line_before, document))
      .head_before;
}

// Those lines cannot be replaced through this document: a head set there
// must begin with them.
bool keeps_lines_before_part(const std::vector<HeadComment>& head, const std::vector<std::string>& before) {
  if (head.size() < before.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (std::string_view(head[i].text) != before[before.size() - 1 - i]) return false;
  }
  return true;
}

PyResult<Ref> text_or_none(std::optional<std::string> text) {
  if (!text) return Ref::borrow(Py_None);
  return make_str(*text);
}

std::unexpected<PendingException> comment_error(const CommentTextError& error) {
  PyErr_SetString(PyExc_ValueError, error.message().c_str());
  return python_error();
}

}  // namespace

PyObject* node_get_comment(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    const std::optional<CompactText>& comment = access->node->comments.inline_comment();
    return text_or_none(comment ? std::optional<std::string>(comment->str()) : std::nullopt);
  });
}

int node_set_comment(PyObject* self, PyObject* value, void*) {
  if (refuse_delete(value)) return -1;
  return run_status_entry([&]() -> PyResult<void> {
    PyResult<std::optional<std::string>> text = optional_text_argument(value, "text");
    if (!text) return std::unexpected(std::move(text.error()));
    auto valid = validate_inline_comment(std::move(*text));
    if (!valid) return comment_error(valid.error());
    PyResult<HandleEdit> edit = edit_node(self);
    if (!edit) return std::unexpected(std::move(edit.error()));
    Comments& comments = edit->node->comments;
    // An equal comment changes nothing. A loaded block scalar's header
    // comment stays in its text, not in the record: any comment set there
    // is written.
    const std::optional<CompactText>& old = comments.inline_comment();
    const bool header_in_text = emit_shapes::is_block_scalar(*edit->node) && edit->node->has_source_range();
    if (!header_in_text && valid->has_value() == old.has_value() && (!old || std::string_view(*old) == **valid)) {
      return {};
    }
    // A root block collection has no line of its own to carry it: on a line
    // above, or after its anchor or tag, it reads back as a head line.
    if (*valid && handle_of(self).path.steps.empty() && emit_shapes::is_non_empty_block(*edit->node)) {
      PyErr_SetString(PyExc_ValueError,
                      "a root block mapping or sequence has no line of its own for a comment: written above it, "
                      "it would read back as comment_before; set comment_before instead");
      return python_error();
    }
    if (*valid || comments.has_texts()) comments.edit_texts().inline_comment = std::move(*valid);
    comments.set_inline_spaces(0);
    comments.comments_edited = true;
    comments.inline_set = true;
    return {};
  });
}

PyObject* node_get_comment_before(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_handle(self);
    if (!access) return std::unexpected(std::move(access.error()));
    const std::optional<HeadOwner> owner = head_owner(access->owner.record.documents, handle_of(self).path);
    if (!owner) return stale(false);
    return text_or_none(read_head(*owner));
  });
}

int node_set_comment_before(PyObject* self, PyObject* value, void*) {
  if (refuse_delete(value)) return -1;
  return run_status_entry([&]() -> PyResult<void> {
    PyResult<std::optional<std::string>> text = optional_text_argument(value, "text");
    if (!text) return std::unexpected(std::move(text.error()));
    PyResult<HandleEdit> edit = edit_handle(self, false);
    if (!edit) return std::unexpected(std::move(edit.error()));
    const std::optional<HeadOwner> owner = head_owner(edit->owner.record.documents, handle_of(self).path);
    if (!owner) return stale(false);
    auto lines = split_comment_lines(*text ? std::optional<std::string_view>(**text) : std::nullopt);
    if (!lines) return comment_error(lines.error());
    YamlNode& node = const_cast<YamlNode&>(*owner->node);  // found in trees held alone
    std::vector<HeadComment> kept_above;
    std::vector<HeadComment> kept_below;
    for (const HeadComment& line : node.comments.head()) {
      if (owner->part == HeadPart::AboveIntroducer && line.below_introducer) kept_below.push_back(line);
      if (owner->part == HeadPart::BelowIntroducer && !line.below_introducer) kept_above.push_back(line);
    }
    std::vector<HeadComment> head = std::move(kept_above);
    for (std::string& line : *lines) {
      head.push_back(HeadComment{std::move(line), owner->part == HeadPart::BelowIntroducer});
    }
    for (HeadComment& line : kept_below) head.push_back(std::move(line));
    // A head set through a mapping's first entry replaces the lines its key
    // holds too: the mapping's stand above them (rule first-entry-head of
    // docs/writeback.md).
    YamlNode* first_key = const_cast<YamlNode*>(owner->first_key);
    const bool key_lines = first_key != nullptr && emit_shapes::has_head(first_key->comments);
    if (!key_lines && same_lines(head, node.comments.head())) return {};
    if (key_lines) {
      std::vector<HeadComment> read = node.comments.head();
      for (const HeadComment& line : first_key->comments.head()) {
        read.push_back(HeadComment{line.text, owner->part == HeadPart::BelowIntroducer});
      }
      if (same_lines(head, read)) return {};
    }
    const std::size_t document = handle_of(self).path.document;
    const std::vector<YamlNode>& roots = edit->owner.record.documents;
    if (document < roots.size() && &node == &roots[document] &&
        !keeps_lines_before_part(head, head_lines_before_part(edit->owner.record, document))) {
      PyErr_SetString(PyExc_ValueError,
                      "comment_before of this document must begin with its head lines that stand before its "
                      "part of the stream (above its marker, or after \"...\"), which belong to the text of the "
                      "document before");
      return python_error();
    }
    if (!head.empty() || node.comments.has_texts()) node.comments.edit_texts().edit_head() = std::move(head);
    node.comments.comments_edited = true;
    if (key_lines) {
      first_key->comments.edit_texts().edit_head().clear();
      first_key->comments.comments_edited = true;
    }
    return {};
  });
}

PyObject* node_get_comment_after(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    return text_or_none(join_comment_lines(access->node->comments.foot()));
  });
}

int node_set_comment_after(PyObject* self, PyObject* value, void*) {
  if (refuse_delete(value)) return -1;
  return run_status_entry([&]() -> PyResult<void> {
    PyResult<std::optional<std::string>> text = optional_text_argument(value, "text");
    if (!text) return std::unexpected(std::move(text.error()));
    PyResult<HandleEdit> edit = edit_node(self);
    if (!edit) return std::unexpected(std::move(edit.error()));
    YamlNode& node = *edit->node;
    if (*text && !handle_of(self).path.steps.empty()) {
      const bool block = node.style == CollectionStyle::Block;
      const MappingNode* mapping = node.as_mapping();
      const SequenceNode* sequence = node.as_sequence();
      const bool filled = (mapping && !mapping->pairs.empty()) || (sequence && !sequence->items.empty());
      if (!block || !filled) {
        PyErr_SetString(PyExc_ValueError,
                        "comment_after is only supported on a block mapping, a block sequence, or the document root");
        return python_error();
      }
    }
    auto lines = split_comment_lines(*text ? std::optional<std::string_view>(**text) : std::nullopt);
    if (!lines) return comment_error(lines.error());
    if (*lines == node.comments.foot()) return {};
    if (!lines->empty() || node.comments.has_texts()) node.comments.edit_texts().edit_foot() = std::move(*lines);
    node.comments.comments_edited = true;
    return {};
  });
}

}  // namespace quendrile::ffi
