/*
 * Reads a declared version from the leading lines of a text. The scan goes line by line, cuts a
 * directive line into words, and turns the word after the name into two numbers. The views shrink
 * as they are consumed, so the name has to be taken before the version.
 */
#include "ffi/loads/yaml_directive.hpp"

#include "schema/leading_lines.hpp"

namespace quendrile::ffi {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes the next run of non-white-space characters off `rest`; empty when
// only white space is left.
std::string_view take_word(std::string_view& rest) {
  rest = trim_leading_white_space(rest);
  std::size_t end = 0;
  while (end < rest.size()) {
    const LeadingChar c = leading_char(rest.substr(end));
    if (is_unicode_white_space(c.code_point)) break;
    // Steps over the whole character, since white space is judged by code point and a character
    // may take several bytes.
    end += c.length;
  }
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// A non-empty run of ASCII digits (no sign) that fits 32 bits unsigned.
std::optional<std::uint32_t> read_version_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the run is:
    // 4294967296 is refused at its tenth digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<YamlVersion> read_version(std::string_view word) {
  // Splits at the first dot: "1.2.3" leaves "2.3" as the minor part, which is refused for its dot,
  // and "1." is refused for its empty minor part.
  const std::size_t dot = word.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto major = read_version_number(word.substr(0, dot));
  const auto minor = read_version_number(word.substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return YamlVersion{*major, *minor};
}

}  // namespace

std::optional<YamlVersion> scan_yaml_directive(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const std::string_view line = trim_leading_white_space(take_line(text));
    if (line.empty() || line.starts_with('#')) continue;
    if (!line.starts_with('%')) return std::nullopt;
    std::string_view words = line.substr(1);
    const std::string_view name = take_word(words);
    if (name != "YAML") continue;  // no name, a comment, or another directive
    const std::string_view version = take_word(words);
    if (version.empty() || version.starts_with('#')) return std::nullopt;
    return read_version(version);
  }
  return std::nullopt;
}

}  // namespace quendrile::ffi
