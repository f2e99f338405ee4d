#include "roundtrip/document.hpp"

#include <algorithm>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "roundtrip/emit/emit.hpp"
#include "roundtrip/emit/emit_shapes.hpp"
#include "roundtrip/source/source_lines.hpp"
#include "roundtrip/splice/splice_writer.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {

bool any_modified(const YamlNode& node) {
  bool found = false;
  walk_preorder(node, [&](const YamlNode& n) {
    if (!n.comments.marked()) return WalkStep::Descend;
    found = true;
    return WalkStep::Stop;
  });
  return found;
}

namespace {

// Several documents (or none) in one text: "..." before a document that
// carries directives, "---" before one that has no marker of its own.
std::string emit_stream(const DocumentRecord& record, const std::optional<SourceText>& source) {
  EmitterSettings settings;
  settings.null_style = record.null_style;
  settings.source = source;
  NodeEmitter emitter(settings);
  emitter.output().reserve(256);
  if (record.documents.empty()) return emitter.finish();
  const YamlNode& first = record.documents.front();
  if (first.leading_bom) emitter.output() += "\xEF\xBB\xBF";
  emitter.emit_document(first);
  for (std::size_t i = 1; i < record.documents.size(); ++i) {
    const YamlNode& root = record.documents[i];
    if (!root.directives().empty()) {
      emitter.output() += "...\n";
    } else if (!root.explicit_start) {
      emitter.output() += "---\n";
    }
    emitter.emit_document(root);
  }
  return emitter.finish();
}

// One line from `at`: up to and including its line break (LF, CR LF or a
// lone CR), or the rest.
std::string_view line_at(std::string_view text, std::size_t at) {
  std::size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) return text.substr(at);
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return text.substr(at, end - at + 1);
}

bool ends_with_line_break(std::string_view line) { return line.ends_with('\n') || line.ends_with('\r'); }

// "---" alone or followed by white space; a tab separates as a space does,
// so "---\tscalar" needs no second marker (which would add an empty
// document).
bool is_document_marker(std::string_view line) {
  if (!line.starts_with("---")) return false;
  return line.size() == 3 || line[3] == '\n' || line[3] == '\r' || line[3] == ' ' || line[3] == '\t';
}

// A line that holds no content: blanks only, or a comment.
bool is_comment_or_blank(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || line[first] == '#';
}

// Rule source-line-ending on the last road too: documents written whole
// take the line breaks of the text they were read from.
std::string with_line_breaks(std::string_view text, std::string_view line_break) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += line_break;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

void stamp_yaml12(std::string& text) {
  const std::size_t top = std::string_view(text).starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::size_t at = top;
  bool marker = false;
  while (at < text.size()) {
    const std::string_view line = line_at(text, at);
    if (line.starts_with("%YAML")) {
      text.erase(at, line.size());
      continue;
    }
    const bool complete = ends_with_line_break(line);
    if (complete && (line.starts_with('%') || is_comment_or_blank(line))) {
      at += line.size();
      continue;
    }
    marker = is_document_marker(line);
    break;
  }
  const std::string line_break(first_line_break(text));
  text.insert(top, marker ? "%YAML 1.2" + line_break : "%YAML 1.2" + line_break + "---" + line_break);
}

namespace {

// The lines of a document's part of a stream after its content: in a
// stream that goes on they hold what the next document begins with (its
// head comments, "...", its directives).
std::string_view text_after_content(const YamlNode& root, const SourceText& part) {
  if (!root.has_source_range() || root.source_end < part.base || root.source_end - part.base > part.text.size()) {
    return {};
  }
  std::size_t end = source_lines::line_end(part.text, root.source_end - part.base);
  end = source_lines::past_empty_values(part.text, end, 0);
  end = source_lines::past_empty_items(part.text, end, root.span.column);
  return part.text.substr(end);
}

// The column where a block collection root's loaded lines stand (a
// document after "..." indented as a whole), after a byte order mark that
// begins its line; 0 for any other root.
std::uint32_t loaded_root_column(const YamlNode& root, const std::optional<SourceText>& source) {
  if (!source || !emit_shapes::is_non_empty_block(root) || !root.has_source_range() || root.source_start < source->base ||
      root.source_start - source->base > source->text.size()) {
    return 0;
  }
  const std::string_view text = source->text;
  const std::size_t at = root.source_start - source->base;
  const std::size_t line = source_lines::line_start_past_mark(text, at);
  return source_lines::skip_blanks(text, line) == at ? static_cast<std::uint32_t>(at - line) : 0;
}

// A document root written whole above `after`, the lines of its part that
// stay below it: a block scalar ending it has its body deeper than their
// comments (rule body-below-comments), and one of keep chomping takes the
// blank lines that lead them (rule kept-lines), which would join its value.
std::string render_above(const YamlNode& root, encode::NullStyle null_style, const std::optional<SourceText>& source,
                         std::string_view& after) {
  EmitterSettings settings;
  settings.null_style = null_style;
  settings.source = source;
  NodeEmitter emitter(settings);
  // Those lines lead the next document's part: they are its head, no feet.
  source_lines::LinesBelow below = source_lines::lines_below_content(after, 0);
  below.comment_column.reset();
  emitter.set_lines_below(below);
  // A byte order mark before a later document (after "...") begins its part.
  if (root.leading_bom || (source && source->text.starts_with("\xEF\xBB\xBF"))) emitter.output() += "\xEF\xBB\xBF";
  emitter.emit_document(root, loaded_root_column(root, source));
  if (emitter.ends_with_kept_block()) after.remove_prefix(source_lines::past_blank_lines(after, 0));
  return emitter.finish();
}

// Where a written text's lines after its byte order mark and directives
// begin.
std::size_t past_directives(std::string_view text) {
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size() && text[at] == '%') at += line_at(text, at).size();
  return at;
}

