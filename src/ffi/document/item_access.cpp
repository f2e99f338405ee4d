#include "ffi/document/item_access.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include "directives/alias_guard.hpp"
#include "directives/include_tag.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/document/copied_directives.hpp"
#include "ffi/document/node_object.hpp"
#include "ffi/document/python_to_node.hpp"
#include "ffi/document/view_object.hpp"
#include "roundtrip/compose/nesting_depth.hpp"
#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_entries.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile::ffi {
namespace {

// The UTF-8 text of an exact str, for comparing key texts before any
// conversion: a scalar key whose text differs cannot load as an equal str.
std::optional<std::string_view> exact_str_text(PyObject* key) {
  if (!PyUnicode_CheckExact(key)) return std::nullopt;
  if (PyUnicode_IS_COMPACT_ASCII(key)) {  // most keys: their storage is their UTF-8 text
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(key)),
                            static_cast<std::size_t>(PyUnicode_GET_LENGTH(key)));
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &size);
  if (text == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(text, static_cast<std::size_t>(size));
}

// The anchors of a conversion that meets no alias: that of a scalar or an
// empty node.
const AnchorIndex& no_anchors() {
  static const AnchorIndex none;
  return none;
}

// Whether the entry's key loads as a value equal to `key`; failures of the
// comparison count as no match. Aliases, collections and empty keys never
// match.
bool key_matches(const YamlNode& key_node, PyObject* key, std::optional<std::string_view> key_text,
                 const DocumentRecord& record) {
  const ScalarNode* scalar = key_node.as_scalar();
  if (scalar == nullptr) return false;
  if (key_text) {
    if (scalar->text != *key_text) return false;
    if (key_loads_as_text(key_node, record.mode, record.timestamps)) return true;
  }
  AliasObjectCache cache;
  PyResult<Ref> loaded = node_value_to_python(key_node, record.mode, record.timestamps, no_anchors(), cache);
  if (!loaded) {
    std::move(loaded.error()).restore();
    PyErr_Clear();
    return false;
  }
  const int equal = PyObject_RichCompareBool(loaded->get(), key, Py_EQ);
  if (equal < 0) PyErr_Clear();
  return equal == 1;
}

// Mostly one position or none: kept in place, not allocated.
using EntryPositions = absl::InlinedVector<std::size_t, 2>;

// A key as the item edits look it up: its text when it is an exact str,
// and then in a large mapping the mapping's index and the key's probe,
// which starts fetching the key's place.
struct KeyLookup {
  std::optional<std::string_view> text;
  KeyIndex* index = nullptr;
  KeyIndex::Probe probe{};  // set with `index`
};
KeyLookup look_up_key(const DocumentRecord& record, const MappingNode& mapping, PyObject* key) {
  KeyLookup lookup{exact_str_text(key)};
  if (lookup.text && (lookup.index = key_index_of(record, mapping))) lookup.probe = lookup.index->probe(*lookup.text);
  return lookup;
}

// Positions of the entries whose key matches, from the last to the first;
// only the last one unless `all`. An exact str matches only keys of its own
// text, which a large mapping's index names without a scan.
EntryPositions matching_entries(const MappingNode& mapping, PyObject* key, const KeyLookup& lookup,
                                const DocumentRecord& record, bool all) {
  EntryPositions found;
  if (lookup.index) {
    const std::optional<KeyIndex::Found> entries = lookup.index->find(lookup.probe);
    if (!entries) return found;
    if (entries->count == 1) {
      const std::size_t position = lookup.index->position_of_last(mapping, lookup.probe);
      if (key_matches(mapping.pairs[position].key, key, lookup.text, record)) found.push_back(position);
      return found;
    }
    // Several keys share the text (a repeated key, or 1 beside '1'): scan.
  }
  for (std::size_t i = mapping.pairs.size(); i-- > 0;) {
    if (!key_matches(mapping.pairs[i].key, key, lookup.text, record)) continue;
    found.push_back(i);
    if (!all) break;
  }
  return found;
}

