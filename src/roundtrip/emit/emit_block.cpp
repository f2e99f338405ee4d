#include "core/stack_guard.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/emit/emit_shapes.hpp"

// Block mappings and sequences of the NodeEmitter, and where each comment of
// their entries goes. docs/emitter.md names the rules cited here.
namespace quendrile {
namespace {

using emit_shapes::is_block_scalar;
using emit_shapes::kMaxImplicitKeyBytes;

bool is_non_empty_block(const YamlNode& node, NodeType type) {
  return node.type() == type && emit_shapes::is_non_empty_block(node);
}

// The source indentation of a mapping's entries, read from an implicit key
// of a loaded mapping.
std::optional<std::int64_t> source_column_of_key(const YamlNode& mapping, const YamlNode& key) {
  if (mapping.synthetic || key.synthetic || key.explicit_key) return std::nullopt;
  return key.span.column;
}

}  // namespace

// An empty value leaves nothing after the colon or dash but its comment: a
// loaded empty node stays empty under every null style, a synthetic null only
// under Default.
bool NodeEmitter::writes_nothing(const YamlNode& node) const {
  if (node.source()) return false;
  if (node.is_null()) return !node.synthetic || settings_.null_style == encode::NullStyle::Default;
  const auto* scalar = node.as_scalar();
  return scalar && scalar->style == ScalarStyle::Plain && scalar->text.empty();
}

bool NodeEmitter::is_empty_value(const YamlNode& node) const {
  return !emit_shapes::has_head(node.comments) && writes_nothing(node);
}

// Rule compact-first: a nested collection shares its parent's dash line
// only when nothing of its own or of its first entry needs a line above that
// entry (head comments, blank lines) or at the end of the dash line.
bool NodeEmitter::may_share_dash_line(const YamlNode& collection) const {
  if (emit_shapes::has_inline(collection.comments) || collection.comments.inline_before_value) return false;
  const YamlNode& first = collection.as_sequence() ? collection.as_sequence()->items.front()
                                                   : collection.as_mapping()->pairs.front().key;
  return !emit_shapes::has_head(first.comments) && first.comments.blank_before() == 0;
}

// Blank lines, head comments (all, or only those above the dash when the
// item's value follows on a later line), indentation.
void NodeEmitter::emit_entry_lead(const YamlNode& node, std::uint32_t n, bool skip_below_introducer) {
  // Rule kept-lines: a block scalar with keep chomping takes every empty
  // line after it as its own. Rule raw-empty-lines: the raw text of one
  // that does not wrote the first of the node's blank lines.
  std::uint32_t blank = node.comments.blank_before();
  if (raw_empty_lines_end_ == out_.size()) blank -= std::min(blank, raw_empty_lines_);
  if (kept_block_end_ != out_.size()) out_.append(blank, '\n');
  // An included root's head lines begin its own file (rule file-of-a-node).
  const bool heads_elsewhere = node.source() && value_source(*node.source()).target_file_id;
  if (emit_shapes::has_head(node.comments) && !heads_elsewhere && !emit_loaded_head(node, n, skip_below_introducer)) {
    const std::vector<HeadComment>& heads = node.comments.head();
    for (std::size_t i = emit_edited_head_after_empty_value(node, n) ? 1 : 0; i < heads.size(); ++i) {
      if (skip_below_introducer && node.comments.inline_before_value && heads[i].below_introducer) continue;
      emit_comment_line(heads[i].text, n);
    }
  }
  out_.append(n, ' ');
}

// Only the last entry of a collection comes before the comment lines that
// follow it: its foot (written at its column) and those below it.
std::optional<std::uint32_t> NodeEmitter::comments_below_last(const YamlNode& collection, std::uint32_t n) const {
  if (!emit_shapes::has_foot(collection.comments)) return comment_column_below_;
  return std::max(comment_column_below_.value_or(0), n);
}

void NodeEmitter::emit_block_mapping(const YamlNode& mapping, std::uint32_t n, bool compact_first) {
  const auto& pairs = mapping.as_mapping()->pairs;
  const std::optional<std::uint32_t> below = comment_column_below_;
  const std::optional<std::uint32_t> below_last = comments_below_last(mapping, n);
  bool after_empty = false;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    comment_column_below_ = k + 1 == pairs.size() ? below_last : std::nullopt;
    if (k > 0 || !compact_first) emit_entry_lead(pairs[k].key, n, false);
    const BlockParent parent{n, source_column_of_key(mapping, pairs[k].key)};
    with_stack_guard([&] { emit_block_entry(pairs[k], k, after_empty, n, parent); });
    after_empty = is_empty_value(pairs[k].value);
  }
  comment_column_below_ = below;
  release_written(mapping);
}

