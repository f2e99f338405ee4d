#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Lines of a loaded text, as the splice writer reads them around the nodes
// it replaces (docs/writeback.md). Offsets are bytes into the text; a line
// ends after its "\n" ("\r\n" counts as one break ending in "\n").
namespace quendrile::source_lines {

// The offset where the line holding `at` begins.
std::size_t line_start(std::string_view text, std::size_t at);

// Where the line holding the content that ends at `end` ends, after its
// line break: `end` itself when that content ended with its line break (a
// block scalar), the text's end when no break follows.
std::size_t line_end(std::string_view text, std::size_t end);

// The first offset from `at` that holds no space or tab.
std::size_t skip_blanks(std::string_view text, std::size_t at);

// Only spaces and tabs stand between the start of its line and `at`.
bool first_on_line(std::string_view text, std::size_t at);

// The text [start, end) holds a line break.
inline bool spans_lines(std::string_view text, std::size_t start, std::size_t end) {
  return text.substr(start, end - start).find('\n') != std::string_view::npos;
}

// Only white space and "-" indicators stand before `at` on its line: a node
// there has its head comments on the lines above.
bool leads_line(std::string_view text, std::size_t at);

// The start of the line after the one that begins at `start`.
std::size_t next_line(std::string_view text, std::size_t start);

// The line [start, end) holds nothing but white space, or a comment.
bool is_blank_line(std::string_view line);
bool is_comment_line(std::string_view line);

// A comment's text as the scanner keeps it: after "#", one space dropped,
// trailing white space removed. `from` is the "#".
std::string_view comment_text(std::string_view from_hash);

// The "#" of the comment after a flow entry (and its ",") on its line.
std::optional<std::size_t> flow_comment_after(std::string_view text, std::size_t end);
// That comment is `comment`.
bool flow_comment_follows(std::string_view text, std::size_t end, std::string_view comment);

// What follows a node on its line, up to the line break.
struct LineTail {
  std::size_t content_end = 0;  // before the line break (and its "\r")
  std::size_t hash = std::string_view::npos;  // the "#" of a comment after white space
  bool other = false;  // anything but white space and a comment
};
LineTail read_tail(std::string_view text, std::size_t from);

// The comment that ends a content line, after blanks: the content before it
// ends at `stop`, the comment runs from `hash` to `end`. None on a comment
// line or a line without one; a "#" that an odd count of quotes stands
// before lies in a quoted scalar.
struct CommentOnLine {
  std::size_t stop = 0;
  std::size_t hash = 0;
  std::size_t end = 0;
};
std::optional<CommentOnLine> comment_on_line(std::string_view text, std::size_t line_start);

// That comment after an empty value, "k:  # c" or "-  # c": the composer
// keeps it for the next node, whose first head line (or, at the end, a foot)
// it becomes. None where the line ends otherwise.
using EmptyValueComment = CommentOnLine;
std::optional<EmptyValueComment> empty_value_comment(std::string_view text, std::size_t line_start);

// The last line of `text`, ended by its line break, is `line`.
inline bool ends_with_line(std::string_view text, std::string_view line) {
  if (text.size() <= line.size() || text.back() != '\n') return false;
  const std::size_t start = text.size() - 1 - line.size();
  return (start == 0 || text[start - 1] == '\n') && text.substr(start, line.size()) == line;
}

// Past the lines from `at` that hold a lone ":" indented at least `column`:
// the indicators of empty values after explicit keys, which lie beyond
// the content end of their mapping.
std::size_t past_empty_values(std::string_view text, std::size_t at, std::size_t column);

// Past the lines from `at` up to the last that holds a lone "-" indented
// at least `column` (comment and blank lines between): the empty items that
// end a block sequence, which lie beyond its range. `at` itself when none.
std::size_t past_empty_items(std::string_view text, std::size_t at, std::size_t column);

// Past the blank lines from `at`, the start of a line. Rule kept-lines
// (docs/writeback.md): a block scalar written with keep chomping would take
// them into its value, so its splice takes them.
std::size_t past_blank_lines(std::string_view text, std::size_t at);

// The content from `at` on its line begins with an implicit mapping key
// (a plain or one-line quoted scalar, properties before it allowed, then
// ":" and a blank or the line's end): a block mapping begins there.
bool begins_implicit_key(std::string_view text, std::size_t at);

// The column of the block collection whose text is [start, end): its first
// entry's, past the properties, comment and blank lines before it; none
// where a scalar or a flow collection begins there.
std::optional<std::uint32_t> block_collection_column(std::string_view text, std::size_t start, std::size_t end);

// The blanks that begin a line, no further than its line break.
std::size_t indent_of(std::string_view line);

// The "|" or ">" and its indicators that end a line's content (a comment
// after them aside): the line may begin a block scalar. A plain scalar
// ending so reads as one too. Empty when the line ends otherwise.
std::string_view trailing_block_header(std::string_view line);

// That header has keep chomping: the empty lines after its body are its own.
bool ends_with_keep_header(std::string_view line);

// Past the node properties (tokens beginning with "!" or "&") and the blanks
// around them, from `from` on its line.
std::size_t past_properties(std::string_view text, std::size_t from);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The start of the line holding `at`, past a byte order mark that begins it
// (the first line of a text or of a later document's part).
std::size_t line_start_past_mark(std::string_view text, std::size_t at);

// A block scalar header on a line from `from`: past the node properties
// (tokens beginning with "!" or "&"), the "|" or ">" and its indicators.
struct BlockHeader {
  std::size_t indicator = 0;       // the "|" or ">"
  std::size_t indicators_end = 0;  // past the chomping and indentation indicators
  bool keep = false;               // "+": the empty lines after the body are its own
  bool indentation_indicator = false;
  std::uint32_t indentation = 0;  // the indicator's digit, 0 without one
};
std::optional<BlockHeader> read_block_header(std::string_view text, std::size_t from);

// A loaded block scalar whose text is [start, end), ending with a line
// break: its header, the column of its body (absent under an indentation
// indicator, or with no content line), and the end of its last line that
// holds more than white space (its header's line when none does).
struct LoadedBlock {
  BlockHeader header;
  std::optional<std::uint32_t> body_column;
  std::size_t content_end = 0;
};
std::optional<LoadedBlock> read_loaded_block(std::string_view text, std::size_t start, std::size_t end);

// One of `indicators` ("-" of an item, "?" of an explicit key) followed by
// a blank or the line's end: a block entry begins there.
bool starts_with_indicator(std::string_view text, std::string_view indicators);

// Where the value of a loaded block scalar in text[start, end) ends: its
// range takes in the empty lines after its body, which are its value only
// under keep chomping; before any other they end it. `end` under keep
// chomping, and where no block scalar stands there.
std::size_t block_value_end(std::string_view text, std::size_t start, std::size_t end);

// The comment and blank lines after the content ending at `at`, up to the
// next content line, as what is written there must leave them:
// - body_column: they stay outside a block scalar only while its body is
//   deeper than each comment and at least as deep as each line of white
//   space (rule body-below-comments of docs/writeback.md); the least body
//   column that keeps them so;
// - comment_column: the greatest column of those comments, none without
//   one or where a node or a document follows them; a block collection
//   written last there at that column or less would take them as its foot
//   (rule collection-above-comments of docs/emitter.md).
struct LinesBelow {
  std::uint32_t body_column = 0;
  std::optional<std::uint32_t> comment_column;
  bool to_end = false;  // no content line follows them
};
LinesBelow lines_below_content(std::string_view text, std::size_t at);

// The body column for many offsets in one text, each line read once: the nodes
// written in place along one line (a flow collection's entries) share the
// lines after it, and finding its end costs the rest of the line.
class BodyColumnsBelowComments {
 public:
  explicit BodyColumnsBelowComments(std::string_view text) : text_(text) {}
  std::uint32_t at(std::size_t at);

