#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendrile::scan {

// Decodes one UTF-8 character starting at `p` (valid UTF-8 assumed).
char32_t decode_utf8(const unsigned char* p);

void append_utf8(std::string& out, char32_t code_point);

// "U+0007", "U+FFFE", "U+110000": upper-case hexadecimal, at least four digits.
std::string code_point_text(char32_t code_point);

// The text with its trailing Unicode white space removed.
std::string_view trim_trailing_white_space(std::string_view text);

}  // namespace quendrile::scan
