#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "roundtrip/ast.hpp"

namespace quendrile {

// Where each line of a text begins, and the line and character column of a
// byte offset. A line break is "\n", "\r\n" (one break) or a lone "\r"; the
// first line begins after a leading byte order mark.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text);

  std::string_view text() const { return text_; }
  // Byte offset at which each line begins, in order.
  const std::vector<std::uint32_t>& starts() const { return starts_; }

  // The position of `offset`. Offsets asked in growing order (as the
  // composer asks for scalar ends) cost only the characters between them, so
  // many nodes on one long line do not rescan it.
  LineColumn position(std::uint32_t offset);

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;
  // The last position answered.
  std::uint32_t line_ = 0;
  std::uint32_t offset_ = 0;
  std::uint32_t column_ = 0;
};

}  // namespace quendrile
