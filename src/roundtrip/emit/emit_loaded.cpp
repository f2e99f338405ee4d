#include "encode/scalar_writers.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/tree/tree_walk.hpp"

// Rule loaded-text of docs/emitter.md: where the emitter writes a loaded
// tree again (a parent the splice writer rewrites, or a document written
// whole), every node that has not changed since loading is written as its
// source text, with the comment after it, its comment lines and its
// entries' column as they stand in the source.
namespace quendrile {
namespace {

using namespace source_lines;

bool has_changed_below(const YamlNode& node) {
  return !walk_preorder(node, [&](const YamlNode& n) {
    if (&n != &node && n.comments.marked()) return WalkStep::Stop;
    return WalkStep::Descend;
  });
}

}  // namespace

std::optional<std::string_view> NodeEmitter::loaded_text(const YamlNode& node) const {
  if (!settings_.source || node.synthetic || node.source() || !node.has_source_range()) return std::nullopt;
  if (node.comments.modified || node.comments.entries_removed) return std::nullopt;
  const SourceText& source = *settings_.source;
  if (node.span.file_id != source.file_id || node.source_start < source.base || node.span.offset < source.base ||
      node.source_end <= node.span.offset || node.source_end - source.base > source.text.size()) {
    return std::nullopt;
  }
  if ((node.as_sequence() || node.as_mapping()) && has_changed_below(node)) return std::nullopt;
  return source.text.substr(node.span.offset - source.base, node.source_end - node.span.offset);
}

// A scalar on a line, an alias or a flow collection, properties excluded
// (the caller writes those).
bool NodeEmitter::emit_loaded_node(const YamlNode& node) {
  const ScalarNode* scalar = node.as_scalar();
  if (node.is_null() || (scalar && (scalar->style == ScalarStyle::Literal || scalar->style == ScalarStyle::Folded))) {
    return false;
  }
  if ((node.as_sequence() || node.as_mapping()) && node.style != CollectionStyle::Flow) return false;
  const std::optional<std::string_view> text = loaded_text(node);
  if (!text) return false;
  const std::string_view source = settings_.source->text;
  const std::size_t start = node.span.offset - settings_.source->base;
  // Lines after the first keep their indentation only at the same column.
  // The output's last line is looked at no further back than that column:
  // in a flow collection written on one line it holds all the entries
  // written so far.
  if (spans_lines(*text, 0, text->size()) && !encode::ends_at_column(out_, start - line_start(source, start))) {
    return false;
  }
  if (scalar && scalar->style == ScalarStyle::Plain) {
    // At column 0 a plain scalar could read as a marker or a directive
    // (rule plain-structure), and a leading U+FEFF as a byte order mark
    // where a document begins; in flow context a block value's text could
    // hold indicators that end it there.
    if (encode::ends_at_column(out_, 0) && (text->starts_with("---") || text->starts_with("...") || text->starts_with('%') ||
                        text->starts_with("\xEF\xBB\xBF"))) {
      return false;
    }
    if (in_flow() && text->find_first_of(",[]{}#:") != std::string_view::npos) return false;
  }
  out_ += *text;
  // Its line's tail is read only where its own comment may stand there,
  // after blanks: in a flow collection on one line that tail is the rest
  // of the collection.
  const std::optional<CompactText>& own = node.comments.inline_comment();
  const std::size_t end = start + text->size();
  const auto is_blank = [&](std::size_t at) { return at < source.size() && (source[at] == ' ' || source[at] == '\t'); };
  if (!is_blank(end)) return true;
  std::size_t hash = end;
  while (is_blank(hash)) ++hash;
  if (!own) {
    // Blanks that end its line end it again where the line ends after it.
    if ((hash == source.size() || source[hash] == '\n' || source[hash] == '\r') && !in_flow() && !in_key_) {
      blank_tail_at_ = out_.size();
      blank_tail_ = source.substr(end, hash - end);
    }
    return true;
  }
  if (hash == source.size() || source[hash] != '#') return true;
  const LineTail tail = read_tail(source, end);
  if (tail.hash != std::string_view::npos && !tail.other &&
      comment_text(source.substr(tail.hash)) == std::string_view(*own)) {
    loaded_tail_owner_ = &node.comments;
    loaded_tail_ = source.substr(end, tail.content_end - end);
  }
  return true;
}

std::optional<std::string_view> NodeEmitter::loaded_directive_comment(const IncludeSource& directive) const {
  if (!settings_.source || directive.directive_file_id != settings_.source->file_id) return std::nullopt;
  const SourceText& source = *settings_.source;
  if (directive.directive_start > directive.directive_end || directive.directive_end < source.base ||
      directive.directive_end - source.base > source.text.size()) {
    return std::nullopt;
  }
  const std::size_t end = directive.directive_end - source.base;
  const LineTail tail = read_tail(source.text, end);
  if (tail.hash == std::string_view::npos || tail.other) return std::nullopt;
  return source.text.substr(end, tail.content_end - end);
}

void NodeEmitter::emit_loaded_comment_line(std::string_view line, std::uint32_t column) {
  const std::size_t hash = line.find('#');
  std::size_t stop = line.size();
  while (stop > hash && (line[stop - 1] == '\n' || line[stop - 1] == '\r')) --stop;
  out_.append(std::min<std::size_t>(hash, column), ' ');
  out_ += line.substr(hash, stop - hash);
  out_.push_back('\n');
}

// The start of the source line the node leads (from its properties, key
// or dash on), where its head lines stand above; none where the source
// does not hold it, or it shares that line with text before it.
std::optional<std::size_t> NodeEmitter::loaded_lead_line(const YamlNode& node) const {
  const SourceText& source = *settings_.source;
  if (node.span.file_id != source.file_id || !node.has_source_range()) return std::nullopt;
  const std::uint32_t lead = emit_shapes::lead_offset(node);
  if (lead < source.base || lead - source.base >= source.text.size()) return std::nullopt;
  if (!leads_line(source.text, lead - source.base)) return std::nullopt;
  return line_start(source.text, lead - source.base);
}

// The comment lines above the node's line, when they are the node's head
// lines as loaded; blank lines between them stay.
bool NodeEmitter::emit_loaded_head(const YamlNode& node, std::uint32_t n, bool skip_below_introducer) {
  if (!settings_.source || !emit_shapes::has_head(node.comments) || node.comments.comments_edited) return false;
  const std::vector<HeadComment>& head = node.comments.head();
  for (const HeadComment& line : head) {
    if (line.below_introducer && (skip_below_introducer || node.comments.inline_before_value)) return false;
  }
  const std::optional<std::size_t> lead_line = loaded_lead_line(node);
  if (!lead_line) return false;
  const std::string_view text = settings_.source->text;
  std::size_t at = *lead_line;
  std::vector<std::string_view> lines;  // nearest first, blank lines as empty views
  std::size_t found = 0;
  std::optional<std::size_t> after_empty;  // the line whose empty value the first line follows
  while (found < head.size() && at > 0) {
    const std::size_t above = line_start(text, at - 1);
    const std::string_view line = text.substr(above, at - above);
    const std::string_view expected = head[head.size() - 1 - found].text;
    if (is_comment_line(line)) {
      if (comment_text(line.substr(line.find('#'))) != expected) return false;
      ++found;
      lines.push_back(line);
    } else if (is_blank_line(line)) {
      lines.emplace_back();
    } else if (found + 1 == head.size() && follows_empty_value(above, expected)) {
      ++found;
      after_empty = above;
    } else {
      return false;
    }
    at = above;
  }
  if (found != head.size()) return false;
  if (after_empty) emit_after_empty_value(*after_empty, head.front().text, n);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->empty())
      out_.push_back('\n');
    else
      emit_loaded_comment_line(*it, n);
  }
  return true;
}

