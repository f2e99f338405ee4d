/*
 * Reads the directives ahead of a document, checking %YAML and gathering %TAG handles. Each line
 * is split into words at Unicode white space and then judged by its first word. One path walks the
 * run of directive tokens at the decoder's cursor and stops at the first error; the other replays
 * stored lines and drops errors. Both use the same per-line function, with the caller's flag and
 * handle table carrying state between lines.
 */
#include "decode/directive_block.hpp"

#include <vector>

#include "core/whitespace.hpp"

namespace quendrile {

namespace {

// Decodes one UTF-8 sequence of valid text; returns the code point and its
// length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A sequence cut off by the end of the text yields U+FFFD with length 1, so no byte past the end
  // is read and the caller still advances.
  if (at + length > text.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload bits: E2 80 83 has length 3 and mask 0x0F, and its
  // parts 2, 0 and 3 join to U+2003.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return {c, length};
}

// The words of a directive's text, split at runs of white space.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = code_point_at(text, at);
    bool white = is_unicode_white_space(c);
    if (white && start != std::string_view::npos) {
      words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "1.2", "1.1 # comment"; the version's value itself is not checked.
bool is_valid_yaml_directive(const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words[1].starts_with('#')) return false;
  std::size_t dot = words[1].find('.');
  if (dot == std::string_view::npos) return false;
  // The split is at the first dot, so 1.2.3 fails on the dot left in "2.3", and "1." fails on its
  // empty second part.
  if (!is_digits(words[1].substr(0, dot)) || !is_digits(words[1].substr(dot + 1))) return false;
  return words.size() == 2 || words[2].starts_with('#');
}

}  // namespace

std::expected<void, LoadError> read_directive_line(std::string_view text, const Span& span, bool& yaml_seen,
                                                   TagHandles& handles) {
  std::vector<std::string_view> words = split_words(text);
  if (words.empty()) return {};
  if (words[0] == "YAML") {
    if (!is_valid_yaml_directive(words)) return std::unexpected(parse_error("invalid %YAML directive", span));
    if (yaml_seen) return std::unexpected(parse_error("duplicate %YAML directive", span));
    yaml_seen = true;
  } else if (words[0] == "TAG") {
    if (words.size() < 3) return {};
    std::string_view handle = words[1];
    if (!handle.starts_with('!') || !handle.ends_with('!')) return {};
    // try_emplace leaves an existing entry alone, so the first prefix stays when a handle repeats.
    if (!handles.try_emplace(handle, words[2]).second) {
      return std::unexpected(parse_error("duplicate %TAG directive for handle '" + std::string(handle) + "'", span));
    }
  }
  return {};
}

TagHandles declared_tag_handles(std::span<const std::string> directives) {
  TagHandles handles;
  bool yaml_seen = false;
  for (const std::string& line : directives) (void)read_directive_line(line, Span{}, yaml_seen, handles);
  return handles;
}

std::expected<void, LoadError> read_directive_block(Decoder& d) {
  Span first = d.current().span;
  bool yaml_seen = false;
  while (d.current_is(TokenKind::Directive)) {
    const Token& token = d.current();
    if (auto ok = read_directive_line(d.text(token), token.span, yaml_seen, d.tag_handles); !ok) return ok;
    ++d.pos;
  }
  if (!d.current_is(TokenKind::DocumentStart)) {
    // The cursor is already past the block here, so the error points at the saved span of its
    // first directive.
    return std::unexpected(parse_error("directive must be followed by a document start (---)", first));
  }
  return {};
}

}  // namespace quendrile
