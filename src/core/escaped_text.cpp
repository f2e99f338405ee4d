/*
 * Builds the quoted, escaped form of a text in one walk, appending to the caller's string.
 * Printable ASCII is handled first, then four control characters with short escapes; only what
 * remains is decoded and looked up in the utf8proc tables to choose between a code escape and a
 * verbatim copy. A decoding failure does not stop the walk, so ill-formed input still yields a
 * complete literal with its closing quote.
 */
#include "core/escaped_text.hpp"

#include <utf8proc.h>

namespace quendrile {
namespace {

// Grapheme_Extend. utf8proc gives the grapheme break class, whose Extend
// class also holds the emoji modifiers (U+1F3FB..U+1F3FF); those are not
// Grapheme_Extend.
bool is_grapheme_extend(utf8proc_int32_t cp) {
  if (cp >= 0x1F3FB && cp <= 0x1F3FF) return false;
  return utf8proc_get_property(cp)->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
}

bool needs_code_escape(utf8proc_int32_t cp) {
  // The space belongs to category Zs, so the switch below would otherwise escape it.
  if (cp == 0x20) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return true;
    default:
      return is_grapheme_extend(cp);
  }
}

void append_code_escape(std::string& out, utf8proc_int32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  auto value = static_cast<std::uint32_t>(cp);
  do {
    digits[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

void append_escaped_literal(std::string& out, std::string_view utf8) {
  out.reserve(out.size() + utf8.size() + 2);
  out += '"';
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char byte = bytes[i];
    // Printable ASCII is the common case and needs no table lookup.
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '"' || byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    switch (byte) {
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\0':
        out += "\\0";
        ++i;
        continue;
      default:
        break;
    }
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(utf8.size() - i), &cp);
    if (length <= 0) {
      append_code_escape(out, 0xFFFD);
      // Moving on by one byte lets decoding pick up again at the next possible lead byte: a text
      // ending in E2 82 gives two escapes, and a valid character right after a bad byte is kept.
      ++i;
      continue;
    }
    if (needs_code_escape(cp)) {
      append_code_escape(out, cp);
    } else {
      out.append(utf8.data() + i, static_cast<std::size_t>(length));
    }
    i += static_cast<std::size_t>(length);
  }
  out += '"';
}

std::string escaped_literal(std::string_view utf8) {
  std::string out;
  append_escaped_literal(out, utf8);
  return out;
}

}  // namespace quendrile
