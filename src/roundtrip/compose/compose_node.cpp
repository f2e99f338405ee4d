// One node: its properties, its content and its positions.
#include <algorithm>
#include <string>
#include <utility>

#include "core/code_points.hpp"
#include "core/stack_guard.hpp"
#include "roundtrip/compose/composer_state.hpp"

namespace quendrile {

namespace {

std::unexpected<ScanError> fail(std::string message, const Span& span) {
  return std::unexpected(ScanError{std::move(message), span});
}

// Where a property or alias token ends: after its text in the input.
std::uint32_t token_text_end(const Token& token) {
  if (token.text_owned) return token.span.offset + token.text_size;
  return std::max(token.span.offset, token.text_offset + token.text_size);
}

// Reads the anchor and tag tokens at the cursor into the pending
// properties; a later tag replaces an earlier one. Inlined: the node loop
// passes here for every node, with the token it goes on to read.
[[gnu::always_inline]] inline ComposeStatus read_properties(Composer& c) {
  while (!c.at_end()) {
    const Token token = c.current();
    if (token.kind == TokenKind::Tag) {
      const std::string_view tag = c.text_of(token);
      if (auto handle = split_tag_handle(tag); handle && !c.tag_handles.contains(*handle)) {
        return fail("undefined tag handle: " + std::string(*handle), token.span);
      }
      c.pending_tag = tag;
    } else if (token.kind == TokenKind::Anchor) {
      if (c.pending_anchor) return fail("a node cannot have two anchors", token.span);
      c.pending_anchor = c.text_of(token);
    } else {
      break;
    }
    if (c.pending_end == 0) c.pending_start = token.span;
    c.pending_end = std::max(c.pending_end, token_text_end(token));
    ++c.cursor;
  }
  return {};
}

// The line and character column of `end`, counted from the node's start
// through its own source text only: a text of many nodes on one long line
// is never rescanned. A plain scalar whose text is its source verbatim
// holds no line break, so only its characters are counted.
void set_source_end(Composer& c, YamlNode& node, const Token& token) {
  const std::uint32_t start = node.span.offset;
  const std::uint32_t end =
      std::max(start, std::min<std::uint32_t>(token.end_offset, static_cast<std::uint32_t>(c.text.size())));
  const std::string_view source = c.text.substr(start, end - start);
  node.end_offset = end;
  if (token.style == ScalarStyle::Plain && !token.text_owned) {
    node.end_line = node.span.line;
    node.end_column = node.span.column + count_code_points(source);
    return;
  }
  std::uint32_t line = node.span.line;
  std::size_t line_start = std::string_view::npos;  // within `source`; npos: the node's own line
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char ch = source[i];
    if (ch != '\n' && ch != '\r') continue;
    if (ch == '\r' && i + 1 < source.size() && source[i + 1] == '\n') ++i;
    ++line;
    line_start = i + 1;
  }
  node.end_line = line;
  node.end_column = line_start == std::string_view::npos ? node.span.column + count_code_points(source)
                                                         : count_code_points(source.substr(line_start));
}

void compose_scalar(Composer& c, const Token& token, YamlNode& out) {
  ++c.cursor;
  out.kind.emplace<ScalarNode>(ScalarNode{std::string(c.text_of(token)), token.style});
  set_source_end(c, out, token);
  const bool block = token.style == ScalarStyle::Literal || token.style == ScalarStyle::Folded;
  if (block && token.span.offset < token.end_offset) {
    out.comments.edit_texts().raw.emplace(raw_block_scalar_text(c.text, token.span.offset, token.end_offset));
  }
}

ComposeStatus check_alias(Composer& c, const Token& token, bool has_properties) {
  if (has_properties) return fail("an alias node cannot have an anchor or tag", token.span);
  const std::string_view name = c.text_of(token);
  if (!c.anchor_names.contains(name)) return fail("unknown alias: *" + std::string(name), token.span);
  return {};
}

// Where a block mapping starts. The scanner places the MappingStart and Key it
// inserts before an implicit key at the key's column but at the offset of
// its ":"; the key's first token (a property or its content) carries the
// position of both, so slices of the source agree with lines and columns.
Span block_mapping_start(Composer& c) {
  const Token start = c.current();
  const std::uint32_t key = c.cursor + 1;
  if (start.flow() || !c.peek(key + 1)) return start.span;
  const Token& key_token = *c.peek(key);
  if (key_token.kind != TokenKind::Key || key_token.is_explicit()) return start.span;
  return c.peek(key + 1)->span;
}

// The comment attachment of an empty node with properties, which stand
// from `start` to `end` in the text; the last of them is the token before
// the cursor. Out of line: it is rare, and the node loop stays small.
[[gnu::noinline]] LineColumn attach_properties_only(Composer& c, const NodeContext& context, YamlNode& out,
                                                    const Span& start, std::uint32_t end) {
  const Span& last = c.previous().span;
  const std::uint32_t last_end = std::max(last.offset, std::min<std::uint32_t>(end, c.text.size()));
  const LineColumn end_at{last.line, last.column + count_code_points(c.text.substr(last.offset, last_end - last.offset))};
  return c.attacher.properties_only(out, context.introducer, start, end_at, context.allow_inline);
}

enum class Content : std::uint8_t { None, Empty, Scalar, Alias, Mapping, Sequence, Indentless };

// The node's whole source text (docs/writeback.md): its properties, and its
// content through the closing bracket of a flow collection, the name of an
// alias, the kept body of a block scalar. A flow collection also ends just
// past that bracket, so that its end position and offset give its exact
// text as users read them (annotated ends, range()); its children end
// before it.
void set_source_range(const Composer& c, YamlNode& node, Content content, std::optional<std::uint32_t> properties,
                      std::uint32_t properties_end) {
  std::uint32_t end = node.source_end;  // children's, for a collection
  if (content == Content::Scalar) {
    const std::optional<CompactText>& raw = node.comments.raw();
    end = raw ? node.span.offset + static_cast<std::uint32_t>(raw->size()) : node.end_offset;
  } else if (content == Content::Alias) {
    end = token_text_end(c.previous());
  } else if (node.style == CollectionStyle::Flow && c.cursor > 0) {
    const Token& close = c.previous();
    if (close.kind == TokenKind::MappingEnd || close.kind == TokenKind::SequenceEnd) {
      end = close.span.offset + 1;
      node.end_offset = end;
      node.end_line = close.span.line;
      node.end_column = close.span.column + 1;
    }
  }
  node.source_start = properties.value_or(node.span.offset);
  node.source_end = std::max({end, properties_end, node.span.offset});
  if (content == Content::Empty) node.source_end = properties_end;
}

// What the token at the cursor makes, given the properties before it.
Content content_at(const Token& token, bool indentless_ok, bool has_properties) {
  switch (token.kind) {
    case TokenKind::MappingStart: return Content::Mapping;
    case TokenKind::SequenceStart: return Content::Sequence;
    case TokenKind::Scalar: return Content::Scalar;
    case TokenKind::Alias: return Content::Alias;
    case TokenKind::SequenceEntry:
      if (indentless_ok) return Content::Indentless;
      break;
    default:
      break;
  }
  // No content here: properties alone make an empty node, which leaves the
  // token to the enclosing collection.
  return has_properties ? Content::Empty : Content::None;
}

NodeComposed compose_node_inner(Composer& c, bool indentless_ok, const NodeContext& context, YamlNode& out,
                                LineColumn* content_end) {
  // Stray markers are passed over: the node is what follows, without the
  // properties read before them.
  for (;;) {
    if (auto ok = read_properties(c); !ok) return std::unexpected(std::move(ok.error()));
    if (c.at_end()) return false;
    const TokenKind kind = c.current().kind;
    if (kind != TokenKind::StreamStart && kind != TokenKind::Directive) break;
    c.pending_tag.reset();
    c.pending_anchor.reset();
    c.pending_end = 0;
    ++c.cursor;
  }
  const std::optional<std::string_view> tag = std::exchange(c.pending_tag, std::nullopt);
  const std::optional<std::string_view> anchor = std::exchange(c.pending_anchor, std::nullopt);
  const Span properties_start = c.pending_start;
  const std::uint32_t properties_end = std::exchange(c.pending_end, 0);
  const Token token = c.current();
  const Content content = content_at(token, indentless_ok, tag || anchor);
  if (content == Content::None) return false;
  if (content == Content::Alias) {
    if (auto ok = check_alias(c, token, tag || anchor); !ok) return std::unexpected(std::move(ok.error()));
    ++c.cursor;
    out.kind.emplace<AliasNode>(AliasNode{std::string(c.text_of(token))});
  }
  out.span = content == Content::Mapping ? block_mapping_start(c) : token.span;
  // properties-only rule (docs/comments.md); a flow entry that may become
  // a key settles later, where it stands by its span.
  const bool stands_at_properties = content == Content::Empty && !context.deferred;
  if (anchor) out.edit_properties().anchor.emplace(*anchor);
  if (tag) out.edit_properties().tag.emplace(*tag);

  ComposeStatus children;
  switch (content) {
    case Content::Mapping:
      ++c.cursor;
      out.style = token.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
      out.kind.emplace<MappingNode>();
      c.attacher.open(out, context.introducer);
      children = compose_mapping(c, token.flow(), out);
      break;
    case Content::Sequence:
      ++c.cursor;
      out.style = token.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
      out.kind.emplace<SequenceNode>();
      c.attacher.open(out, context.introducer);
      children = compose_sequence(c, token.flow(), out);
      break;
    case Content::Indentless:
      out.kind.emplace<SequenceNode>();
      c.attacher.open(out, context.introducer);
      children = compose_indentless_sequence(c, out);
      break;
    case Content::Scalar:
      compose_scalar(c, token, out);
      c.attacher.open(out, context.introducer);
      break;
    default:  // an alias or an empty node
      if (!stands_at_properties) c.attacher.open(out, context.introducer);
      break;
  }
  if (!children) return std::unexpected(std::move(children.error()));
  if (!out.as_scalar()) set_end_from_children(out);
  set_source_range(c, out, content, properties_end != 0 ? std::optional(properties_start.offset) : std::nullopt,
                   properties_end);
  // Recorded after the content, so an alias inside the node to its own
  // anchor is unknown; a redefinition later in the document is accepted.
  if (anchor) c.anchor_names.emplace(*anchor);
  const LineColumn end = stands_at_properties
                             ? attach_properties_only(c, context, out, properties_start, properties_end)
                             : c.attacher.finish(out);
  if (!context.deferred && !stands_at_properties) c.attacher.settle(out, end, context.allow_inline);
  if (content_end) *content_end = end;
  return true;
}

}  // namespace