bool is_comment_line_of(std::string_view line, std::string_view text) {
  return source_lines::is_comment_line(line) && source_lines::comment_text(line.substr(line.find('#'))) == text;
}

// The head lines that stand in the part before a document (nearest first)
// are not written again below its marker, or above its content where it
// has none.
void drop_head_before(std::string& text, const std::vector<std::string>& head_before) {
  if (head_before.empty()) return;
  std::size_t at = past_directives(text);
  if (is_document_marker(line_at(text, at))) at += line_at(text, at).size();
  const std::size_t start = at;
  for (auto it = head_before.rbegin(); it != head_before.rend(); ++it) {
    const std::string_view line = line_at(text, at);
    if (!is_comment_line_of(line, *it)) return;
    at += line.size();
  }
  text.erase(start, at - start);
}

// The "---" that opens a document's content: the marker alone, or with a
// comment after it, which then heads the root; none where the line holds
// content or properties.
std::optional<std::string_view> marker_comment(std::string_view line) {
  if (!is_document_marker(line)) return std::nullopt;
  const std::size_t after = line.find_first_not_of(" \t\r\n", 3);
  if (after == std::string_view::npos) return std::string_view();
  if (after == 3 || line[after] != '#') return std::nullopt;
  return source_lines::comment_text(line.substr(after));
}

// The lines before a document's content in its part: directives, comment
// and blank lines, its marker; `at_marker` is where those after the marker
// begin, none without one.
struct LinesBefore {
  std::vector<std::string_view> comments;  // in order
  std::size_t comments_above_marker = 0;
  std::optional<std::size_t> at_marker;  // past the marker line
  bool marker_comment = false;            // the marker line carries the comment after those above
  std::size_t end = 0;
};

LinesBefore lines_before_content(std::string_view part) {
  LinesBefore before;
  std::size_t at = part.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::string_view line = line_at(part, at); ends_with_line_break(line); line = line_at(part, at)) {
    // A byte order mark may begin a directive or marker line below comments.
    const std::size_t size = line.size();
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.starts_with('%') && !before.at_marker) {
      at += size;
      continue;
    }
    if (is_comment_or_blank(line)) {
      const std::size_t hash = line.find('#');
      if (hash != std::string_view::npos) before.comments.push_back(source_lines::comment_text(line.substr(hash)));
      at += size;
      continue;
    }
    const std::optional<std::string_view> comment = marker_comment(line);
    if (!comment || before.at_marker) break;
    before.comments_above_marker = before.comments.size();
    before.marker_comment = !comment->empty();
    if (before.marker_comment) before.comments.push_back(*comment);
    at += size;
    before.at_marker = at;
  }
  before.end = at;
  return before;
}

// Past `comments` in the written text from `at`, the blank lines between
// them skipped; none where a line differs.
std::optional<std::size_t> past_written_comments(std::string_view text, std::size_t at,
                                                 std::span<const std::string_view> comments) {
  for (const std::string_view comment : comments) {
    std::string_view line = line_at(text, at);
    while (!line.empty() && source_lines::is_blank_line(line)) {
      at += line.size();
      line = line_at(text, at);
    }
    if (!is_comment_line_of(line, comment)) return std::nullopt;
    at += line.size();
  }
  return at;
}

// Rule lines-before-content: the directive, comment and blank lines before
// a document's content, and its marker, are kept as they stand where the
// written document begins with the same comments. Where only those above
// the marker match (the head below it edited), the lines through the marker
// are kept and the rest written below it; the marker's comment among them
// where the written head holds it next, else the marker stands without it.
void keep_lines_before_content(std::string& text, std::string_view part) {
  const LinesBefore before = lines_before_content(part);
  if (before.comments.empty()) return;
  std::size_t at = past_directives(text);
  if (before.at_marker) {
    const std::optional<std::string_view> written_marker = marker_comment(line_at(text, at));
    if (!written_marker || !written_marker->empty()) return;
    at += line_at(text, at).size();
  }
  const std::span<const std::string_view> comments(before.comments);
  if (std::optional<std::size_t> end = past_written_comments(text, at, comments)) {
    while (*end < text.size() && source_lines::is_blank_line(line_at(text, *end))) *end += line_at(text, *end).size();
    text.replace(0, *end, part.substr(0, before.end));
  } else if (before.at_marker && before.comments_above_marker > 0) {
    const std::size_t above = before.comments_above_marker;
    if ((end = past_written_comments(text, at, comments.first(above + (before.marker_comment ? 1 : 0))))) {
      text.replace(0, *end, part.substr(0, *before.at_marker));
    } else if (before.marker_comment && (end = past_written_comments(text, at, comments.first(above)))) {
      const std::size_t marker = source_lines::line_start(part, *before.at_marker - 1);
      const std::string_view line = part.substr(marker, *before.at_marker - marker);
      const std::string_view line_break = line.substr(line.find_last_not_of("\r\n") + 1);
      text.replace(0, *end, std::string(part.substr(0, marker)) + "---" + std::string(line_break));
    }
  }
}

