// Block, flow and indentless collections, and the single-pair mappings of
// flow sequences. Keys, values and items are decoded straight into slots of
// the decoder's per-depth scratch buffers and moved once, into a buffer of
// exactly the collection's size, when it is complete.
#include "decode/decoder_state.hpp"
#include "decode/key_checks.hpp"

namespace quendrile {

namespace {

using Status = std::expected<void, LoadError>;

bool ends_document(TokenKind kind) {
  return kind == TokenKind::StreamEnd || kind == TokenKind::DocumentStart || kind == TokenKind::DocumentEnd;
}

bool closes_collection(TokenKind kind) {
  return kind == TokenKind::MappingEnd || kind == TokenKind::SequenceEnd || kind == TokenKind::BlockEnd;
}

// A node where one must stand: an empty slot stays null.
Status decode_node_or_null(Decoder& d, bool indentless_ok, Value& out) {
  NodeResult stored = decode_node(d, indentless_ok, out);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return {};
}

// An implicit block key may not be a block collection; properties in front
// of it do not change that.
Status check_not_block_collection_key(Decoder& d) {
  for (std::uint32_t i = d.pos;; ++i) {
    const Token* next = d.peek(i);
    if (next == nullptr) break;
    const Token& token = *next;
    if (token.kind == TokenKind::Anchor || token.kind == TokenKind::Tag) continue;
    bool block_start = (token.kind == TokenKind::MappingStart || token.kind == TokenKind::SequenceStart) &&
                       !token.flow();
    if (block_start || token.kind == TokenKind::SequenceEntry) {
      return std::unexpected(parse_error("a block collection cannot be a mapping key", token.span));
    }
    break;
  }
  return {};
}

// One entry written without "?": «a: b», «{a, b: c}».
Status decode_implicit_entry(Decoder& d, bool flow, ValuePair& pair) {
  std::uint32_t first = d.pos;
  const Span first_span = d.current().span;  // a copy: decoding the key may pull more tokens
  if (!flow) {
    if (auto ok = check_not_block_collection_key(d); !ok) return ok;
  }
  {
    InKey in_key(d);
    if (auto ok = decode_node_or_null(d, false, pair.key); !ok) return ok;
  }
  if (d.current_is(TokenKind::Value)) {
    ++d.pos;
    return decode_node_or_null(d, true, pair.value);
  }
  if (d.pos == first) {
    // Nothing here can start an entry; going on would read it forever.
    return std::unexpected(parse_error("unexpected token in mapping", first_span));
  }
  // Every block entry has its ":"; a line of properties alone, an alias or
  // a flow collection is no entry.
  if (!flow) return std::unexpected(parse_error("expected ':' after mapping key", first_span));
  return {};
}

// One entry the scanner marked with a Key token (the cursor on it). Like a
// value, a key after "?" may be a sequence whose "-" entries stand at the
// indentation of the "?" (a "-" follows a Key token only after "?").
Status decode_keyed_entry(Decoder& d, ValuePair& pair) {
  ++d.pos;
  {
    InKey in_key(d);
    if (auto ok = decode_node_or_null(d, true, pair.key); !ok) return ok;
  }
  if (d.current_is(TokenKind::Value)) ++d.pos;
  return decode_node_or_null(d, true, pair.value);
}

// Where a duplicate key is reported: at its content, after its properties,
// where the syntax tree places the key node; a key with neither properties
// nor content stands at its "?" (or at its ":" when it has no "?" either).
// Spans are copied: peeking may pull more tokens and move the window.
Span key_position(Decoder& d) {
  const Token* token = d.peek(d.pos);
  const Span first = token->span;
  const bool keyed = token->kind == TokenKind::Key;
  std::uint32_t at = keyed ? d.pos + 1 : d.pos;
  bool properties = false;
  for (token = d.peek(at); token && (token->kind == TokenKind::Anchor || token->kind == TokenKind::Tag);
       token = d.peek(++at)) {
    properties = true;
  }
  if (token == nullptr) return first;
  switch (token->kind) {
    case TokenKind::Scalar:
    case TokenKind::Alias:
    case TokenKind::MappingStart:
    case TokenKind::SequenceStart:
    case TokenKind::SequenceEntry:
      return token->span;
    default:
      return properties || !keyed ? token->span : first;
  }
}

// Turns `item` into a mapping of one pair and gives that pair.
ValuePair& make_single_pair(Value& item) {
  Mapping& pairs = item.data.emplace<Mapping>();
  pairs.resize(1);
  return pairs.front();
}

// An item of a flow sequence: a node, or a single-pair mapping «[a: b]»,
// «[? a : b]», «[: b]». These mappings get no duplicate-key check.
NodeResult decode_flow_item(Decoder& d, Value& item) {
  // Copies, not a reference: decoding the item may pull more tokens.
  const TokenKind kind = d.current().kind;
  const Span span = d.current().span;
  const MergeMarks began = merge_marks(d);
  if (kind == TokenKind::Key || kind == TokenKind::Value) {
    ValuePair& pair = make_single_pair(item);
    ++d.pos;
    if (kind == TokenKind::Key) {
      InKey in_key(d);
      if (auto ok = decode_node_or_null(d, false, pair.key); !ok) return std::unexpected(std::move(ok.error()));
      if (d.current_is(TokenKind::Value)) ++d.pos;
    }
  } else {
    const std::uint64_t merges_before = d.merges_made;
    NodeResult stored = decode_node(d, false, item);
    if (!stored || !*stored || !d.current_is(TokenKind::Value)) return stored;
    if (d.merges_made != merges_before && !d.late_merges) {
      // Read as an item, it turns out a key: what was merged in it must not be.
      d.late_merges_needed = span;
      return std::unexpected(parse_error("merge keys to apply after decoding", span));
    }
    ++d.pos;
    Value key = std::move(item);
    make_single_pair(item).key = std::move(key);
  }
  ValuePair& pair = item.as_mapping()->front();
  if (auto ok = decode_node_or_null(d, false, pair.value); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_complex_key(d.switches.reject_complex_keys, pair.key, span); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto merged = merge_completed_mapping(d, *item.as_mapping(), began, span); !merged) {
    return std::unexpected(std::move(merged.error()));
  }
  return true;
}

NodeResult decode_sequence_item(Decoder& d, bool flow, Value& item) {
  if (flow) return decode_flow_item(d, item);
  // "-" followed by another "-" or by the end of the sequence: a null item.
  if (d.current().kind == TokenKind::SequenceEntry || closes_collection(d.current().kind)) return true;
  return decode_node(d, false, item);
}

// Moves the finished slots into a collection of exactly their size.
template <class Collection>
Collection take_exact(Collection& slots) {
  Collection exact;
  exact.reserve(slots.size());
  for (auto& slot : slots) exact.push_back(std::move(slot));
  slots.clear();
  return exact;
}

}  // namespace

std::expected<Mapping, LoadError> decode_mapping(Decoder& d, bool flow) {
  Mapping& pairs = d.scratch(d.pair_scratch);
  StringSet seen_keys;
  while (!d.at_end()) {
    // Copies, not a reference: decoding the entry may pull more tokens.
    const TokenKind kind = d.current().kind;
    const Span span = d.current().span;
    if (ends_document(kind)) break;
    if (kind == TokenKind::MappingEnd || kind == TokenKind::BlockEnd) {
      ++d.pos;
      break;
    }
    if (kind == TokenKind::FlowEntry) {
      ++d.pos;
      continue;
    }
    const Span key_span = d.checks_duplicates() && !d.first_duplicate ? key_position(d) : span;
    ValuePair& pair = pairs.emplace_back();
    Status decoded = kind == TokenKind::Key ? decode_keyed_entry(d, pair) : decode_implicit_entry(d, flow, pair);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    // Both checks run once key and value are complete, so that a failure
    // inside the value is reported first.
    if (auto ok = check_complex_key(d.switches.reject_complex_keys, pair.key, span); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    check_duplicate_key(d, seen_keys, pair.key, key_span);
  }
  return take_exact(pairs);
}

std::expected<Sequence, LoadError> decode_sequence(Decoder& d, bool flow) {
  Sequence& items = d.scratch(d.item_scratch);
  while (!d.at_end()) {
    const Token& token = d.current();
    if (ends_document(token.kind)) break;
    if (closes_collection(token.kind)) {
      ++d.pos;
      break;
    }
    bool entry = token.kind == TokenKind::SequenceEntry || token.kind == TokenKind::FlowEntry;
    // Only a flow sequence has an item without a separator before it (its
    // first); in a block sequence every item has its "-".
    if (!entry && !flow) {
      return std::unexpected(parse_error("expected '-' before a block sequence item", token.span));
    }
    if (entry) ++d.pos;
    std::uint32_t start = d.pos;
    if (d.at_end()) break;
    NodeResult stored = decode_sequence_item(d, flow, items.emplace_back());
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) items.pop_back();
    // Content after an item that no separator introduced: stop rather than
    // read the same token again.
    if (!entry && (!*stored || d.pos == start)) break;
  }
  return take_exact(items);
}

std::expected<Sequence, LoadError> decode_indentless_sequence(Decoder& d) {
  Sequence& items = d.scratch(d.item_scratch);
  while (d.current_is(TokenKind::SequenceEntry)) {
    ++d.pos;
    if (d.at_end()) break;
    // A "-" with no node after it (the next "-", a key, the ":" that ends an
    // explicit key, the end of the collection) is a null item.
    NodeResult stored = decode_node(d, false, items.emplace_back());
    if (!stored) return std::unexpected(std::move(stored.error()));
  }
  if (d.current_is(TokenKind::MappingEnd)) ++d.pos;
  return take_exact(items);
}

}  // namespace quendrile