// A collection, a sequence without brackets, or an empty node ends where
// its latest-ending child does, or where it starts; the children's
// positions are known, so nothing is counted again.
void set_end_from_children(YamlNode& node) {
  const YamlNode* latest = nullptr;
  const auto take_later = [&latest](const YamlNode& child) {
    if (!latest || child.end_offset > latest->end_offset) latest = &child;
  };
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items) take_later(item);
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs) {
      take_later(pair.key);
      take_later(pair.value);
    }
  }
  if (!latest) {
    node.end_offset = node.span.offset;
    node.end_line = node.span.line;
    node.end_column = node.span.column;
    node.source_end = node.span.offset;
    return;
  }
  // A collection with entries holds at least its first character ("-",
  // "[", "{" or a key's), even when its entries are empty.
  node.source_end = node.span.offset + 1;
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items) node.source_end = std::max(node.source_end, item.source_end);
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs) {
      // An empty key stands at its ":" or "?", which is the mapping's text.
      const bool indicator_key = pair.key.is_null() && pair.key.source_start == pair.key.source_end;
      const std::uint32_t key_end = indicator_key ? pair.key.source_start + 1 : pair.key.source_end;
      node.source_end = std::max({node.source_end, key_end, pair.value.source_end});
    }
  }
  node.end_offset = latest->end_offset;
  node.end_line = latest->end_line;
  node.end_column = latest->end_column;
}

NodeComposed compose_node(Composer& c, bool indentless_ok, const NodeContext& context, YamlNode& out,
                          LineColumn* content_end) {
  if (c.depth + 1 > kMaxComposeDepth) {
    const Span span = c.at_end() ? Span{} : c.current().span;
    return fail("maximum nesting depth (" + std::to_string(kMaxComposeDepth) + ") exceeded", span);
  }
  ++c.depth;
  NodeComposed composed =
      with_stack_guard([&] { return compose_node_inner(c, indentless_ok, context, out, content_end); });
  --c.depth;
  return composed;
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
