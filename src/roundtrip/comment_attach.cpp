// Comment attachment. Rule names refer to docs/comments.md.
#include "roundtrip/comment_attach.hpp"

#include <algorithm>
#include <optional>

#include "core/stack_guard.hpp"
#include "core/whitespace.hpp"
#include "encode/utf8_step.hpp"

namespace quendrile {

namespace {

bool is_blank_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if (!is_unicode_white_space(c)) return false;
      ++i;
      continue;
    }
    const encode::CodePoint point = encode::decode_at(line, i);
    if (!is_unicode_white_space(point.value)) return false;
    i += point.length;
  }
  return true;
}

// Blank lines counted between two lines in constant time: the number of
// blank lines above each line.
class BlankLines {
 public:
  explicit BlankLines(const SourceLines& lines) {
    const std::string_view text = lines.text();
    const std::vector<std::uint32_t>& starts = lines.starts();
    blank_above_.reserve(starts.size() + 1);
    blank_above_.push_back(0);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
      const bool blank = is_blank_line(text.substr(starts[i], end - starts[i]));
      blank_above_.push_back(blank_above_.back() + blank);
    }
  }

  // Blank lines strictly between lines `after` and `before`.
  std::uint32_t between(std::uint32_t after, std::uint32_t before) const {
    if (before <= after + 1) return 0;
    return blank_above_[line_index(before)] - blank_above_[line_index(after + 1)];
  }

 private:
  std::size_t line_index(std::uint32_t line) const { return std::min<std::size_t>(line, blank_above_.size() - 1); }
  std::vector<std::uint32_t> blank_above_;
};

// How the node being visited was introduced: the key line of a block
// mapping value, or the dash of a sequence item.
struct Introducer {
  enum class Kind { None, KeyLine, DashLine } kind = Kind::None;
  std::uint32_t line = 0;    // KeyLine: the key's end line
  std::uint32_t column = 0;  // KeyLine: the key's end column; DashLine: the sequence's column
};

class Attacher {
 public:
  Attacher(const std::vector<ScannedComment>& comments, const SourceLines& lines, const DashLines& dash_lines)
      : comments_(comments), blank_lines_(lines), dash_lines_(dash_lines) {}

  // Visits a node and its subtree; gives the node's content end, computed
  // once here from the children's (bottom-up), never again per ancestor.
  LineColumn visit(YamlNode& node, bool allow_inline, Introducer introducer) {
    const std::uint32_t line = node.span.line;
    count_blank_lines(node);
    take_comments_above(node, introducer);
    consume_line(line);
    const LineColumn end = visit_children(node);
    const std::optional<std::string>& raw = node.comments.raw();
    const std::uint32_t end_line =
        raw ? line + static_cast<std::uint32_t>(std::count(raw->begin(), raw->end(), '\n')) : end.line;
    last_line_ = std::max(last_line_, end_line);
    if (allow_inline) take_trailing_comment(node, end);
    return end;
  }

  // foot rule: what the last document leaves goes to the innermost block
  // collection that encloses it by column.
  void attach_rest_as_foot(YamlNode& last_root) {
    for (; next_ < comments_.size(); ++next_) {
      const ScannedComment& comment = comments_[next_];
      trailing_comment_owner(last_root, comment.span.column).comments.edit_texts().foot.push_back(comment.text);
    }
  }

 private:
  bool pending() const { return next_ < comments_.size(); }
  const ScannedComment& next_comment() const { return comments_[next_]; }

  void consume_line(std::uint32_t line) {
    last_line_ = seen_ ? std::max(last_line_, line) : line;
    seen_ = true;
  }

  // blank-line rule: blank lines above the node or its first head comment,
  // counted from the last line consumed; none before the first.
  void count_blank_lines(YamlNode& node) {
    if (!seen_) return;
    const std::uint32_t line = node.span.line;
    const std::uint32_t first = pending() && next_comment().span.line < line ? next_comment().span.line : line;
    node.comments.blank_before = blank_lines_.between(last_line_, first);
  }

