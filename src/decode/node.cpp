// Nodes: properties, tags, scalars, aliases and anchors.
#include <algorithm>
#include <limits>

#include "core/stack_guard.hpp"
#include "decode/check_messages.hpp"
#include "decode/decoder_state.hpp"
#include "decode/merge.hpp"
#include "resolver/numbers.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile {

namespace {

// The anchor and tag read in front of a node.
struct Properties {
  std::optional<std::string_view> anchor;
  std::optional<std::string> tag;  // expanded

  ScalarTag scalar_tag() const { return tag ? ScalarTag(*tag) : std::nullopt; }
  bool custom_tag() const { return tag && is_custom_tag(*tag); }
};

// Work counted in 64 bits, charged as nodes.
std::uint32_t saturated_count(std::uint64_t work) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(work, std::numeric_limits<std::uint32_t>::max()));
}

void wrap_in_custom_tag(const Properties& props, Value& value) {
  if (props.custom_tag()) value = Value::tagged(*props.tag, std::move(value));
}

// Text that %TAG prefixes add to the tags as written counts against the same
// budget: a long prefix on many short tags would otherwise cost far more
// memory than the input holds.
std::expected<void, LoadError> charge_tag_prefix(Decoder& d, std::size_t written, std::size_t expanded,
                                                 const Span& span) {
  if (d.tag_handles.empty() || expanded <= written) return {};
  d.expanded.add(CopyCost{0, expanded - written});
  if (d.expanded.text_bytes > kAliasTextBudget) {
    return std::unexpected(parse_error("document expands to too much tag text through %TAG prefixes", span));
  }
  return {};
}

// Stores the value of a resolved scalar; `text` is copied only for the kinds
// that keep it.
void store_scalar(Decoder& d, const Resolution& r, std::string_view text, bool try_timestamp, Value& out) {
  switch (r.kind) {
    case ResolutionKind::Null:
      out = Value::null();
      return;
    case ResolutionKind::Bool:
      out = Value::boolean(r.bool_value);
      return;
    case ResolutionKind::Int:
      out = Value::integer(r.int_value);
      return;
    case ResolutionKind::Float:
      out = Value::floating(r.float_value);
      return;
    case ResolutionKind::BigInt:
      if (std::optional<std::string> digits = big_int_text(text)) {
        out = Value::big_int(std::move(*digits));
        return;
      }
      break;  // a radix literal too long to convert stays a string
    case ResolutionKind::Merge:
      ++d.markers_made;
      out = merge_marker();
      return;
    case ResolutionKind::Str:
      break;
  }
  if (try_timestamp) {
    if (std::optional<Timestamp> ts = parse_timestamp(text)) {
      out = Value::timestamp(*ts);
      return;
    }
  }
  out.data.emplace<std::string>(text);
}

void warn_if_yaml11_differs(Decoder& d, const Token& token, std::string_view text, ScalarTag tag) {
  if (auto warning = yaml11_difference_warning(d.mode, text, token.style, tag, token.span)) {
    d.warnings.push_back(std::move(*warning));
  }
}

void decode_scalar(Decoder& d, const Properties& props, Value& out) {
  const Token& token = d.current();
  ++d.pos;
  std::string_view text = d.text(token);
  ScalarTag tag = props.scalar_tag();
  if (d.switches.warn_yaml11) warn_if_yaml11_differs(d, token, text, tag);
  Resolution r = resolve_scalar(d.mode, text, token.style, tag);
  bool try_timestamp = d.switches.timestamps && !tag && token.style == ScalarStyle::Plain;
  store_scalar(d, r, text, try_timestamp, out);
}

// A node that has properties but no content: the tag reads the empty text.
void store_tagged_empty(Decoder& d, const Properties& props, Value& out) {
  Resolution r = resolve_scalar(d.mode, std::string_view(), ScalarStyle::Plain, props.scalar_tag());
  if (r.kind == ResolutionKind::BigInt) r.kind = ResolutionKind::Str;
  store_scalar(d, r, std::string_view(), false, out);
}

NodeResult decode_alias(Decoder& d, const Properties& props, Value& out) {
  const Token& token = d.current();
  if (props.anchor || props.tag) {
    return std::unexpected(parse_error("an alias node cannot have an anchor or tag", token.span));
  }
  ++d.pos;
  std::string_view name = d.text(token);
  auto entry = d.anchors.find(name);
  if (entry == d.anchors.end()) {
    return std::unexpected(parse_error("unknown alias: *" + std::string(name), token.span));
  }
  AnchoredNode& anchored = entry->second;
  const AnchoredMerges merges = anchored.merges();
  if (!d.late_merges && d.key_depth > 0 && merges.merged_inside) {
    // A key keeps its merge keys unapplied; this copy has them applied.
    d.late_merges_needed = token.span;
    return std::unexpected(parse_error("merge keys to apply after decoding", token.span));
  }
  // Charged before the copy is made, so a bomb fails before it costs memory.
  if (auto charged = charge_copies(d, anchored.cost(), token.span); !charged) {
    return std::unexpected(std::move(charged.error()));
  }
  out = anchored.copy();
  if (merges.holds_markers) ++d.markers_made;
  if (merges.merged_inside) ++d.merges_made;
  if (!d.late_merges && d.key_depth == 0 && merges.holds_markers && merges.defined_in_key) {
    // Made inside a key, its merge keys wait; here they apply.
    ++d.merges_made;
    const std::uint64_t work = with_stack_guard([&] { return apply_value_merge_keys(out); });
    if (auto charged = charge_copies(d, CopyCost{saturated_count(work), 0}, token.span); !charged) {
      return std::unexpected(std::move(charged.error()));
    }
  }
  return true;
}