 private:
  std::string_view text_;
  // The last answer holds for every offset in [from_, line_end_): line_end
  // gives them all the same line end.
  std::size_t from_ = 0;
  std::size_t line_end_ = 0;
  std::uint32_t column_ = 0;
};

// The text holds a CR that is a line break of its own, not before a LF.
bool has_lone_cr(std::string_view text);

// A directive, document marker or end marker line (after a byte order
// mark too).
bool is_marker_line(std::string_view line);

// A line that holds only properties (anchors, tags) and maybe a comment: a
// root block collection's properties line, whose comment is a head line of
// the root. Where its "#" stands (npos without one); none for any other line.
std::optional<std::size_t> properties_line(std::string_view line);

// The comment lines directly above the line that holds `at` (blank lines
// passed over, and marker lines for a root), upward no further than
// `floor`, nearest first.
template <class Visit>
void comment_lines_above(std::string_view text, std::size_t at, std::size_t floor, bool root, Visit&& visit) {
  std::size_t start = line_start(text, at);
  while (start > floor && start > 0) {
    const std::size_t above = line_start(text, start - 1);
    if (above < floor) return;
    const std::string_view line = text.substr(above, start - above);
    if (is_comment_line(line)) {
      visit(comment_text(line.substr(line.find('#'))));
    } else if (root && is_marker_line(line)) {
      // "--- # c" opens a root's head.
      const std::size_t hash = line.find(" #");
      if (line.starts_with("---") && hash != std::string_view::npos) visit(comment_text(line.substr(hash + 1)));
    } else if (const std::optional<std::size_t> hash = root ? properties_line(line) : std::nullopt) {
      // So does the comment after its properties, "&a # c".
      if (*hash != std::string_view::npos) visit(comment_text(line.substr(*hash)));
    } else if (!is_blank_line(line)) {
      return;
    }
    start = above;
  }
}

}  // namespace quendrile::source_lines
