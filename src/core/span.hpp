#pragma once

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

// Texts at or past this many UTF-8 bytes cannot be given 32-bit positions.
inline constexpr std::uint64_t kMaxTextBytes = UINT32_MAX - 1;

}  // namespace quendrile
