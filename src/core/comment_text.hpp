#pragma once

// Rules for comment texts that arrive from Python (descriptor arguments of a
// represent callback, comment setters of round-trip nodes). A comment text is
// the content after "#", UTF-8; nothing is ever trimmed or added.
//
// Line breaks are LF, CR and CR LF. NEL, LS and PS are refused everywhere: a
// reader of the written YAML would not see them as breaks, so a comment
// holding one would silently swallow the text after it. Characters that the
// scanner rejects anywhere in a text (C0 controls but tab, U+007F, C1
// controls, U+FFFE, U+FFFF) are refused too, or the written YAML could not be
// loaded back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile {

struct CommentTextError {
  enum class Kind : std::uint8_t {
    InlineLineBreak,   // any break in a comment that must stay on one line
    UnicodeLineBreak,  // NEL, LS or PS in a multi-line comment
    ControlCharacter,  // a character the scanner would reject
  };
  Kind kind;
  char32_t code_point;  // the offending character

  // The ValueError text shown to Python callers.
  [[nodiscard]] std::string message() const;
};

// A trailing comment must stay on its line: any line break is refused.
// Absent stays absent; otherwise the text is handed back unchanged.
[[nodiscard]] std::expected<std::optional<std::string>, CommentTextError>
validate_inline_comment(std::optional<std::string> text);

// The lines of a comment block. CR LF counts as one break; every piece is a
// line, so "" gives one empty line and a trailing break a final empty line.
// An absent text gives no lines.
[[nodiscard]] std::expected<std::vector<std::string>, CommentTextError>
split_comment_lines(std::optional<std::string_view> text);

// The first character the scanner rejects anywhere in a text (also in an
// anchor name), if any.
[[nodiscard]] std::optional<char32_t> first_refused_character(std::string_view text);

// A comment block normalised to one text with LF between its lines.
[[nodiscard]] std::expected<std::optional<std::string>, CommentTextError>
join_comment_lines(std::optional<std::string_view> text);

}  // namespace quendrile
