#pragma once

#include <cstddef>
#include <string_view>

namespace quendrile::encode {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes taken from the text
};

// Decodes the character starting at byte `i`. Texts reaching the writers come
// from Python str objects or the scanner and are valid UTF-8; a stray byte
// still advances by one (as U+FFFD) so that no loop can stall or overrun.
inline CodePoint decode_at(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  const std::size_t rest = text.size() - i;
  const auto continuation = [&](std::size_t k) { return k < rest && (byte(i + k) & 0xC0) == 0x80; };
  if ((lead & 0xE0) == 0xC0 && continuation(1))
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F)), 2};
  if ((lead & 0xF0) == 0xE0 && continuation(1) && continuation(2))
    return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                  (byte(i + 2) & 0x3F)),
            3};
  if ((lead & 0xF8) == 0xF0 && continuation(1) && continuation(2) && continuation(3))
    return {static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                                  ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F)),
            4};
  return {U'\uFFFD', 1};
}

// C1 controls other than NEL: never printable in YAML.
inline bool is_c1_control_except_nel(char32_t c) { return c >= 0x80 && c <= 0x9F && c != 0x85; }

inline bool is_unicode_line_separator(char32_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace quendrile::encode