void NodeEmitter::emit_block_entry(const NodePair& pair, std::size_t k, bool after_empty, std::uint32_t n,
                                   BlockParent parent) {
  const YamlNode& key = pair.key;
  const bool explicit_form =
      (key.explicit_key && (key.type() == NodeType::Scalar || key.type() == NodeType::Alias)) ||
      is_block_scalar(key) || is_non_empty_block(key, NodeType::Sequence) ||
      is_non_empty_block(key, NodeType::Mapping) || emit_shapes::has_commented_children(key) ||
      // Rule key-inline: a key's own comment needs the "?" line to end.
      emit_shapes::has_inline(key.comments) ||
      (k > 0 && key.synthetic && (key.tag() || key.anchor())) ||
      // Rule property-after-empty: a key's properties at the start of the
      // line after an empty value would be read as that value's.
      (after_empty && !key.source() && (key.tag() || key.anchor()));
  if (explicit_form) {
    emit_explicit_key_entry(pair, n, parent);
    return;
  }
  const std::size_t key_start = out_.size();
  emit_key(key, n, parent);
  if (out_.size() - key_start > kMaxImplicitKeyBytes) {
    out_.insert(key_start, "? ");
    out_.push_back('\n');
    out_.append(n, ' ');
  } else if (key.type() == NodeType::Alias) {
    out_.push_back(' ');
  }
  out_.push_back(':');
  emit_mapping_value(pair.value, n, parent);
}

void NodeEmitter::emit_explicit_key_entry(const NodePair& pair, std::uint32_t n, BlockParent parent) {
  const YamlNode& key = pair.key;
  const std::uint32_t s = n + step();
  out_.push_back('?');
  if (is_non_empty_block(key, NodeType::Sequence) || is_non_empty_block(key, NodeType::Mapping)) {
    emit_trailing_properties(key);
    emit_inline_comment(key.comments);
    out_.push_back('\n');
    if (key.as_sequence())
      emit_block_sequence(key, s, false);
    else
      emit_block_mapping(key, s, false);
    emit_foot_comments(key, s);
  } else {
    out_.push_back(' ');
    emit_key(key, s, parent);
    emit_inline_comment(key.comments);
    line_feed_unless_at_line_start();
  }
  out_.append(n, ' ');
  out_.push_back(':');
  emit_mapping_value(pair.value, n, parent);
}

void NodeEmitter::emit_mapping_value(const YamlNode& value, std::uint32_t n, BlockParent parent) {
  const std::uint32_t s = n + step();
  const bool emptied = keeps_emptied_foot(value);
  if (value.source()) {
    out_.push_back(' ');
    emit_directive_line(value);
    out_.push_back('\n');
  } else if (is_empty_value(value)) {
    emit_trailing_properties(value);
    emit_inline_comment(value.comments);
    out_.push_back('\n');
  } else if (is_non_empty_block(value, NodeType::Sequence)) {
    emit_trailing_properties(value);
    emit_inline_comment(value.comments);
    out_.push_back('\n');
    std::uint32_t c = n;
    if (settings_.option_layout)
      c = settings_.indentless_sequences && !value.tag() ? n : s;
    else if (value.span.column > n)
      c = entries_column(value, n, s);
    c = column_above_comments(value, c, s);
    emit_head_comments(value, c);
    emit_block_sequence(value, c, false);
    emit_foot_comments(value, c);
  } else if (is_non_empty_block(value, NodeType::Mapping)) {
    emit_trailing_properties(value);
    emit_inline_comment(value.comments);
    out_.push_back('\n');
    const std::uint32_t c = column_above_comments(value, entries_column(value, n, s), s);
    emit_head_comments(value, c);
    emit_block_mapping(value, c, false);
    emit_foot_comments(value, c);
  } else if (value.comments.inline_before_value || emit_shapes::has_head(value.comments) ||
             emit_shapes::flow_comment_on_introducer(value)) {
    // Rule value-below: head comments of a value that is no block
    // collection have no line of their own before the key's line ends, nor
    // has the comment of a flow collection written on several lines.
    emit_value_below_comment(value, s, parent, false);
  } else {
    out_.append(std::max<std::uint32_t>(value.comments.value_pad(), 1), ' ');
    emit_properties(value);
    emit_node(value, s, parent);
    emit_inline_comment(value.comments);
    line_feed_unless_at_line_start();
  }
  if (emptied) emit_foot_comments(value, s);
}

// Rule collection-above-comments: comment lines after a block collection,
// at its column or deeper, read back as its foot. A new one (assigned, or
// replacing a loaded value) written last above such lines, which belong to
// another node, stands deeper than they do, one step in where that is
// enough. A loaded one keeps its column: lines there were its own foot when
// it was read, as they are of a new one that took over a foot.
std::uint32_t NodeEmitter::column_above_comments(const YamlNode& value, std::uint32_t c, std::uint32_t s) const {
  const bool loaded = !value.synthetic && value.has_source_range() && !value.comments.modified;
  if (loaded || emit_shapes::has_foot(value.comments) || !comment_column_below_ || *comment_column_below_ < c) {
    return c;
  }
  return std::max(s, *comment_column_below_ + 1);
}

// A block collection emptied by removals keeps its foot, below the entry
// (docs/writeback.md, rule replaced-feet), unless the splice writer leaves
// it where it stands. Asked before the node is written: written children
// may be released (rule release-written).
bool NodeEmitter::keeps_emptied_foot(const YamlNode& node) const {
  return &node != foot_left_to_source_ && emit_shapes::emptied_block(node) && emit_shapes::has_foot(node.comments);
}

