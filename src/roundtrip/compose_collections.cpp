// Mappings, sequences, the entries of flow sequences and indentless
// sequences, with the layout the comment-preserving writer needs.
#include <utility>

#include "roundtrip/composer_state.hpp"

namespace quendrile {

namespace {

// Turns the scanner's tokens into the children of mappings and sequences. compose_node calls the
// three functions at the end once the cursor is in place, and they call it back for each key,
// value and item, so nesting is recursion over one shared cursor in the Composer. Children are
// composed in place inside their parent's vector, and the first error is returned unchanged
// through the callers. The loops consume the token that closes their collection but leave one that
// ends the document to the caller.
bool ends_document(TokenKind kind) {
  return kind == TokenKind::StreamEnd || kind == TokenKind::DocumentStart || kind == TokenKind::DocumentEnd;
}

bool closes_collection(TokenKind kind) {
  return kind == TokenKind::MappingEnd || kind == TokenKind::SequenceEnd || kind == TokenKind::BlockEnd;
}

// Composes into `out` (a fresh node, so a zero-position Null when nothing is
// there), or places a Null at `empty_at` when nothing is there.
ComposeStatus compose_or_null(Composer& c, bool indentless_ok, YamlNode& out,
                              const Span* empty_at = nullptr) {
  NodeComposed composed = compose_node(c, indentless_ok, out);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (!*composed && empty_at) out = null_node_at(*empty_at);
  return {};
}

// Looks ahead without moving the cursor. Anchors and tags are skipped and the first other token
// decides: an anchor followed by "-" is refused at the position of the "-", while an anchor
// followed by a scalar or a flow collection passes.
ComposeStatus check_not_block_collection_key(const Composer& c) {
  for (std::size_t i = c.cursor; i < c.tokens.size(); ++i) {
    const Token& token = c.tokens[i];
    if (token.kind == TokenKind::Anchor || token.kind == TokenKind::Tag) continue;
    const bool block_start =
        (token.kind == TokenKind::MappingStart || token.kind == TokenKind::SequenceStart) && !token.flow();
    if (block_start || token.kind == TokenKind::SequenceEntry) {
      return std::unexpected(ScanError{"a block collection cannot be a mapping key", token.span});
    }
    break;
  }
  return {};
}

// "? key : value", or any entry the scanner marked with a Key token. Like
// a value, a key after "?" may be a sequence whose "-" entries stand at the
// indentation of the "?".
ComposeStatus compose_keyed_entry(Composer& c, NodePair& pair) {
  const bool explicit_key = c.current().is_explicit();
  ++c.cursor;
  if (auto ok = compose_or_null(c, explicit_key, pair.key); !ok) return ok;
  // The ":" may be absent: for "? a" followed by another Key token, composing the value finds no
  // node there and the value stays an empty node.
  if (c.current_is(TokenKind::Value)) ++c.cursor;
  pair.key.explicit_key = explicit_key;
  return compose_or_null(c, true, pair.value);
}

// An entry without a Key token, such as ": value".
ComposeStatus compose_unkeyed_entry(Composer& c, bool flow, NodePair& pair) {
  // Kept from before the key is composed, because the check at the end judges the entry by its
  // first token after the cursor has moved on.
  const Token& first = c.current();
  if (!flow) {
    if (auto ok = check_not_block_collection_key(c); !ok) return ok;
  }
  NodeComposed key = compose_node(c, false, pair.key);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key && c.current_is(TokenKind::Value)) pair.key = null_node_at(c.current().span);
  if (c.current_is(TokenKind::Value)) {
    ++c.cursor;
    return compose_or_null(c, true, pair.value);
  }
  // Only block mappings insist on the ":". In a flow mapping, "{a}" gives the key "a" with an
  // empty value.
  if (!flow && first.kind == TokenKind::Scalar) {
    return std::unexpected(ScanError{"expected ':' after mapping key", first.span});
  }
  return {};
}

// Turns `out` into a one-pair flow mapping placed at `at`, whose key and
// value the caller fills.
NodePair& make_single_pair(YamlNode& out, const Span& at) {
  // This replaces the whole node, so a caller that still needs the old content of `out` must move
  // it away first.
  out = null_node_at(at);
  out.style = CollectionStyle::Flow;
  return out.kind.emplace<MappingNode>().pairs.emplace_back();
}

// One entry of a sequence that no "-" introduces: in a flow sequence, an
// entry with a ":" is a one-pair mapping.
NodeComposed compose_flow_entry(Composer& c, bool flow, YamlNode& out) {
  if (flow && c.current_is(TokenKind::Value)) {
    const Span colon = c.current().span;
    ++c.cursor;
    NodePair& pair = make_single_pair(out, colon);
    pair.key = null_node_at(colon);
    if (auto ok = compose_or_null(c, false, pair.value, &colon); !ok) return std::unexpected(std::move(ok.error()));
    // Must follow the value, since the end of the pair is taken from its child that ends last.
    set_end_position(c, out, nullptr);
    return true;
  }
  if (flow && c.current_is(TokenKind::Key)) {
    const Token& key_token = c.current();
    ++c.cursor;
    NodePair& pair = make_single_pair(out, key_token.span);
    if (auto ok = compose_or_null(c, false, pair.key, &key_token.span); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    if (c.current_is(TokenKind::Value)) ++c.cursor;
    // Set after the key is composed: an absent key is replaced by a new null node, which would
    // lose a flag set earlier.
    pair.key.explicit_key = key_token.is_explicit();
    if (auto ok = compose_or_null(c, false, pair.value, &key_token.span); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    set_end_position(c, out, nullptr);
    return true;
  }
  NodeComposed composed = compose_node(c, false, out);
  if (!composed || !*composed || !flow || !c.current_is(TokenKind::Value)) return composed;
  ++c.cursor;
  // In "[a: b]" the "a" is already composed into `out` as a plain item when the ":" turns up. It
  // is moved out before `out` becomes the pair, and its start then serves as the start of the pair
  // and the place of an empty value.
  YamlNode key = std::move(out);
  const Span key_start = key.span;
  NodePair& pair = make_single_pair(out, key_start);
  pair.key = std::move(key);
  if (auto ok = compose_or_null(c, false, pair.value, &key_start); !ok) return std::unexpected(std::move(ok.error()));
  set_end_position(c, out, nullptr);
  return true;
}

void record_dash_line(Composer& c, std::uint32_t item_line, const Span& dash) {
  if (dash.line < item_line) c.dash_lines.add(dash.line, dash.column);
}

// Layout of an item on its dash line: the spacing after "-", and whether a
// nested block sequence starts there.
void note_dash_item_layout(Composer& c, const Span& dash, YamlNode& item) {
  const bool on_dash_line = item.span.line == dash.line;
  const bool inline_kind = item.as_scalar() || item.as_alias() ||
                           ((item.as_sequence() || item.as_mapping()) && item.style == CollectionStyle::Flow);
  // With the dash at column 2 and the item at column 6 the pad is 3. An item's span starts at its
  // content, after any properties, so for "- &a x" the difference would count the anchor as
  // spacing; such items record no pad. The column test keeps the subtraction from going below
  // zero.
  if (on_dash_line && inline_kind && item.span.column > dash.column && !item.anchor && !item.tag) {
    item.comments.value_pad = item.span.column - dash.column - 1;
  }
  record_dash_line(c, item.span.line, dash);
}

bool starts_compact(const YamlNode& item, const Span& entry) {
  return item.as_sequence() && item.style == CollectionStyle::Block && item.span.line == entry.line;
}

// The "-" entry at the cursor.
ComposeStatus compose_dash_entry(Composer& c, std::vector<YamlNode>& items) {
  const Span dash = c.current().span;
  ++c.cursor;
  YamlNode& item = items.emplace_back();
  if (!c.at_end()) {
    const TokenKind next = c.current().kind;
    // These tokens begin no node here, and the branch below would drop the item. Handling them
    // first keeps the empty entry: "-" followed by "- b" gives two items, a null at the first dash
    // and "b".
    if (closes_collection(next) || next == TokenKind::Key || next == TokenKind::SequenceEntry) {
      item = null_node_at(dash);
      return {};
    }
  }
  NodeComposed composed = compose_node(c, false, item);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (!*composed) {
    items.pop_back();
    return {};
  }
  item.comments.compact = starts_compact(item, dash);
  note_dash_item_layout(c, dash, item);
  return {};
}

}  // namespace

ComposeStatus compose_mapping(Composer& c, bool flow, std::vector<NodePair>& pairs) {
  while (!c.at_end()) {
    const Token& token = c.current();
    if (ends_document(token.kind)) break;
    if (token.kind == TokenKind::MappingEnd || token.kind == TokenKind::BlockEnd) {
      ++c.cursor;
      break;
    }
    // Commas only separate, so a trailing or repeated one adds no pair.
    if (token.kind == TokenKind::FlowEntry) {
      ++c.cursor;
      continue;
    }
    const std::uint32_t start = c.cursor;
    NodePair& pair = pairs.emplace_back();
    ComposeStatus entry =
        token.kind == TokenKind::Key ? compose_keyed_entry(c, pair) : compose_unkeyed_entry(c, flow, pair);
    if (!entry) return entry;
    // An entry that consumed nothing would meet the same token again on the next round, so the
    // loop ends here.
    if (c.cursor == start) break;
  }
  return {};
}

ComposeStatus compose_sequence(Composer& c, bool flow, std::vector<YamlNode>& items) {
  while (!c.at_end()) {
    const Token& token = c.current();
    if (ends_document(token.kind)) break;
    if (closes_collection(token.kind)) {
      ++c.cursor;
      break;
    }
    if (token.kind == TokenKind::SequenceEntry) {
      // The "-" is consumed even when no item results, so this loop moves forward each time.
      if (auto ok = compose_dash_entry(c, items); !ok) return ok;
      continue;
    }
    const bool after_comma = token.kind == TokenKind::FlowEntry;
    if (after_comma) ++c.cursor;
    const std::uint32_t start = c.cursor;
    YamlNode& item = items.emplace_back();
    NodeComposed composed = compose_flow_entry(c, flow, item);
    if (!composed) return std::unexpected(std::move(composed.error()));
    // In "[a, ]" the comma is consumed, no entry follows, the fresh item is removed and the next
    // round reads the "]", leaving one item. Without a comma nothing was consumed, and going round
    // again would not end.
    if (!*composed) {
      items.pop_back();
      if (after_comma) continue;
      break;
    }
    if (after_comma) {
      item.comments.compact = starts_compact(item, token.span);
    } else if (c.cursor == start || c.at_end()) {
      break;
    }
  }
  return {};
}

ComposeStatus compose_indentless_sequence(Composer& c, std::vector<YamlNode>& items) {
  // No start token opened this sequence, so the first token other than "-" ends it. After "- a"
  // and "- b", a Key token stays at the cursor for the enclosing mapping's next entry.
  while (c.current_is(TokenKind::SequenceEntry)) {
    if (auto ok = compose_dash_entry(c, items); !ok) return ok;
  }
  if (c.current_is(TokenKind::MappingEnd)) ++c.cursor;
  return {};
}

}  // namespace quendrile
