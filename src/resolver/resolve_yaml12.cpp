/*
 * Gives a scalar its type under the YAML 1.2 core schema. A tag decides first, whatever the style;
 * other non-plain scalars are strings; the rest pass through keywords, integers and floats until
 * one matches. No "_" is removed and no base-60 form is read, so the readers work on the text as
 * it stands without a copy.
 */
#include "resolver/core_tags.hpp"
#include "resolver/digits.hpp"
#include "resolver/numbers.hpp"
#include "resolver/resolve.hpp"

namespace quendrile {
namespace {

bool has_radix_prefix(std::string_view rest, char lower) noexcept {
  return rest.size() >= 2 && rest[0] == '0' && (rest[1] == lower || rest[1] == lower - 'a' + 'A');
}

// Text that does not fit its tag becomes a string, not an error. An integer is a BigInt only when
// the 64-bit reader refuses it and its shape is still right.
Resolution resolve_tagged(std::string_view text, std::string_view tag) noexcept {
  switch (classify_core_tag(tag)) {
    case CoreTag::Null:
      return is_null_word(text) ? null_resolution() : str_resolution();
    case CoreTag::Bool:
      if (const auto b = parse_core_bool(text)) return bool_resolution(*b);
      return str_resolution();
    case CoreTag::Int:
      if (const auto i = parse_yaml12_int(text)) return int_resolution(*i);
      return is_yaml12_int_syntax(text) ? big_int_resolution() : str_resolution();
    case CoreTag::Float:
      if (const auto f = parse_special_float(text)) return float_resolution(*f);
      if (const auto f = parse_float_text(text)) return float_resolution(*f);
      return str_resolution();
    case CoreTag::Merge:
      // A key tagged as a merge key merges in every reading mode, as "<<" does.
      return merge_resolution();
    case CoreTag::Other:
      break;
  }
  return str_resolution();
}

// Steps 1-3 of the untagged rules: null, merge and boolean keywords.
std::optional<Resolution> resolve_keyword(std::string_view text) noexcept {
  // Must come before text[0] is read, here and in resolve_yaml12, which relies on empty text
  // ending at this step.
  if (text.empty()) return null_resolution();
  switch (text[0]) {
    case '~':
      if (text.size() == 1) return null_resolution();
      break;
    case '<':
      if (text == "<<") return merge_resolution();
      break;
    case 'n':
    case 'N':
      if (text == "null" || text == "Null" || text == "NULL") return null_resolution();
      break;
    case 't':
    case 'T':
    case 'f':
    case 'F':
      if (const auto b = parse_core_bool(text)) return bool_resolution(*b);
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parse_yaml12_int(std::string_view text) noexcept {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  std::optional<std::int64_t> magnitude;
  // A lone digit is taken first so that "0" escapes the leading-zero refusal below.
  if (text.size() == 1) {
    magnitude = parse_int_radix(text, 10);
  } else if (has_radix_prefix(text, 'x')) {
    // "0x1F" gives 31. A bare "0x" leaves no digits and gives nothing.
    magnitude = parse_int_radix(text.substr(2), 16);
  } else if (has_radix_prefix(text, 'o')) {
    magnitude = parse_int_radix(text.substr(2), 8);
  } else if (text[0] == '0') {
    return std::nullopt;  // decimal integers have no leading zero
  } else {
    magnitude = parse_int_radix(text, 10);
  }
  if (!magnitude) return std::nullopt;
  // Cannot overflow, as the magnitude is at most INT64_MAX.
  return negative ? -*magnitude : *magnitude;
}

// Meaningful only after parse_yaml12_int gave nothing, since small integers pass as well. "012"
// fails here too, so it ends as a string, not as a BigInt.
bool is_yaml12_int_syntax(std::string_view text) noexcept {
  take_sign(text);
  if (text.empty()) return false;
  if (has_radix_prefix(text, 'x')) return text.size() > 2 && all_of(text.substr(2), is_hex_digit);
  if (has_radix_prefix(text, 'o')) return text.size() > 2 && all_of(text.substr(2), is_octal_digit);
  return all_of(text, is_digit) && (text.size() == 1 || text[0] != '0');
}

Resolution resolve_yaml12(std::string_view text, ScalarStyle style, const ScalarTag& tag) {
  if (tag) return resolve_tagged(text, *tag);
  if (style != ScalarStyle::Plain) return str_resolution();
  if (const auto keyword = resolve_keyword(text)) return *keyword;
  const char first = text[0];
  // Every number starts with one of these characters, so most words stop here without trying the
  // readers.
  if (!is_digit(first) && first != '+' && first != '-' && first != '.') return str_resolution();
  if (const auto i = parse_yaml12_int(text)) return int_resolution(*i);
  if (is_yaml12_int_syntax(text)) return big_int_resolution();
  if (const auto f = parse_special_float(text)) return float_resolution(*f);
  // Without this test "+inf" and "-nan" would become floats, because parse_float_text accepts
  // those words.
  if (text.find_first_of(".eE") == std::string_view::npos) return str_resolution();
  if (const auto f = parse_float_text(text)) return float_resolution(*f);
  return str_resolution();
}

}  // namespace quendrile