// Rule lines-after-content: after the last document's content stand its
// feet and the markers of the empty documents after it, which loads drops.
// The emitter ends a document written whole with its feet; where they are
// the loaded ones, the loaded lines stand instead, those markers with them.
void keep_lines_after_content(std::string& text, std::string_view after) {
  std::vector<std::string_view> comments;
  bool markers = false;
  for (std::size_t at = 0; at < after.size();) {
    const std::string_view line = line_at(after, at);
    at += line.size();
    if (!is_comment_or_blank(line)) {
      markers = true;
      if (line.starts_with('%')) continue;
    }
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t')) {
      comments.push_back(source_lines::comment_text(line.substr(hash)));
    }
  }
  if (!markers) return;
  std::size_t end = text.size();
  for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
    if (end == 0) return;
    std::size_t stop = end;
    if (text[stop - 1] == '\n') --stop;
    if (stop > 0 && text[stop - 1] == '\r') --stop;
    const std::size_t previous = stop == 0 ? std::string::npos : text.find_last_of("\r\n", stop - 1);
    const std::size_t start = previous == std::string::npos ? 0 : previous + 1;
    if (!is_comment_line_of(std::string_view(text).substr(start, end - start), *it)) return;
    end = start;
  }
  text.replace(end, std::string::npos, after);
}

// Documents written whole by the NodeEmitter, in the line breaks of the
// text they were read from. Rule document-text: one that later documents
// follow keeps the lines after its content, which are theirs, and one whose
// head begins in the part before does not write those lines again.
std::string written_whole(const DocumentRecord& record, std::span<const YamlNode> roots,
                          const std::optional<SourceText>& source, const StreamPlace& place) {
  std::string_view after =
      place.followed && source && roots.size() == 1 ? text_after_content(roots.front(), *source) : std::string_view();
  std::string text = roots.size() == 1 ? render_above(roots.front(), record.null_style, source, after)
                                       : emit_stream(record, source);
  if (const std::string_view line_break = source ? line_break_of(source->text, place) : "\n"; line_break != "\n") {
    text = with_line_breaks(text, line_break);
  }
  drop_head_before(text, place.head_before);
  if (source && !roots.empty()) keep_lines_before_content(text, source->text);
  if (source && roots.size() == 1) {
    if (place.followed) {
      text += after;
    } else {
      keep_lines_after_content(text, text_after_content(roots.front(), *source));
    }
  }
  return text;
}

// Rule document-text: where the stream cannot be spliced as one text, each
// document is written in its own part of it as loads_all writes that
// document, so one that must be written whole leaves the others as they
// stand.
std::optional<std::string> text_by_document(const DocumentRecord& record) {
  const std::vector<std::uint32_t>& starts = record.document_starts;
  if (!record.source_text || record.documents.size() < 2 || starts.size() != record.documents.size()) {
    return std::nullopt;
  }
  const std::string_view text = *record.source_text;
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    const SourceText part{text.substr(starts[i], end - starts[i]), record.source_offset + starts[i], 0};
    // A document without edits writes its part as loaded.
    if (!any_modified(record.documents[i])) {
      out += part.text;
      continue;
    }
    const std::span<const YamlNode> root(&record.documents[i], 1);
    const StreamPlace place =
        stream_place_of(text, starts, record.documents, i, std::ranges::binary_search(record.heads_on_line_before, i));
    std::optional<std::string> spliced = splice_documents(part, root, record.null_style, place);
    out += spliced ? std::move(*spliced) : written_whole(record, root, part, place);
  }
  return out;
}

}  // namespace

std::string document_to_yaml(const DocumentRecord& record) {
  const std::optional<SourceText> source =
      record.source_text ? std::optional<SourceText>(SourceText{*record.source_text, record.source_offset, 0})
                         : std::nullopt;
  std::string text;
  // Without edits the splice writer plans nothing and copies the text. A
  // head that begins on the last line of the document before is known to
  // the parts alone: such a stream is written by its parts.
  const bool by_parts = !record.heads_on_line_before.empty();
  if (std::optional<std::string> spliced =
          source && !by_parts ? splice_documents(*source, record.documents, record.null_style, record.stream_place)
                              : std::nullopt) {
    text = std::move(*spliced);
  } else if (std::optional<std::string> parts = text_by_document(record)) {
    text = std::move(*parts);
  } else {
    text = written_whole(record, record.documents, source, record.stream_place);
  }
  if (record.upgrade_1_1 && !record.documents.empty()) stamp_yaml12(text);
  return text;
}

}  // namespace quendrile
