#pragma once

#include <cstddef>
#include <cstdint>

namespace quendrile {

// A source position. Lines and columns are 0-based (columns count
// characters, not bytes); offsets are bytes into the UTF-8 text. Messages show
// line + 1 and column + 1.
struct Span {
  std::uint32_t file_id = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t offset = 0;

  friend bool operator==(const Span&, const Span&) = default;
};

// The longest text, in UTF-8 bytes, that 32-bit positions can describe.
inline constexpr std::uint64_t kMaxTextBytes = UINT32_MAX - 1;

// Whether a text of this many UTF-8 bytes is refused ("input text is too
// large"). Compared in 64 bits, so it holds for a 32-bit size_t too.
constexpr bool is_text_too_large(std::size_t utf8_bytes) { return std::uint64_t{utf8_bytes} > kMaxTextBytes; }

}  // namespace quendrile