// The longest str a read memo keeps: it holds up to 65,536 values, which
// must not add up to a copy of a document's long texts; converting a long
// text costs little beside its length anyway.
constexpr Py_ssize_t kLongestKeptStr = 64;

// The value of a scalar or empty node when it is immutable (an exact str
// of at most kLongestKeptStr characters, an exact int or float, a bool or
// None), which a read may hand out again as it is; nothing otherwise, or
// when the conversion fails (the read converts again and reports it).
Ref immutable_scalar_value(const YamlNode& node, const DocumentRecord& record) {
  if (!node.as_scalar() && !node.is_null()) return {};
  AliasObjectCache cache;
  PyResult<Ref> value = node_value_to_python(node, record.mode, record.timestamps, no_anchors(), cache);
  if (!value) {
    std::move(value.error()).restore();
    PyErr_Clear();
    return {};
  }
  PyObject* object = value->get();
  const bool immutable = (PyUnicode_CheckExact(object) && PyUnicode_GET_LENGTH(object) <= kLongestKeptStr) ||
                         PyLong_CheckExact(object) || PyFloat_CheckExact(object) || PyBool_Check(object) ||
                         object == Py_None;
  return immutable ? std::move(*value) : Ref{};
}

// The value node of the entry a read finds: the last entry whose key
// matches, then (as handle paths resolve by text) the last entry with that
// key's text. A str key can only match entries of its own text, so a large
// mapping's key index gives the usual answer without a scan. The text is
// that of the matching key; `scalar` the node's immutable value when the
// read memo keeps it.
struct ReadMatch {
  const YamlNode* value;
  std::string_view text;
  Ref scalar;
};
std::optional<ReadMatch> last_match_for_read(DocumentObject& owner, const MappingNode& mapping, PyObject* key) {
  const DocumentRecord& record = owner.record;
  if (const std::optional<std::string_view> key_text = exact_str_text(key)) {
    ReadMemo& memo = owner.caches.read_memo;
    // An exact str's hash cannot fail, and is kept in the str.
    const ReadMemo::Key memo_key{key, *key_text, PyObject_Hash(key)};
    std::optional<ReadMemo::Found> candidate = memo.find(owner.caches.edit_count, mapping, memo_key);
    Ref scalar;
    if (candidate) {
      scalar = Ref::borrow(candidate->scalar);
    } else {
      const NodePair* pair = last_entry_with_text(record, mapping, *key_text);
      if (pair == nullptr) return std::nullopt;
      candidate = ReadMemo::Found{pair, key_loads_as_text(pair->key, record.mode, record.timestamps)};
      // Held here, not through a pointer into the memo: a conversion may run
      // a collection, and with it code that reads this document and so
      // changes the memo.
      if (candidate->loads_as_text) scalar = immutable_scalar_value(pair->value, record);
      candidate->scalar = scalar.get();
      memo.add(mapping, memo_key, *candidate, Ref::borrow(scalar.get()));
    }
    if (candidate->loads_as_text || key_matches(candidate->pair->key, key, key_text, record)) {
      return ReadMatch{&candidate->pair->value, *key_text, std::move(scalar)};
    }
  }
  const EntryPositions found = matching_entries(mapping, key, look_up_key(record, mapping, key), record, false);
  if (found.empty()) return std::nullopt;
  const std::string_view text = mapping.pairs[found.front()].key.as_scalar()->text;
  return ReadMatch{&last_entry_with_text(record, mapping, text)->value, text, {}};
}

