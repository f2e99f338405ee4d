/*
 * Answers questions about YAML text from its bytes alone: where lines begin and end, where a
 * comment follows content, how far a block scalar reaches and at which column a collection starts.
 * Functions given the whole text mostly return offsets into it, with a line's end being just past
 * its line feed or the text's size. Larger questions build on smaller ones: empty_value_comment
 * asks comment_on_line, which asks read_tail, and block_value_end goes through read_loaded_block
 * and read_block_header to past_properties. Only BodyColumnsBelowComments keeps state between
 * calls, the answer for the last line asked about.
 */
#include "roundtrip/source/source_lines.hpp"

#include <algorithm>

namespace quendrile::source_lines {
namespace {

constexpr std::string_view kBlanks = " \t";

bool is_blank(char c) { return kBlanks.find(c) != std::string_view::npos; }

}  // namespace

// A line feed belongs to the line it ends, so the search starts before `at`: in "ab\ncd", 2 gives
// 0 and 3 gives 3. The test for 0 keeps `at - 1` from wrapping.
std::size_t line_start(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  const std::size_t previous = text.rfind('\n', at - 1);
  return previous == std::string_view::npos ? 0 : previous + 1;
}

// An `end` just past a line feed is a line's end already and comes back unchanged, so a range that
// includes its last feed does not take in the following line. In "ab\ncd", 2 and 3 both give 3.
std::size_t line_end(std::string_view text, std::size_t end) {
  if (end > 0 && end <= text.size() && text[end - 1] == '\n') return end;
  const std::size_t next = text.find('\n', end);
  return next == std::string_view::npos ? text.size() : next + 1;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  const std::size_t next = text.find_first_not_of(kBlanks, at);
  return next == std::string_view::npos ? text.size() : next;
}

// Both walk back from `at` and stop at the first byte that decides: the
// start of the line may lie far back, in a flow collection on one line.
bool first_on_line(std::string_view text, std::size_t at) {
  while (at > 0 && is_blank(text[at - 1])) --at;
  return at == 0 || text[at - 1] == '\n';
}

bool leads_line(std::string_view text, std::size_t at) {
  for (std::size_t p = at; p > 0; --p) {
    const char c = text[p - 1];
    if (c == '\n') return true;
    // A dash passes only before a blank: in "- - a" the "a" leads its line, while after "--- "
    // nothing does, because the marker's second dash has a dash behind it.
    if (!is_blank(c) && !(c == '-' && is_blank(text[p]))) return false;
  }
  return true;
}

// Unlike line_end, a `start` just past a feed is taken as the line to pass: in "ab\ncd", 3 gives
// 5, where line_end gives 3.
std::size_t next_line(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool is_comment_line(std::string_view line) {
  // A byte order mark may begin the line of a comment before a document.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  const std::size_t first = line.find_first_not_of(kBlanks);
  return first != std::string_view::npos && line[first] == '#';
}

// A "#" begins a comment here when a blank precedes it and the quotes of each kind before it are
// even in number. In "a: 'x # y' # z" the first "#" follows one single quote and is passed over;
// the second gives stop 10, hash 11 and end 14.
std::optional<CommentOnLine> comment_on_line(std::string_view text, std::size_t line_start) {
  const std::size_t end = read_tail(text, line_start).content_end;
  // Lines without any "#" leave here, before the quotes are counted byte by byte.
  if (text.substr(line_start, end - line_start).find('#') == std::string_view::npos) return std::nullopt;
  std::size_t single = 0;
  std::size_t double_quotes = 0;
  for (std::size_t p = line_start; p < end; ++p) {
    const char c = text[p];
    if (c == '\'') ++single;
    if (c == '"' && (p == line_start || text[p - 1] != '\\')) ++double_quotes;
    if (c != '#' || p == line_start || !is_blank(text[p - 1]) || single % 2 != 0 || double_quotes % 2 != 0) continue;
    std::size_t stop = p;
    while (stop > line_start && is_blank(text[stop - 1])) --stop;
    // With only blanks before the "#", the comment has the line to itself and follows no content.
    // Returned results therefore have `stop` past at least one byte, which lets
    // empty_value_comment read `text[stop - 1]`.
    if (stop == line_start) return std::nullopt;
    return CommentOnLine{stop, p, end};
  }
  return std::nullopt;
}

std::optional<EmptyValueComment> empty_value_comment(std::string_view text, std::size_t line_start) {
  const std::optional<CommentOnLine> comment = comment_on_line(text, line_start);
  if (!comment) return std::nullopt;
  // A "-" is an item's indicator only alone or after blanks: "a-" is a
  // plain scalar, "---" a marker.
  const std::size_t stop = comment->stop;
  const bool colon = text[stop - 1] == ':';
  const bool dash = text[stop - 1] == '-' && (stop - 1 == line_start || is_blank(text[stop - 2]));
  if (!colon && !dash) return std::nullopt;
  return comment;
}

std::size_t past_empty_values(std::string_view text, std::size_t at, std::size_t column) {
  while (at < text.size()) {
    const std::size_t indicator = skip_blanks(text, at);
    // A ":" indented less than `column` ends the run, as does a blank line or a comment line,
    // since neither has ":" as its first non-blank byte.
    if (indicator - at < column || indicator >= text.size() || text[indicator] != ':') break;
    const LineTail tail = read_tail(text, indicator + 1);
    if (tail.other) break;
    at = line_end(text, indicator + 1);
  }
  return at;
}

// Blank and comment lines are read over but count only once another empty item follows them. "-\n#
// c\n-\nb" gives 8, while "-\n# c\nb" gives 2, leaving the comment to what comes after.
std::size_t past_empty_items(std::string_view text, std::size_t at, std::size_t column) {
  std::size_t past = at;
  while (at < text.size()) {
    // On a last line without a feed, find returns npos; the minimum turns that into the last byte,
    // and adding 1 gives the text's size.
    const std::size_t stop = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line = text.substr(at, stop - at);
    if (!is_blank_line(line) && !is_comment_line(line)) {
      const std::size_t dash = skip_blanks(text, at);
      if (dash - at < column || text[dash] != '-' || read_tail(text, dash + 1).other) break;
      past = stop;
    }
    at = stop;
  }
  return past;
}

std::size_t past_blank_lines(std::string_view text, std::size_t at) {
  // An `at` in the middle of a line is returned as it is, since the rest of a line with content
  // must not pass for a blank line.
  while (at < text.size() && (at == 0 || text[at - 1] == '\n')) {
    const std::size_t next = text.find('\n', at);
    const std::size_t stop = next == std::string_view::npos ? text.size() : next + 1;
    if (!is_blank_line(text.substr(at, stop - at))) break;
    at = stop;
  }
  return at;
}

// Steps over anchors, tags, comments and line breaks to the first byte of the node itself; a
// scalar or a flow collection gives no column. For "&a !t\n  k: v" it stops at "k", offset 8 on
// the line starting at 6, so the column is 2.
std::optional<std::uint32_t> block_collection_column(std::string_view text, std::size_t start, std::size_t end) {
  std::size_t at = start;
  while (true) {
    at = skip_blanks(text, at);
    if (at >= end) return std::nullopt;
    if (text[at] == '&' || text[at] == '!') {
      at = std::min(text.find_first_of(" \t\r\n", at), text.size());
    } else if (text[at] == '#' || text[at] == '\r' || text[at] == '\n') {
      at = next_line(text, at);
    } else {
      break;
    }
  }
  // A "-" or "?" without white space after it begins a plain scalar, which may still be a key:
  // "-1: x" is left to begins_implicit_key.
  const bool indicator =
      (text[at] == '-' || text[at] == '?') && (at + 1 == text.size() || is_blank(text[at + 1]) ||
                                               text[at + 1] == '\r' || text[at + 1] == '\n');
  if (!indicator && !begins_implicit_key(text, at)) return std::nullopt;
  // Counted from the start of the line and not from `start`, so a mapping that begins after "- "
  // has column 2.
  return static_cast<std::uint32_t>(at - line_start(text, at));
}

// Looks no further than the line of `at`, because an implicit key and its ":" must share one line.
bool begins_implicit_key(std::string_view text, std::size_t at) {
  const std::string_view line = text.substr(at, next_line(text, at) - at);
  // The end of the line separates too, so a ":" as its last byte still marks a key.
  const auto separates = [&](std::size_t p) {
    return p >= line.size() || line[p] == ' ' || line[p] == '\t' || line[p] == '\r' || line[p] == '\n';
  };
  std::size_t p = 0;
  // Anchors and tags before the key.
  while (p < line.size() && (line[p] == '&' || line[p] == '!')) {
    while (!separates(p)) ++p;
    p = std::min(line.find_first_not_of(kBlanks, p), line.size());
  }
  if (p >= line.size()) return false;
  const char first = line[p];
  if (first == '*') {
    // An alias's name runs to a blank: a ":" in it is no indicator.
    while (!separates(p)) ++p;
    p = std::min(line.find_first_not_of(kBlanks, p), line.size());
    return p < line.size() && line[p] == ':' && separates(p + 1);
  }
  if (first == '"' || first == '\'') {
    for (++p; p < line.size(); ++p) {
      // A backslash takes the next byte with it, so an escaped quote does not close the key.
      if (first == '"' && line[p] == '\\') {
        ++p;
      } else if (line[p] == first) {
        // '' inside single quotes is a quote of the text.
        if (first == '"' || p + 1 >= line.size() || line[p + 1] != '\'') break;
        ++p;
      }
    }
    // The quotes do not close on this line, so the scalar spans lines and cannot be an implicit
    // key.
    if (p >= line.size()) return false;
    p = std::min(line.find_first_not_of(kBlanks, p + 1), line.size());
    return p < line.size() && line[p] == ':' && separates(p + 1);
  }
  const bool indicator = (first == '-' || first == '?' || first == ':') && separates(p + 1);
  if (indicator || std::string_view("|>[{#%@`,]}").find(first) != std::string_view::npos) return false;
  for (; p < line.size() && line[p] != '\n'; ++p) {
    // Reading `line[p - 1]` is within range, because a "#" as the first byte was turned down
    // above.
    if (line[p] == '#' && (line[p - 1] == ' ' || line[p - 1] == '\t')) return false;
    if (line[p] == ':' && separates(p + 1)) return true;
  }
  return false;
}

std::size_t indent_of(std::string_view line) {
  // The second operand bounds lines of blanks only: "  \n" gives 2. For a line of just a break,
  // npos + 1 wraps to 0, which is its indent.
  return std::min(line.find_first_not_of(" \t"), line.find_last_not_of("\r\n") + 1);
}

// Judges the line's last word once a comment is cut off: "key: |2- # c" becomes "key: |2-" and
// gives "|2-". When there is no blank, npos + 1 wraps to 0 and the whole content is the word.
std::string_view trailing_block_header(std::string_view line) {
  std::string_view content = line.substr(0, line.find_last_not_of(" \t\r\n") + 1);
  if (const std::size_t hash = content.find(" #"); hash != std::string_view::npos) {
    content = content.substr(0, content.find_last_not_of(" \t", hash) + 1);
  }
  const std::string_view word = content.substr(content.find_last_of(" \t") + 1);
  const bool header = !word.empty() && (word[0] == '|' || word[0] == '>') &&
                      word.find_first_not_of("0123456789+-", 1) == std::string_view::npos;
  return header ? word : std::string_view();
}

bool ends_with_keep_header(std::string_view line) {
  return trailing_block_header(line).find('+') != std::string_view::npos;
}

// Stays on the line of `from`: if nothing follows the properties, the result is the line feed or
// the text's size, which read_block_header tests for before reading a byte. "!t &a |" gives 6.
std::size_t past_properties(std::string_view text, std::size_t from) {
  const std::size_t line_stop = std::min(text.find('\n', from), text.size());
  std::size_t at = skip_blanks(text, from);
  while (at < line_stop && (text[at] == '!' || text[at] == '&')) {
    at = std::min(text.find_first_of(" \t\r\n", at), line_stop);
    at = skip_blanks(text, at);
  }
  return at;
}

std::size_t line_start_past_mark(std::string_view text, std::size_t at) {
  const std::size_t start = line_start(text, at);
  // The mark is skipped only if `at` lies past it, so the result is not above `at` and a column
  // computed from it cannot wrap.
  return at >= start + kByteOrderMark.size() && text.substr(start, kByteOrderMark.size()) == kByteOrderMark
             ? start + kByteOrderMark.size()
             : start;
}

std::optional<BlockHeader> read_block_header(std::string_view text, std::size_t from) {
  const std::size_t line_stop = std::min(text.find('\n', from), text.size());
  const std::size_t at = past_properties(text, from);
  if (at >= line_stop || (text[at] != '|' && text[at] != '>')) return std::nullopt;
  BlockHeader header;
  header.indicator = at;
  std::size_t i = at + 1;
  // At most two indicators follow, in either order, so "|2-" and "|-2" read alike. A "-" is passed
  // without being recorded; only "+" sets `keep`.
  for (; i < line_stop && i < at + 3; ++i) {
    if (text[i] == '+') {
      header.keep = true;
    } else if (text[i] >= '1' && text[i] <= '9') {
      header.indentation_indicator = true;
      header.indentation = static_cast<std::uint32_t>(text[i] - '0');
    } else if (text[i] != '-') {
      break;
    }
  }
  header.indicators_end = i;
  return header;
}

// Needs a range that ends with a line feed and starts at the header or its properties. For "|\n
// a\n\n" the body starts at 2, its column is 2 and content_end is 6, leaving the blank last line
// outside.
std::optional<LoadedBlock> read_loaded_block(std::string_view text, std::size_t start, std::size_t end) {
  if (end <= start || end > text.size() || text[end - 1] != '\n') return std::nullopt;
  const std::optional<BlockHeader> header = read_block_header(text, start);
  if (!header) return std::nullopt;
  LoadedBlock block{*header, std::nullopt, 0};
  const std::size_t body = line_end(text, header->indicators_end);
  if (body > end) return std::nullopt;
  block.content_end = body;
  for (std::size_t at = body; at < end;) {
    const std::size_t next = std::min(text.find('\n', at), end - 1) + 1;
    if (!is_blank_line(text.substr(at, next - at))) {
      const std::size_t indent = text.find_first_not_of(' ', at);
      // The first line with content sets the column. Under an indentation indicator that line may
      // begin with spaces that belong to the text, so its indent proves nothing and the column
      // stays unset.
      if (!block.body_column && !header->indentation_indicator) {
        block.body_column = static_cast<std::uint32_t>(indent - at);
      }
      block.content_end = next;
    }
    at = next;
  }
  return block;
}

bool starts_with_indicator(std::string_view text, std::string_view indicators) {
  if (text.empty() || indicators.find(text[0]) == std::string_view::npos) return false;
  return text.size() == 1 || text[1] == ' ' || text[1] == '\t' || text[1] == '\n' || text[1] == '\r';
}

std::size_t block_value_end(std::string_view text, std::size_t start, std::size_t end) {
  // Without an empty last line nothing is left out: most blocks end so.
  const std::string_view range = text.substr(start, end - start);
  if (!range.ends_with("\n\n") && !range.ends_with("\n\r\n")) return end;
  const std::optional<LoadedBlock> loaded = read_loaded_block(text, start, end);
  // Under "+" the trailing empty lines are part of the value, so the whole range stands.
  if (!loaded || loaded->header.keep) return end;
  std::size_t value_end = loaded->content_end;
  for (std::size_t line = value_end; line < end; line = next_line(text, line)) {
    // content_end stops before every trailing blank line, but one that holds spaces or tabs still
    // moves the end past itself. Only the wholly empty lines after the last such line are left
    // out.
    if (text[line] != '\n' && text.substr(line, 2) != "\r\n") value_end = next_line(text, line);
  }
  return value_end;
}

namespace {

// lines_below_content from the start of the line after the content.
LinesBelow lines_below_from(std::string_view text, std::size_t at) {
  LinesBelow below;
  while (at < text.size()) {
    const std::size_t next = text.find('\n', at);
    const std::size_t stop = next == std::string_view::npos ? text.size() : next + 1;
    const std::string_view line = text.substr(at, stop - at);
    if (is_comment_line(line)) {
      const auto column = static_cast<std::uint32_t>(line.find_first_not_of(' '));
      // A body must be indented deeper than a comment below it, or the "#" line would read as its
      // text: comments at columns 2 and 4 ask for a body at 5.
      below.body_column = std::max(below.body_column, column + 1);
      below.comment_column = std::max(below.comment_column.value_or(0), column);
    } else if (is_blank_line(line)) {
      const std::size_t width = line.find_last_not_of("\r\n");
      // Blanks up to the body's column are mere indentation, while any beyond it would become
      // content, so a line of three spaces asks for column 3 or more.
      if (width != std::string_view::npos) below.body_column = std::max(below.body_column, static_cast<std::uint32_t>(width + 1));
    } else {
      // Followed by a node or a document's start, the comments are its head
      // lines, no foot (foot rule of docs/comments.md); "..." may end the
      // text's last document.
      if (!line.starts_with("...")) below.comment_column.reset();
      return below;
    }
    at = stop;
  }
  // Reached only when nothing but comments and blank lines was left.
  below.to_end = true;
  return below;
}

}  // namespace

LinesBelow lines_below_content(std::string_view text, std::size_t at) {
  // At the text's start no content ends: its first line is read too.
  return lines_below_from(text, at == 0 ? 0 : line_end(text, at));
}

std::uint32_t BodyColumnsBelowComments::at(std::size_t at) {
  // Handled apart from the cache, since at 0 the text's first line is itself one of the lines
  // below, whereas line_end would step over it.
  if (at == 0) return lines_below_content(text_, 0).body_column;
  // Offsets from `from_` up to `line_end_` share one line end and so one answer, which saves
  // reading the same comments again. Right after a line feed that range is empty, and the next
  // call reads anew.
  if (at < from_ || at >= line_end_) {
    from_ = at;
    line_end_ = line_end(text_, at);
    column_ = lines_below_from(text_, line_end_).body_column;
  }
  return column_;
}

bool has_lone_cr(std::string_view text) {
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    // A carriage return as the text's last byte counts as lone too.
    if (at + 1 == text.size() || text[at + 1] != '\n') return true;
  }
  return false;
}

bool is_marker_line(std::string_view line) {
  // A byte order mark may begin the line of a later document's first token.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line.starts_with('%') || line.starts_with("---") || line.starts_with("...");
}

// Has three outcomes: nullopt if the line has no property or has other content after them, npos if
// it holds properties alone, and otherwise the offset of the comment's "#" in the line. "  &a !t #
// c" gives 8. Callers must tell an engaged npos from nullopt.
std::optional<std::size_t> properties_line(std::string_view line) {
  const std::size_t end = std::min(line.find_first_of("\r\n"), line.size());
  std::size_t at = std::min(line.find_first_not_of(kBlanks), end);
  bool property = false;
  while (at < end && (line[at] == '&' || line[at] == '!')) {
    property = true;
    at = std::min(line.find_first_of(" \t\r\n", at), end);
    at = std::min(line.find_first_not_of(kBlanks, at), end);
  }
  if (!property) return std::nullopt;
  if (at == end) return std::string_view::npos;
  if (line[at] == '#' && is_blank(line[at - 1])) return at;
  return std::nullopt;
}

// Needs a non-empty view that begins at the "#". Just one space after it is dropped, so deeper
// indentation survives: "#  a \r\n" gives " a".
std::string_view comment_text(std::string_view from_hash) {
  std::string_view text = from_hash.substr(1);
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (text.starts_with(' ')) text.remove_prefix(1);
  const std::size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::optional<std::size_t> flow_comment_after(std::string_view text, std::size_t end) {
  std::size_t at = text.find_first_not_of(kBlanks, end);
  if (at != std::string_view::npos && text[at] == ',') at = text.find_first_not_of(kBlanks, at + 1);
  // If `at` is still `end`, the "#" touches the node and starts no comment. A line break stops the
  // search as well, so the comment must be on the same line.
  if (at == std::string_view::npos || at == end || text[at] != '#') return std::nullopt;
  return at;
}

bool flow_comment_follows(std::string_view text, std::size_t end, std::string_view comment) {
  const std::optional<std::size_t> hash = flow_comment_after(text, end);
  return hash && comment_text(text.substr(*hash)) == comment;
}

// Sorts the rest of a line into three cases: blank (neither `hash` nor `other` set), a comment, or
// something else. For "a: # c", reading from 2 sets hash to 3, while reading from 3 sees no blank
// first and sets `other`.
LineTail read_tail(std::string_view text, std::size_t from) {
  LineTail tail;
  std::size_t end = text.find('\n', from);
  if (end == std::string_view::npos) end = text.size();
  // The carriage return of a CRLF break is not content; the bound keeps `end` from falling below
  // `from`.
  if (end > from && text[end - 1] == '\r') --end;
  tail.content_end = end;
  const std::size_t first = text.substr(from, end - from).find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return tail;
  // A "#" right after the node is no comment: the node must have ended in
  // white space before one starts.
  if (text[from + first] == '#' && first > 0) {
    tail.hash = from + first;
  } else {
    tail.other = true;
  }
  return tail;
}

}  // namespace quendrile::source_lines
