#pragma once

#include <string>
#include <string_view>

namespace quendrile {

// The escaped literal form of a UTF-8 text, as shown in reprs and messages:
// the text between double quotes; '"' and '\' get a backslash, TAB, CR, LF
// and NUL become \t \r \n \0; characters with Grapheme_Extend and those of
// the categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs (the space U+0020 aside)
// become \u{hex} with lower-case digits; everything else is kept verbatim.
// Each byte of an ill-formed sequence is shown as \u{fffd}.
std::string escaped_literal(std::string_view utf8);
void append_escaped_literal(std::string& out, std::string_view utf8);

}  // namespace quendrile
