// Comment attachment. Rule names refer to docs/comments.md.
#include "roundtrip/compose/comment_attach.hpp"

#include <algorithm>

#include "core/whitespace.hpp"
#include "encode/utf8_step.hpp"
#include "roundtrip/source/source_lines.hpp"

namespace quendrile {

namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

bool is_blank_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const encode::CodePoint point = encode::decode_at(line, i);
    if (!is_unicode_white_space(point.value)) return false;
    i += point.length;
  }
  return true;
}

// Where the line holding `offset` begins.
std::size_t line_start_before(std::string_view text, std::size_t offset) {
  while (offset > 0 && !is_line_break(text[offset - 1])) --offset;
  return offset;
}

bool is_collection(const YamlNode& node) { return node.as_sequence() || node.as_mapping(); }

}  // namespace

void CommentAttacher::consume_line(std::uint32_t line) {
  last_line_ = seen_ ? std::max(last_line_, line) : line;
  seen_ = true;
}

// Reads the lines between backwards from a position on the later one. Each
// line is read at most once over a whole composition: the range starts
// past the last line consumed, which then moves past it.
std::uint32_t CommentAttacher::blank_lines_between(std::uint32_t after, std::uint32_t before,
                                                   std::uint32_t offset_on_before) const {
  if (before <= after + 1) return 0;
  std::uint32_t blank = 0;
  std::size_t line_start = line_start_before(text_, std::min<std::size_t>(offset_on_before, text_.size()));
  for (std::uint32_t line = before - 1; line > after && line_start > 0; --line) {
    std::size_t end = line_start - 1;  // the break ending this line
    if (end > 0 && text_[end] == '\n' && text_[end - 1] == '\r') --end;
    line_start = line_start_before(text_, end);
    blank += is_blank_line(text_.substr(line_start, end - line_start));
  }
  return blank;
}

// blank-line rule: blank lines above the node or its first head comment,
// counted from the last line consumed; none before the first.
void CommentAttacher::count_blank_lines(YamlNode& node) {
  if (!seen_) return;
  const bool comment_first = pending() && next_comment().span.line < node.span.line;
  const Span& first = comment_first ? next_comment().span : node.span;
  node.comments.set_blank_before(blank_lines_between(last_line_, first.line, first.offset));
}

// The column from which a comment on the introducer's line belongs to the
// node (just after the ":" or "-"), when it stands on such a line.
std::optional<std::uint32_t> CommentAttacher::introducer_column(const Introducer& introducer,
                                                                const ScannedComment& comment) const {
  switch (introducer.kind) {
    case Introducer::Kind::KeyLine:
      if (comment.span.line == introducer.line) return introducer.column + 1;
      break;
    case Introducer::Kind::DashLine:
      if (dash_lines_.contains(comment.span.line, introducer.column)) return introducer.column + 1;
      break;
    case Introducer::Kind::None:
      break;
  }
  return std::nullopt;
}

// head rule and introducer rule: comments on lines above the node are its
// head, except the first one after the ":" or "-" that introduces it, which
// is its inline comment, written before the value. Its spacing is measured
// here; settle counts it again from the properties' end for a node with an
// anchor or tag, once the node is known (the one-pair mapping that may adopt
// this node has none).
// first-item-head rule: a block sequence that is a block mapping's value
// leaves the lines below its key's line to its first item, as one that is
// an item does those below the comment on its dash's line.
void CommentAttacher::take_comments_above(YamlNode& node, const Introducer& introducer) {
  Comments& comments = node.comments;
  while (pending() && next_comment().span.line < node.span.line) {
    const ScannedComment& comment = next_comment();
    const std::optional<std::uint32_t> after_introducer = introducer_column(introducer, comment);
    if (after_introducer && comment.span.column >= *after_introducer && !comments.inline_comment()) {
      comments.edit_texts().inline_comment = comment.text;
      comments.inline_before_value = true;
      comments.set_inline_spaces(comment.span.column - *after_introducer);
    } else if ((introducer.kind == Introducer::Kind::KeyLine || comments.inline_before_value) &&
               node.as_sequence() && node.style == CollectionStyle::Block) {
      return;
    } else {
      comments.edit_texts().edit_head().push_back(HeadComment{comment.text, comments.inline_before_value});
    }
    ++next_;
    consume_line(comment.span.line);
  }
}

void CommentAttacher::open(YamlNode& node, const Introducer& introducer) {
  count_blank_lines(node);
  if (pending()) take_comments_above(node, introducer);
  consume_line(node.span.line);
  if (is_collection(node)) open_collections_.emplace_back();
}

