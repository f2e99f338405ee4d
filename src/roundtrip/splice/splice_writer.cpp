#include "roundtrip/splice/splice_writer.hpp"

#include <algorithm>
#include <utility>

#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_entries.hpp"
#include "roundtrip/tree/tree_walk.hpp"

// Nodes on a line, flow collections, roots and the splices themselves;
// block collections are in splice_block.cpp. docs/writeback.md names the
// rules cited here.
namespace quendrile {
namespace {

using namespace source_lines;

// The ":" or "-" that only white space stands between and `at`, where the
// node is a value or an item on its key's or dash's line; none elsewhere.
std::optional<char> indicator_before(std::string_view text, std::size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  if (at == 0) return std::nullopt;
  if (text[at - 1] == ':') return ':';
  // A dash alone, not the end of a "---" marker: a root there must not be
  // written as nothing, which would leave an empty document.
  if (text[at - 1] == '-' && (at == 1 || text[at - 2] == ' ' || text[at - 2] == '\t' || text[at - 2] == '\n')) {
    return '-';
  }
  return std::nullopt;
}

// Only block indicators ("- ", "? ") and white space stand before `at` on
// its line.
bool after_indicators_only(std::string_view text, std::size_t at) {
  const std::size_t start = line_start(text, at);
  const std::string_view before = text.substr(start, at - start);
  if (before.find_first_not_of("-? \t") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool indicator = before[i] == '-' || before[i] == '?';
    if (indicator && (i + 1 == before.size() || (before[i + 1] != ' ' && before[i + 1] != '\t'))) return false;
  }
  return true;
}


// A foot comment that the emitter writes (that of a block collection) on a
// node that ends the root (its last entry, that entry's last entry, ...):
// its text stands after the root's range.
bool foot_after_range(const YamlNode& root) {
  const YamlNode* at = &root;
  while (true) {
    if (const MappingNode* mapping = at->as_mapping(); mapping && !mapping->pairs.empty()) {
      at = &mapping->pairs[mapping->pairs.size() - 1].value;
    } else if (const SequenceNode* sequence = at->as_sequence(); sequence && !sequence->items.empty()) {
      at = &sequence->items[sequence->items.size() - 1];
    } else {
      return false;
    }
    if (emit_shapes::is_non_empty_block(*at) && emit_shapes::has_foot(at->comments)) return true;
  }
}

// The first head line of a later root where the trailing rule left it on
// the content line above that root's comment lines (the comment after a
// value of several lines): only then is a comment at the end of the text
// before it that line. None where a comment line of its own begins it.
std::optional<std::string_view> head_on_content_line(std::string_view text, std::uint32_t base,
                                                     const YamlNode& root) {
  if (!emit_shapes::has_head(root.comments) || !root.has_source_range() || root.source_start < base) {
    return std::nullopt;
  }
  const std::size_t at = emit_shapes::lead_offset(root) - base;
  if (at > text.size()) return std::nullopt;
  // The comment lines above it, as comment_lines_above reads them, counted
  // no further than the head's length.
  const std::size_t head = root.comments.head().size();
  std::size_t lines = 0;
  for (std::size_t start = line_start(text, at); start > 0 && lines < head;) {
    const std::size_t above = line_start(text, start - 1);
    const std::string_view line = text.substr(above, start - above);
    if (is_comment_line(line) || (line.starts_with("---") && line.find(" #") != std::string_view::npos)) {
      ++lines;
    } else if (!is_marker_line(line) && !is_blank_line(line)) {
      break;
    }
    start = above;
  }
  if (lines >= head) return std::nullopt;
  return std::string_view(root.comments.head().front().text);
}

}  // namespace

std::string_view first_line_break(std::string_view text) {
  const std::size_t first = text.find_first_of("\r\n");
  if (first == std::string_view::npos || text[first] == '\n') return "\n";
  return first + 1 < text.size() && text[first + 1] == '\n' ? "\r\n" : "\r";
}

std::string_view line_break_of(std::string_view part, const StreamPlace& place) {
  return part.find_first_of("\r\n") == std::string_view::npos ? place.line_break : first_line_break(part);
}

FileRange range_in_file(const YamlNode& node, const YamlNode* file_root) {
  if (node.source() && &node != file_root) {
    const IncludeSource& directive = *node.source();
    return {directive.directive_file_id, directive.directive_start, directive.directive_end};
  }
  return {node.span.file_id, node.source_start, node.source_end};
}

std::uint32_t SplicePlanner::lead(const YamlNode& node) const {
  if (node.source() && &node != file_root_) return own_range(node).start;
  // A collection that took over a loaded node's place has no span in this
  // text: it begins where that node began.
  if (node.span.offset < node.source_start || node.span.offset > node.source_end) return node.source_start;
  return emit_shapes::lead_offset(node);
}

std::string inline_comment_text(const Comments& comments) {
  const std::optional<CompactText>& text = comments.inline_comment();
  if (!text) return {};
  std::string out(std::max<std::uint32_t>(comments.inline_spaces(), 1), ' ');
  out += '#';
  if (!text->empty()) {
    out += ' ';
    out += *text;
  }
  return out;
}

SplicePlanner::SplicePlanner(const SourceText& source, encode::NullStyle null_style, const StreamPlace* stream)
    : loaded_(source.text), source_(source), null_style_(null_style), stream_(stream) {
  if (has_lone_cr(source.text)) {
    line_feed_copy_ = std::string(source.text);
    for (std::size_t i = 0; i < line_feed_copy_.size(); ++i) {
      if (line_feed_copy_[i] == '\r' && (i + 1 == line_feed_copy_.size() || line_feed_copy_[i + 1] != '\n')) {
        line_feed_copy_[i] = '\n';
      }
    }
    source_.text = line_feed_copy_;
  }
  body_columns_ = source_lines::BodyColumnsBelowComments(source_.text);
}

NodeEmitter SplicePlanner::emitter() const {
  EmitterSettings settings;
  settings.null_style = null_style_;
  settings.source = source_;
  return NodeEmitter(settings);
}

void SplicePlanner::add(std::size_t start, std::size_t end, std::string text, bool kept_block) {
  const auto at = static_cast<std::uint32_t>(start);
  if (text.empty()) removed_.add(start, end);
  if (text.find('\n') != std::string::npos) lines_written_order_.push_back(lines_written_.emplace(at, splices_.size()));
  splices_.push_back({at, static_cast<std::uint32_t>(end), std::move(text), kept_block});
}

void SplicePlanner::move_comment_line(std::size_t start, std::size_t column) {
  const std::string_view source = source_.text;
  const std::size_t hash = source.find('#', start);
  const std::size_t end = read_tail(source, hash).content_end;
  moved_comments_.push_back({start, end, std::string(column, ' ').append(source.substr(hash, end - hash)), column});
}

std::optional<std::size_t> SplicePlanner::moved_column(std::size_t start) const {
  for (const MovedComment& moved : moved_comments_) {
    if (moved.start == start) return moved.column;
  }
  return std::nullopt;
}

std::optional<bool> SplicePlanner::block_written_at(std::size_t lo, std::size_t end, std::size_t hi) const {
  std::optional<bool> found;
  const auto last = lines_written_.upper_bound(static_cast<std::uint32_t>(hi));
  for (auto it = lines_written_.lower_bound(static_cast<std::uint32_t>(lo)); it != last; ++it) {
    const Splice& splice = splices_[it->second];
    if (splice.end >= end) found = found.value_or(false) || splice.kept_block;
  }
  return found;
}

bool SplicePlanner::kept_block_written_above(std::size_t at) const {
  const std::string_view source = source_.text;
  return std::any_of(splices_.begin(), splices_.end(), [&](const Splice& splice) {
    return splice.kept_block && splice.end <= at &&
           source.substr(splice.end, at - splice.end).find_first_not_of(" \t\r\n") == std::string_view::npos;
  });
}

std::optional<std::string_view> SplicePlanner::next_head() const {
  if (next_root_ != nullptr) return head_on_content_line(source_.text, source_.base, *next_root_);
  if (stream_ != nullptr && stream_->next_head) return *stream_->next_head;
  return std::nullopt;
}

LinesBelow SplicePlanner::lines_below(std::size_t at) const {
  LinesBelow below = lines_below_content(source_.text, at);
  // Comment lines that end a document's part another follows are that
  // one's head, no feet (rule collection-above-comments).
  if (below.to_end && !last_root_) below.comment_column.reset();
  return below;
}

bool SplicePlanner::spliced_line_end_at(std::size_t at) const {
  return std::any_of(splices_.begin(), splices_.end(), [&](const Splice& splice) {
    // A removed last line leaves the line break before it ending the text.
    return splice.end == at && (splice.text.ends_with('\n') || (splice.text.empty() && splice.start > 0 &&
                                                                 source_.text[splice.start - 1] == '\n'));
  });
}

// Marks in the node's own file: a boundary below it is another file, and
// only its own flag counts here (rule file-of-a-node).
bool SplicePlanner::needs_work(const YamlNode& node) const {
  bool found = false;
  walk_preorder(node, [&](const YamlNode& n) {
    const bool boundary = n.source() && &n != file_root_;
    if (boundary ? n.comments.modified || n.comments.comments_edited : n.comments.marked()) {
      found = true;
      return WalkStep::Stop;
    }
    return boundary ? WalkStep::Skip : WalkStep::Descend;
  });
  return found;
}

// Rule own-place: the node's range is where it stands in this text. A new
// node has none; a copy made elsewhere (an alias detached) carries the
// range of its original, which lies before the place the parent gives.
bool SplicePlanner::has_place(const YamlNode& node, const NodePlace& place) const {
  const FileRange range = own_range(node);
  if (range.file_id != source_.file_id || !range.placed()) return false;
  if (range.start < place.lo || range.end > place.hi) return false;
  return range.start >= source_.base && local(range.end) <= source_.text.size();
}

// Rule kept-comments: the comment lines above a modified node in the text
// are still its head comments, so writing the node alone keeps them.
bool SplicePlanner::head_matches(const YamlNode& node, std::uint32_t lo, bool key) const {
  const std::vector<HeadComment>& head = node.comments.head();
  const bool root = &node == root_;
  std::size_t at = local(own_range(node).start);
  // A root on its marker's line, and an item after its dash, have their head
  // above that line; so has an item below its dash, alone on a line above
  // (rule item-head; the node there may be the first key of an item's
  // mapping instead, whose head is the mapping's). An empty head is the
  // item's own: the lines above the first item's dash are its sequence's.
  std::size_t floor = lo >= source_.base ? local(lo) : 0;
  if (!root && !key && first_on_line(source_.text, at)) {
    if (const std::optional<std::size_t> dash = splice_entries::find_indicator(source_.text, at, '-')) {
      if (head.empty()) return true;
      at = *dash;
      floor = std::min(floor, line_start(source_.text, at));
    }
  }
  if (!first_on_line(source_.text, at)) {
    if (!root && (head.empty() || !after_indicators_only(source_.text, at))) return head.empty();
    floor = std::min(floor, line_start(source_.text, at));
  }
  std::size_t matched = 0;
  bool same = true;
  const auto compare = [&](std::string_view text) {
    ++matched;
    if (matched > head.size() || head[head.size() - matched].text != text) same = false;
  };
  comment_lines_above(source_.text, at, floor, root, compare);
  // The head of a later document of a stream may begin in the text of the
  // one before, which its document's part does not hold: the lines there
  // are those its place in the stream knows.
  const bool cut = root && lo <= source_.base && source_.base > 0;
  if (cut && stream_ != nullptr) {
    for (const std::string& text : stream_->head_before) compare(text);
    return same && matched == head.size();
  }
  return same && (matched == head.size() || (cut && matched < head.size()));
}

bool SplicePlanner::plan(const YamlNode& node, const NodePlace& place) {
  // Rule file-of-a-node: a directive's content is another file's; here the
  // directive's own text is written only when the node itself changed.
  const bool directive = node.source() && &node != file_root_;
  // An empty node stands where the next token does: it has no text of its own.
  if (!has_place(node, place) || own_range(node).start == own_range(node).end) return false;
  const bool collection = node.as_mapping() || node.as_sequence();
  if (node.comments.modified) {
    return !directive && splice_node(node, place) && (place.flow || place.key || splice_replaced_feet(node));
  }
  // Rule comment-lines: a node whose comments alone changed gets new comment
  // lines; its own text stays. A file's root standing for its directive has
  // the directive's line comment, which the parent's file holds; its head
  // lines begin this file and its feet end it.
  if (&node == file_root_ && node.comments.comments_edited && !(splice_head_lines(node) && splice_foot_lines(node))) {
    return false;
  }
  const bool comments_only = node.comments.comments_edited && &node != file_root_;
  if (directive) return comments_only && splice_comments(node, place);
  const auto comment_lines = [&] { return !comments_only || (splice_head_lines(node) && splice_foot_lines(node)); };
  if (node.style == CollectionStyle::Block && collection) {
    // The entries first: the comment lines after them see what they wrote
    // at the end of the text.
    return plan_block(node, place) && comment_lines() && (!comments_only || splice_inline(node, place));
  }
  if (!comment_lines()) return false;
  if (!collection) return !comments_only || splice_inline(node, place);
  // Rule smallest-enclosing: a flow collection whose entries changed is
  // written whole where it stands.
  const PlanMark mark = checkpoint();
  if (!node.comments.entries_removed && plan_flow_children(node, place)) {
    return !comments_only || splice_inline(node, place);
  }
  rollback(mark);
  return splice_node(node, place);
}

bool SplicePlanner::plan_flow_children(const YamlNode& node, const NodePlace& place) {
  std::uint32_t lo = node.span.offset;
  const auto child = [&](const YamlNode& item, bool key) {
    if (needs_work(item) && !plan(item, NodePlace{lo, node.source_end, true, key, place.b, place.parent_column})) {
      return false;
    }
    lo = std::max(lo, item.source_end);
    return true;
  };
  if (const SequenceNode* sequence = node.as_sequence()) {
    for (const YamlNode& item : sequence->items)
      if (!child(item, false)) return false;
    return true;
  }
  for (const NodePair& pair : node.as_mapping()->pairs) {
    if (!child(pair.key, true)) return false;
    // Rule empty-value-filled: a value the source left empty after its
    // key's ":" is written after that ":".
    const FileRange value = own_range(pair.value);
    const bool empty = !value.placed() || value.start == value.end || pair.value.source_end == 0;
    if (empty && pair.value.comments.modified && own_range(pair.key).placed()) {
      const std::size_t colon = skip_blanks(source_.text, local(pair.key.source_end));
      if (!fill_after(colon, pair.value, static_cast<std::uint32_t>(place.parent_column), true)) return false;
      continue;
    }
    if (!child(pair.value, false)) return false;
  }
  return true;
}

// Rule node-in-place: the node's range gets its new text; the rest of its
// line keeps its comment unless the node's own inline comment changed.
bool SplicePlanner::splice_node(const YamlNode& node, const NodePlace& place) {
  if (emit_shapes::is_non_empty_block(node) || (node.source() && &node == file_root_)) return false;
  if (node.comments.inline_before_value) return false;
  // A head set or cleared on the node is written as comment lines above it;
  // otherwise the lines there must still be its head (rule kept-comments).
  if (node.comments.modified &&
      (node.comments.comments_edited ? !splice_head_lines(node) : !head_matches(node, place.lo, place.key))) {
    return false;
  }
  // What replaced a block sequence or a mapping of explicit keys is
  // written with its entry, which knows the lines those indicators began.
  if (!place.flow && starts_with_indicator(source_.text.substr(local(node.source_start)), "-?")) return false;
  const std::string_view source = source_.text;
  const std::size_t start = local(node.source_start);
  const std::size_t end = local(node.source_end);
  // So is what replaced a block mapping below its key, which a new value
  // would leave standing on that line, as a sequence does.
  if (!place.flow && !place.key && &node != root_ && first_on_line(source, start) &&
      begins_implicit_key(source, start)) {
    return false;
  }
  // A value on a line of its own no deeper than its key (a scalar the
  // loader reads on there) cannot begin with properties: its entry is
  // written.
  if (!place.flow && !place.key && &node != root_ && (node.anchor() || node.tag()) && first_on_line(source, start) &&
      start - line_start(source, start) <= static_cast<std::size_t>(place.parent_column)) {
    return false;
  }
  // Rule empty-items: the text replaced ran on past its range through empty
  // items; its parent knows those lines.
  if (!place.flow && !place.key) {
    const std::size_t column = &node == root_ ? 0 : place.parent_column + 1;
    if (past_empty_items(source, line_end(source, end), column) != line_end(source, end)) return false;
  }
  // A block scalar's range takes in the empty lines after its body; they
  // are its value only under keep chomping, and otherwise stay after what
  // replaces it. A block written in its place keeps its body's column.
  const std::optional<LoadedBlock> loaded =
      place.flow || place.key ? std::nullopt : read_loaded_block(source, start, end);
  if (loaded && splice_block_comment(node, *loaded)) return true;
  const std::size_t node_end = loaded && !loaded->header.keep ? loaded->content_end : end;
  std::uint32_t b = place.b;
  if (loaded && loaded->body_column && *loaded->body_column > place.parent_column) b = *loaded->body_column;
  // Under an indentation indicator the body stands that far in from its
  // parent's column, as the emitter writes it, whatever lines it holds.
  if (loaded && loaded->header.indentation != 0) b = place.parent_column + loaded->header.indentation;
  NodeEmitter writer = emitter();
  const std::optional<char> indicator = indicator_before(source_.text, local(node.source_start));
  const bool empty = !place.flow && !place.key && indicator && writer.writes_empty(node, *indicator == '-') &&
                     !node.tag() && !node.anchor();
  if (!empty) {
    b = std::max(b, body_columns_.at(node_end));
    writer.emit_node_in_place(node, b, BlockParent{place.parent_column, place.parent_column}, place.flow, place.key);
  }
  const bool kept_block = writer.ends_with_kept_block();
  std::string text = std::move(writer.output());
  const bool multi_line = text.find('\n') != std::string::npos;
  std::size_t start_at = start;
  if (text.empty() && !place.flow && !place.key && !first_on_line(source, start)) {
    // An empty value leaves no space after its key's colon or dash.
    while (start_at > 0 && (source[start_at - 1] == ' ' || source[start_at - 1] == '\t')) --start_at;
  }
  if (place.flow || place.key) {
    if (multi_line && place.key) return false;
    // An alias name may hold ":": a key's colon right after it would be read
    // into the name.
    if (place.key && node.type() == NodeType::Alias && end < source.size() && source[end] == ':') text += ' ';
    if (node.comments.modified && emit_shapes::has_inline(node.comments) &&
        !flow_comment_follows(source, end, *node.comments.inline_comment())) {
      return false;
    }
    add(start, end, std::move(text));
    return true;
  }
  const bool ended_line = end > start && source[end - 1] == '\n';  // a block scalar's body
  std::string comment;
  std::size_t replaced_end = node_end;
  if (ended_line) {
    // The old block scalar's header comment is part of its range.
    const std::size_t header_end = read_tail(source, start).content_end;
    const std::string_view header = source.substr(start, header_end - start);
    const std::size_t hash = header.find(" #");
    const std::size_t tab_hash = header.find("\t#");
    const std::size_t at = std::min(hash, tab_hash);
    if (emit_shapes::has_inline(node.comments)) {
      comment = inline_comment_text(node.comments);
    } else if (at != std::string_view::npos && loaded && emit_shapes::is_block_scalar(node) &&
               !node.comments.inline_set) {
      // A block scalar's header comment is read with its text, not into
      // its record (a value of another kind took it into its own); on any
      // other text's first line it was an entry's.
      comment = std::string(header.substr(header.find_last_not_of(" \t", at) + 1));
    }
  } else {
    const LineTail tail = read_tail(source, end);
    if (tail.other) return false;
    const std::optional<CompactText>& own = node.comments.inline_comment();
    const bool same = tail.hash == std::string_view::npos
                          ? !own
                          : own && comment_text(source.substr(tail.hash)) == std::string_view(*own);
    // Rule value-below: after the last line of a flow collection written
    // on several lines its own comment would read as the next node's; its
    // entry writes it on the key's or dash's line.
    if (same && own && multi_line && !emit_shapes::is_block_scalar(node)) return false;
    const bool after_lines = !same && tail.hash != std::string_view::npos && spans_lines(source, start, end);
    if (after_lines && held_after_lines(end, comment_text(source.substr(tail.hash)))) {
      // The comment after a value of several lines is the next node's head
      // (the trailing rule takes only a first line's): it stays, on a line
      // of its own at the entry's column, since after a value of one line
      // it would read as that value's.
      if (own || multi_line) return false;
      const std::size_t column = &node == root_ ? 0 : static_cast<std::size_t>(place.parent_column);
      comment = "\n" + std::string(column, ' ');
      comment += source.substr(tail.hash, tail.content_end - tail.hash);
      replaced_end = tail.content_end;
    } else if (after_lines && multi_line) {
      // It went with the value replaced; the parent writes the new lines
      // over that line.
      return false;
    } else if (!same) {
      // On a value of one line it is its own; after one of several lines
      // that no node after holds, it went with the entry it followed (rule
      // comment-after-lines).
      comment = inline_comment_text(node.comments);
      replaced_end = tail.content_end;
    } else if (multi_line && emit_shapes::is_block_scalar(node)) {
      comment = std::string(source.substr(end, tail.content_end - end));
      replaced_end = tail.content_end;
    }
    if (multi_line && emit_shapes::is_block_scalar(node)) {
      // The header carries the comment; the body takes the line break's place.
      replaced_end = line_end(source, tail.content_end);
    }
  }
  if (emit_shapes::is_block_scalar(node) && multi_line) {
    // The emitter put the node's own comment on the header already.
    if (!emit_shapes::has_inline(node.comments)) text.insert(text.find('\n'), comment);
  } else {
    if (multi_line && !comment.empty()) return false;
    text += comment;
    if (ended_line) text += '\n';
  }
  if (kept_block) replaced_end = past_blank_lines(source, replaced_end);
  add(start_at, replaced_end, std::move(text), kept_block);
  return true;
}

// Rule block-comment-in-place: a loaded block scalar whose content is as
// loaded (its source text kept) and whose properties read the same gets
// only the comment on its header line written; its body stays.
bool SplicePlanner::splice_block_comment(const YamlNode& node, const LoadedBlock& loaded) {
  const std::optional<CompactText>& raw = node.comments.raw();
  if (!raw || node.source()) return false;
  const std::string_view source = source_.text;
  const std::size_t start = local(node.source_start);
  const std::size_t end = local(node.source_end);
  const std::string_view kept(*raw);
  if (loaded.header.indicator + kept.size() != end || source.substr(loaded.header.indicator, kept.size()) != kept) {
    return false;
  }
  NodeEmitter writer = emitter();
  writer.emit_node_in_place(node, 2, BlockParent{0, 0}, false, false);
  const std::string_view written = writer.output();
  const std::optional<BlockHeader> header = read_block_header(written, 0);
  if (!header || written.substr(0, header->indicator) != source.substr(start, loaded.header.indicator - start)) {
    return false;
  }
  const LineTail tail = read_tail(source, loaded.header.indicators_end);
  add(loaded.header.indicators_end, tail.content_end, inline_comment_text(node.comments));
  return true;
}

// Rule root-in-place: a root its own edits cannot reach is written whole in
// its range, its directives, marker and comments around it kept, at the
// column where it stood.
bool SplicePlanner::rewrite_root(const YamlNode& root, std::uint32_t lo) {
  // A block root's own comment stands on a line above its entries.
  if (root.source() || (emit_shapes::is_non_empty_block(root) && emit_shapes::has_inline(root.comments))) return false;
  const std::string_view source = source_.text;
  std::size_t at = local(root.source_start);
  const std::string_view rest = source.substr(at);
  // An empty range holding no content is an empty document; a collection
  // that began with an empty key (a lone ":") has one too, but content there.
  const std::size_t content = skip_blanks(source, at);
  const bool no_content = content == source.size() || source[content] == '\n' || source[content] == '\r' ||
                          source[content] == '#' || rest.starts_with("---") || rest.starts_with("...");
  if (root.source_start == root.source_end && no_content) {
    // An empty document (or what replaced one): its content goes in after
    // its marker line, or where the next token stands, which must begin
    // its line; the comments around it stay as they are. Where only its
    // comments changed, only comment lines are written.
    if (!root.comments.modified) return splice_empty_root_comments(root, lo);
    if (rest.starts_with("---")) at = line_end(source, at + 3);
    if (at != line_start(source, at) || (at == source.size() && at > 0 && source[at - 1] != '\n')) return false;
    NodeEmitter writer = emitter();
    writer.emit_root_content(root);
    add(at, at, std::move(writer.output()));
    return true;
  }
  if ((root.comments.modified || root.comments.comments_edited) &&
      (!head_matches(root, lo) || emit_shapes::has_foot(root.comments))) {
    return false;
  }
  // Written with the root, such a foot would stand twice: once more in the
  // text kept after the range.
  if (foot_after_range(root)) return false;
  // A byte order mark that begins its line stays before it.
  const std::size_t line = line_start_past_mark(source, at);
  const bool own_line = skip_blanks(source, line) == at;
  const std::size_t start = own_line ? line : at;
  std::size_t end = past_empty_values(source, line_end(source, std::max(local(root.source_end), at + 1)), 0);
  end = past_empty_items(source, end, root.span.column);
  NodeEmitter writer = emitter();
  LinesBelow below = lines_below(end);
  // A root written again here holds no foot (else the document is written
  // whole): the comment lines that end the last document are the feet of
  // nodes it holds, which the emitter writes with them, or of what it
  // replaced, which go with it (rule replaced-feet). None stays below.
  // (lines_below drops them already where another document follows.)
  if (root.comments.modified && below.to_end) below.comment_column.reset();
  writer.set_lines_below(below);
  // A block collection cannot stand on the marker's line.
  if (!own_line && emit_shapes::is_non_empty_block(root)) writer.output().push_back('\n');
  // In a document indented as a whole it stays at its column.
  writer.emit_root_content(root, static_cast<std::uint32_t>(at - start));
  const bool kept_block = writer.ends_with_kept_block();
  std::string text = std::move(writer.output());
  if (kept_block) end = past_blank_lines(source, end);
  // Rule empty-value-head: the comment after an empty value that ends the
  // range is no node's own: a foot the root's lines are planned with in
  // place, or the foot of a collection the emitter wrote there again. The
  // line written otherwise would take it as its own: the document is
  // written whole.
  const std::size_t last = end > start ? line_start(source, end - 1) : start;
  if (const std::optional<EmptyValueComment> after = end > start ? empty_value_comment(source, last) : std::nullopt;
      after && last >= start && !splice_entries::holds_inline(root, comment_text(source.substr(after->hash))) &&
      !ends_with_line(text, source.substr(last, after->end - last))) {
    if (!ends_with_line(text, source.substr(last, after->stop - last))) return false;
    text.pop_back();
    end = after->stop;
  }
  add(start, end, std::move(text), kept_block);
  // Its feet stand after its range: cleared, their loaded lines go.
  return (!root.comments.comments_edited || splice_foot_lines(root)) && splice_replaced_feet(root);
}

bool SplicePlanner::plan_root(const YamlNode& root, std::uint32_t lo, std::uint32_t hi, bool file_root,
                              const YamlNode* next_root) {
  file_root_ = file_root ? &root : nullptr;
  root_ = &root;
  openings_.clear();
  // A document other documents follow, in texts of their own, has no feet
  // at its end: the comment lines there head the next one.
  last_root_ = next_root == nullptr && (stream_ == nullptr || !stream_->followed);
  next_root_ = next_root;
  root_floor_ = lo >= source_.base ? local(lo) : 0;
  const NodePlace place{lo, hi, false, false, 2, 0};
  // A block root not itself marked finds its marked entries by itself:
  // the tree is walked once.
  const bool entries_only = emit_shapes::is_non_empty_block(root) && !root.comments.modified && !root.source() &&
                            has_place(root, place);
  if (!entries_only && !needs_work(root)) return true;
  if (!has_place(root, place)) return false;
  const PlanMark mark = checkpoint();
  // The entries first: the root's comment lines after them see what they
  // wrote at the end of the text. The root's own comment is one of its head
  // lines (rule comment-lines).
  const bool planned = entries_only ? plan_block(root, place) : plan(root, place);
  if (planned &&
      (!entries_only || !root.comments.comments_edited || (splice_head_lines(root) && splice_foot_lines(root)))) {
    return true;
  }
  rollback(mark);
  if (entries_only && !needs_work(root)) return true;
  return rewrite_root(root, lo);
}

// An included file without content keeps its lines (comments, blank lines,
// directives, a marker): the content goes after them, before an end marker,
// as an empty document's goes after its marker line.
std::optional<std::string> SplicePlanner::fill_empty_file(const YamlNode& boundary) {
  const std::string_view text = source_.text;
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (; at < text.size() && !text.substr(at).starts_with("..."); at = next_line(text, at)) {
    const std::string_view line = text.substr(at, next_line(text, at) - at);
    if (is_blank_line(line) || is_comment_line(line) || line.starts_with('%')) continue;
    // "---" alone or with a comment after it.
    const bool marker = line.starts_with("---") && (line.size() == 3 || line[3] == ' ' || line[3] == '\t' ||
                                                    line[3] == '\n' || line[3] == '\r');
    if (!marker || read_tail(text, at + 3).other) return std::nullopt;
  }
  std::string content = render_include_content(boundary);
  if (at == text.size() && at > 0 && text.back() != '\n') content.insert(0, "\n");
  add(at, at, std::move(content));
  return apply();
}

std::string SplicePlanner::apply() const {
  std::vector<const Splice*> order;
  order.reserve(splices_.size());
  for (const Splice& splice : splices_) order.push_back(&splice);
  // A moved comment line stands at its new column unless a comment-line
  // splice replaced it (at that column); lines inserted above it stay above.
  std::vector<Splice> moves;
  for (const MovedComment& moved : moved_comments_) {
    const bool replaced = std::any_of(splices_.begin(), splices_.end(), [&](const Splice& splice) {
      return splice.start < moved.end && splice.end > moved.start;
    });
    if (!replaced) {
      moves.push_back({static_cast<std::uint32_t>(moved.start), static_cast<std::uint32_t>(moved.end), moved.text});
    }
  }
  for (const Splice& splice : moves) order.push_back(&splice);
  // Splices at one offset stay in the order they were planned: inner
  // collections are planned before the entries added after them, which is
  // their order in the text. Head lines inserted above a line stand before
  // a splice that replaces that line, planned before them (an entry written
  // anew below a root's or a mapping's head).
  std::stable_sort(order.begin(), order.end(), [](const Splice* a, const Splice* b) { return a->start < b->start; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (!order[i]->head_lines) continue;
    std::size_t to = i;
    while (to > 0 && order[to - 1]->start == order[i]->start && order[to - 1]->end > order[to - 1]->start) --to;
    std::rotate(order.begin() + static_cast<std::ptrdiff_t>(to), order.begin() + static_cast<std::ptrdiff_t>(i),
                order.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  const std::string_view source = loaded_;
  const std::string_view line_break = stream_ != nullptr ? line_break_of(source, *stream_) : first_line_break(source);
  const bool line_feeds = line_break == "\n";
  std::string out;
  out.reserve(source.size() + 64);
  std::size_t at = 0;
  for (const Splice* splice : order) {
    if (splice->start > at) out.append(source.substr(at, splice->start - at));
    // Rule source-line-ending: new text takes the source's line breaks; a
    // raw block text reused from the source has them already.
    for (std::size_t i = 0; i < splice->text.size(); ++i) {
      const char ch = splice->text[i];
      if (ch != '\n' || line_feeds || (i > 0 && splice->text[i - 1] == '\r')) {
        out.push_back(ch);
      } else {
        out += line_break;
      }
    }
    at = std::max<std::size_t>(at, splice->end);
  }
  out.append(source.substr(at));
  return out;
}

namespace {

// The comment after the content that ends the document before a root, on
// its last line, or nullopt.
std::optional<std::string_view> comment_after_document_before(std::string_view text, std::span<const std::uint32_t> starts,
                                                              std::span<const YamlNode> roots, std::size_t i) {
  if (i == 0) return std::nullopt;
  const YamlNode& before = roots[i - 1];
  if (!before.has_source_range() || before.source_start == before.source_end || before.source_end > starts[i]) {
    return std::nullopt;
  }
  // An empty value or item that ends it leaves its ":" or "-" after the
  // content; a comment after that is the next node's (rule comment-lines).
  std::size_t at = before.source_end;
  std::size_t hash = source_lines::skip_blanks(text, at);
  while (hash + 1 < text.size() && (text[hash] == ':' || text[hash] == '-') &&
         (text[hash + 1] == ' ' || text[hash + 1] == '\t')) {
    at = hash + 1;
    hash = source_lines::skip_blanks(text, at);
  }
  if (hash == at || hash >= text.size() || text[hash] != '#') return std::nullopt;
  return source_lines::comment_text(text.substr(hash));
}

}  // namespace

bool head_begins_on_line_before(std::string_view text, std::span<const std::uint32_t> starts,
                                std::span<const YamlNode> roots, std::size_t i) {
  const std::optional<std::string_view> comment = comment_after_document_before(text, starts, roots, i);
  if (!comment || !roots[i].has_source_range() || !emit_shapes::has_head(roots[i].comments)) return false;
  const auto& head = roots[i].comments.head();
  if (std::string_view(head.front().text) != *comment) return false;
  // Every comment line between that line and the content is the root's
  // head too (those above the part, and those in it below its directives):
  // the head holds one more where it begins on that line.
  std::size_t below = 0;
  const auto count = [&](std::string_view) { ++below; };
  comment_lines_above(text, starts[i], source_lines::line_end(text, roots[i - 1].source_end), true, count);
  comment_lines_above(text, roots[i].source_start, starts[i], true, count);
  return head.size() == below + 1;
}

std::vector<std::uint32_t> heads_on_line_before(std::string_view text, std::span<const std::uint32_t> starts,
                                                std::span<const YamlNode> roots) {
  std::vector<std::uint32_t> found;
  if (starts.size() != roots.size()) return found;
  for (std::size_t i = 1; i < roots.size(); ++i) {
    if (head_begins_on_line_before(text, starts, roots, i)) found.push_back(static_cast<std::uint32_t>(i));
  }
  return found;
}

StreamPlace stream_place_of(std::string_view text, std::span<const std::uint32_t> starts,
                            std::span<const YamlNode> roots, std::size_t i, bool head_on_line_before) {
  StreamPlace place;
  place.followed = i + 1 < starts.size();
  place.line_break = first_line_break(text);
  if (i + 1 < roots.size()) {
    if (const std::optional<std::string_view> head = head_on_content_line(text, 0, roots[i + 1])) place.next_head = *head;
  }
  // The head lines in the part before stand below the last line of the
  // document before: lines above that which read as comments (a block
  // scalar's, the comment on an empty document's marker) are not this
  // root's. Looking no further up also keeps a stream whose parts hold only
  // markers and comments linear to read.
  if (i > 0) {
    const YamlNode& before = roots[i - 1];
    // An empty root stands at its marker, whose line is its own.
    const std::size_t end = before.source_end + (before.source_start == before.source_end ? 1 : 0);
    const std::size_t floor = before.has_source_range() && before.source_end <= starts[i]
                                  ? source_lines::line_end(text, end)
                                  : starts[i - 1];
    comment_lines_above(text, starts[i], floor, true,
                        [&](std::string_view line) { place.head_before.emplace_back(line); });
    if (head_on_line_before) {
      if (const std::optional<std::string_view> comment = comment_after_document_before(text, starts, roots, i)) {
        place.head_before.emplace_back(*comment);
      }
    }
  }
  return place;
}

std::optional<std::string> splice_documents(const SourceText& source, std::span<const YamlNode> roots,
                                            encode::NullStyle null_style, const StreamPlace& stream) {
  SplicePlanner planner(source, null_style, &stream);
  const std::uint32_t text_end = source.base + static_cast<std::uint32_t>(source.text.size());
  std::uint32_t lo = source.base;
  // Rule document-text: the comment lines that end a document another
  // follows are that one's head.
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const bool next_placed = i + 1 < roots.size() && roots[i + 1].has_source_range() && roots[i + 1].source_start >= lo;
    const std::uint32_t hi = next_placed ? roots[i + 1].source_start : text_end;
    const YamlNode* next = i + 1 < roots.size() ? &roots[i + 1] : nullptr;
    if (!planner.plan_root(roots[i], lo, hi, false, next)) return std::nullopt;
    lo = std::max(lo, roots[i].source_end);
  }
  return planner.apply();
}

std::optional<std::string> splice_include(const SourceText& source, const YamlNode& boundary) {
  SplicePlanner planner(source, encode::NullStyle::Keyword);
  if (!range_in_file(boundary, &boundary).placed()) return planner.fill_empty_file(boundary);
  const std::uint32_t text_end = source.base + static_cast<std::uint32_t>(source.text.size());
  if (!planner.plan_root(boundary, source.base, text_end, true, nullptr)) return std::nullopt;
  return planner.apply();
}

}  // namespace quendrile
