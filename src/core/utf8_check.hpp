#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile {

// The outcome of validating UTF-8: the length of the longest valid prefix
// and, on failure, either the length of the bad sequence (its longest start
// that could still have been valid, 1 to 3 bytes) or the mark that the input
// ends inside a sequence that was valid so far.
struct Utf8Check {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_length;
  bool incomplete = false;

  bool valid() const { return !error_length && !incomplete; }
};

Utf8Check check_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return check_utf8(text).valid(); }

// The bytes as text, every invalid sequence replaced by one U+FFFD (the
// sequences Python's "replace" error handler replaces).
std::string utf8_lossy(std::string_view bytes);

}  // namespace quendrile
