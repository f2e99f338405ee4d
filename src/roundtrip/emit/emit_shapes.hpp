#pragma once

#include <cstddef>

#include "roundtrip/tree/ast.hpp"

// Shape tests shared by the NodeEmitter's source files.
namespace quendrile::emit_shapes {

// Readers give up on an implicit key longer than 1024 characters; a longer
// key is written after "? " (rule long-key).
inline constexpr std::size_t kMaxImplicitKeyBytes = 1024;

// The comment texts are out of line and most nodes have none: each test
// below looks at has_texts() first, which keeps the common case inline.
inline bool has_head(const Comments& c) { return c.has_texts() && !c.head().empty(); }
inline bool has_inline(const Comments& c) { return c.has_texts() && c.inline_comment().has_value(); }
inline bool has_foot(const Comments& c) { return c.has_texts() && !c.foot().empty(); }

// A node with a head, inline or foot comment.
inline bool has_comments(const YamlNode& node) {
  const Comments& c = node.comments;
  return c.has_texts() && (!c.head().empty() || c.inline_comment() || !c.foot().empty());
}

// Whether `holds` is true of a child of the collection (for a mapping, a
// key or a value).
template <class Predicate>
bool any_child(const YamlNode& node, Predicate holds) {
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items)
      if (holds(item)) return true;
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs)
      if (holds(pair.key) || holds(pair.value)) return true;
  }
  return false;
}

// A collection with comments among its children. In flow style it is
// written one child per line, so that each comment has a line to stand on;
// an implicit key cannot span those lines.
inline bool has_commented_children(const YamlNode& node) { return any_child(node, has_comments); }

// A flow collection written over several lines: it or a collection inside
// it has commented children.
inline bool spans_lines_for_comments(const YamlNode& node) {
  return has_commented_children(node) ||
         any_child(node, [](const YamlNode& child) { return spans_lines_for_comments(child); });
}

// A block collection whose loaded entries were all removed: it is written
// by its parent, and the comment lines after its loaded text that were its
// feet are still its own.
inline bool emptied_block(const YamlNode& node) {
  if (node.style != CollectionStyle::Block || !node.comments.entries_removed || node.source()) return false;
  if (const auto* seq = node.as_sequence()) return seq->items.empty();
  if (const auto* map = node.as_mapping()) return map->pairs.empty();
  return false;
}

// A block sequence or mapping with at least one entry, written line by line.
inline bool is_non_empty_block(const YamlNode& node) {
  if (node.style != CollectionStyle::Block || node.source()) return false;
  if (const auto* seq = node.as_sequence()) return !seq->items.empty();
  if (const auto* map = node.as_mapping()) return !map->pairs.empty();
  return false;
}

// A flow collection written one child per line whose own comment trails
// it: after its closing bracket the comment would read as the next node's
// (the trailing rule takes a first line's comment only), so it stands on its
// key's or dash's line, the collection on the lines below.
inline bool flow_comment_on_introducer(const YamlNode& node) {
  return has_inline(node.comments) && !node.comments.inline_before_value && (node.as_sequence() || node.as_mapping()) &&
         !is_non_empty_block(node) && !node.source() && spans_lines_for_comments(node);
}

// A literal or folded scalar, no directive's node.
inline bool is_block_scalar(const YamlNode& node) {
  const ScalarNode* scalar = node.as_scalar();
  return scalar && !node.source() && (scalar->style == ScalarStyle::Literal || scalar->style == ScalarStyle::Folded);
}

// Where a loaded node's own line begins: a block collection at its first
// entry (its properties may stand on the line before), anything else at its
// first property.
inline std::uint32_t lead_offset(const YamlNode& node) {
  return is_non_empty_block(node) ? node.span.offset : node.source_start;
}

}  // namespace quendrile::emit_shapes
