// Mappings, sequences, the entries of flow sequences and indentless
// sequences, with the layout the comment-preserving writer needs.
#include <algorithm>
#include <utility>

#include "roundtrip/compose/composer_state.hpp"

namespace quendrile {

namespace {

bool ends_document(TokenKind kind) {
  return kind == TokenKind::StreamEnd || kind == TokenKind::DocumentStart || kind == TokenKind::DocumentEnd;
}

bool closes_collection(TokenKind kind) {
  return kind == TokenKind::MappingEnd || kind == TokenKind::SequenceEnd || kind == TokenKind::BlockEnd;
}

const NodeContext kKeyContext{{}, false, false};
// A key after "?" has its line to itself up to the ":" line: a comment
// there is the key's (rule explicit-key-inline).
const NodeContext kExplicitKeyContext{{}, true, false};
const NodeContext kValueContext{{}, true, false};

// Composes into `out` (a fresh node); when nothing is there, places an empty
// node at `empty_at`, or leaves the zero-position one. Gives the content end.
std::expected<LineColumn, ScanError> compose_or_null(Composer& c, bool indentless_ok, const NodeContext& context,
                                                     YamlNode& out, const Span* empty_at = nullptr) {
  LineColumn end;
  NodeComposed composed = compose_node(c, indentless_ok, context, out, &end);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (*composed) return end;
  if (empty_at) out = empty_node_at(*empty_at);
  return c.attacher.leaf(out, context.introducer, context.allow_inline);
}

// The context of a mapping's value: a block value may take a comment from
// its key's line, unless the key was written with "?".
NodeContext value_context(const YamlNode& mapping, const YamlNode& key) {
  if (mapping.style == CollectionStyle::Block && !key.explicit_key) return {Introducer::key_line(key), true, false};
  return kValueContext;
}

ComposeStatus compose_value(Composer& c, const YamlNode& mapping, NodePair& pair, LineColumn key_end,
                            bool indentless_ok, const Span* empty_at = nullptr) {
  auto value = compose_or_null(c, indentless_ok, value_context(mapping, pair.key), pair.value, empty_at);
  if (!value) return std::unexpected(std::move(value.error()));
  CommentAttacher::set_value_pad(pair.key, key_end, pair.value);
  return {};
}

ComposeStatus check_not_block_collection_key(Composer& c) {
  for (std::uint32_t i = c.cursor; const Token* token = c.peek(i); ++i) {
    if (token->kind == TokenKind::Anchor || token->kind == TokenKind::Tag) continue;
    const bool block_start =
        (token->kind == TokenKind::MappingStart || token->kind == TokenKind::SequenceStart) && !token->flow();
    if (block_start || token->kind == TokenKind::SequenceEntry) {
      return std::unexpected(ScanError{"a block collection cannot be a mapping key", token->span});
    }
    break;
  }
  return {};
}

// "? key : value", or any entry the scanner marked with a Key token. Like
// a value, a key after "?" may be a sequence whose "-" entries stand at the
// indentation of the "?".
ComposeStatus compose_keyed_entry(Composer& c, const YamlNode& mapping, NodePair& pair) {
  const Token key_token = c.current();
  ++c.cursor;
  // A "?" with no key after it holds an empty key, placed at the "?".
  auto key_end = compose_or_null(c, true, key_token.is_explicit() ? kExplicitKeyContext : kKeyContext, pair.key,
                                 &key_token.span);
  if (!key_end) return std::unexpected(std::move(key_end.error()));
  if (c.current_is(TokenKind::Value)) ++c.cursor;
  pair.key.explicit_key = key_token.is_explicit();
  return compose_value(c, mapping, pair, *key_end, true);
}

// An entry without a Key token, such as ": value". As on the plain road, a
// block entry needs its ":", and a token that starts no entry is refused.
ComposeStatus compose_unkeyed_entry(Composer& c, const YamlNode& mapping, bool flow, NodePair& pair) {
  const Token first = c.current();
  const std::uint32_t start = c.cursor;
  if (!flow) {
    if (auto ok = check_not_block_collection_key(c); !ok) return ok;
  }
  LineColumn key_end;
  NodeComposed key = compose_node(c, false, kKeyContext, pair.key, &key_end);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) {
    if (c.current_is(TokenKind::Value)) pair.key = empty_node_at(c.current().span);
    key_end = c.attacher.leaf(pair.key, {}, false);
  }
  if (c.current_is(TokenKind::Value)) {
    ++c.cursor;
    return compose_value(c, mapping, pair, key_end, true);
  }
  if (c.cursor == start) return std::unexpected(ScanError{"unexpected token in mapping", first.span});
  if (!flow) return std::unexpected(ScanError{"expected ':' after mapping key", first.span});
  c.attacher.leaf(pair.value, value_context(mapping, pair.key).introducer, true);
  return {};
}

// A long collection moves its children from the scratch into its list in
// blocks of this many, so that the scratch stays small: at the end of a long
// list it would otherwise hold all of them (and room for as many again)
// while they are moved into the list, the moment the memory of a load peaks.
constexpr std::size_t kChildrenPerBlock = 1024;

// Before a child is added to the scratch: a full scratch goes into the list.
template <class Child>
void flush_full_scratch(std::vector<Child>& scratch, NodeList<Child>& list) {
  if (scratch.size() >= kChildrenPerBlock) list.append_block(scratch);
}

// Makes `out` a one-pair flow mapping placed at `at`, whose key and value
// the caller fills.
NodePair& make_single_pair(YamlNode& out, const Span& at) {
  out = empty_node_at(at);
  out.style = CollectionStyle::Flow;
  return out.kind.emplace<MappingNode>().pairs.emplace_back();
}

// Finishes a one-pair mapping (entries of flow sequences): it ends with its
// pair, so its source range holds both, and the ":" ending at `colon_end`
// (zero for none) that a missing value leaves last.
void finish_single_pair(Composer& c, YamlNode& mapping, const NodeContext& context, std::uint32_t colon_end) {
  set_end_from_children(mapping);
  mapping.source_end = std::max(mapping.source_end, colon_end);
  // The key's properties are the pair's first text.
  const YamlNode& key = mapping.as_mapping()->pairs.front().key;
  if (key.has_source_range()) mapping.source_start = std::min(mapping.source_start, key.source_start);
  const LineColumn end = c.attacher.finish(mapping);
  c.attacher.settle(mapping, end, context.allow_inline);
}

// One entry of a flow sequence that no "-" introduces: an entry with a ":"
// is a one-pair mapping.
NodeComposed compose_flow_entry(Composer& c, const NodeContext& context, YamlNode& out) {
  if (c.current_is(TokenKind::Value)) {  // ": value", with an empty key at the ":"
    const Span colon = c.current().span;
    ++c.cursor;
    NodePair& pair = make_single_pair(out, colon);
    c.attacher.open(out, context.introducer);
    pair.key = empty_node_at(colon);
    const LineColumn key_end = c.attacher.leaf(pair.key, {}, false);
    if (auto ok = compose_value(c, out, pair, key_end, false, &colon); !ok) return std::unexpected(ok.error());
    finish_single_pair(c, out, context, 0);
    return true;
  }
  if (c.current_is(TokenKind::Key)) {
    const Token key_token = c.current();
    ++c.cursor;
    NodePair& pair = make_single_pair(out, key_token.span);
    c.attacher.open(out, context.introducer);
    auto key_end = compose_or_null(c, false, kKeyContext, pair.key, &key_token.span);
    if (!key_end) return std::unexpected(std::move(key_end.error()));
    std::uint32_t colon_end = 0;
    if (c.current_is(TokenKind::Value)) colon_end = c.current().span.offset + 1;
    if (colon_end != 0) ++c.cursor;
    pair.key.explicit_key = key_token.is_explicit();
    if (auto ok = compose_value(c, out, pair, *key_end, false, &key_token.span); !ok) {
      return std::unexpected(ok.error());
    }
    finish_single_pair(c, out, context, colon_end);
    return true;
  }
  // The entry may turn out to be the key of a one-pair mapping ("[k]: v"),
  // so its last attachment steps wait until that is known.
  NodeContext entry_context = context;
  entry_context.deferred = true;
  LineColumn end;
  NodeComposed composed = compose_node(c, false, entry_context, out, &end);
  if (!composed || !*composed) return composed;
  if (!c.current_is(TokenKind::Value)) {
    c.attacher.settle(out, end, context.allow_inline);
    return true;
  }
  const std::uint32_t colon_end = c.current().span.offset + 1;
  ++c.cursor;
  YamlNode key = std::move(out);
  const Span key_start = key.span;
  NodePair& pair = make_single_pair(out, key_start);
  pair.key = std::move(key);
  c.attacher.adopt(out, pair.key, end);
  if (auto ok = compose_value(c, out, pair, end, false, &key_start); !ok) return std::unexpected(ok.error());
  finish_single_pair(c, out, context, colon_end);
  return true;
}

void record_dash_line(Composer& c, std::uint32_t item_line, const Span& dash) {
  if (dash.line < item_line) c.dash_lines.add(dash.line, dash.column);
}

// value-pad rule: the spacing after "-" of an item on the dash's line.
void set_item_pad(const Span& dash, YamlNode& item) {
  const bool inline_kind = item.as_scalar() || item.as_alias() ||
                           ((item.as_sequence() || item.as_mapping()) && item.style == CollectionStyle::Flow);
  if (item.span.line == dash.line && inline_kind && item.span.column > dash.column && !item.anchor() && !item.tag()) {
    item.comments.set_value_pad(item.span.column - dash.column - 1);
  }
}

bool starts_compact(const YamlNode& item, const Span& entry) {
  return item.as_sequence() && item.style == CollectionStyle::Block && item.span.line == entry.line;
}

// The "-" entry at the cursor. Its dash is recorded (when the item starts
// on a later line) as soon as the item opens, which is before any comment
// below the dash is placed. A "-" followed by another "-" or by the end of
// the sequence holds an empty item; so does one of an indentless sequence
// followed by anything that starts no node (the ":" that ends an explicit
// key's sequence, «?\n-\n: v»), while in a block sequence that token is left
// to the sequence, which refuses it.
ComposeStatus compose_dash_entry(Composer& c, const NodeContext& context, bool indentless,
                                 std::vector<YamlNode>& items) {
  const Span dash = c.current().span;
  ++c.cursor;
  YamlNode& item = items.emplace_back();
  const auto empty_item = [&] {
    item = empty_node_at(dash);
    c.attacher.leaf(item, context.introducer, context.allow_inline);
  };
  if (!c.at_end() && (closes_collection(c.current().kind) || c.current_is(TokenKind::SequenceEntry))) {
    empty_item();
    return {};
  }
  // The item's first line is that of the token after its properties.
  std::uint32_t first = c.cursor;
  const Token* first_token = c.peek(first);
  while (first_token && (first_token->kind == TokenKind::Anchor || first_token->kind == TokenKind::Tag)) {
    first_token = c.peek(++first);
  }
  if (first_token) record_dash_line(c, first_token->span.line, dash);
  NodeComposed composed = compose_node(c, false, context, item);
  if (!composed) return std::unexpected(std::move(composed.error()));
  if (!*composed) {
    if (indentless) {
      empty_item();
    } else {
      items.pop_back();
    }
    return {};
  }
  item.comments.compact = starts_compact(item, dash);
  set_item_pad(dash, item);
  return {};
}

}  // namespace

