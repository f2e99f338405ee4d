/*
 * Decodes single UTF-8 characters and, with that, strips trailing Unicode white space by walking a
 * text backwards one character at a time.
 */
#include "scanner/text_util.hpp"

#include "core/whitespace.hpp"
#include "scanner/reader.hpp"

namespace quendrile::scan {

char32_t decode_utf8(const unsigned char* p) {
  unsigned char lead = p[0];
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (char32_t{lead & 0x1Fu} << 6) | (p[1] & 0x3Fu);
  if (lead < 0xF0) return (char32_t{lead & 0x0Fu} << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return (char32_t{lead & 0x07u} << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
         (p[3] & 0x3Fu);
}

std::string_view trim_trailing_white_space(std::string_view text) {
  auto bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t end = text.size();
  while (end > 0) {
    // Back up over continuation bytes to the lead byte, so that a three-byte character is decoded
    // and dropped whole and the cut never falls inside one.
    std::size_t start = end - 1;
    while (start > 0 && is_utf8_continuation(bytes[start])) --start;
    if (!is_unicode_white_space(decode_utf8(bytes + start))) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace quendrile::scan