void NodeEmitter::emit_value_below_comment(const YamlNode& node, std::uint32_t c, BlockParent parent,
                                           bool below_introducer_only) {
  // A comment that trails the value keeps its line; its first head line
  // ends the key's line, where the reader takes it back from (kept-both
  // rule of docs/comments.md).
  const std::vector<HeadComment>& heads = node.comments.head();
  const bool trails = !node.comments.inline_before_value && emit_shapes::has_inline(node.comments) &&
                      !heads.empty() && !emit_shapes::is_block_scalar(node) &&
                      !emit_shapes::flow_comment_on_introducer(node);
  emit_trailing_properties(node);
  if (trails) {
    out_ += heads.front().text.empty() ? " #" : " # ";
    out_ += heads.front().text;
  } else {
    emit_inline_comment(node.comments);
  }
  out_.push_back('\n');
  for (std::size_t i = trails ? 1 : 0; i < heads.size(); ++i) {
    if (heads[i].below_introducer || !below_introducer_only) emit_comment_line(heads[i].text, c);
  }
  out_.append(c, ' ');
  emit_node(node, c, parent);
  if (trails) emit_inline_comment(node.comments);
  line_feed_unless_at_line_start();
}

void NodeEmitter::emit_below_introducer_comments(const YamlNode& node, std::uint32_t c) {
  if (!node.comments.inline_before_value) return;
  for (const HeadComment& head : node.comments.head())
    if (head.below_introducer) emit_comment_line(head.text, c);
}

void NodeEmitter::emit_block_sequence(const YamlNode& sequence, std::uint32_t n, bool compact_first) {
  const auto& items = sequence.as_sequence()->items;
  const BlockParent parent{n, sequence.synthetic ? std::optional<std::int64_t>() : sequence.span.column};
  const std::optional<std::uint32_t> below = comment_column_below_;
  const std::optional<std::uint32_t> below_last = comments_below_last(sequence, n);
  for (std::size_t i = 0; i < items.size(); ++i) {
    comment_column_below_ = i + 1 == items.size() ? below_last : std::nullopt;
    if (i > 0 || !compact_first) emit_entry_lead(items[i], n, true);
    with_stack_guard([&] { emit_sequence_item(items[i], n, parent); });
  }
  comment_column_below_ = below;
  release_written(sequence);
}

void NodeEmitter::emit_sequence_item(const YamlNode& item, std::uint32_t n, BlockParent parent) {
  // A loaded collection item keeps its entries' column (rule loaded-text),
  // where it leaves room for "- " before a first entry on the dash line.
  const std::uint32_t c = emit_shapes::is_non_empty_block(item) ? entries_column(item, n + 1, n + 2) : n + 2;
  const bool emptied = keeps_emptied_foot(item);
  out_.push_back('-');
  if (item.source()) {
    out_.push_back(' ');
    emit_directive_line(item);
    out_.push_back('\n');
  } else if (writes_nothing(item) && !item.comments.inline_before_value) {
    // Its head lines stand above the dash.
    emit_trailing_properties(item);
    emit_inline_comment(item.comments);
    out_.push_back('\n');
  } else if (is_non_empty_block(item, NodeType::Sequence)) {
    if (item.tag() || item.anchor()) {
      emit_trailing_properties(item);
      emit_inline_comment(item.comments);
      out_.push_back('\n');
      emit_below_introducer_comments(item, c);
      emit_block_sequence(item, c, false);
    } else if (item.comments.compact && may_share_dash_line(item)) {
      out_.append(c - n - 1, ' ');
      emit_block_sequence(item, c, true);
    } else {
      emit_inline_comment(item.comments);
      out_.push_back('\n');
      emit_below_introducer_comments(item, c);
      emit_block_sequence(item, c, false);
    }
    emit_foot_comments(item, c);
  } else if (is_non_empty_block(item, NodeType::Mapping)) {
    if (item.tag() || item.anchor()) {
      emit_trailing_properties(item);
      emit_inline_comment(item.comments);
      out_.push_back('\n');
      emit_below_introducer_comments(item, n + step());
      emit_block_mapping(item, n + step(), false);
    } else if (!may_share_dash_line(item)) {
      emit_inline_comment(item.comments);
      out_.push_back('\n');
      emit_below_introducer_comments(item, c);
      emit_block_mapping(item, c, false);
    } else {
      out_.append(c - n - 1, ' ');
      emit_block_mapping(item, c, true);
    }
    emit_foot_comments(item, c);
  } else if (item.comments.inline_before_value || emit_shapes::flow_comment_on_introducer(item)) {
    emit_value_below_comment(item, c, parent, true);
  } else {
    out_.append(std::max<std::uint32_t>(item.comments.value_pad(), 1), ' ');
    emit_properties(item);
    emit_node(item, c, parent);
    emit_inline_comment(item.comments);
    line_feed_unless_at_line_start();
  }
  if (emptied) emit_foot_comments(item, c);
}

}  // namespace quendrile
