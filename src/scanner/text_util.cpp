#include "scanner/text_util.hpp"

#include <cstdio>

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

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string code_point_text(char32_t code_point) {
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string_view trim_trailing_white_space(std::string_view text) {
  auto bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && is_utf8_continuation(bytes[start])) --start;
    if (!is_unicode_white_space(decode_utf8(bytes + start))) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace quendrile::scan
