#pragma once

// Helpers for the light pre-scans that look only at the leading block of
// blank, comment and directive lines of a UTF-8 text, without scanning it as
// YAML.

#include <cstdint>
#include <string_view>

#include "core/whitespace.hpp"

namespace quendrile {

// The code point that starts `text` and its length in bytes; an invalid or
// cut-off sequence reads as one byte U+FFFD (never white space).
struct LeadingChar {
  char32_t code_point;
  std::size_t length;
};

constexpr LeadingChar leading_char(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size()) return {0xFFFD, 1};
  char32_t code_point = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  return {code_point, length};
}

// `text` without its leading Unicode white space.
constexpr std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    const LeadingChar c = leading_char(text);
    if (!is_unicode_white_space(c.code_point)) break;
    text.remove_prefix(c.length);
  }
  return text;
}

// `text` without its trailing Unicode white space.
constexpr std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t keep = 0;  // end of the last character that is not white space
  std::size_t at = 0;
  while (at < text.size()) {
    const LeadingChar c = leading_char(text.substr(at));
    at += c.length;
    if (!is_unicode_white_space(c.code_point)) keep = at;
  }
  return text.substr(0, keep);
}

// Takes the next line off the front of `rest`: lines end at LF, and a CR just
// before the LF belongs to the line break. The last line needs no LF, and a
// text that ends with LF has no further empty line.
constexpr std::string_view take_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace quendrile
