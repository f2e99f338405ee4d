/*
 * Gives a scalar its type under YAML 1.1. A tag decides first, then any non-plain style makes a
 * string, and only untagged plain text is tried as null, merge key, boolean, integer and float, in
 * that order. The tagged and untagged paths share the same readers, which give nothing on a
 * mismatch so that the next rule can run. The strict flag narrows booleans and untagged floats,
 * and numbers are read from a copy without "_" when the text holds one.
 */
#include <limits>

#include "resolver/core_tags.hpp"
#include "resolver/digits.hpp"
#include "resolver/numbers.hpp"
#include "resolver/resolve.hpp"

namespace quendrile {
namespace {

// Matches either case of the letter. A bare "0x" passes too, and the callers must deal with the
// empty digits after it.
bool has_radix_prefix(std::string_view s, char lower) noexcept {
  return s.size() >= 2 && s[0] == '0' && (s[1] == lower || s[1] == lower - 'a' + 'A');
}

bool contains(std::string_view text, char c) noexcept {
  return text.find(c) != std::string_view::npos;
}

// "1:30:05" (fields of at most two digits and 59 after the first).
std::optional<std::int64_t> parse_base60_int(std::string_view s) noexcept {
  // "1:30:05" goes 1, then 1 * 60 + 30 = 90, then 90 * 60 + 5 = 5405.
  std::int64_t value = 0;
  bool first = true;
  while (true) {
    const std::size_t colon = s.find(':');
    const std::string_view field = s.substr(0, colon);
    const auto number = parse_int_radix(field, 10);
    // An empty field fails here, so "1:" and "1::2" are refused and field[0] below exists.
    if (!number) return std::nullopt;
    if (first) {
      if (field[0] == '0') return std::nullopt;
      value = *number;
      first = false;
    } else {
      if (field.size() > 2 || *number > 59) return std::nullopt;
      constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
      // Tested by division before the multiplication, since signed overflow is undefined. A value
      // too large gives nothing, and as is_yaml11_int_syntax does not accept ":", it ends as a
      // string and not as a BigInt.
      if (value > (kMax - *number) / 60) return std::nullopt;
      value = value * 60 + *number;
    }
    if (colon == std::string_view::npos) return value;
    s.remove_prefix(colon + 1);
  }
}

// The float to read under "!!float": the special spellings, then the text
// without "_" by the base-60 reader when it holds ":", else the general one.
std::optional<double> parse_yaml11_tagged_float(std::string_view text) {
  if (const auto f = parse_special_float(text)) return f;
  std::string storage;
  const std::string_view u = remove_underscores(text, storage);
  return contains(u, ':') ? parse_sexagesimal_float(u) : parse_float_text(u);
}

// The scalar's style plays no part, so a quoted "12" tagged as an integer is an Int. Text that
// does not fit its tag becomes a string, not an error; a merge tag does not look at the text at
// all.
Resolution resolve_tagged(bool strict, std::string_view text, std::string_view tag) {
  switch (classify_core_tag(tag)) {
    case CoreTag::Null:
      return is_null_word(text) ? null_resolution() : str_resolution();
    case CoreTag::Bool:
      if (const auto b = parse_yaml11_bool(text, strict)) return bool_resolution(*b);
      return str_resolution();
    case CoreTag::Int:
      if (const auto i = parse_yaml11_int(text)) return int_resolution(*i);
      return is_yaml11_int_syntax(text) ? big_int_resolution() : str_resolution();
    case CoreTag::Float:
      if (const auto f = parse_yaml11_tagged_float(text)) return float_resolution(*f);
      return str_resolution();
    case CoreTag::Merge:
      return merge_resolution();
    case CoreTag::Other:
      break;
  }
  return str_resolution();
}

// The strict flavour's float shape: a "." and, with an exponent, a sign right
// after the first "e" or "E".
bool has_strict_float_shape(std::string_view u) noexcept {
  // "1e3" fails for want of a point and "1.5e3" for want of a sign, while "1.5e+3" and "1.5" pass.
  if (!contains(u, '.')) return false;
  const std::size_t e = u.find_first_of("eE");
  if (e == std::string_view::npos) return true;
  return e + 1 < u.size() && (u[e + 1] == '+' || u[e + 1] == '-');
}

}  // namespace

std::optional<bool> parse_yaml11_bool(std::string_view text, bool strict) noexcept {
  if (text.size() == 1) {
    // The one-letter forms are booleans only in the ordinary flavour; strict keeps "y" and "n" as
    // strings.
    if (strict) return std::nullopt;
    if (text[0] == 'y' || text[0] == 'Y') return true;
    if (text[0] == 'n' || text[0] == 'N') return false;
    return std::nullopt;
  }
  if (text == "yes" || text == "Yes" || text == "YES" || text == "on" || text == "On" ||
      text == "ON" || text == "true" || text == "True" || text == "TRUE") {
    return true;
  }
  if (text == "no" || text == "No" || text == "NO" || text == "off" || text == "Off" ||
      text == "OFF" || text == "false" || text == "False" || text == "FALSE") {
    return false;
  }
  return std::nullopt;
}

// The sign comes off first, then "_", and the prefix picks the radix. Nothing means either no
// integer or one too large; is_yaml11_int_syntax tells the two apart.
std::optional<std::int64_t> parse_yaml11_int(std::string_view text) {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  std::string storage;
  const std::string_view s = remove_underscores(text, storage);
  if (s.empty()) return std::nullopt;
  std::optional<std::int64_t> magnitude;
  if (has_radix_prefix(s, 'x')) {
    magnitude = parse_int_radix(s.substr(2), 16);
  } else if (has_radix_prefix(s, 'b')) {
    magnitude = parse_int_radix(s.substr(2), 2);
  } else if (s.size() >= 2 && s[0] == '0' && all_of(s, is_digit)) {
    // "010" gives 8. "08" also comes here and fails on the 8, so it never falls through to the
    // decimal reader.
    magnitude = parse_int_radix(s.substr(1), 8);
  } else if (contains(s, ':')) {
    magnitude = parse_base60_int(s);
  } else {
    magnitude = parse_int_radix(s, 10);
  }
  if (!magnitude) return std::nullopt;
  // The magnitude is at most INT64_MAX, so negating it cannot overflow.
  return negative ? -*magnitude : *magnitude;
}

// Tests the shape without computing a value, so length does not matter. Its prefix tests must stay
// in step with parse_yaml11_int, or a refused literal such as "08" would turn into a BigInt.
bool is_yaml11_int_syntax(std::string_view text) {
  take_sign(text);
  if (text.empty()) return false;
  std::string storage;
  const std::string_view s = remove_underscores(text, storage);
  if (s.size() >= 2) {
    if (has_radix_prefix(s, 'x')) return s.size() > 2 && all_of(s.substr(2), is_hex_digit);
    if (has_radix_prefix(s, 'b')) return s.size() > 2 && all_of(s.substr(2), is_binary_digit);
    if (s[0] == '0') return all_of(s.substr(1), is_octal_digit);
  }
  return !s.empty() && all_of(s, is_digit) && (s.size() == 1 || s[0] != '0');
}

std::optional<double> parse_sexagesimal_float(std::string_view text) noexcept {
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  const std::size_t first_colon = text.find(':');
  if (first_colon == std::string_view::npos) return std::nullopt;
  double value = 0.0;
  bool first = true;
  while (true) {
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    const bool last = colon == std::string_view::npos;
    // A point is allowed only in the last field.
    if (!last && contains(field, '.')) return std::nullopt;
    if (!first) {
      std::string_view whole = field.substr(0, field.find('.'));
      if (!whole.empty() && whole[0] == '+') whole.remove_prefix(1);
      // The part before the point must be plain digits up to 59, so "1:60.0", "1:-5.0" and "1:.5"
      // are refused.
      const auto number = parse_int_radix(whole, 10);
      if (!number || *number > 59) return std::nullopt;
    }
    const auto part = parse_float_text(field);
    if (!part) return std::nullopt;
    // "1:30.5" gives 1, then 1 * 60 + 30.5 = 90.5.
    value = first ? *part : value * 60.0 + *part;
    first = false;
    if (last) break;
    text.remove_prefix(colon + 1);
  }
  // The sign is applied to the finished sum: "-1:30.5" is -90.5, whereas a negative first field
  // would give -60 + 30.5 = -29.5.
  return negative ? -value : value;
}

Resolution resolve_yaml11(bool strict, std::string_view text, ScalarStyle style, const ScalarTag& tag) {
  // Tested before the style, so that a tag also types quoted text.
  if (tag) return resolve_tagged(strict, text, *tag);
  if (style != ScalarStyle::Plain) return str_resolution();
  if (text.empty() || text == "~") return null_resolution();
  if (text == "<<") return merge_resolution();
  if (text == "null" || text == "Null" || text == "NULL") return null_resolution();
  const char first = text[0];
  // Only letters start keywords; skip the table for the common digit case.
  if (!is_digit(first)) {
    if (const auto b = parse_yaml11_bool(text, strict)) return bool_resolution(*b);
    // "_" may open a number here, as "_1" reads as 1 in the ordinary flavour; the strict test
    // below refuses it, also after a sign.
    if (first != '+' && first != '-' && first != '.' && first != '_') return str_resolution();
    if (strict) {
      const std::size_t after_sign = (first == '+' || first == '-') ? 1 : 0;
      if (after_sign < text.size() && text[after_sign] == '_') return str_resolution();
    }
  }
  if (const auto i = parse_yaml11_int(text)) return int_resolution(*i);
  // Means "too large" only because the 64-bit reader has just failed; swapped, the two lines would
  // make every decimal integer a BigInt.
  if (is_yaml11_int_syntax(text)) return big_int_resolution();
  if (const auto f = parse_special_float(text)) return float_resolution(*f);
  std::string storage;
  const std::string_view u = remove_underscores(text, storage);
  // Keeps "+inf" and "-nan" as strings, since parse_float_text would accept them. The dotted
  // spellings were taken above.
  if (u.find_first_of(".eE") == std::string_view::npos) return str_resolution();
  if (contains(u, ':') && contains(u, '.')) {
    if (const auto f = parse_sexagesimal_float(u)) return float_resolution(*f);
    return str_resolution();
  }
  if (strict && !has_strict_float_shape(u)) return str_resolution();
  if (const auto f = parse_float_text(u)) return float_resolution(*f);
  return str_resolution();
}

}  // namespace quendrile
