/*
 * Checks comment texts and cuts them into lines, handing back the first offending character as an
 * error value instead of throwing. One classifier sorts the character at a byte position into line
 * break, Unicode line break, control or ordinary, and a single search built on it serves all the
 * checks. Breaks are looked for before controls, so a text with both faults is reported for its
 * break even when the control character comes first. The joined form is built from the split form,
 * so both accept the same texts.
 */
#include "core/comment_text.hpp"

#include <utility>

#include "core/code_points.hpp"

namespace quendrile {
namespace {

enum class CharClass : std::uint8_t { Ordinary, LineBreak, UnicodeLineBreak, Control };

struct Classified {
  CharClass cls;
  char32_t code_point;
};

// Classifies the character that starts at byte i. Only lead bytes can match
// the patterns below (continuation bytes are 0x80..0xBF), so walking byte by
// byte never mistakes the inside of a character for one of them.
Classified classify_at(std::string_view text, std::size_t i) {
  // Reading past the end gives 0, which matches none of the multi-byte patterns, so a sequence cut
  // off by the end of the text falls through to Ordinary.
  const auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned char b = byte(i);
  if (b == '\n' || b == '\r') return {CharClass::LineBreak, b};
  // Tab has to be let through before the range test below, which would class it as a control.
  if (b == '\t') return {CharClass::Ordinary, b};
  if (b < 0x20 || b == 0x7F) return {CharClass::Control, b};
  // In this range the second byte equals the code point: C2 85 is U+0085, a Unicode line break,
  // while C2 80 is U+0080, a control.
  if (b == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
    const char32_t cp = byte(i + 1);
    return {cp == 0x85 ? CharClass::UnicodeLineBreak : CharClass::Control, cp};
  }
  if (b == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
    return {CharClass::UnicodeLineBreak, byte(i + 2) == 0xA8 ? U'\u2028' : U'\u2029'};
  }
  if (b == 0xEF && byte(i + 1) == 0xBF && (byte(i + 2) == 0xBE || byte(i + 2) == 0xBF)) {
    return {CharClass::Control, byte(i + 2) == 0xBE ? char32_t{0xFFFE} : char32_t{0xFFFF}};
  }
  // For a multi-byte character this holds only the byte at i, not the code point. That is enough
  // because callers read code_point only from the other classes.
  return {CharClass::Ordinary, b};
}

// The first character of one of the given classes, if any.
template <typename Pred>
std::optional<Classified> find_first(std::string_view text, Pred wanted) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Classified c = classify_at(text, i);
    if (wanted(c.cls)) return c;
  }
  return std::nullopt;
}

std::optional<CommentTextError> find_control(std::string_view text) {
  if (auto c = find_first(text, [](CharClass k) { return k == CharClass::Control; })) {
    return CommentTextError{CommentTextError::Kind::ControlCharacter, c->code_point};
  }
  return std::nullopt;
}

}  // namespace

std::optional<char32_t> first_refused_character(std::string_view text) {
  // Only the Control class counts here, so LF, CR, NEL, LS and PS all pass.
  if (auto error = find_control(text)) return error->code_point;
  return std::nullopt;
}

std::string CommentTextError::message() const {
  switch (kind) {
    case Kind::InlineLineBreak:
      return "an inline comment cannot contain a line break; use comment_before or "
             "comment_after for a multi-line comment";
    case Kind::UnicodeLineBreak:
      return "a comment cannot contain NEL, LS, or PS line breaks; use \\n to separate "
             "comment lines";
    case Kind::ControlCharacter:
      return "a comment cannot contain control character " + code_point_text(code_point);
  }
  return {};
}

std::expected<std::optional<std::string>, CommentTextError> validate_inline_comment(
    std::optional<std::string> text) {
  if (!text) return text;
  if (auto c = find_first(*text, [](CharClass k) {
        return k == CharClass::LineBreak || k == CharClass::UnicodeLineBreak;
      })) {
    return std::unexpected(CommentTextError{CommentTextError::Kind::InlineLineBreak, c->code_point});
  }
  if (auto error = find_control(*text)) return std::unexpected(*error);
  return text;
}

std::expected<std::vector<std::string>, CommentTextError> split_comment_lines(
    std::optional<std::string_view> text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  // The whole text is checked before any line is cut.
  if (auto c = find_first(*text, [](CharClass k) { return k == CharClass::UnicodeLineBreak; })) {
    return std::unexpected(CommentTextError{CommentTextError::Kind::UnicodeLineBreak, c->code_point});
  }
  if (auto error = find_control(*text)) return std::unexpected(*error);

  std::size_t start = 0;
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char ch = (*text)[i];
    if (ch != '\n' && ch != '\r') continue;
    lines.emplace_back(text->substr(start, i - start));
    // For "a\r\nb" the CR at 1 cuts "a", i moves on to the LF at 2 and start becomes 3, leaving
    // "b". Without the skip the LF would cut an extra empty line.
    if (ch == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text->substr(start));
  return lines;
}

std::expected<std::optional<std::string>, CommentTextError> join_comment_lines(
    std::optional<std::string_view> text) {
  if (!text) return std::optional<std::string>{};
  auto lines = split_comment_lines(text);
  if (!lines) return std::unexpected(lines.error());
  std::string joined;
  // CR LF shrinks to one byte and a lone CR or LF keeps its length, so the input size is always
  // enough.
  joined.reserve(text->size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i != 0) joined += '\n';
    joined += (*lines)[i];
  }
  return std::optional<std::string>{std::move(joined)};
}

}  // namespace quendrile