// The keys of a mapping whose keys all load as their texts: each text
// once, in order of first appearance.
PyResult<Ref> text_keys(const MappingNode& mapping, std::size_t distinct) {
  PyResult<Ref> keys = checked(PyList_New(static_cast<Py_ssize_t>(distinct)));
  if (!keys) return keys;
  absl::flat_hash_set<std::string_view, SeededStringHash, StringEqual> seen;
  const bool repeated = distinct < mapping.pairs.size();
  Py_ssize_t filled = 0;
  for (const NodePair& pair : mapping.pairs) {
    const std::string_view text = pair.key.as_scalar()->text;
    if (repeated && !seen.insert(text).second) continue;
    PyResult<Ref> key = make_str(text);
    if (!key) return key;
    PyList_SET_ITEM(keys->get(), filled++, key->release());
  }
  return keys;
}

std::unexpected<PendingException> missing_item_error(const YamlNode& node, PyObject* key) {
  if (node.as_sequence()) {
    PyErr_SetString(PyExc_IndexError, "index out of range");
    return python_error();
  }
  PyResult<Ref> text = checked(PyObject_Str(key));
  if (!text) return std::unexpected(std::move(text.error()));
  PyErr_SetObject(PyExc_KeyError, text->get());
  return python_error();
}

std::unexpected<PendingException> not_a_container() {
  PyErr_SetString(PyExc_TypeError, "node is not a mapping or sequence");
  return python_error();
}

std::unexpected<PendingException> index_out_of_range() {
  PyErr_SetString(PyExc_IndexError, "index out of range");
  return python_error();
}

PyResult<void> guarded(AliasGuard& guard, bool deletion) {
  if (std::optional<std::string> name = guard.check_and_undo()) {
    return anchor_still_referenced_error(*name, deletion);
  }
  return {};
}

// Same type and equal value at every level, dict entries in the same order:
// a value the document already holds. A failing comparison counts as a
// difference.
bool same_value(PyObject* a, PyObject* b) {
  if (Py_TYPE(a) != Py_TYPE(b)) return false;
  if (PyList_Check(a)) {
    // Sizes are read again and items held at every step: a comparison may
    // run Python code.
    Py_ssize_t i = 0;
    for (; i < PyList_GET_SIZE(a) && i < PyList_GET_SIZE(b); ++i) {
      const Ref item_a = Ref::borrow(PyList_GET_ITEM(a, i));
      const Ref item_b = Ref::borrow(PyList_GET_ITEM(b, i));
      if (!same_value(item_a.get(), item_b.get())) return false;
    }
    return i == PyList_GET_SIZE(a) && i == PyList_GET_SIZE(b);
  }
  if (PyDict_Check(a)) {
    if (PyDict_GET_SIZE(a) != PyDict_GET_SIZE(b)) return false;
    Py_ssize_t at_a = 0, at_b = 0;
    PyObject *key_a = nullptr, *value_a = nullptr, *key_b = nullptr, *value_b = nullptr;
    while (PyDict_Next(a, &at_a, &key_a, &value_a)) {
      if (!PyDict_Next(b, &at_b, &key_b, &value_b)) return false;
      if (!same_value(key_a, key_b) || !same_value(value_a, value_b)) return false;
    }
    return true;
  }
  if (PyFloat_Check(a)) {
    // -0.0 equals 0.0 but is written otherwise; NaN, unequal to itself, is
    // the value a NaN node holds.
    const double x = PyFloat_AS_DOUBLE(a);
    const double y = PyFloat_AS_DOUBLE(b);
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
  }
  const int equal = PyObject_RichCompareBool(a, b, Py_EQ);
  if (equal < 0) PyErr_Clear();
  return equal == 1;
}

// A value of this Python type could equal what the node holds: saves
// converting a whole collection that is being replaced by a scalar.
bool may_hold_equal(const YamlNode& node, PyObject* value) {
  if (node.as_alias()) return true;
  if (PyList_Check(value)) return node.as_sequence() != nullptr;
  if (PyDict_Check(value)) return node.as_mapping() != nullptr;
  return node.as_scalar() != nullptr || node.is_null();
}

