#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/tree/ast.hpp"
#include "roundtrip/tree/tree_walk.hpp"

// The entries of a block collection as the splice writer walks them: a
// mapping's pairs or a sequence's items.
namespace quendrile::splice_entries {

inline std::size_t entry_count(const YamlNode& node) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items.size();
  return node.as_mapping()->pairs.size();
}

// The node that begins entry i: its key, or the item.
inline const YamlNode& entry_head(const YamlNode& node, std::size_t i) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items[i];
  return node.as_mapping()->pairs[i].key;
}

// The node whose text ends entry i: its value, or the item.
inline const YamlNode& entry_tail(const YamlNode& node, std::size_t i) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items[i];
  return node.as_mapping()->pairs[i].value;
}

// The last node in the text of a node: the tail of its last entry, down to
// a node without entries.
inline const YamlNode& last_in_text(const YamlNode& node) {
  const YamlNode* at = &node;
  while ((at->as_mapping() || at->as_sequence()) && !at->source() && entry_count(*at) > 0) {
    at = &entry_tail(*at, entry_count(*at) - 1);
  }
  return *at;
}

using emit_shapes::emptied_block;

// Some node of the subtree has `text` for its inline comment.
inline bool holds_inline(const YamlNode& node, std::string_view text) {
  return !walk_preorder(node, [&](const YamlNode& n) {
    const bool same = emit_shapes::has_inline(n.comments) && std::string_view(*n.comments.inline_comment()) == text;
    return same ? WalkStep::Stop : WalkStep::Descend;
  });
}

// The indicator ("-" of an item, "?" of an explicit key) of a node starting
// at `at`: before it on its line, or alone on a line above, with comment
// and blank lines between (splice_block.cpp).
std::optional<std::size_t> find_indicator(std::string_view text, std::size_t at, char indicator);

}  // namespace quendrile::splice_entries
