#include "encode/dump_tag.hpp"

#include "core/escaped_text.hpp"
#include "core/whitespace.hpp"
#include "encode/utf8_step.hpp"

namespace quendrile::encode {
namespace {

// The found character between single quotes, escaped like the tag itself
// except that the single quote, not the double quote, gets a backslash.
std::string quoted_character(std::string_view character) {
  if (character == "'") return "'\\''";
  if (character == "\"") return "'\"'";
  const std::string literal = escaped_literal(character);  // "..."
  return "'" + literal.substr(1, literal.size() - 2) + "'";
}

std::unexpected<std::string> invalid(std::string_view tag, std::string_view reason) {
  std::string message = "invalid tag ";
  append_escaped_literal(message, tag);
  message += ": ";
  message += reason;
  return std::unexpected(std::move(message));
}

std::unexpected<std::string> invalid_found(std::string_view tag, std::string_view reason,
                                           std::string_view character) {
  auto error = invalid(tag, reason);
  error.error() += " (found " + quoted_character(character) + ")";
  return error;
}

// Characters the scanner refuses in a tag: blanks and breaks end it, controls
// (DEL and C1 included) and the non-characters U+FFFE and U+FFFF are never
// readable YAML.
bool is_forbidden_tag_character(char32_t c) {
  return is_unicode_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
         c == 0xFFFF;
}

std::expected<void, std::string> check_tag_characters(std::string_view tag) {
  for (std::size_t i = 0; i < tag.size();) {
    const CodePoint cp = decode_at(tag, i);
    if (is_forbidden_tag_character(cp.value))
      return invalid_found(tag, "a tag cannot contain whitespace or control characters",
                           tag.substr(i, cp.length));
    i += cp.length;
  }
  return {};
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A global tag (a URI) opens with a scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":" ("tag:", "urn:", "http:").
bool starts_with_uri_scheme(std::string_view tag) {
  if (tag.empty() || !is_ascii_letter(tag.front())) return false;
  for (std::size_t i = 1; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c == ':') return true;
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> validate_dump_tag(std::string_view tag) {
  if (tag.empty() || tag.front() != '!') return invalid(tag, "a tag must start with '!'");
  if (auto readable = check_tag_characters(tag); !readable) return readable;
  if (tag == "!") return {};
  if (tag.starts_with("!<")) {
    if (tag.size() >= 4 && tag.back() == '>' &&
        tag.substr(2, tag.size() - 3).find('>') == std::string_view::npos)
      return {};
    return invalid(tag, "a verbatim tag must be '!<...>' with non-empty content and no interior '>'");
  }
  const std::string_view suffix = tag.substr(tag.starts_with("!!") ? 2 : 1);
  if (suffix.find('!') != std::string_view::npos)
    return invalid(tag,
                   "a named tag handle (!name!suffix) needs a %TAG directive, which dumps does not "
                   "emit; use a primary (!suffix), secondary (!!suffix), or verbatim (!<uri>) tag");
  if (const std::size_t flow = tag.find_first_of(",]}"); flow != std::string_view::npos)
    return invalid_found(tag, "a shorthand tag cannot contain a flow indicator", tag.substr(flow, 1));
  return {};
}

std::expected<std::string, std::string> dump_tag_form(std::string tag) {
  if (!starts_with_uri_scheme(tag)) {
    if (auto valid = validate_dump_tag(tag); !valid) return std::unexpected(std::move(valid.error()));
    return tag;
  }
  if (auto readable = check_tag_characters(tag); !readable) return std::unexpected(std::move(readable.error()));
  // The scanner ends a verbatim tag at its first ">" and unescapes nothing.
  if (const std::size_t close = tag.find('>'); close != std::string::npos)
    return invalid_found(tag,
                         "a global tag is written verbatim ('!<...>') and cannot contain '>'",
                         tag.substr(close, 1));
  return "!<" + tag + ">";
}

}  // namespace quendrile::encode
