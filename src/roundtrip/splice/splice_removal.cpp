#include <algorithm>
#include <optional>

#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_entries.hpp"
#include "roundtrip/splice/splice_writer.hpp"

// Rule removed-entries of docs/writeback.md: the lines that removed entries
// of a block collection leave behind, and those that stay.
namespace quendrile {
namespace {

using namespace source_lines;
using namespace splice_entries;

// What the kept entry before a gap takes in of the lines that come to follow
// it: a block scalar that ends it reads lines from its body's column on (0
// when the column is unknown), and every empty line under keep chomping.
struct TextBefore {
  std::optional<std::size_t> block_column;
  bool keep = false;
};

// The content lines of a gap: where removal begins (below the kept entry
// before: the comment lines there, at any column, are the first removed
// entry's head) and where the last content line ends (the last line of a
// block scalar's body among them, comment-like or not).
struct GapContent {
  std::size_t top = 0;
  std::size_t end = 0;
  bool block_header = false;  // the last content lines may be a block scalar's
  bool keep = false;          // one of keep chomping
  bool any() const { return end > top; }
};

// The column that a block scalar whose header ends `line` is indented from:
// its key's, or its item's dash's. 0, the least, for a header without
// either on its line (below its key).
std::size_t block_parent_column(std::string_view line) {
  std::size_t at = indent_of(line);
  std::optional<std::size_t> dash;
  while (at + 1 < line.size() && (line[at] == '-' || line[at] == '?') && (line[at + 1] == ' ' || line[at + 1] == '\t')) {
    dash = at;
    at = skip_blanks(line, at + 1);
  }
  const std::size_t content = past_properties(line, at);
  if (content < line.size() && (line[content] == '|' || line[content] == '>')) return dash.value_or(0);
  return at;
}

GapContent gap_content(std::string_view text, std::size_t from, std::size_t to) {
  GapContent gap{from, from};
  // The block scalar last begun, while no line has ended it: the column it
  // is indented from, and its body's once known (from its indentation
  // indicator or its first line deeper than that column). A line less deep
  // than its body ends it.
  std::optional<std::size_t> parent;
  std::optional<std::size_t> body;
  for (std::size_t at = from; at < to; at = next_line(text, at)) {
    const std::string_view line = text.substr(at, next_line(text, at) - at);
    if (is_blank_line(line)) continue;
    const std::size_t indent = indent_of(line);
    if (parent && !body && indent > *parent) body = indent;
    const bool in_block = parent && body && indent >= *body;
    if (in_block) {
      gap.end = next_line(text, at);
      continue;
    }
    parent.reset();
    body.reset();
    if (is_comment_line(line)) continue;
    gap.end = next_line(text, at);
    const std::string_view header = trailing_block_header(line);
    if (header.empty()) continue;
    parent = block_parent_column(line);
    if (const std::size_t digit = header.find_first_of("123456789"); digit != std::string_view::npos) {
      body = *parent + static_cast<std::size_t>(header[digit] - '0');
    }
    gap.keep = ends_with_keep_header(line);
  }
  gap.block_header = parent.has_value();
  return gap;
}

}  // namespace

const YamlNode* SplicePlanner::first_opening_after(std::uint32_t end) const {
  // Built once per root: removals at the ends of many collections each ask.
  if (openings_.empty()) {
    walk_preorder(*root_, [&](const YamlNode& n) {
      if (n.has_source_range() && n.span.file_id == source_.file_id && n.source_start < n.source_end) {
        openings_.push_back(&n);
      }
      return WalkStep::Descend;
    });
    // The walk meets an outer node before the nodes opening with it.
    std::stable_sort(openings_.begin(), openings_.end(),
                     [](const YamlNode* a, const YamlNode* b) { return a->source_start < b->source_start; });
  }
  const auto found = std::lower_bound(openings_.begin(), openings_.end(), end,
                                      [](const YamlNode* n, std::uint32_t at) { return n->source_start < at; });
  return found == openings_.end() ? nullptr : *found;
}

// Rule empty-value-head: the comment after an empty value that ends the
// line above removed lines (`k:  # c`), the last line of kept entry i, is,
// unless a node of that entry holds it as its own (none other stands on
// that line), the first head line of the first removed entry, the node
// opening below it: it goes with that entry, off the line, its blanks with
// it, as when that head is cleared. Left there, it would head the node that
// comes to follow, or end the text as a foot.
void SplicePlanner::take_empty_value_head(const YamlNode& node, std::size_t i, std::size_t removed_from) {
  // Only an empty node ends the entry on such a line: after another, the
  // comment follows its content (or lies in it).
  const YamlNode& last = last_in_text(entry_tail(node, i));
  if (last.has_source_range() && last.source_start < last.source_end) return;
  const std::string_view source = source_.text;
  const std::optional<EmptyValueComment> after = empty_value_comment(source, line_start(source, removed_from - 1));
  if (!after || after->stop < root_floor_) return;
  const std::string_view text = comment_text(source.substr(after->hash));
  const YamlNode& head = entry_head(node, i);
  const YamlNode& tail = entry_tail(node, i);
  if (holds_inline(tail, text) || (&head != &tail && holds_inline(head, text))) return;
  add(after->stop, after->end, {});
}

// Rule comment-after-lines: the comment that ends the last line of removed
// text [top, end) (after an empty value, or after a value of several
// lines) is no removed node's own where a node after holds it: the first
// head line of the node that comes to follow, a foot, or the next
// document's first head line. The line that ends `end` then, where it
// begins with the entries' indentation (a block scalar's last line holds
// no comment); none where that comment goes with the removed text.
std::optional<std::size_t> SplicePlanner::line_of_held_comment(std::size_t top, std::size_t end, std::size_t column,
                                                               bool block_last, const YamlNode* next) const {
  // Where the node below keeps no head, nothing after holds the comment.
  if (block_last || end <= top || (next != nullptr && !emit_shapes::has_head(next->comments))) return std::nullopt;
  const std::string_view source = source_.text;
  const std::size_t last = line_start(source, end - 1);
  const std::optional<CommentOnLine> comment = comment_on_line(source, last);
  if (!comment || source.substr(last, column).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  const std::string_view text = comment_text(source.substr(comment->hash));
  // The node that opens first after it (`next`, else the first of the
  // root's found by where it opens) holds the comment lines up to it as its
  // head, this one first where its loaded head has one line more (places,
  // not texts: the removed node's own comment may read the same).
  if (next == nullptr) next = first_opening_after(static_cast<std::uint32_t>(comment->hash + source_.base));
  if (next == nullptr) return held_after_lines(comment->hash, text) ? std::optional<std::size_t>(last) : std::nullopt;
  if (!emit_shapes::has_head(next->comments) || next->comments.head().front().text != text) return std::nullopt;
  const FileRange range = own_range(*next);
  if (next->comments.comments_edited || range.file_id != source_.file_id || range.start < source_.base) return last;
  std::size_t between = 0;
  for (std::size_t at = end; at < local(range.start); at = next_line(source, at)) {
    between += is_comment_line(source.substr(at, next_line(source, at) - at)) ? 1 : 0;
  }
  return next->comments.head().size() > between ? std::optional<std::size_t>(last) : std::nullopt;
}

// Only the lines of removed entries go. A gap between kept entries without
// a content line lost nothing and stays whole. Otherwise the removal runs
// from the gap's top through its last content line, and on through the
// comment and blank lines below that belong to the removed text (white
// space wider than the entries after a removed block scalar, up to a
// comment line: it may be its text) or that the kept text before would
// read into itself; of the latter, the comment lines stay, moved to the
// entries' column (rule joining-comments-moved).
void SplicePlanner::remove_gaps(const YamlNode& node, std::size_t kept) {
  const std::string_view source = source_.text;
  const std::uint32_t n = node.span.column;
  // What entry i, whose lines run from `first` to `from`, ends with once
  // written: a block whose body column is not known (one this plan writes
  // at its end, or one with an indentation indicator) is taken to read from
  // the column after the entries' on, the least a body can have.
  const auto text_before = [&](std::size_t i, std::size_t first, std::size_t from) {
    TextBefore before;
    const YamlNode& last = last_in_text(entry_tail(node, i));
    const bool in_text =
        last.has_source_range() && last.span.file_id == source_.file_id && last.source_start >= source_.base;
    const std::size_t last_end = in_text ? local(last.source_end) : from;
    if (const std::optional<bool> keep = block_written_at(first, last_end, from)) return TextBefore{n + 1, *keep};
    if (!in_text || !last.as_scalar()) return before;
    const std::optional<BlockHeader> header = read_block_header(source, local(last.source_start));
    if (!header) return before;
    const std::optional<LoadedBlock> loaded =
        read_loaded_block(source, local(last.source_start), local(last.source_end));
    before.block_column = loaded && loaded->body_column ? *loaded->body_column : n + 1;
    before.keep = header->keep;
    return before;
  };
  // Lines of white space wider than the entries after a removed block
  // scalar's body may be its content, up to a comment line, which ended it:
  // where, below the gap's content and up to `to`, lines may no longer be
  // that block's.
  const auto block_end = [&](const GapContent& gap, std::size_t to) {
    if (!gap.block_header) return gap.end;
    for (std::size_t at = gap.end; at < to; at = next_line(source, at)) {
      if (is_comment_line(source.substr(at, next_line(source, at) - at))) return at;
    }
    return to;
  };
  // Set for the lines after the last kept entry where they are the feet of
  // a removed sequence (below).
  bool feet_go = false;
  const auto stays = [&](std::size_t at, std::size_t block_ended) {
    const std::string_view line = source.substr(at, next_line(source, at) - at);
    if (feet_go && is_comment_line(line) && indent_of(line) >= n) return false;
    return at >= block_ended || indent_of(line) <= n;
  };
  // A line of white space that the block before would read as its text:
  // wider than its body, or any under keep chomping.
  const auto joins = [&](std::string_view line, const TextBefore& before) {
    return before.keep || indent_of(line) > *before.block_column;
  };
  // The lines that lead the kept ones and that the block before would read
  // as its text: comments as deep as its body and white space it joins, up
  // to a comment line that ends the block.
  const auto past_joining = [&](std::size_t from, std::size_t to, const TextBefore& before) {
    if (!before.block_column) return from;
    std::size_t keep_from = from;
    for (std::size_t at = from; at < to;) {
      const std::size_t next = next_line(source, at);
      const std::string_view line = source.substr(at, next - at);
      if (is_comment_line(line)) {
        if (indent_of(line) < *before.block_column) break;
        keep_from = next;
      } else if (joins(line, before)) {
        keep_from = next;
      }
      at = next;
    }
    return keep_from;
  };
  // Removes from the gap's top to `to`, keeping the lines above `to` that
  // stay, as far up as `floor`. Of those, the lines of white space that
  // would join the block before go; the comment lines that would are the
  // heads (or feet) of the nodes after them: they move to the entries'
  // column, which ends that block, and the first of them ends it for the
  // lines after, which stay as they are. `before_i`: the kept entry above
  // the gap, none above the first; `next`: the kept entry's node below it,
  // none after the last.
  const auto remove = [&](const GapContent& gap, std::size_t floor, std::size_t to, const TextBefore& before,
                          std::optional<std::size_t> before_i, const YamlNode* next) {
    if (before_i) take_empty_value_head(node, *before_i, gap.top);
    const std::size_t block_ended = block_end(gap, to);
    std::size_t keep_from = to;
    while (keep_from > floor) {
      const std::size_t above = line_start(source, keep_from - 1);
      if (!stays(above, block_ended)) break;
      keep_from = above;
    }
    // The comment held after the last removed line stays there, alone on
    // it at the entries' column, which ends the block before: the lines
    // after it stay as they are.
    if (const std::optional<std::size_t> last = line_of_held_comment(gap.top, gap.end, n, gap.block_header, next)) {
      add(gap.top, *last, {});
      add(*last + n, comment_on_line(source, *last)->hash, {});
      if (keep_from > gap.end) add(gap.end, keep_from, {});
      return;
    }
    add(gap.top, keep_from, {});
    const std::size_t joined_end = past_joining(keep_from, to, before);
    bool ended = false;
    for (std::size_t at = keep_from; at < joined_end; at = next_line(source, at)) {
      const std::string_view line = source.substr(at, next_line(source, at) - at);
      if (is_comment_line(line)) {
        move_comment_line(at, n);
        ended = true;
      } else if (!ended && joins(line, before)) {
        add(at, at + line.size(), {});
      }
    }
  };
  // The last line at the entries' column in a gap is an item of a
  // sequence at that column: the value of the key above it.
  const auto ends_with_indentless_item = [&](const GapContent& gap) {
    bool item = false;
    for (std::size_t at = gap.top; at < gap.end; at = next_line(source, at)) {
      const std::string_view line = source.substr(at, next_line(source, at) - at);
      if (is_blank_line(line) || is_comment_line(line) || indent_of(line) != n) continue;
      item = starts_with_indicator(line.substr(n), "-");
    }
    return item;
  };
  std::size_t from = line_start(source, local(node.span.offset));
  std::size_t previous_first = from;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::size_t start = local(*entry_start(node, i));
    if (first_on_line(source, start)) {
      const GapContent gap = gap_content(source, from, line_start(source, start));
      if (gap.any()) {
        const TextBefore before = i > 0 ? text_before(i - 1, previous_first, from) : TextBefore{};
        remove(gap, gap.end, line_start(source, start), before, i > 0 ? std::optional<std::size_t>(i - 1) : std::nullopt,
               &entry_head(node, i));
      }
    }
    previous_first = line_start(source, start);
    // An empty key stands at its ":".
    from = past_entry_lines(node, i, std::max<std::size_t>(local(*entry_end(node, i)), start + 1));
  }
  // After the last kept entry every line through the collection's end
  // goes, and on through the last line after it (up to the next content
  // line) that cannot stay below that entry.
  const std::size_t end = past_empty_items(source, line_end(source, local(node.source_end)), n);
  if (end <= from) return;
  const GapContent gap = gap_content(source, from, end);
  if (!gap.any()) return;
  const TextBefore before = text_before(kept - 1, previous_first, from);
  // The empty lines that end a removed block scalar of clip or strip
  // chomping are not its value: they are tested as the lines after the
  // collection are.
  const std::size_t content_end = gap.block_header && !gap.keep ? gap.end : end;
  std::size_t run_end = content_end;
  for (; run_end < source.size(); run_end = next_line(source, run_end)) {
    const std::string_view line = source.substr(run_end, next_line(source, run_end) - run_end);
    if (!is_blank_line(line) && !is_comment_line(line)) break;
  }
  const std::size_t block_ended = block_end(gap, run_end);
  // At the end of the last document the comment lines at the entries'
  // column below a removed sequence at that column (a value of a removed
  // key) are that sequence's feet, and go with it (rule replaced-feet).
  feet_go = node.as_mapping() && last_root_ && run_end == source.size() && ends_with_indentless_item(gap);
  std::size_t to = content_end;
  for (std::size_t at = content_end; at < run_end; at = next_line(source, at)) {
    if (!stays(at, block_ended)) to = next_line(source, at);
  }
  remove(gap, content_end, past_joining(to, run_end, before), before, kept - 1, nullptr);
}

}  // namespace quendrile
