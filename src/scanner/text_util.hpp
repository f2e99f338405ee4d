#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/code_points.hpp"

namespace quendrile::scan {

// Decodes one UTF-8 character starting at `p` (valid UTF-8 assumed).
char32_t decode_utf8(const unsigned char* p);

// The text with its trailing Unicode white space removed.
std::string_view trim_trailing_white_space(std::string_view text);

}  // namespace quendrile::scan
