#include <algorithm>

#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_entries.hpp"
#include "roundtrip/splice/splice_writer.hpp"
#include "roundtrip/tree/tree_walk.hpp"

// Block mappings and sequences for the splice writer: edits inside their
// entries, entries written anew, removed and added entries.
// docs/writeback.md names the rules cited here.
namespace quendrile {
namespace {

using namespace source_lines;
using namespace splice_entries;

// A node built after loading, standing nowhere in the text.
bool is_new(const YamlNode& node) { return !range_in_file(node, nullptr).placed(); }

// A value the source left empty after its key's colon, or one assigned in
// such a place since: it has no range of its own. A directive stands there.
bool empty_after_colon(const YamlNode& value) {
  return !value.source() && (!value.has_source_range() || value.source_end == 0);
}

bool heads_with(const YamlNode& node, std::string_view text) {
  return emit_shapes::has_head(node.comments) && node.comments.head().front().text == text;
}

// What the root holds after `end`: whether `text` is the first head line
// of a node that opens there or the first foot line of one ending there,
// and whether any node opens there.
struct HeldAfter {
  bool held = false;
  bool followed = false;
};
HeldAfter held_after(const YamlNode& root, std::uint32_t end, std::string_view text) {
  HeldAfter after;
  walk_preorder(root, [&](const YamlNode& n) {
    if (n.has_source_range() && n.source_end < end) return WalkStep::Skip;
    const bool opens_after = n.has_source_range() && n.source_start >= end && n.source_start < n.source_end;
    after.followed = after.followed || opens_after;
    after.held = (opens_after && heads_with(n, text)) ||
                 (emit_shapes::has_foot(n.comments) && n.comments.foot().front() == text);
    return after.held ? WalkStep::Stop : WalkStep::Descend;
  });
  return after;
}

// The first foot line of the root or of a collection down its last entries,
// where the composer puts the comment lines that end the last document.
bool first_foot_down_last_entries(const YamlNode& root, std::string_view text) {
  for (const YamlNode* n = &root;; n = &splice_entries::entry_tail(*n, splice_entries::entry_count(*n) - 1)) {
    if (emit_shapes::has_foot(n->comments) && n->comments.foot().front() == text) return true;
    if ((!n->as_mapping() && !n->as_sequence()) || n->source() || splice_entries::entry_count(*n) == 0) return false;
  }
}

bool has_foot_below(const YamlNode& node) {
  return !walk_preorder(node, [](const YamlNode& n) {
    return emit_shapes::has_foot(n.comments) ? WalkStep::Stop : WalkStep::Descend;
  });
}

}  // namespace

namespace splice_entries {

// The indicator ("-" of an item, "?" of an explicit key) of a node starting
// at `at`: before it on its line, or alone on a line above, with comment
// and blank lines between.
std::optional<std::size_t> find_indicator(std::string_view text, std::size_t at, char indicator) {
  std::size_t p = at;
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
  if (p > 0 && text[p - 1] == indicator) return p - 1;
  if (p > 0 && text[p - 1] != '\n') return std::nullopt;
  std::size_t start = p;
  while (start > 0) {
    const std::size_t above = line_start(text, start - 1);
    const std::string_view line = text.substr(above, start - above);
    start = above;
    if (is_blank_line(line) || is_comment_line(line)) continue;
    const std::size_t dash = line.find_first_not_of(" \t");
    const std::size_t after = line.find_first_not_of(" \t", dash + 1);
    if (line[dash] != indicator ||
        (after != std::string_view::npos && line[after] != '#' && line[after] != '\r' && line[after] != '\n')) {
      return std::nullopt;
    }
    return above + dash;
  }
  return std::nullopt;
}

}  // namespace splice_entries

std::optional<std::uint32_t> SplicePlanner::entry_start(const YamlNode& node, std::size_t i) const {
  const YamlNode& head = entry_head(node, i);
  const FileRange range = own_range(head);
  if (!range.placed() || range.file_id != source_.file_id) return std::nullopt;
  if (range.start < source_.base || local(range.end) > source_.text.size()) return std::nullopt;
  if (node.as_mapping() && !head.explicit_key) return range.start;
  if (head.explicit_key) {
    const std::optional<std::size_t> mark = find_indicator(source_.text, local(range.start), '?');
    if (!mark) return std::nullopt;
    return static_cast<std::uint32_t>(*mark + source_.base);
  }
  // An empty item (or what replaced one) stands at its dash.
  if (range.start == range.end && source_.text[local(range.start)] == '-') {
    return range.start;
  }
  const std::optional<std::size_t> dash = find_indicator(source_.text, local(range.start), '-');
  if (!dash) return std::nullopt;
  return static_cast<std::uint32_t>(*dash + source_.base);
}

std::optional<std::uint32_t> SplicePlanner::entry_end(const YamlNode& node, std::size_t i) const {
  if (const SequenceNode* sequence = node.as_sequence()) {
    const FileRange item = own_range(sequence->items[i]);
    return std::max(item.end, item.start + 1);
  }
  const NodePair& pair = node.as_mapping()->pairs[i];
  // An empty key stands at its ":", which the entry's text takes in.
  if (empty_after_colon(pair.value)) return std::max(pair.key.source_end, pair.key.source_start + 1);
  const FileRange value = own_range(pair.value);
  if (!value.placed() || value.file_id != source_.file_id || value.start < pair.key.source_end) return std::nullopt;
  return value.end;
}

// Rule entry-lines: the end of the lines of entry i, whose text ends at
// `last`. A lone ":" at the entry's column is the entry's own only after an
// explicit key whose value it leaves empty; otherwise it is an entry of its
// own (an empty key).
std::size_t SplicePlanner::past_entry_lines(const YamlNode& node, std::size_t i, std::size_t last) const {
  const std::uint32_t n = node.span.column;
  const MappingNode* mapping = node.as_mapping();
  const bool own_colon =
      mapping && mapping->pairs[i].key.explicit_key && empty_after_colon(mapping->pairs[i].value);
  const std::size_t end = past_empty_values(source_.text, line_end(source_.text, last), own_colon ? n : n + 1);
  return past_empty_items(source_.text, end, mapping ? n : n + 1);
}

// Rule node-in-place: where the value of the text that ends at `end` with
// the node `tail` ends. The empty lines that end a loaded block scalar's
// range (or the range of what took over its place) are its value only under
// keep chomping; otherwise its value ends before them. A line of white
// space counts as the value's: beyond the body's column it is text, and
// it may join a block written before it.
std::size_t SplicePlanner::block_value_end(const YamlNode& tail, std::size_t end) const {
  const auto ends_here = [&](const YamlNode& n) {
    const FileRange range = own_range(n);
    return range.placed() && range.file_id == source_.file_id && range.start >= source_.base &&
           local(range.end) == end;
  };
  const YamlNode* at = &tail;
  while ((at->as_mapping() || at->as_sequence()) && !at->source() && entry_count(*at) > 0 &&
         ends_here(entry_tail(*at, entry_count(*at) - 1))) {
    at = &entry_tail(*at, entry_count(*at) - 1);
  }
  if (!ends_here(*at)) return end;
  return source_lines::block_value_end(source_.text, local(own_range(*at).start), end);
}

// Rule empty-value-filled: a value or item the source left empty after its
// key's ":" or its "-" is written after that indicator, on its line; in a
// flow collection over the blanks before the "," or bracket that follows.
bool SplicePlanner::fill_after(std::size_t indicator, const YamlNode& value, std::uint32_t n, bool flow) {
  const std::string_view source = source_.text;
  if (indicator >= source.size() || (source[indicator] != ':' && source[indicator] != '-')) return false;
  if (emit_shapes::has_inline(value.comments) || emit_shapes::has_head(value.comments) ||
      emit_shapes::is_non_empty_block(value)) {
    return false;
  }
  NodeEmitter writer = emitter();
  if (writer.writes_empty(value) && !value.tag() && !value.anchor()) return true;
  writer.emit_node_in_place(value, n + 2, BlockParent{n, n}, flow, false);
  std::string text = " " + std::move(writer.output());
  if (text.find('\n') != std::string::npos) return false;
  const auto at = static_cast<std::uint32_t>(indicator + 1);
  std::size_t end = skip_blanks(source, at);
  if (!flow || end >= source.size() || (source[end] != ',' && source[end] != ']' && source[end] != '}')) end = at;
  // Rule empty-value-head: the comment after the indicator heads the node
  // below (or is a foot), or was the value's own and was cleared. After the
  // value it would read as the value's: the first goes on a line of its
  // own below, at the line's indentation; the other goes.
  if (const LineTail tail = read_tail(source, at); !flow && tail.hash != std::string_view::npos && !tail.other) {
    if (held_after_lines(at, comment_text(source.substr(tail.hash)))) {
      text += '\n';
      text.append(indent_of(source.substr(line_start(source, indicator))), ' ');
      text += source.substr(tail.hash, tail.content_end - tail.hash);
    }
    end = tail.content_end;
  }
  add(at, static_cast<std::uint32_t>(end), std::move(text));
  return true;
}

bool SplicePlanner::plan_entry(const YamlNode& node, std::size_t i, std::uint32_t lo, std::uint32_t hi,
                               std::uint32_t n, EntryWork work) {
  // An empty value whose comments alone changed keeps its place empty.
  const auto fill_empty = [&](std::size_t indicator, const YamlNode& value) {
    if (value.comments.modified || !value.comments.comments_edited) return fill_after(indicator, value, n, false);
    return splice_head_lines(value) && splice_comment_after_indicator(indicator, value);
  };
  if (const SequenceNode* sequence = node.as_sequence()) {
    const YamlNode& item = sequence->items[i];
    if (own_range(item).start == own_range(item).end) return fill_empty(local(lo), item);
    return plan(item, NodePlace{lo + 1, hi, false, false, n + 2, n});
  }
  const NodePair& pair = node.as_mapping()->pairs[i];
  if (work.head && !plan(pair.key, NodePlace{lo, hi, false, true, n, n})) return false;
  if (!work.value) return true;
  if (pair.value.comments.modified && emit_shapes::is_non_empty_block(pair.value)) {
    return rewrite_properties(pair, hi);
  }
  if (empty_after_colon(pair.value) || own_range(pair.value).start == own_range(pair.value).end) {
    return fill_empty(skip_blanks(source_.text, local(pair.key.source_end)), pair.value);
  }
  return plan(pair.value, NodePlace{pair.key.source_end, hi, false, false, n + 2, n, !pair.key.explicit_key});
}

// Rule properties-in-place: a block collection value whose anchor or tag
// changed, and whose comments are none, gets its properties on its key's
// line; its entries are planned as any others.
bool SplicePlanner::rewrite_properties(const NodePair& pair, std::uint32_t hi) {
  const YamlNode& value = pair.value;
  if (emit_shapes::has_comments(value) || !value.has_source_range() || pair.key.explicit_key) return false;
  const std::string_view source = source_.text;
  const std::size_t colon = skip_blanks(source, local(pair.key.source_end));
  if (colon >= source.size() || source[colon] != ':') return false;
  const LineTail tail = read_tail(source, colon + 1);
  // The line after the colon holds nothing, or the collection's old
  // properties and nothing else.
  const std::size_t content = local(value.span.offset);
  const std::size_t properties = local(value.source_start);
  if (tail.hash != std::string_view::npos || content <= tail.content_end ||
      (properties < content && properties > tail.content_end)) {
    return false;
  }
  std::string text;
  if (value.tag()) text += " " + *value.tag();
  if (value.anchor()) text += " &" + *value.anchor();
  add(colon + 1, tail.content_end, std::move(text));
  return plan_block(value, NodePlace{pair.key.source_end, hi, false, false, 0, 0, true});
}

// Rule entry-rewrite: an entry whose edits cannot be written in place is
// written whole from its key or dash through the end of its last line; the
// blank lines and comments above it stay.
bool SplicePlanner::rewrite_entry(const YamlNode& node, std::size_t i, std::uint32_t lo, std::uint32_t n) {
  const std::optional<std::uint32_t> first = entry_start(node, i);
  std::optional<std::uint32_t> last = entry_end(node, i);
  if (!first || !last) return false;
  last = std::max(*last, *first + 1);  // an empty key stands at its ":"
  const YamlNode& head = entry_head(node, i);
  const NodePair* pair = node.as_mapping() ? &node.as_mapping()->pairs[i] : nullptr;
  const YamlNode& value = pair ? pair->value : head;
  // The emitter writes the feet below the entry; an emptied collection's
  // stay after it instead, planned below.
  if ((pair && has_foot_below(head)) || (!emptied_block(value) && has_foot_below(value))) return false;
  // The comment lines above stay: a head set or cleared on the entry is
  // written there as comment lines (rule comment-lines).
  const bool head_kept = head.comments.comments_edited ? splice_head_lines(head)
                                                       : !head.comments.modified || head_matches(head, lo, pair != nullptr);
  if (!head_kept) return false;
  const std::string_view source = source_.text;
  const std::size_t at = local(*first);
  const bool own_line = first_on_line(source, at);
  const std::size_t start = own_line ? line_start(source, at) : at;
  std::size_t end = past_entry_lines(node, i, local(*last));
  NodeEmitter writer = emitter();
  // A last entry comes to stand above the lines after the entries removed
  // below it, and any entry above the comment kept after it where that is
  // a foot.
  const bool last_kept = node.comments.entries_removed && i + 1 == entry_count(node);
  LinesBelow below = lines_below(last_kept ? std::max(end, local(node.source_end)) : end);
  const std::optional<std::string_view> comment_after = comment_after_lines(local(*first), local(*last), head, pair);
  if (comment_after && below.to_end) below.comment_column = std::max(below.comment_column.value_or(0), n);
  writer.set_lines_below(below);
  if (own_line) writer.output().append(n, ' ');
  if (pair)
    writer.emit_pair_in_place(*pair, n);
  else
    writer.emit_item_in_place(head, n);
  const bool kept_block = writer.ends_with_kept_block();
  std::string text = std::move(writer.output());
  if (kept_block) {
    end = past_blank_lines(source, end);
  } else if (end == local(*last)) {
    // The empty lines after a loaded block that ended the entry stay after
    // what replaces it, unless that is the block's own text again.
    const std::size_t value_end = block_value_end(pair ? pair->value : head, end);
    const std::string_view empty_lines = source.substr(value_end, end - value_end);
    const std::string_view written = text;
    if (!written.ends_with(empty_lines) || !written.substr(0, written.size() - empty_lines.size()).ends_with('\n')) {
      end = value_end;
    }
  }
  if (comment_after) {
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text.append(n, ' ');
    text += *comment_after;
    text += '\n';
  }
  if (end == source.size() && !source.ends_with('\n') && !text.ends_with('\n')) text += '\n';
  add(start, end, std::move(text), kept_block);
  // The feet of a collection the edit emptied stay after the entry: one
  // cleared goes there, one set is written there. Those of a collection
  // replaced went with it.
  if (emptied_block(value)) return !value.comments.comments_edited || splice_foot_lines(value);
  return splice_replaced_feet(value);
}

// The comment after the last line of an entry of several lines belongs to
// the node after it (the trailing rule takes only a first line's comment),
// so no node of the entry writes it: it stays, on a line of its own at the
// entry's column, where it cannot join a block scalar written above it.
// When no node after it holds it as a head and it is no foot, a node that
// began on that line held it and is gone (its collection emptied): it goes
// with that node, unless it begins the next document's head, which a
// document of `loads_all` knows from its place in the stream.
std::optional<std::string_view> SplicePlanner::comment_after_lines(std::size_t first, std::size_t last,
                                                                   const YamlNode& head, const NodePair* pair) const {
  const std::string_view source = source_.text;
  // After a value of several lines (a block scalar's text ends with its
  // line break: the line after it is another's), or after an empty value
  // that ends the entry (rule empty-value-head).
  std::size_t hash = std::string_view::npos;
  std::size_t end = 0;
  if (const LineTail tail = read_tail(source, last); spans_lines(source, first, last) && source[last - 1] != '\n' &&
                                                       tail.hash != std::string_view::npos && !tail.other) {
    hash = tail.hash;
    end = tail.content_end;
  } else if (const std::optional<EmptyValueComment> after = empty_value_comment(source, line_start(source, last - 1));
             after && after->stop >= last) {
    hash = after->hash;
    end = after->end;
  } else {
    return std::nullopt;
  }
  const std::string_view comment = comment_text(source.substr(hash));
  if (holds_inline(head, comment) || (pair && holds_inline(pair->value, comment))) return std::nullopt;
  // A directive ending the entry writes the comment on its line itself.
  if (last_in_text(pair ? pair->value : head).source()) return std::nullopt;
  if (!held_after_lines(last, comment)) return std::nullopt;
  return source.substr(hash, end - hash);
}

bool SplicePlanner::held_after_lines(std::size_t last, std::string_view comment) const {
  const HeldAfter after = held_after(*root_, static_cast<std::uint32_t>(last + source_.base), comment);
  return after.held || (!after.followed && next_head() == comment) ||
         (last_root_ && first_foot_down_last_entries(*root_, comment));
}

bool SplicePlanner::plan_block(const YamlNode& node, const NodePlace& place) {
  const std::uint32_t n = node.span.column;
  const std::size_t count = entry_count(node);
  std::size_t kept = 0;
  while (kept < count && !is_new(entry_head(node, kept))) ++kept;
  for (std::size_t i = kept; i < count; ++i) {
    if (!is_new(entry_head(node, i))) return false;  // new entries stand only after the loaded ones
  }
  if (kept == 0) return false;
  // Rule own-place for entries: each lies after the one before.
  std::vector<std::uint32_t> starts(kept);
  std::vector<std::uint32_t> ends(kept);
  std::vector<EntryWork> work(kept);
  std::uint32_t floor = node.source_start;
  for (std::size_t i = 0; i < kept; ++i) {
    work[i] = {needs_work(entry_head(node, i)), node.as_mapping() && needs_work(node.as_mapping()->pairs[i].value)};
    const std::optional<std::uint32_t> first = entry_start(node, i);
    const std::optional<std::uint32_t> last = entry_end(node, i);
    if (!first || !last || *first < floor || *last < *first || *last > place.hi) {
      // An entry nothing touches keeps its text wherever it stands, unless
      // the lines around it are rewritten.
      if (work[i].any() || node.comments.entries_removed || (i + 1 == kept && kept < count)) return false;
      starts[i] = ends[i] = floor;
      continue;
    }
    starts[i] = *first;
    ends[i] = *last;
    floor = *last;
  }
  // A removed first entry of a collection that begins on its parent's line
  // takes part of that line with it.
  if (node.comments.entries_removed && starts[0] != node.span.offset &&
      !first_on_line(source_.text, local(node.span.offset))) {
    return false;
  }
  // The comment lines between a key's line and its block sequence's first
  // dash are the first item's head: a removed first item takes them, which
  // its parent writes.
  if (node.comments.entries_removed && place.below_key && node.as_sequence() && starts[0] != node.span.offset) {
    bool first_item_head = false;
    comment_lines_above(source_.text, local(node.span.offset), line_end(source_.text, local(place.lo)), false,
                        [&](std::string_view) { first_item_head = true; });
    if (first_item_head) return false;
  }
  // A first kept entry at column 0 that begins with U+FEFF may come to
  // begin its document once the lines above it go, where it would read as a
  // byte order mark: the parent writes the collection, quoting it.
  if (node.comments.entries_removed && n == 0 && source_.text.substr(local(starts[0])).starts_with("\xEF\xBB\xBF")) {
    return false;
  }
  for (std::size_t i = 0; i < kept; ++i) {
    if (!work[i].any()) continue;
    const std::uint32_t hi = i + 1 < kept && starts[i + 1] > ends[i] ? starts[i + 1] : place.hi;
    const PlanMark mark = checkpoint();
    if (plan_entry(node, i, starts[i], hi, n, work[i])) continue;
    rollback(mark);
    if (!rewrite_entry(node, i, i > 0 ? ends[i - 1] : place.lo, n)) return false;
  }
  if (node.comments.entries_removed) remove_gaps(node, kept);
  if (kept < count) {
    // Rule added-entries: after the last loaded entry's line, at its column.
    const std::size_t at = past_entry_lines(node, kept - 1, local(ends[kept - 1]));
    NodeEmitter writer = emitter();
    // Below the lines the removals leave, which come to follow the entries
    // added here, and the collection's own foot, loaded or set: the last of
    // them ends the text above those comments.
    LinesBelow below = lines_below(past_removed(at));
    if (emit_shapes::has_foot(node.comments)) below.comment_column = std::max(below.comment_column.value_or(0), n);
    for (std::size_t i = kept; i < count; ++i) {
      writer.set_lines_below(i + 1 == count ? below : LinesBelow{below.body_column, std::nullopt});
      if (const MappingNode* mapping = node.as_mapping())
        writer.emit_new_pair(mapping->pairs[i], n);
      else
        writer.emit_new_item(node.as_sequence()->items[i], n);
    }
    const bool kept_block = writer.ends_with_kept_block();
    // The lines the removal leaves after the last kept entry would join
    // an added block of keep chomping: the parent writes the collection.
    if (kept_block && node.comments.entries_removed) return false;
    std::string text = std::move(writer.output());
    if (at == source_.text.size() && !source_.text.ends_with('\n') && !spliced_line_end_at(at)) {
      // The line feed that now ends the loaded text must not join the value
      // of a block scalar that ended it: then the parent writes it anew.
      if (raw_changes_when_followed(last_in_text(entry_tail(node, kept - 1)))) return false;
      text.insert(0, "\n");
    }
    const std::size_t end = kept_block ? past_blank_lines(source_.text, at) : at;
    add(at, end, std::move(text), kept_block);
  }
  return true;
}

}  // namespace quendrile
