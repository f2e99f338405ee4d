/*
 * Makes raw bytes printable: utf8_lossy first yields valid UTF-8, then one pass copies ordinary
 * bytes and writes each control character as an escape.
 */
#include "ffi/errors/shown_text.hpp"

#include <cstdio>

#include "core/utf8_check.hpp"

namespace quendrile::ffi {

std::string shown_text(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    std::size_t length = 1;
    if (byte == 0xC2 && i + 1 < text.size()) {  // U+0080 to U+009F, the C1 controls
      code = static_cast<unsigned char>(text[i + 1]);
      length = code >= 0x80 && code <= 0x9F ? 2 : 1;
      if (length == 1) code = byte;
    }
    const bool control = code < 0x20 || code == 0x7F || (length == 2);
    if (!control) {
      out.push_back(text[i]);
      continue;
    }
    switch (code) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
        out += buffer;
      }
    }
    i += length - 1;
  }
  return out;
}

}  // namespace quendrile::ffi
