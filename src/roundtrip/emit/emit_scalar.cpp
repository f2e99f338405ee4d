#include <algorithm>

#include "encode/scalar_writers.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/source/source_lines.hpp"

// Scalars of the NodeEmitter: raw block scalars of the source, regenerated
// block scalars, quoted and plain scalars. docs/emitter.md names the rules
// cited here.
namespace quendrile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A leading ":" right after "[" or "{" would be read as an empty key's
// colon; a leading "?" is an explicit key's to YAML 1.1 readers (PyYAML)
// wherever it stands in a flow collection.
bool is_flow_unsafe_plain(std::string_view text) {
  return text.find_first_of(",[]{}") != std::string_view::npos || text.find(": ") != std::string_view::npos ||
         text.ends_with(':') || text.starts_with(':') || text.starts_with('?');
}

// Rule plain-structure: a plain text that is legal where the source had it
// but would read as structure where it is written now: a document marker or
// a directive at column 0 (the source indented it), or an indicator alone
// or before a blank ("key: :" would open a mapping).
bool reads_as_structure(std::string_view text, bool at_line_start) {
  const auto blank_or_end = [&](std::size_t i) { return i == text.size() || text[i] == ' ' || text[i] == '\t'; };
  if (!text.empty() && (text[0] == '-' || text[0] == '?' || text[0] == ':') && blank_or_end(1)) return true;
  if (!at_line_start) return false;
  if (text.starts_with('%')) return true;
  return (text.starts_with("---") || text.starts_with("...")) && blank_or_end(3);
}

// The parts of a raw block scalar the reuse rule looks at.
struct RawShape {
  bool indentation_indicator = false;
  // Leading spaces of the first body line with other content; absent when
  // that line starts with a tab after its spaces, or there is none.
  std::optional<std::int64_t> content_indent;
};

RawShape raw_shape(std::string_view raw) {
  RawShape shape;
  std::size_t i = 1;  // past "|" or ">"
  for (; i < raw.size() && i < 3; ++i) {
    if (raw[i] >= '1' && raw[i] <= '9')
      shape.indentation_indicator = true;
    else if (raw[i] != '-' && raw[i] != '+')
      break;
  }
  std::size_t line = raw.find_first_of("\r\n", i);
  while (line != std::string_view::npos) {
    line = raw.find_first_not_of("\r\n", line);
    if (line == std::string_view::npos) break;
    const std::size_t content = raw.find_first_not_of(' ', line);
    if (content == std::string_view::npos) break;
    if (raw[content] != '\r' && raw[content] != '\n') {
      if (raw[content] != '\t') shape.content_indent = static_cast<std::int64_t>(content - line);
      break;
    }
    line = content;
  }
  return shape;
}

// The chomping indicator of a raw block scalar's header: "+" or "-" among
// the (at most two) indicators after "|" or ">", not in a comment after
// them; 0 for clip.
char raw_chomping(std::string_view raw) {
  for (std::size_t i = 1; i < raw.size() && i < 3; ++i) {
    if (raw[i] == '+' || raw[i] == '-') return raw[i];
    if (raw[i] < '1' || raw[i] > '9') break;
  }
  return 0;
}

bool raw_keeps_trailing_lines(std::string_view raw) { return raw_chomping(raw) == '+'; }

// Rule raw-unterminated: a raw block scalar that ended the input without a
// line break reads the same when more text follows only when stripped, or
// when its body has no content: otherwise the line feed that then ends its
// last line (or the spaces after its last line break) joins its text, under
// clip and keep alike.
bool unterminated_raw_reads_the_same(std::string_view raw, std::string_view text) {
  return raw_chomping(raw) == '-' || text.find_first_not_of('\n') == std::string_view::npos;
}

// One line of printable characters, tabs allowed: what single quotes and
// plain scalars can carry unchanged.
bool is_printable_line_with_tabs(std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t tab = std::min(text.find('\t', start), text.size());
    if (!encode::is_printable_single_line(text.substr(start, tab - start))) return false;
    start = tab + 1;
  }
  return true;
}