  // The column from which a comment on the introducer's line belongs to
  // this node (just after the ":" or "-"), when it stands on such a line.
  std::optional<std::uint32_t> introducer_column(const Introducer& introducer, const ScannedComment& comment) const {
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
  // head, except the first one after the ":" or "-" that introduces it,
  // which is its inline comment, written before the value.
  void take_comments_above(YamlNode& node, const Introducer& introducer) {
    Comments& comments = node.comments;
    while (pending() && next_comment().span.line < node.span.line) {
      const ScannedComment& comment = next_comment();
      const std::optional<std::uint32_t> after_introducer = introducer_column(introducer, comment);
      if (after_introducer && comment.span.column >= *after_introducer && !comments.inline_comment()) {
        comments.edit_texts().inline_comment = comment.text;
        comments.inline_before_value = true;
        if (!node.anchor && !node.tag) comments.inline_spaces = comment.span.column - *after_introducer;
      } else {
        comments.edit_texts().head.push_back(HeadComment{comment.text, comments.inline_before_value});
      }
      ++next_;
      consume_line(comment.span.line);
    }
  }

  // trailing rule: a comment after the node on its own first line is its
  // inline comment. kept-both rule: when the node already took one from its
  // introducer's line, that one becomes its first head line instead of
  // being dropped.
  void take_trailing_comment(YamlNode& node, LineColumn end) {
    if (!pending()) return;
    const ScannedComment& comment = next_comment();
    if (comment.span.line != node.span.line || comment.span.column <= node.span.column) return;
    Comments& comments = node.comments;
    CommentTexts& texts = comments.edit_texts();
    if (texts.inline_comment) {
      texts.head.insert(texts.head.begin(), HeadComment{std::move(*texts.inline_comment), false});
      comments.inline_before_value = false;
      comments.inline_spaces = 0;
    }
    if (end.line == comment.span.line && end.column < comment.span.column) {
      comments.inline_spaces = comment.span.column - end.column;
    }
    texts.inline_comment = comment.text;
    ++next_;
  }

  LineColumn visit_child(YamlNode& child, bool allow_inline, Introducer introducer) {
    return with_stack_guard([&] { return visit(child, allow_inline, introducer); });
  }

  LineColumn visit_children(YamlNode& node) {
    const LineColumn start{node.span.line, node.span.column};
    if (const auto* scalar = node.as_scalar()) return scalar_content_end(*scalar, node.span);
    std::optional<LineColumn> end;
    const auto extend = [&end](LineColumn child_end) { end = end ? std::max(*end, child_end) : child_end; };
    if (auto* seq = node.as_sequence()) {
      const Introducer dash{Introducer::Kind::DashLine, 0, node.span.column};
      for (YamlNode& item : seq->items) extend(visit_child(item, true, dash));
    } else if (auto* map = node.as_mapping()) {
      for (NodePair& pair : map->pairs) {
        const LineColumn key_end = visit_child(pair.key, false, {});
        extend(key_end);
        set_value_pad(pair.key, key_end, pair.value);
        Introducer introducer;
        if (node.style == CollectionStyle::Block && !pair.key.explicit_key) {
          introducer = {Introducer::Kind::KeyLine, pair.key.end_line, pair.key.end_column};
        }
        extend(visit_child(pair.value, true, introducer));
      }
    }
    return end.value_or(start);
  }

  // value-pad rule: the spacing between a plain key's end and a value on
  // the same line.
  static void set_value_pad(const YamlNode& key, LineColumn key_end, YamlNode& value) {
    const ScalarNode* scalar = key.as_scalar();
    if (!scalar || scalar->style != ScalarStyle::Plain) return;
    if (value.span.line != key_end.line || value.span.column <= key_end.column) return;
    if (value.anchor || value.tag) return;
    value.comments.value_pad = value.span.column - key_end.column - 1;
  }

  static YamlNode& trailing_comment_owner(YamlNode& root, std::uint32_t column) {
    YamlNode* owner = &root;
    for (;;) {
      YamlNode* last = nullptr;
      if (auto* seq = owner->as_sequence(); seq && !seq->items.empty()) last = &seq->items.back();
      if (auto* map = owner->as_mapping(); map && !map->pairs.empty()) last = &map->pairs.back().value;
      if (!last || last->style != CollectionStyle::Block || last->span.column > column) return *owner;
      const auto* seq = last->as_sequence();
      const auto* map = last->as_mapping();
      if (!(seq && !seq->items.empty()) && !(map && !map->pairs.empty())) return *owner;
      owner = last;
    }
  }

  const std::vector<ScannedComment>& comments_;
  BlankLines blank_lines_;
  const DashLines& dash_lines_;
  bool seen_ = false;
  std::uint32_t last_line_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

void attach_comments(std::vector<YamlNode>& roots, const std::vector<ScannedComment>& comments,
                     const SourceLines& lines, const DashLines& dash_lines) {
  if (roots.empty()) return;
  Attacher attacher(comments, lines, dash_lines);
  for (YamlNode& root : roots) {
    with_stack_guard([&] { attacher.visit(root, true, {}); });
  }
  attacher.attach_rest_as_foot(roots.back());
}

}  // namespace quendrile