void CommentAttacher::extend_parent(LineColumn end) {
  if (open_collections_.empty()) return;
  std::optional<LineColumn>& parent = open_collections_.back();
  parent = parent ? std::max(*parent, end) : end;
}

LineColumn CommentAttacher::finish(const YamlNode& node) {
  const LineColumn start{node.span.line, node.span.column};
  LineColumn end = start;
  std::uint32_t end_line;
  if (is_collection(node)) {
    end = open_collections_.back().value_or(start);
    open_collections_.pop_back();
    end_line = end.line;
  } else if (const ScalarNode* scalar = node.as_scalar()) {
    // A plain or quoted scalar on one source line ends where its source
    // text does, past a closing quote: its end position is its content end.
    const bool one_line = scalar->style != ScalarStyle::Literal && scalar->style != ScalarStyle::Folded &&
                          node.end_line == node.span.line;
    end = one_line ? LineColumn{node.end_line, node.end_column} : scalar_content_end(*scalar, node.span);
    end_line = end.line;
    if (scalar->style == ScalarStyle::Literal || scalar->style == ScalarStyle::Folded) {
      if (const std::optional<CompactText>& raw = node.comments.raw()) {
        // The empty lines after a body that does not keep them are no part
        // of its value: they are the next node's blank lines.
        const std::string_view text(*raw);
        const std::size_t value_end = source_lines::block_value_end(text, 0, text.size());
        const std::string_view lines = value_end < text.size() ? text.substr(0, value_end - 1) : text;
        end_line = node.span.line + static_cast<std::uint32_t>(std::count(lines.begin(), lines.end(), '\n'));
      }
    }
  } else {
    end_line = end.line;
  }
  last_line_ = std::max(last_line_, end_line);
  extend_parent(end);
  return end;
}

// trailing rule: a comment after the node on its own first line is its
// inline comment. kept-both rule: when the node already took one from its
// introducer's line, that one becomes its first head line instead of being
// dropped.
// Between a node's text and a comment that trails it stand white space and
// at most the "," after a flow entry: a comment after a closing bracket
// belongs to the collection that bracket closes.
bool CommentAttacher::only_separator_between(std::uint32_t node_end, std::uint32_t comment_start) const {
  if (node_end >= comment_start || comment_start > text_.size()) return true;
  bool comma = false;
  for (const char ch : text_.substr(node_end, comment_start - node_end)) {
    if (ch == ',' && !comma) {
      comma = true;
    } else if (ch != ' ' && ch != '\t') {
      return false;
    }
  }
  return true;
}

void CommentAttacher::take_trailing_comment(YamlNode& node, LineColumn end) {
  const ScannedComment& comment = next_comment();
  if (comment.span.line != node.span.line || comment.span.column <= node.span.column) return;
  // An empty node's position is a convention (the next token, or zero).
  if (node.source_start < node.source_end && !only_separator_between(node.source_end, comment.span.offset)) return;
  Comments& comments = node.comments;
  CommentTexts& texts = comments.edit_texts();
  if (texts.inline_comment) {
    std::vector<HeadComment>& head = texts.edit_head();
    head.insert(head.begin(), HeadComment{*texts.inline_comment, false});
    comments.inline_before_value = false;
    comments.set_inline_spaces(0);
  }
  if (node.source_start >= node.source_end) {
    // An empty node's position is a convention: its spacing is the blanks
    // before the "#" (after a ":" or "-"), not a distance from that place.
    std::uint32_t blanks = 0;
    while (blanks < comment.span.offset && (text_[comment.span.offset - blanks - 1] == ' ' ||
                                            text_[comment.span.offset - blanks - 1] == '\t')) {
      ++blanks;
    }
    comments.set_inline_spaces(blanks);
  } else if (end.line == comment.span.line && end.column < comment.span.column) {
    comments.set_inline_spaces(comment.span.column - end.column);
  }
  texts.inline_comment = comment.text;
  ++next_;
}

// The comments scanned a window at a time may not yet reach the one that
// trails the node: scanning goes on past the separators after the node's
// text, or for an empty node past the end of its line, where such a comment
// would start.
void CommentAttacher::scan_trailing_candidates(const YamlNode& node) {
  if (comments_.scanned_past(node.span.line)) return;
  std::uint32_t after = UINT32_MAX;
  if (node.source_start < node.source_end) {
    if (node.source_end != separators_from_) {
      separators_from_ = node.source_end;
      separators_end_ = node.source_end;
      while (separators_end_ < text_.size() &&
             (text_[separators_end_] == ' ' || text_[separators_end_] == '\t' || text_[separators_end_] == ',')) {
        ++separators_end_;
      }
    }
    after = separators_end_;
  }
  comments_.scan_past(node.span.line, after);
}

