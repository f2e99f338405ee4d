/*
 * Turns a Value into a canonical text, so that comparing or hashing texts stands for comparing
 * values. append_text writes one value by its kind and reaches nested ones through
 * append_text_guarded, which resolves a link before the kind is looked at. Integers, big integers
 * and whole floats meet in append_integer. A NaN at any depth makes the calls return false up to
 * equality_text, which then drops the text begun and returns nothing.
 */
#include "schema/value_equality.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/stack_guard.hpp"

namespace quendrile {
namespace {

// Text layout, self-delimiting so that concatenations stay unambiguous:
//   n              null
//   t / f          booleans
//   i<digits>;     any number with an integer value, in canonical decimal
//   d<bits>;       any other number (fractional or infinite), by bit pattern
//   s<len>:<text>  strings
//   m<text>;       timestamps in their written form
//   g<len>:<tag>   a tagged value, followed by the inner value's text
//   a<n>:...       sequences, items in order
//   o<n>:...       mappings, the pair texts (key then value) sorted

void append_integer(std::string& out, std::string_view digits) {
  out += 'i';
  out += digits;
  out += ';';
}

bool append_float(std::string& out, double x) {
  if (std::isnan(x)) return false;
  // A whole float takes the integer form: 1.0 gives i1; as the integer 1 does. Negative zero is
  // replaced by 0.0, or its text would be -0.
  if (std::isfinite(x) && x == std::trunc(x)) {
    // The largest finite double has 309 digits before the point, so 400 bytes hold any of them
    // with a sign.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x == 0 ? 0.0 : x,
                                      std::chars_format::fixed, 0);
    append_integer(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    return true;
  }
  out += 'd';
  out += std::to_string(std::bit_cast<std::uint64_t>(x));
  out += ';';
  return true;
}

bool append_text(std::string& out, const Value& value, const SchemaLinks& links);

bool append_text_guarded(std::string& out, const Value& value, const SchemaLinks& links) {
  return with_stack_guard([&] { return append_text(out, links.resolve(value), links); });
}

bool append_text(std::string& out, const Value& value, const SchemaLinks& links) {
  switch (value.kind()) {
    case ValueKind::Null:
      out += 'n';
      return true;
    case ValueKind::Bool:
      out += *value.as_bool() ? 't' : 'f';
      return true;
    case ValueKind::Int:
      append_integer(out, std::to_string(*value.as_int()));
      return true;
    case ValueKind::BigInt: {
      const std::string& text = value.as_big_int()->text;
      if (std::optional<std::string> digits = canonical_integer_text(text)) {
        append_integer(out, *digits);
      } else {
        out += 's';  // not integer text: compares as written
        out += std::to_string(text.size());
        out += ':';
        out += text;
      }
      return true;
    }
    case ValueKind::Float:
      return append_float(out, *value.as_float());
    case ValueKind::String:
    case ValueKind::BorrowedString: {
      const std::string_view text = *value.string_text();
      out += 's';
      out += std::to_string(text.size());
      out += ':';
      out += text;
      return true;
    }
    case ValueKind::Timestamp:
      out += 'm';
      append_timestamp(out, *value.as_timestamp());
      out += ';';
      return true;
    case ValueKind::Tagged: {
      const Tagged& tagged = *value.as_tagged();
      out += 'g';
      out += std::to_string(tagged.tag.size());
      out += ':';
      out += tagged.tag;
      return append_text_guarded(out, *tagged.value, links);
    }
    case ValueKind::Sequence: {
      // [1, "ab"] gives a2:i1;s2:ab, where the count and the lengths keep neighbouring items from
      // running together.
      const Sequence& items = *value.as_sequence();
      out += 'a';
      out += std::to_string(items.size());
      out += ':';
      for (const Value& item : items) {
        if (!append_text_guarded(out, item, links)) return false;
      }
      return true;
    }
    case ValueKind::Mapping: {
      const Mapping& pairs = *value.as_mapping();
      // Pairs are written apart and sorted as whole texts, which removes their order: {b: 1, a: 2}
      // and {a: 2, b: 1} both give o2:s1:ai2;s1:bi1; as their text. A repeated key keeps both its
      // pairs.
      std::vector<std::string> texts(pairs.size());
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!append_text_guarded(texts[i], pairs[i].key, links) ||
            !append_text_guarded(texts[i], pairs[i].value, links)) {
          return false;
        }
      }
      std::sort(texts.begin(), texts.end());
      out += 'o';
      out += std::to_string(pairs.size());
      out += ':';
      for (const std::string& text : texts) out += text;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> canonical_integer_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  // One more than what is left of the text, for the minus sign put back in front.
  digits.reserve(text.size() + 1);
  for (const char c : text) {
    if (c == '_') continue;
    // Any other character refuses the whole text, so 1.5 and 0x1F are no integers here.
    if (c < '0' || c > '9') return std::nullopt;
    if (digits.empty() && c == '0') continue;  // leading zeros
    digits += c;
  }
  if (digits.empty()) {
    // No digit was kept: "", "+" and "_" hold none and are refused, while "0_0" and "-0" both give
    // a plain 0, without a sign, as negative zero does in append_float.
    if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
    return "0";
  }
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

std::optional<std::string> equality_text(const Value& value, const SchemaLinks& links) {
  std::string out;
  if (!append_text_guarded(out, value, links)) return std::nullopt;
  return out;
}

}  // namespace quendrile