// No content at the cursor: a tag makes a tagged empty node, an anchor alone
// a null, and without properties there is no node.
NodeResult empty_node(Decoder& d, const Properties& props, Value& out) {
  if (props.tag) {
    store_tagged_empty(d, props, out);
    wrap_in_custom_tag(props, out);
    return true;
  }
  if (!props.anchor) return false;
  out = Value::null();
  return true;
}

template <class Collection>
NodeResult store_collection(std::expected<Collection, LoadError> decoded, Value& out) {
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  out.data.emplace<Collection>(std::move(*decoded));
  return true;
}

// The content of a node, after its properties; false when the token at the
// cursor starts no node and there are no properties to make an empty one.
NodeResult decode_content(Decoder& d, const Properties& props, bool indentless_ok, Value& out) {
  const Token& token = d.current();
  NodeResult stored = true;
  switch (token.kind) {
    case TokenKind::MappingStart: {
      ++d.pos;
      const Span start = token.span;  // decoding may move the token window
      const MergeMarks began = merge_marks(d);
      stored = store_collection(decode_mapping(d, token.flow()), out);
      if (stored) {
        if (auto merged = merge_completed_mapping(d, *out.as_mapping(), began, start); !merged) {
          return std::unexpected(std::move(merged.error()));
        }
      }
      break;
    }
    case TokenKind::SequenceStart:
      ++d.pos;
      stored = store_collection(decode_sequence(d, token.flow()), out);
      break;
    case TokenKind::SequenceEntry:
      if (!indentless_ok) return empty_node(d, props, out);
      stored = store_collection(decode_indentless_sequence(d), out);
      break;
    case TokenKind::Scalar:
      decode_scalar(d, props, out);
      break;
    case TokenKind::Alias:
      return decode_alias(d, props, out);
    default:
      return empty_node(d, props, out);
  }
  if (stored) wrap_in_custom_tag(props, out);
  return stored;
}

NodeResult decode_node_here(Decoder& d, bool indentless_ok, Value& out) {
  for (;;) {
    Properties props;
    while (!d.at_end() && (d.current().kind == TokenKind::Anchor || d.current().kind == TokenKind::Tag)) {
      const Token& token = d.current();
      if (token.kind == TokenKind::Anchor) {
        if (props.anchor) return std::unexpected(parse_error("a node cannot have two anchors", token.span));
        props.anchor = d.text(token);
      } else {
        std::string_view written = d.text(token);
        auto expanded = expand_tag(written, d.tag_handles, token.span);
        if (!expanded) return std::unexpected(std::move(expanded.error()));
        if (auto charged = charge_tag_prefix(d, written.size(), expanded->size(), token.span); !charged) {
          return std::unexpected(std::move(charged.error()));
        }
        props.tag = std::move(*expanded);
      }
      ++d.pos;
    }
    if (d.at_end()) return false;
    TokenKind kind = d.current().kind;
    if (!props.tag && (kind == TokenKind::StreamStart || kind == TokenKind::Directive)) {
      ++d.pos;  // stray marker: read the node after it, without these properties
      continue;
    }
    const std::uint64_t markers_before = d.markers_made;
    const std::uint64_t merges_before = d.merges_made;
    NodeResult stored = decode_content(d, props, indentless_ok, out);
    // Moving `out` into its collection later leaves its buffers in place, so
    // the entry may refer to them.
    if (stored && *stored && props.anchor) {
      AnchoredNode anchored = AnchoredNode::refer_to(out);
      anchored.set_merges({.holds_markers = d.markers_made != markers_before,
                           .merged_inside = d.merges_made != merges_before,
                           .defined_in_key = d.key_depth > 0});
      d.anchors.insert_or_assign(*props.anchor, std::move(anchored));
      ++d.anchors_defined;
    }
    return stored;
  }
}

}  // namespace

std::expected<void, LoadError> charge_copies(Decoder& d, const CopyCost& cost, const Span& span) {
  d.expanded.add(cost);
  if (d.expanded.nodes > kAliasNodeBudget || d.expanded.text_bytes > kAliasTextBudget) {
    return std::unexpected(parse_error(std::string(kAliasBombMessage), span));
  }
  return {};
}

std::expected<void, LoadError> merge_completed_mapping(Decoder& d, Mapping& pairs, const MergeMarks& began,
                                                       const Span& span) {
  if (d.late_merges || d.key_depth > 0 || d.markers_made == began.markers) return {};
  if (std::ranges::none_of(pairs, [](const ValuePair& pair) { return is_merge_marker(pair.key); })) return {};
  ++d.merges_made;
  const std::uint64_t work = d.anchors_defined == began.anchors ? merge_mapping_keys(pairs)
                                                                : merge_finished_mapping(pairs, d.retired);
  return charge_copies(d, CopyCost{saturated_count(work), 0}, span);
}

NodeResult decode_node(Decoder& d, bool indentless_ok, Value& out) {
  if (d.depth >= kMaxNestingDepth) {
    Span span = d.at_end() ? Span{} : d.current().span;
    return std::unexpected(parse_error("maximum nesting depth (" + std::to_string(kMaxNestingDepth) + ") exceeded", span));
  }
  ++d.depth;
  // Checking the stack every eighth level is enough: eight levels of these
  // frames take far less than the guard's red zone.
  NodeResult stored = d.depth % 8 == 1 ? with_stack_guard([&] { return decode_node_here(d, indentless_ok, out); })
                                       : decode_node_here(d, indentless_ok, out);
  --d.depth;
  return stored;
}

}  // namespace quendrile