// Lines of the text before its trailing line feeds hold a line feed.
bool has_inner_line_feed(std::string_view text) {
  const std::size_t last = text.find_last_not_of('\n');
  return last != std::string_view::npos && text.substr(0, last).find('\n') != std::string_view::npos;
}

// The body's indentation cannot be read from its first non-empty line: the
// line starts with a space, or there is none (then a comment line after the
// scalar, even at column 0 under a document root, could be read as content).
bool needs_indentation_indicator(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\n');
  return first == std::string_view::npos || text[first] == ' ';
}

}  // namespace

bool loaded_block_keeps_trailing_lines(const YamlNode& node) {
  if (node.as_scalar() == nullptr || !node.comments.has_texts()) return false;
  const auto& raw = node.comments.raw();
  return raw && raw_keeps_trailing_lines(*raw);
}

bool raw_changes_when_followed(const YamlNode& node) {
  const ScalarNode* scalar = node.as_scalar();
  if (scalar == nullptr || !node.comments.has_texts()) return false;
  const auto& raw = node.comments.raw();
  if (!raw || raw->empty() || raw->back() == '\n' || raw->back() == '\r') return false;
  return !unterminated_raw_reads_the_same(*raw, scalar->text);
}

void NodeEmitter::emit_scalar(const YamlNode& node, std::uint32_t b, BlockParent parent) {
  const ScalarNode& scalar = *node.as_scalar();
  if (emit_raw_block_scalar(node, parent)) return;
  if (!can_hold_raw_separators(scalar.text)) {
    emit_quoted_scalar(scalar.text, false);
    return;
  }
  switch (scalar.style) {
    case ScalarStyle::SingleQuoted:
      // Rule quoted-lines: single quotes would fold a raw line break into a
      // space, and cannot escape a control character.
      emit_quoted_scalar(scalar.text, is_printable_line_with_tabs(scalar.text));
      return;
    case ScalarStyle::DoubleQuoted:
      emit_quoted_scalar(scalar.text, false);
      return;
    case ScalarStyle::Literal:
    case ScalarStyle::Folded:
      if (in_flow()) {
        encode::write_double_quoted(out_, scalar.text, settings_.separators);
        return;
      }
      emit_block_scalar(node, b, parent);
      return;
    case ScalarStyle::Plain:
      emit_plain_scalar(scalar.text, node.synthetic);
      return;
  }
}

// Rule raw-block-reuse: the source text of an unmodified block scalar is
// written unchanged where it reads back the same: under a parent at the
// source's indentation, or, without an indentation indicator, wherever its
// body stays deeper than the new parent.
bool NodeEmitter::emit_raw_block_scalar(const YamlNode& node, BlockParent parent) {
  if (!node.comments.has_texts() || node.comments.modified || node.comments.comments_edited || in_flow()) return false;
  const auto& raw = node.comments.raw();
  if (!raw) return false;
  if (raw->empty()) {
    trim_at_ = out_.size();
    return true;
  }
  const bool reused_in_place = parent.source_column && *parent.source_column == parent.column;
  bool reusable = reused_in_place;
  if (!reusable) {
    const RawShape shape = raw_shape(*raw);
    reusable = !shape.indentation_indicator && shape.content_indent && *shape.content_indent > parent.column;
  }
  // A lone CR break in the kept text would join the line feed the emitter
  // writes after it into one break.
  if (!reusable || source_lines::has_lone_cr(*raw)) return false;
  if (body_floor_ > 0) {
    // A body above the floor would take in the comment lines after it. One
    // without content lines (nor indicator) at its source place begins
    // deeper than its parent's column, below a comment line no deeper; a
    // root's may begin at column 0.
    const RawShape shape = raw_shape(*raw);
    std::optional<std::int64_t> body = shape.content_indent;
    if (!body && reused_in_place) body = parent.root ? 0 : parent.column + 1;
    if (shape.indentation_indicator || !body || *body < body_floor_) return false;
  }
  const bool terminated = raw->back() == '\n' || raw->back() == '\r';
  if (raw_changes_when_followed(node)) return false;
  out_ += *raw;
  if (!terminated) trim_at_ = out_.size();
  if (raw_keeps_trailing_lines(*raw)) kept_block_end_ = out_.size();
  const std::string_view text(*raw);
  if (const std::size_t value_end = source_lines::block_value_end(text, 0, text.size()); value_end < text.size()) {
    raw_empty_lines_ = static_cast<std::uint32_t>(std::count(text.begin() + value_end, text.end(), '\n'));
    raw_empty_lines_end_ = out_.size();
  }
  return true;
}