// Rule empty-value-head: a first head line (or foot line) that the composer
// read after an empty value (`k:  # c`) on the source line from `line`.
bool NodeEmitter::follows_empty_value(std::size_t line, std::string_view comment) const {
  const std::string_view text = settings_.source->text;
  const std::optional<EmptyValueComment> after = empty_value_comment(text, line);
  return after && comment_text(text.substr(after->hash)) == comment;
}

// It ends that line again where the output's last line is that line as
// loaded: only there does it read back as the same node's. The blanks and
// the comment to write there, when they can.
std::optional<std::string_view> NodeEmitter::tail_after_empty_value(std::size_t line, std::string_view comment) const {
  const std::string_view text = settings_.source->text;
  const std::optional<EmptyValueComment> after = empty_value_comment(text, line);
  if (!after || comment_text(text.substr(after->hash)) != comment) return std::nullopt;
  if (!ends_with_line(out_, text.substr(line, after->stop - line))) return std::nullopt;
  return text.substr(after->stop, after->end - after->stop);
}

// There, or on a line of its own at `column` where that line changed.
void NodeEmitter::emit_after_empty_value(std::size_t line, std::string_view comment, std::uint32_t column) {
  if (const std::optional<std::string_view> tail = tail_after_empty_value(line, comment)) {
    out_.pop_back();
    out_ += *tail;
    out_.push_back('\n');
  } else {
    emit_comment_line(comment, column);
  }
}