// The first node of the subtree that a directive filled with a secret or
// an environment variable's value, directly or at the end of a chain of
// files that hold nothing but a directive.
const YamlNode* secret_directive_in(const YamlNode& node) {
  const YamlNode* found = nullptr;
  walk_preorder(node, [&](const YamlNode& n) {
    if (n.source() && is_clear_text_value_tag(value_source(*n.source()).tag)) {
      found = &n;
      return WalkStep::Stop;
    }
    return WalkStep::Descend;
  });
  return found;
}

std::unexpected<PendingException> secret_overwrite_error(const YamlNode& directive) {
  const IncludeSource& source = value_source(*directive.source());
  const std::string message = "cannot assign over " + source.tag + " " + source.target +
                              ": its value would be written in clear text; delete the key first to replace it";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

}  // namespace

PyResult<bool> assignment_changes(DocumentObject& owner, const YamlNode& node, PyObject* value) {
  if (may_hold_equal(node, value)) {
    LazyAnchors anchors(owner);
    AliasObjectCache cache;
    PyResult<Ref> current =
        node_value_to_python(node, owner.record.mode, owner.record.timestamps, anchors.for_node(node), cache);
    if (!current) return std::unexpected(std::move(current.error()));
    if (same_value(current->get(), value)) return false;
  }
  // Rule secret-stays-directive: the replacing value would be written where
  // the directive stood.
  if (const YamlNode* directive = secret_directive_in(node)) return secret_overwrite_error(*directive);
  return true;
}

AssignedValue::AssignedValue(const DocumentRecord& record, PyObject* object)
    : node(python_to_node(object, record, value)) {}

namespace {

// Keys that convert without running Python code or reading a document.
bool converts_alone(PyObject* key) { return PyUnicode_CheckExact(key) || PyLong_CheckExact(key); }

}  // namespace

AssignedKey::AssignedKey(const DocumentRecord& record, PyObject* key) : object(key) {
  if (!converts_alone(key)) node.emplace(key_to_node(key, record));
}

namespace {

// A root block collection has no line of its own for a comment: the one the
// root had is written as its last head line, and is held there. A later
// assignment that makes the root something else gives it back to the root's
// line, so that assignments which end where they began leave the text as
// it was (docs/writeback.md, rule root-comment-held).
void hold_root_line_comment(YamlNode& root) {
  const bool block = emit_shapes::is_non_empty_block(root);
  if (block && emit_shapes::has_inline(root.comments)) {
    CommentTexts& texts = root.comments.edit_texts();
    texts.edit_head().push_back({std::move(*texts.inline_comment), false, true});
    texts.inline_comment.reset();
    return;
  }
  if (block || root.comments.texts == nullptr || emit_shapes::has_inline(root.comments)) return;
  const std::vector<HeadComment>& head = root.comments.texts->head();
  if (head.empty() || !head.back().from_root_line) return;
  CommentTexts& texts = root.comments.edit_texts();
  texts.inline_comment = std::move(texts.edit_head().back().text);
  texts.edit_head().pop_back();
}

}  // namespace

PyResult<void> assign_over(DocumentObject& owner, YamlNode& old, std::uint32_t document, std::uint32_t parent_depth,
                          AssignedValue& value) {
  const DocumentRecord& record = owner.record;
  PyResult<bool> changes = assignment_changes(owner, old, value.value.get());
  if (!changes) return std::unexpected(std::move(changes.error()));
  if (!*changes) return {};
  YamlNode& converted = *value.node;
  if (PyResult<void> fits = check_nesting(parent_depth, {&converted}); !fits) return fits;
  if (PyResult<void> placed = check_copied_directives_place(record, record.documents[document], old, false, converted);
      !placed) {
    return placed;
  }
  // A copy's tagged scalar keeps the style it was copied with.
  ScalarNode* text = converted.tag() ? nullptr : converted.as_scalar();
  if (const ScalarNode* replaced = old.as_scalar();
      replaced && text && PyUnicode_Check(value.value.get()) && !old.source()) {
    text->style = replacing_string_style(text->text, replaced->style, record.prefer_double_quotes, record.mode);
  }
  AliasGuard guard(owner.record.documents, document_holds_aliases(owner));
  guard.removing(old, document);
  merge_replacement(old, std::move(converted));
  // Below the root only a block collection with entries holds feet: those
  // of a collection replaced by anything else went with it
  // (docs/writeback.md, rule replaced-feet).
  const bool root = &old == &record.documents[document];
  if (!root && !emit_shapes::is_non_empty_block(old) && emit_shapes::has_foot(old.comments)) {
    old.comments.edit_texts().edit_foot().clear();
  }
  if (root) hold_root_line_comment(old);
  return guarded(guard, false);
}

