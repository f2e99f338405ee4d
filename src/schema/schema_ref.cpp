/*
 * Scans the leading comment lines of a text for a schema directive, peeling off one expected
 * prefix at a time and returning an owned copy of what remains.
 */
#include "schema/schema_ref.hpp"

#include "schema/leading_lines.hpp"

namespace quendrile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text after `prefix` in `text`, or nothing when `text` does not start
// with it.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

std::optional<std::string> find_schema_ref(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const std::string_view line = trim_leading_white_space(take_line(text));
    if (line.empty()) continue;
    const auto comment = after(line, "#");
    // Content ends the search, and so does a "---" line; comments that fail a later prefix test
    // are merely skipped.
    if (!comment) return std::nullopt;
    const auto directive = after(trim_leading_white_space(*comment), "yaml-language-server:");
    if (!directive) continue;
    const auto reference = after(trim_leading_white_space(*directive), "$schema=");
    if (!reference) continue;
    const std::string_view trimmed = trim_trailing_white_space(trim_leading_white_space(*reference));
    // An empty reference lets the search go on to later comments, while "$schema= a.json" yields
    // "a.json".
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace quendrile
