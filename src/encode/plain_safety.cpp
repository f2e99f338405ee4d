#include "encode/plain_safety.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "encode/scalar_writers.hpp"

namespace quendrile::encode {
namespace {

bool is_reserved_word(std::string_view text, ResolverMode mode) {
  static constexpr std::string_view kWords[] = {
      "~",     "no",    "No",    "NO",    "on",    "On",    "ON",    "<<",    "yes",
      "Yes",   "YES",   "off",   "Off",   "OFF",   "...",   "null",  "Null",  "NULL",
      "true",  "True",  "TRUE",  ".inf",  ".Inf",  ".INF",  ".nan",  ".NaN",  ".NAN",
      "false", "False", "FALSE", "-.inf", "-.Inf", "-.INF", "+.inf", "+.Inf", "+.INF",
      // YAML 1.1's value key; PyYAML and ruamel.yaml (also when reading 1.2)
      // resolve it to a tag they cannot load.
      "=",
  };
  // The words by first byte, as bit masks over kWords: most texts are
  // ruled out by one lookup, the others compared with the few words that
  // begin as they do.
  static_assert(std::size(kWords) <= 64);
  static constexpr std::array<std::uint64_t, 256> kByFirstByte = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
      table[static_cast<unsigned char>(kWords[i][0])] |= std::uint64_t{1} << i;
    }
    return table;
  }();
  if (text.size() > 5) return false;
  for (std::uint64_t words = kByFirstByte[static_cast<unsigned char>(text[0])]; words != 0; words &= words - 1) {
    if (kWords[std::countr_zero(words)] == text) return true;
  }
  // Single-letter booleans belong to the ordinary 1.1 reading only.
  return mode == ResolverMode::Yaml11 && text.size() == 1 &&
         (text[0] == 'y' || text[0] == 'Y' || text[0] == 'n' || text[0] == 'N');
}

constexpr std::array<bool, 256> kLeadingIndicators = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\t !\"#%&'*,-:>?@[]`{|}")) table[c] = true;
  return table;
}();

// Bytes that can neither start a comment or end a key, nor be unprintable
// or part of a line separator.
constexpr std::array<bool, 256> kInertBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  for (unsigned char c : std::string_view(" _-./")) table[c] = true;
  return table;
}();

bool is_number(Resolution r) {
  return r.kind == ResolutionKind::Int || r.kind == ResolutionKind::BigInt ||
         r.kind == ResolutionKind::Float;
}

bool is_digit(std::string_view text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool two_digits_at(std::string_view text, std::size_t i) {
  return is_digit(text, i) && is_digit(text, i + 1);
}

// Reads one or two digits at `i`; the position after them, or nothing.
std::optional<std::size_t> one_or_two_digits_at(std::string_view text, std::size_t i) {
  if (!is_digit(text, i)) return std::nullopt;
  return is_digit(text, i + 1) ? i + 2 : i + 1;
}

bool at(std::string_view text, std::size_t i, char c) { return i < text.size() && text[i] == c; }
bool is_blank_at(std::string_view text, std::size_t i) { return at(text, i, ' ') || at(text, i, '\t'); }

// "0x_", "+0b__": PyYAML-family 1.1 readers take these for integers by their
// shape and then fail to convert them, as no digit is left once the
// underscores are gone.
bool is_digitless_radix_integer(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'b')) return false;
  return text.find_first_not_of('_', 2) == std::string_view::npos;
}

}  // namespace

bool looks_numeric_yaml11(std::string_view text, ResolverMode mode) {
  return is_number(resolve_yaml11(mode == ResolverMode::Yaml11Strict, text, ScalarStyle::Plain,
                                  std::nullopt));
}

bool looks_like_timestamp(std::string_view text) {
  for (std::size_t i = 0; i < 4; ++i)
    if (!is_digit(text, i)) return false;
  if (!at(text, 4, '-')) return false;
  if (text.size() == 10 && two_digits_at(text, 5) && at(text, 7, '-') && two_digits_at(text, 8))
    return true;

  auto pos = one_or_two_digits_at(text, 5);
  if (!pos || !at(text, *pos, '-')) return false;
  pos = one_or_two_digits_at(text, *pos + 1);
  if (!pos || *pos >= text.size()) return false;
  std::size_t i = *pos;
  if (text[i] == 'T' || text[i] == 't') {
    ++i;
  } else if (is_blank_at(text, i)) {
    while (is_blank_at(text, i)) ++i;
  } else {
    return false;
  }
  pos = one_or_two_digits_at(text, i);
  if (!pos) return false;
  i = *pos;
  if (!at(text, i, ':') || !two_digits_at(text, i + 1) || !at(text, i + 3, ':') ||
      !two_digits_at(text, i + 4))
    return false;
  i += 6;
  if (at(text, i, '.')) {
    ++i;
    while (is_digit(text, i)) ++i;
  }
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == 'Z') return i + 1 == text.size();
    if (c != '+' && c != '-') return false;
    pos = one_or_two_digits_at(text, i + 1);
    if (!pos) return false;
    if (*pos == text.size()) return true;
    return at(text, *pos, ':') && two_digits_at(text, *pos + 1) && *pos + 3 == text.size();
  }
  return true;
}

bool needs_quotes(std::string_view text, ResolverMode mode) {
  if (text.empty()) return true;
  if (text.starts_with("\xEF\xBB\xBF")) return true;
  if (is_reserved_word(text, mode)) return true;
  if (text.size() >= 4 && text.starts_with("...") && (text[3] == ' ' || text[3] == '\t')) return true;
  const auto first = static_cast<unsigned char>(text.front());
  if (kLeadingIndicators[first]) return true;
  if (text.back() == ' ' || text.back() == '\t') return true;
  const bool yaml11 = mode != ResolverMode::Yaml12;
  // A text of letters, digits, spaces and "_-./" alone (most keys and
  // words) holds none of what the searches below look for.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return kInertBytes[static_cast<unsigned char>(c)]; })) {
    // " #" would start a comment, ": " or a final ":" end a key. Searched
    // for by their rarer second byte.
    for (std::size_t at = text.find('#', 1); at != std::string_view::npos; at = text.find('#', at + 1))
      if (text[at - 1] == ' ') return true;
    for (std::size_t at = text.find(':', 1); at != std::string_view::npos; at = text.find(':', at + 1))
      if (at + 1 == text.size() || text[at + 1] == ' ') return true;
    if (!is_printable_single_line(text)) return true;
    // A YAML 1.1 reader breaks lines at NEL, LS and PS, even inside a plain scalar.
    if (yaml11 && has_unicode_line_separator(text)) return true;
  }

  const bool numeric_start = (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                             first == '.' || (yaml11 && first == '_');
  if (!numeric_start) return false;
  if (is_number(resolve_yaml12(text, ScalarStyle::Plain, std::nullopt))) return true;
  if (yaml11) {
    return looks_numeric_yaml11(text, mode) || is_digitless_radix_integer(text) || looks_like_timestamp(text);
  }
  // Sexagesimal forms such as 1:30 stay plain for a 1.2 reader.
  if (text.find(':') != std::string_view::npos) return false;
  return is_number(resolve_yaml11(false, text, ScalarStyle::Plain, std::nullopt));
}

}  // namespace quendrile::encode
