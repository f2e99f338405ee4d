#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/span.hpp"
#include "scanner/text_util.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendrile::scan {

// Byte 0 never occurs inside a text that passed the stream-start check, so a
// zero byte at the cursor means the end of the text (the padding after it).
constexpr bool is_blank(unsigned char b) { return b == ' ' || b == '\t'; }
constexpr bool is_break(unsigned char b) { return b == '\n' || b == '\r'; }
constexpr bool is_blank_break_or_end(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == 0;
}
constexpr bool is_flow_indicator(unsigned char b) {
  return b == ',' || b == '[' || b == ']' || b == '{' || b == '}';
}
constexpr bool is_utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

constexpr std::uint32_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Without a popcount instruction in the target, std::popcount is a library
// call; ASCII text has no bits to count, so that case skips it.
inline unsigned count_bits(unsigned mask) { return mask == 0 ? 0 : static_cast<unsigned>(std::popcount(mask)); }

// The scanner's cursor over the text: byte offset, 0-based line and column
// (in characters). Reads up to 8 bytes past `len`, which the caller pads.
struct Reader {
  const unsigned char* input = nullptr;
  std::uint32_t len = 0;
  std::uint32_t pos = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t file_id = 0;

  unsigned char byte() const { return input[pos]; }
  unsigned char byte_at(std::uint32_t at) const { return input[at]; }
  unsigned char next_byte() const { return input[pos + 1]; }
  bool at_end() const { return pos >= len; }
  Span span() const { return {file_id, line, column, pos}; }

  // Decodes the character at `at` (U+0000 at the end).
  char32_t char_at(std::uint32_t at) const { return at >= len ? 0 : decode_utf8(input + at); }

  void skip_ascii(std::uint32_t n = 1) {
    pos += n;
    column += n;
  }
  // One character of any length; clamped so that a truncated sequence cannot
  // move the cursor past the end.
  void skip_char() {
    pos = std::min(pos + utf8_length(input[pos]), len);
    ++column;
  }
  // Advances to `to` on the same line, counting characters for the column.
  void skip_to(std::uint32_t to) {
    for (; pos < to; ++pos) column += !is_utf8_continuation(input[pos]);
  }

  // Advances to the first of the `Stops` bytes or the end of the text,
  // counting characters for the column. Sixteen bytes at a time while the
  // block stays within the text and its padding.
  template <char... Stops>
  void skip_until_any() {
    std::uint32_t at = pos;
    std::uint32_t chars = 0;
#if defined(__SSE2__)
    // Continuation bytes 0x80-0xBF are the signed bytes below -64.
    const __m128i continuation_limit = _mm_set1_epi8(static_cast<char>(0xC0));
    while (std::uint64_t{at} + 8 <= len) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
      __m128i hit = _mm_cmpeq_epi8(v, _mm_setzero_si128());
      ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
      auto continuation = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, continuation_limit)));
      auto stops = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (stops != 0) {
        unsigned n = static_cast<unsigned>(__builtin_ctz(stops));
        pos = at + n;
        column += chars + n - count_bits(continuation & ((1u << n) - 1));
        return;
      }
      chars += 16 - count_bits(continuation);
      at += 16;
    }
#endif
    for (unsigned char b; b = input[at], b != 0 && ((b != static_cast<unsigned char>(Stops)) && ...); ++at) {
      chars += !is_utf8_continuation(b);
    }
    pos = at;
    column += chars;
  }
  void skip_rest_of_line() { skip_until_any<'\n', '\r'>(); }

  void consume_line_break() {
    if (input[pos] == '\r' && input[pos + 1] == '\n') ++pos;
    ++pos;
    ++line;
    column = 0;
  }
  void skip_spaces() {
    while (input[pos] == ' ') skip_ascii();
  }
  void skip_blanks() {
    while (is_blank(input[pos])) skip_ascii();
  }
  // The first byte at or after the cursor that is neither space nor tab.
  unsigned char peek_after_blanks() const {
    std::uint32_t at = pos;
    while (is_blank(input[at])) ++at;
    return input[at];
  }
  bool at_marker(char a, char b, char c) const {
    return input[pos] == a && input[pos + 1] == b && input[pos + 2] == c;
  }
  // "---" or "..." at column 0 followed by a blank, a line break or the end.
  bool at_document_marker() const {
    return column == 0 && (at_marker('-', '-', '-') || at_marker('.', '.', '.')) &&
           is_blank_break_or_end(input[pos + 3]);
  }
  // Spaces while the column is below `limit`, then the same after each line
  // break that follows; returns the number of line breaks consumed.
  std::uint32_t skip_indentation(std::int64_t limit) {
    auto skip_indent_spaces = [&] {
      while (input[pos] == ' ' && std::int64_t{column} < limit) skip_ascii();
    };
    skip_indent_spaces();
    std::uint32_t breaks = 0;
    while (is_break(input[pos])) {
      consume_line_break();
      skip_indent_spaces();
      ++breaks;
    }
    return breaks;
  }
};

}  // namespace quendrile::scan
