#include "directives/directive_position.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/code_points.hpp"

namespace quendrile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_line_break(char c) { return c == '\n' || c == '\r'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || is_line_break(c); }

// The last tag among a node's properties: anchors and tags are runs of
// non-blank characters, apart by white space, line breaks and comments, and
// a later tag replaces an earlier one.
std::optional<std::size_t> last_tag_in(std::string_view properties) {
  std::optional<std::size_t> tag;
  std::size_t at = 0;
  while (at < properties.size()) {
    const char c = properties[at];
    if (is_separator(c)) {
      ++at;
    } else if (c == '#') {
      while (at < properties.size() && !is_line_break(properties[at])) ++at;
    } else {
      if (c == '!') tag = at;
      while (at < properties.size() && !is_separator(properties[at])) ++at;
    }
  }
  return tag;
}

std::uint32_t count_line_breaks(std::string_view text) {
  std::uint32_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_line_break(text[i])) continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++breaks;
  }
  return breaks;
}

// The position of `offset`, counted back from the empty node's own span,
// which comes after it. Only the text between the two is read (and, when
// a line break lies between, the tag's line before it), so a long line of
// such directives is not counted again for each. The span's line is sure
// where its offset may lie further along that line (the ":" of an implicit
// key after it), so a column is counted anew once a line break lies between.
std::optional<Span> position_before(std::string_view text, const Span& after, std::size_t offset) {
  if (offset > after.offset || after.offset > text.size()) return std::nullopt;
  const std::string_view between = text.substr(offset, after.offset - offset);
  const std::uint32_t breaks = count_line_breaks(between);
  Span position = after;
  position.offset = static_cast<std::uint32_t>(offset);
  if (breaks == 0) {
    const std::uint32_t back = count_code_points(between);
    if (back > after.column) return std::nullopt;
    position.column = after.column - back;
    return position;
  }
  if (breaks > after.line) return std::nullopt;
  position.line = after.line - breaks;
  std::size_t line_start = offset;
  while (line_start > 0 && !is_line_break(text[line_start - 1])) --line_start;
  // The reader counts no column for a byte order mark.
  if (line_start == 0 && text.starts_with(kByteOrderMark)) line_start = kByteOrderMark.size();
  position.column = count_code_points(text.substr(line_start, offset - std::min(offset, line_start)));
  return position;
}

}  // namespace

Span directive_position(const IncludeContext& context, const YamlNode& node) {
  if (!node.is_null() || !node.has_source_range() || node.span.file_id >= context.texts.size()) return node.span;
  const std::string_view text = context.texts[node.span.file_id];
  if (node.source_end > text.size()) return node.span;
  const std::string_view properties = text.substr(node.source_start, node.source_end - node.source_start);
  const std::optional<std::size_t> tag = last_tag_in(properties);
  if (!tag) return node.span;
  return position_before(text, node.span, node.source_start + *tag).value_or(node.span);
}

}  // namespace quendrile
