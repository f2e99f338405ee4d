/*
 * Classifies ASCII digits by plain range comparisons, which no locale can change.
 */
#pragma once

#include <string_view>

namespace quendrile {

inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

inline bool is_hex_digit(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool is_octal_digit(char c) noexcept { return c >= '0' && c <= '7'; }

inline bool is_binary_digit(char c) noexcept { return c == '0' || c == '1'; }

// Empty text passes, so a caller that needs at least one digit must check for that itself.
inline bool all_of(std::string_view text, bool (*pred)(char) noexcept) noexcept {
  for (const char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

// The value of a digit of radix up to 16 ("a"-"f" either case), or -1.
inline int digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Test for this before converting to unsigned, where it would become a huge value.
  return -1;
}

}  // namespace quendrile
