// One node: its properties, its content and its positions.
#include <string>
#include <utility>

#include "core/stack_guard.hpp"
#include "roundtrip/composer_state.hpp"

namespace quendrile {

namespace {

std::unexpected<ScanError> fail(std::string message, const Span& span) {
  return std::unexpected(ScanError{std::move(message), span});
}

// Reads the anchor and tag tokens at the cursor into the pending
// properties; a later tag replaces an earlier one.
ComposeStatus read_properties(Composer& c) {
  while (!c.at_end()) {
    const Token& token = c.current();
    if (token.kind == TokenKind::Tag) {
      const std::string_view tag = c.text(token);
      if (auto handle = split_tag_handle(tag); handle && !c.tag_handles.contains(*handle)) {
        return fail("undefined tag handle: " + std::string(*handle), token.span);
      }
      c.pending_tag = tag;
    } else if (token.kind == TokenKind::Anchor) {
      if (c.pending_anchor) return fail("a node cannot have two anchors", token.span);
      c.pending_anchor = c.text(token);
    } else {
      break;
    }
    ++c.cursor;
  }
  return {};
}

void compose_scalar(Composer& c, const Token& token, YamlNode& out) {
  ++c.cursor;
  out.kind.emplace<ScalarNode>(ScalarNode{std::string(c.text(token)), token.style});
  set_end_position(c, out, &token);
  const bool block = token.style == ScalarStyle::Literal || token.style == ScalarStyle::Folded;
  if (block && token.span.offset < token.end_offset) {
    out.comments.edit_texts().raw.emplace(raw_block_scalar_text(c.list.input, token.span.offset, token.end_offset));
  }
}

NodeComposed compose_alias(Composer& c, const Token& token, bool has_properties, YamlNode& out) {
  if (has_properties) return fail("an alias node cannot have an anchor or tag", token.span);
  std::string_view name = c.text(token);
  if (!c.anchor_names.contains(name)) return fail("unknown alias: *" + std::string(name), token.span);
  ++c.cursor;
  out.kind.emplace<AliasNode>(AliasNode{std::string(name)});
  out.span = token.span;
  set_end_position(c, out, nullptr);
  return true;
}

// Where a block mapping starts. The scanner places the MappingStart and Key it
// inserts before an implicit key at the key's column but at the offset of
// its ":"; the key's first token (a property or its content) carries the
// position of both, so slices of the source agree with lines and columns.
Span block_mapping_start(const Composer& c) {
  const Token& start = c.current();
  const std::uint32_t key = c.cursor + 1;
  if (start.flow() || key + 1 >= c.tokens.size()) return start.span;
  const Token& key_token = c.tokens[key];
  if (key_token.kind != TokenKind::Key || key_token.is_explicit()) return start.span;
  return c.tokens[key + 1].span;
}

NodeComposed compose_node_inner(Composer& c, bool indentless_ok, YamlNode& out) {
  for (;;) {
    if (auto ok = read_properties(c); !ok) return std::unexpected(std::move(ok.error()));
    if (c.at_end()) return false;
    const std::optional<std::string_view> tag = std::exchange(c.pending_tag, std::nullopt);
    const std::optional<std::string_view> anchor = std::exchange(c.pending_anchor, std::nullopt);
    const Token& token = c.current();
    Span start = token.span;
    ComposeStatus content;
    switch (token.kind) {
      case TokenKind::StreamStart:
      case TokenKind::Directive:
        // A stray marker: the node is what follows, without these properties.
        ++c.cursor;
        continue;
      case TokenKind::MappingStart:
        start = block_mapping_start(c);
        ++c.cursor;
        out.style = token.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
        content = compose_mapping(c, token.flow(), out.kind.emplace<MappingNode>().pairs);
        break;
      case TokenKind::SequenceStart:
        ++c.cursor;
        out.style = token.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
        content = compose_sequence(c, token.flow(), out.kind.emplace<SequenceNode>().items);
        break;
      case TokenKind::Scalar:
        compose_scalar(c, token, out);
        break;
      case TokenKind::Alias:
        return compose_alias(c, token, tag || anchor, out);
      case TokenKind::SequenceEntry:
        if (indentless_ok) {
          content = compose_indentless_sequence(c, out.kind.emplace<SequenceNode>().items);
          break;
        }
        [[fallthrough]];
      default:
        // No content here: properties alone make an empty node, which
        // leaves the token to the enclosing collection.
        if (!tag && !anchor) return false;
        break;
    }
    if (!content) return std::unexpected(std::move(content.error()));
    out.span = start;
    if (!out.as_scalar()) set_end_position(c, out, nullptr);
    // Recorded after the content, so an alias inside the node to its own
    // anchor is unknown.
    if (anchor) {
      c.anchor_names.emplace(*anchor);
      out.anchor.emplace(*anchor);
    }
    if (tag) out.tag.emplace(*tag);
    return true;
  }
}

void take_later_end(const YamlNode*& latest, const YamlNode& child) {
  if (!latest || child.end_offset > latest->end_offset) latest = &child;
}

}  // namespace

NodeComposed compose_node(Composer& c, bool indentless_ok, YamlNode& out) {
  if (c.depth + 1 > kMaxComposeDepth) {
    const Span span = c.at_end() ? Span{} : c.current().span;
    return fail("maximum nesting depth (" + std::to_string(kMaxComposeDepth) + ") exceeded", span);
  }
  ++c.depth;
  NodeComposed composed = with_stack_guard([&] { return compose_node_inner(c, indentless_ok, out); });
  --c.depth;
  return composed;
}

YamlNode null_node_at(const Span& span) {
  YamlNode node;
  node.span = span;
  node.end_offset = span.offset;
  node.end_line = span.line;
  node.end_column = span.column;
  return node;
}

void set_end_position(Composer& c, YamlNode& node, const Token* scalar_token) {
  if (scalar_token) {
    const LineColumn end = c.lines.position(scalar_token->end_offset);
    node.end_offset = scalar_token->end_offset;
    node.end_line = end.line;
    node.end_column = end.column;
    return;
  }
  // A collection ends where its latest-ending child does; the children's
  // positions are already known, so nothing is counted again.
  const YamlNode* latest = nullptr;
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items) take_later_end(latest, item);
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs) {
      take_later_end(latest, pair.key);
      take_later_end(latest, pair.value);
    }
  }
  if (!latest) {
    node.end_offset = node.span.offset;
    node.end_line = node.span.line;
    node.end_column = node.span.column;
    return;
  }
  node.end_offset = latest->end_offset;
  node.end_line = latest->end_line;
  node.end_column = latest->end_column;
}

std::string_view raw_block_scalar_text(std::string_view text, std::uint32_t start, std::uint32_t end) {
  std::string_view slice = text.substr(start, end - start);
  if (end >= text.size()) return slice;
  // Indentation of the line that follows belongs to that line.
  const std::size_t last_break = slice.find_last_of("\n\r");
  if (last_break == std::string_view::npos) return slice;
  if (slice.find_first_not_of(" \t", last_break + 1) != std::string_view::npos) return slice;
  return slice.substr(0, last_break + 1);
}

}  // namespace quendrile