// introducer rule: the blanks between a value's properties and the comment
// after them on its key's or dash's line, where the properties begin at
// `start`; 0 where none is found there.
std::uint32_t CommentAttacher::blanks_after_properties(std::size_t start) const {
  const std::size_t hash = source_lines::past_properties(text_, start);
  if (hash == start || hash >= text_.size() || text_[hash] != '#') return 0;
  return static_cast<std::uint32_t>(hash - (text_.find_last_not_of(" \t", hash - 1) + 1));
}

void CommentAttacher::settle(YamlNode& node, LineColumn end, bool allow_inline) {
  // introducer rule: the spacing of a comment after a value's properties is
  // counted from their end.
  if (node.comments.inline_before_value && (node.anchor() || node.tag())) {
    node.comments.set_inline_spaces(blanks_after_properties(node.source_start));
  }
  if (!allow_inline) return;
  if (!pending()) scan_trailing_candidates(node);
  if (pending()) take_trailing_comment(node, end);
}

LineColumn CommentAttacher::leaf(YamlNode& node, const Introducer& introducer, bool allow_inline) {
  open(node, introducer);
  const LineColumn end = finish(node);
  settle(node, end, allow_inline);
  return end;
}

// properties-only rule: an empty node's span is the token after it, but
// for comments one with properties stands where they do, so the comment
// lines between them and that token are the next node's, as they are below
// an empty node without properties. The steps read a node's place from its
// span: it is that place while they run.
LineColumn CommentAttacher::properties_only(YamlNode& node, const Introducer& introducer, const Span& start,
                                            LineColumn end, bool allow_inline) {
  const Span next_token = std::exchange(node.span, start);
  open(node, introducer);
  last_line_ = std::max(last_line_, end.line);
  extend_parent(end);
  settle(node, end, allow_inline);
  node.span = next_token;
  return end;
}

void CommentAttacher::adopt(YamlNode& mapping, YamlNode& key, LineColumn key_end) {
  Comments& from = key.comments;
  Comments& to = mapping.comments;
  to.set_blank_before(from.blank_before());
  from.set_blank_before(0);
  to.set_inline_spaces(from.inline_spaces());
  from.set_inline_spaces(0);
  to.inline_before_value = from.inline_before_value;
  from.inline_before_value = false;
  if (from.texts) {
    CommentTexts& texts = to.edit_texts();
    if (!from.texts->head().empty()) {
      texts.edit_head() = std::move(from.texts->edit_head());
      from.texts->edit_head().clear();
    }
    texts.inline_comment = std::exchange(from.texts->inline_comment, std::nullopt);
  }
  open_collections_.emplace_back(key_end);
}

// value-pad rule: the spacing between a plain key's end and a value on the
// same line, unless the value begins with properties.
void CommentAttacher::set_value_pad(const YamlNode& key, LineColumn key_end, YamlNode& value) {
  const ScalarNode* scalar = key.as_scalar();
  if (!scalar || scalar->style != ScalarStyle::Plain) return;
  if (value.span.line != key_end.line || value.span.column <= key_end.column) return;
  if (value.anchor() || value.tag()) return;
  value.comments.set_value_pad(value.span.column - key_end.column - 1);
}

// foot rule: what the last document leaves goes to the innermost block
// collection that encloses it by column, descending through last children.
void CommentAttacher::attach_rest_as_foot(YamlNode& last_root) {
  for (; pending(); ++next_) {
    const ScannedComment& comment = next_comment();
    YamlNode* owner = &last_root;
    for (;;) {
      YamlNode* last = nullptr;
      if (auto* seq = owner->as_sequence(); seq && !seq->items.empty()) last = &seq->items.back();
      if (auto* map = owner->as_mapping(); map && !map->pairs.empty()) last = &map->pairs.back().value;
      if (!last || last->style != CollectionStyle::Block || last->span.column > comment.span.column) break;
      const auto* seq = last->as_sequence();
      const auto* map = last->as_mapping();
      if (!(seq && !seq->items.empty()) && !(map && !map->pairs.empty())) break;
      owner = last;
    }
    owner->comments.edit_texts().edit_foot().push_back(comment.text);
  }
}

}  // namespace quendrile