// Rule block-scalar-safety: a block scalar rebuilt from its text reads back
// as that text. Folding would join inner lines, so a folded text with inner
// line breaks is written literal; a first line starting with a space needs
// an indentation indicator; characters no block scalar can hold force double
// quotes.
void NodeEmitter::emit_block_scalar(const YamlNode& node, std::uint32_t b, BlockParent parent) {
  const std::string_view text = node.as_scalar()->text;
  b = std::max(b, body_floor_);
  const std::int64_t indicator = static_cast<std::int64_t>(b) - parent.column;
  const bool needs_indicator = needs_indentation_indicator(text);
  if (!encode::literal_block_can_hold(text) || (needs_indicator && (indicator < 1 || indicator > 9))) {
    emit_quoted_scalar(text, false);
    return;
  }
  const bool folded = node.as_scalar()->style == ScalarStyle::Folded && !has_inner_line_feed(text);
  encode::write_block_header(out_, text, folded ? '>' : '|');
  const bool keep = out_.back() == '+';
  if (needs_indicator) out_.push_back(static_cast<char>('0' + indicator));
  emit_inline_comment(node.comments);
  encode::write_literal_body(out_, text, b);
  if (keep) kept_block_end_ = out_.size();
}

// Column 0 of a line, a byte order mark before the first counting as none.
bool NodeEmitter::at_line_start() const {
  return out_.empty() || out_.back() == '\n' || out_ == kByteOrderMark;
}

// Rule escaped-separators: where settings ask for escaped line separators,
// a text holding one is written in double quotes only, never raw.
bool NodeEmitter::can_hold_raw_separators(std::string_view text) const {
  return settings_.separators == encode::LineSeparators::Raw || !encode::has_unicode_line_separator(text);
}

void NodeEmitter::emit_plain_scalar(std::string_view text, bool synthetic) {
  // Rule quoted-lines: a plain scalar is one printable line; anything else
  // a loaded or edited tree may hold is quoted. Synthetic plain scalars
  // passed the plain-style checks when they were built.
  if (text.starts_with(kByteOrderMark) || (!synthetic && !is_printable_line_with_tabs(text)) ||
      (in_flow() && is_flow_unsafe_plain(text)) || reads_as_structure(text, at_line_start())) {
    emit_emitter_quoted(text);
    return;
  }
  if (settings_.width != 0 && !in_key_ && encode::current_column(out_) + text.size() > settings_.width &&
      encode::has_interior_single_space(text)) {
    emit_wide_plain_scalar(text);
    return;
  }
  out_ += text;
}

// Quotes the emitter adds to a plain text: double, or single with
// single_quotes where the text allows them.
void NodeEmitter::emit_emitter_quoted(std::string_view text) {
  const bool single = settings_.single_quotes && text.find('\'') == std::string_view::npos &&
                      encode::is_printable_single_line(text);
  emit_quoted_scalar(text, single);
}

void NodeEmitter::emit_wide_plain_scalar(std::string_view text) { emit_emitter_quoted(text); }

void NodeEmitter::emit_quoted_scalar(std::string_view text, bool single) {
  if (settings_.width == 0 || in_key_) {
    if (single)
      encode::write_single_quoted(out_, text);
    else
      encode::write_double_quoted(out_, text, settings_.separators);
    return;
  }
  const auto column = static_cast<std::uint32_t>(std::max<std::size_t>(encode::current_column(out_), 1));
  out_.push_back(single ? '\'' : '"');
  const std::string body =
      single ? encode::single_quoted_body(text) : encode::escape_double_quoted(text, settings_.separators);
  encode::write_folded(out_, body, column, settings_.width);
  out_.push_back(single ? '\'' : '"');
}

}  // namespace quendrile