PyResult<Ref> make_view_or_value(PyObject* document, HandlePath path, const YamlNode& node,
                                 LazyAnchors& anchors) {
  const YamlNode* target = &node;
  if (node.as_alias()) {
    target = anchors.get().definition_of(node);
    if (target == nullptr) return Ref::borrow(Py_None);
    // A view through an alias addresses the anchored collection, as node
    // indexing does: its reads and edits act on what the alias means.
    const DocumentRecord& record = reinterpret_cast<DocumentObject*>(document)->record;
    if (std::optional<NodePath> steps = path_to_node(record.documents[path.document], *target)) {
      path.steps = std::move(*steps);
    }
  }
  if (target->as_mapping() || target->as_sequence()) {
    PyResult<PyTypeObject*> type = quendrile_document_view_class();
    if (!type) return std::unexpected(std::move(type.error()));
    return make_handle(*type, document, std::move(path));
  }
  const DocumentRecord& record = reinterpret_cast<DocumentObject*>(document)->record;
  AliasObjectCache cache;
  return node_value_to_python(*target, record.mode, record.timestamps, anchors.for_node(*target), cache);
}

PyResult<Ref> lookup_item(PyObject* document, const HandlePath& path, const YamlNode& node, PyObject* key) {
  DocumentObject& owner = *reinterpret_cast<DocumentObject*>(document);
  const DocumentRecord& record = owner.record;
  const YamlNode* child = nullptr;
  std::optional<ReadMatch> found;
  std::optional<std::uint32_t> index;
  if (const MappingNode* mapping = node.as_mapping()) {
    found = last_match_for_read(owner, *mapping, key);
    if (!found) return missing_item_error(node, key);
    child = found->value;
  } else {
    PyResult<PathStep> step = path_step_from_key(key);
    if (!step) return std::unexpected(std::move(step.error()));
    child = resolve_step(node, *step);
    if (child == nullptr) return missing_item_error(node, key);
    index = step->index;
  }
  if (child->as_scalar() || child->is_null()) {
    if (found && found->scalar) return std::move(found->scalar);
    AliasObjectCache cache;
    return node_value_to_python(*child, record.mode, record.timestamps, no_anchors(), cache);
  }
  if (child->as_mapping() || child->as_sequence()) {
    PyResult<PyTypeObject*> type = quendrile_document_view_class();
    if (!type) return std::unexpected(std::move(type.error()));
    if (found) return make_key_child_handle(*type, document, path, found->text, *child);
    return make_index_child_handle(*type, document, path, *index, *child);
  }
  // An alias: a view of what it means, or its value.
  HandlePath child_path{path.document, {}};
  child_path.steps.reserve(path.steps.size() + 1);
  child_path.steps.insert(child_path.steps.end(), path.steps.begin(), path.steps.end());
  child_path.steps.push_back(found ? PathStep::key(std::string(found->text)) : PathStep::at(*index));
  LazyAnchors anchors(owner);
  return make_view_or_value(document, std::move(child_path), *child, anchors);
}