// The same for head lines set since loading: their first line, where it is
// the one read after an empty value above the node's comment lines (at
// column n where that line changed).
bool NodeEmitter::emit_edited_head_after_empty_value(const YamlNode& node, std::uint32_t n) {
  if (!settings_.source || !emit_shapes::has_head(node.comments) || node.synthetic) return false;
  const std::optional<std::size_t> lead_line = loaded_lead_line(node);
  if (!lead_line) return false;
  const std::string_view text = settings_.source->text;
  for (std::size_t at = *lead_line; at > 0;) {
    const std::size_t above = line_start(text, at - 1);
    const std::string_view line = text.substr(above, at - above);
    if (!is_comment_line(line) && !is_blank_line(line)) {
      const std::string_view first = node.comments.head().front().text;
      if (!follows_empty_value(above, first)) return false;
      emit_after_empty_value(above, first, n);
      return true;
    }
    at = above;
  }
  return false;
}

// The comment lines after the node's last line, when they are its foot lines
// as loaded.
bool NodeEmitter::emit_loaded_foot(const YamlNode& node, std::uint32_t column) {
  if (!settings_.source || !emit_shapes::has_foot(node.comments) || node.comments.comments_edited) return false;
  const SourceText& source = *settings_.source;
  if (node.span.file_id != source.file_id || !node.has_source_range() || node.source_end < source.base ||
      node.source_end - source.base > source.text.size()) {
    return false;
  }
  const std::vector<std::string>& foot = node.comments.foot();
  const std::string_view text = source.text;
  std::vector<std::string_view> lines;
  std::size_t found = 0;
  const std::size_t end = node.source_end - source.base;
  const std::size_t last_line = end > 0 ? line_start(text, end - 1) : 0;
  const bool after_empty = end > 0 && follows_empty_value(last_line, foot.front());
  if (after_empty) ++found;
  for (std::size_t at = line_end(text, end); found < foot.size() && at < text.size();) {
    const std::size_t stop = next_line(text, at);
    const std::string_view line = text.substr(at, stop - at);
    if (is_comment_line(line)) {
      if (comment_text(line.substr(line.find('#'))) != std::string_view(foot[found])) return false;
      ++found;
      lines.push_back(line);
    } else if (is_blank_line(line)) {
      if (found > 0) lines.emplace_back();
    } else {
      return false;
    }
    at = stop;
  }
  if (found != foot.size()) return false;
  if (after_empty) emit_after_empty_value(last_line, foot.front(), column);
  for (const std::string_view line : lines) {
    if (line.empty())
      out_.push_back('\n');
    else
      emit_loaded_comment_line(line, column);
  }
  return true;
}

std::uint32_t NodeEmitter::entries_column(const YamlNode& collection, std::uint32_t n, std::uint32_t fallback) const {
  if (!settings_.source || collection.synthetic || collection.span.file_id != settings_.source->file_id ||
      !collection.has_source_range()) {
    return fallback;
  }
  return collection.span.column > n ? collection.span.column : fallback;
}

}  // namespace quendrile
