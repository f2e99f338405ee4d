/*
 * Validates UTF-8 from each lead byte and the range it sets for the bytes after it, and repairs
 * damaged text by running that check again past each bad sequence.
 */
#include "core/utf8_check.hpp"

#include <cstdint>

namespace quendrile {

Utf8Check check_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t first = s[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    std::uint8_t low = 0x80;  // the range allowed for the second byte
    std::uint8_t high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
      width = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      width = 3;
      // E0 80 to E0 9F would spell code points below U+0800, which two bytes already cover, so
      // these overlong forms fail at k = 1.
      if (first == 0xE0) low = 0xA0;
      if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
      width = 4;
      if (first == 0xF0) low = 0x90;
      if (first == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return {i, 1};
    }
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return {i, std::nullopt, true};
      const std::uint8_t byte = s[i + k];
      const bool ok = k == 1 ? (byte >= low && byte <= high) : (byte & 0xC0) == 0x80;
      // The offending byte stays out of the length because it may start a sequence itself: E2 82
      // 41 gives length 2, and the lossy text keeps the A.
      if (!ok) return {i, k};
    }
    i += width;
  }
  return {n, std::nullopt};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Check check = check_utf8(bytes);
    out.append(bytes.substr(0, check.valid_up_to));
    if (check.valid()) break;
    out.append("\xEF\xBF\xBD");
    const std::size_t skip = check.incomplete ? bytes.size() : check.valid_up_to + *check.error_length;
    bytes.remove_prefix(skip);
  }
  return out;
}

}  // namespace quendrile