PyResult<Ref> collect_keys(const MappingNode& mapping, const DocumentRecord& record, LazyAnchors& anchors) {
  if (KeyIndex* index = key_index_of(record, mapping)) {
    if (const std::optional<std::size_t> distinct = index->distinct_keys(mapping)) return text_keys(mapping, *distinct);
  }
  PyResult<Ref> keys = checked(PyList_New(0));
  if (!keys) return keys;
  PyResult<Ref> seen = checked(PyDict_New());
  if (!seen) return seen;
  AliasObjectCache cache;
  for (const NodePair& pair : mapping.pairs) {
    const AnchorIndex& index = anchors.for_node(pair.key);
    PyResult<Ref> form = node_key_to_python(pair.key, record.mode, record.timestamps, index, cache);
    if (!form) return form;
    const int known = PyDict_Contains(seen->get(), form->get());
    if (known < 0) return python_error();
    if (known == 1) continue;
    if (PyDict_SetItem(seen->get(), form->get(), Py_None) < 0) return python_error();
    PyResult<Ref> value = node_value_to_python(pair.key, record.mode, record.timestamps, index, cache);
    if (!value) return value;
    if (PyList_Append(keys->get(), value->get()) < 0) return python_error();
  }
  return keys;
}

PyResult<Py_ssize_t> count_keys(const MappingNode& mapping, const DocumentRecord& record, LazyAnchors& anchors) {
  if (KeyIndex* index = key_index_of(record, mapping)) {
    if (const std::optional<std::size_t> distinct = index->distinct_keys(mapping)) return static_cast<Py_ssize_t>(*distinct);
  }
  PyResult<Ref> keys = collect_keys(mapping, record, anchors);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return PyList_GET_SIZE(keys->get());
}

bool mapping_contains_str(const DocumentRecord& record, const YamlNode& node, PyObject* key) {
  const MappingNode* mapping = node.as_mapping();
  if (mapping == nullptr || !PyUnicode_Check(key)) return false;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &size);
  if (text == nullptr) {
    PyErr_Clear();  // a str without a UTF-8 form equals no key text
    return false;
  }
  const std::string_view wanted(text, static_cast<std::size_t>(size));
  if (const KeyIndex* index = key_index_of(record, *mapping)) return index->find(wanted).has_value();
  for (const NodePair& pair : mapping->pairs) {
    const ScalarNode* scalar = pair.key.as_scalar();
    if (scalar != nullptr && scalar->text == wanted) return true;
  }
  return false;
}

PyResult<bool> contains_item(DocumentObject& owner, const YamlNode& node, PyObject* key) {
  const SequenceNode* sequence = node.as_sequence();
  if (sequence == nullptr) return mapping_contains_str(owner.record, node, key);
  LazyAnchors anchors(owner);
  AliasObjectCache cache;
  for (const YamlNode& item : sequence->items) {
    PyResult<Ref> value = node_value_to_python(item, owner.record.mode, owner.record.timestamps,
                                               anchors.for_node(item), cache);
    if (!value) return std::unexpected(std::move(value.error()));
    // The item on the left, as list.__contains__ compares.
    const int equal = PyObject_RichCompareBool(value->get(), key, Py_EQ);
    if (equal < 0) return python_error();
    if (equal == 1) return true;
  }
  return false;
}

namespace {

// The comment on a loaded block scalar's header line ("|  # c"), held in
// its source text rather than its record, with the blanks before its "#".
std::optional<std::pair<std::string_view, std::uint32_t>> header_comment(const YamlNode& node) {
  const std::optional<CompactText>& raw = node.comments.raw();
  if (!raw || emit_shapes::has_inline(node.comments) || node.comments.inline_set) return std::nullopt;
  const std::string_view text(*raw);
  const std::optional<source_lines::BlockHeader> header = source_lines::read_block_header(text, 0);
  if (!header) return std::nullopt;
  const source_lines::LineTail tail = source_lines::read_tail(text, header->indicators_end);
  if (tail.hash == std::string_view::npos || tail.other) return std::nullopt;
  return std::pair{source_lines::comment_text(text.substr(tail.hash)),
                   static_cast<std::uint32_t>(tail.hash - header->indicators_end)};
}

// Where the old value's own text ends: a block scalar that ends it took in
// the empty lines after its body, which are the next node's blank lines
// unless it keeps them. What replaces the value leaves them where they
// stand.
std::uint32_t value_source_end(const YamlNode& old) {
  const YamlNode& last = splice_entries::last_in_text(old);
  const std::optional<CompactText>& raw = last.comments.raw();
  if (&last == &old || !raw || last.source_end != old.source_end) return old.source_end;
  const std::string_view text(*raw);
  return old.source_end - static_cast<std::uint32_t>(text.size() - source_lines::block_value_end(text, 0, text.size()));
}

}  // namespace