ComposeStatus compose_mapping(Composer& c, bool flow, YamlNode& node) {
  std::vector<NodePair>& pairs = c.scratch(c.pair_scratch);
  NodeList<NodePair> list;
  while (!c.at_end()) {
    const Token token = c.current();
    if (ends_document(token.kind)) break;
    if (token.kind == TokenKind::MappingEnd || token.kind == TokenKind::BlockEnd) {
      ++c.cursor;
      break;
    }
    if (token.kind == TokenKind::FlowEntry) {
      ++c.cursor;
      continue;
    }
    flush_full_scratch(pairs, list);
    NodePair& pair = pairs.emplace_back();
    ComposeStatus entry = token.kind == TokenKind::Key ? compose_keyed_entry(c, node, pair)
                                                        : compose_unkeyed_entry(c, node, flow, pair);
    if (!entry) return entry;
  }
  list.append_block(pairs);
  node.as_mapping()->pairs = std::move(list);
  return {};
}

ComposeStatus compose_sequence(Composer& c, bool flow, YamlNode& node) {
  std::vector<YamlNode>& items = c.scratch(c.item_scratch);
  NodeList<YamlNode> list;
  const NodeContext item_context{Introducer::dash_line(node.span.column), true, false};
  while (!c.at_end()) {
    const Token token = c.current();
    if (ends_document(token.kind)) break;
    if (closes_collection(token.kind)) {
      ++c.cursor;
      break;
    }
    flush_full_scratch(items, list);
    if (token.kind == TokenKind::SequenceEntry) {
      if (auto ok = compose_dash_entry(c, item_context, false, items); !ok) return ok;
      continue;
    }
    // In a block sequence every item has its "-".
    if (!flow) return std::unexpected(ScanError{"expected '-' before a block sequence item", token.span});
    const bool after_comma = token.kind == TokenKind::FlowEntry;
    if (after_comma) ++c.cursor;
    const std::uint32_t start = c.cursor;
    YamlNode& item = items.emplace_back();
    NodeComposed composed = compose_flow_entry(c, item_context, item);
    if (!composed) return std::unexpected(std::move(composed.error()));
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
  list.append_block(items);
  node.as_sequence()->items = std::move(list);
  return {};
}

ComposeStatus compose_indentless_sequence(Composer& c, YamlNode& node) {
  std::vector<YamlNode>& items = c.scratch(c.item_scratch);
  NodeList<YamlNode> list;
  const NodeContext item_context{Introducer::dash_line(node.span.column), true, false};
  while (c.current_is(TokenKind::SequenceEntry)) {
    flush_full_scratch(items, list);
    if (auto ok = compose_dash_entry(c, item_context, true, items); !ok) return ok;
  }
  if (c.current_is(TokenKind::MappingEnd)) ++c.cursor;
  list.append_block(items);
  node.as_sequence()->items = std::move(list);
  return {};
}

}  // namespace quendrile
