#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Code points to text: their UTF-8 bytes, and the "U+XXXX" form of messages.
namespace quendrile {

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// "U+0007", "U+FFFE", "U+110000": upper-case hexadecimal, at least four digits.
std::string code_point_text(char32_t code_point);

// Characters of a UTF-8 text: every byte but the continuation bytes.
std::uint32_t count_code_points(std::string_view text);

}  // namespace quendrile