void merge_replacement(YamlNode& old, YamlNode&& replacement) {
  // The comments around the old node stay; a block scalar's source text
  // belongs to the old content, but for its header's comment, which a value
  // of another kind keeps as its own: the writer copies it from the text
  // only into a new block scalar's header. The numbers are read before the
  // texts move: a wide one is kept there.
  std::uint32_t inline_spaces = old.comments.inline_spaces();
  const std::uint32_t value_pad = old.comments.value_pad();
  std::optional<std::string> kept_header_comment;
  if (!emit_shapes::is_block_scalar(replacement)) {
    if (const auto header = header_comment(old)) {
      kept_header_comment.emplace(header->first);
      inline_spaces = header->second;
    }
  }
  if (old.comments.has_texts()) {
    replacement.comments.texts = std::move(old.comments.texts);
    replacement.comments.texts->raw.reset();
  }
  if (kept_header_comment) replacement.comments.edit_texts().inline_comment.emplace(*kept_header_comment);
  replacement.comments.set_inline_spaces(inline_spaces);
  replacement.comments.set_value_pad(value_pad);
  replacement.comments.inline_before_value = old.comments.inline_before_value;
  replacement.comments.modified = true;
  // Comments set or cleared on the old node are still edits the writer
  // must write: it compares them with the lines loaded around the place.
  replacement.comments.comments_edited = old.comments.comments_edited;
  replacement.comments.inline_set = old.comments.inline_set;
  // The new node stands where the old one stood (docs/writeback.md): a
  // directive's place is its own text in the file that holds it.
  if (const IncludeSource* directive = old.source().get()) {
    replacement.span.file_id = directive->directive_file_id;
    replacement.source_start = directive->directive_start;
    replacement.source_end = directive->directive_end;
  } else {
    replacement.span.file_id = old.span.file_id;
    replacement.source_start = old.source_start;
    replacement.source_end = value_source_end(old);
  }
  // A directive a copy kept is written in that place too.
  if (IncludeSource* kept = replacement.source().get()) {
    kept->directive_file_id = replacement.span.file_id;
    kept->directive_start = replacement.source_start;
    kept->directive_end = replacement.source_end;
  }
  replacement.set_anchor(old.anchor());
  // A copied handle brings the tag of what it copied; a Python value has
  // none and keeps the old one.
  if (!replacement.tag()) replacement.set_tag(old.tag());
  // A None under a kept tag reads as the tag's empty text ("!!str" gives
  // ""), as a loaded one does, so it is written like one: empty.
  if (replacement.is_null() && replacement.tag()) replacement.synthetic = false;
  // A replaced root stays its document: the directives its tags may need
  // and the explicit start.
  if (!old.directives().empty()) replacement.edit_properties().directives = old.directives();
  replacement.explicit_start = old.explicit_start;
  replacement.leading_bom = old.leading_bom;
  old = std::move(replacement);
}

