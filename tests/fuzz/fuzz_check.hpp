#pragma once

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quendrile::fuzzing {

// A failed property: abort, so that libFuzzer keeps the input.
inline void check(bool condition) {
  if (!condition) std::abort();
}

// The loaders hand the decoder valid UTF-8 only (the input decoders refuse
// anything else), so targets past the scanner skip other inputs.
inline bool is_valid_utf8(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t width = utf8proc_iterate(data, static_cast<utf8proc_ssize_t>(size), &code_point);
    if (width <= 0) return false;
    data += width;
    size -= static_cast<std::size_t>(width);
  }
  return true;
}

}  // namespace quendrile::fuzzing