PyResult<void> check_nesting(std::uint32_t parent_depth, std::initializer_list<const YamlNode*> children) {
  const std::optional<std::uint64_t> depth = depth_past_limit(parent_depth, std::span(children.begin(), children.size()));
  if (!depth) return {};
  const std::string message = "this edit would nest the document " + std::to_string(*depth) +
                              " levels deep, past the " + std::to_string(max_file_depth()) + " levels a load reads";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

PyResult<void> set_item(DocumentObject& owner, YamlNode& container, std::uint32_t document,
                        std::uint32_t container_depth, AssignedKey& assigned_key, AssignedValue& value) {
  PyObject* key = assigned_key.object;
  const DocumentRecord& record = owner.record;
  if (SequenceNode* sequence = container.as_sequence()) {
    PyResult<std::uint32_t> index = index_from_key(key);
    if (!index) return std::unexpected(std::move(index.error()));
    if (*index >= sequence->items.size()) return index_out_of_range();
    return assign_over(owner, sequence->items[*index], document, container_depth, value);
  }
  MappingNode* mapping = container.as_mapping();
  if (mapping == nullptr) return not_a_container();
  const KeyLookup lookup = look_up_key(record, *mapping, key);
  const EntryPositions found = matching_entries(*mapping, key, lookup, record, false);
  if (!found.empty()) {
    return assign_over(owner, mapping->pairs[found.front()].value, document, container_depth, value);
  }
  value.node->comments.modified = true;
  PyResult<YamlNode> key_node = assigned_key.node ? std::move(*assigned_key.node) : key_to_node(key, record);
  if (!key_node) return std::unexpected(std::move(key_node.error()));
  if (PyResult<void> fits = check_nesting(container_depth, {&*key_node, &*value.node}); !fits) return fits;
  if (PyResult<void> placed =
          check_copied_directives_place(record, record.documents[document], container, true, *value.node);
      !placed) {
    return placed;
  }
  key_node->comments.modified = true;
  mapping->pairs.emplace_back(std::move(*key_node), std::move(*value.node));
  if (lookup.index) {
    lookup.index->appended(*mapping, lookup.probe);
  } else if (mapping->key_index) {  // a key other than an exact str
    mapping->key_index->appended(*mapping);
  }
  return {};
}

PyResult<void> delete_item(DocumentObject& owner, YamlNode& container, std::uint32_t document, PyObject* key) {
  if (SequenceNode* sequence = container.as_sequence()) {
    PyResult<std::uint32_t> index = index_from_key(key);
    if (!index) return std::unexpected(std::move(index.error()));
    if (*index >= sequence->items.size()) return index_out_of_range();
    AliasGuard guard(owner.record.documents, document_holds_aliases(owner));
    guard.removing(sequence->items[*index], document);
    sequence->items.erase_at(*index);
    container.comments.entries_removed = true;
    return guarded(guard, true);
  }
  MappingNode* mapping = container.as_mapping();
  if (mapping == nullptr) return not_a_container();
  const DocumentRecord& record = owner.record;
  const EntryPositions found = matching_entries(*mapping, key, look_up_key(record, *mapping, key), record, true);
  if (found.empty()) {
    PyErr_SetObject(PyExc_KeyError, key);
    return python_error();
  }
  AliasGuard guard(owner.record.documents, document_holds_aliases(owner));
  for (const std::size_t i : found) {
    guard.removing(mapping->pairs[i].key, document);
    guard.removing(mapping->pairs[i].value, document);
  }
  if (mapping->key_index) {
    mapping->key_index->erase(*mapping, found);
  } else {
    for (const std::size_t i : found) {  // from the last, so earlier positions hold
      mapping->pairs.erase_at(i);
    }
  }
  container.comments.entries_removed = true;
  return guarded(guard, true);
}

std::unexpected<PendingException> anchor_still_referenced_error(const std::string& name, bool deletion) {
  const std::string message = std::string(deletion ? "deleting this node" : "this edit") + " would remove anchor '&" +
                              name + "', still referenced by an alias '*" + name +
                              "' elsewhere; the result would not re-parse. Remove or rewrite the alias first.";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

}  // namespace quendrile::ffi
