#pragma once

#include <cstdint>
#include <optional>

namespace quendrile::scan {

// The offset of the first character a YAML text may not hold (control
// characters other than tab and line breaks, C1 controls other than NEL,
// U+FFFE and U+FFFF), searching input[begin, len). One pass; printable ASCII
// takes a single range test.
std::optional<std::uint32_t> find_disallowed_character(const unsigned char* input,
                                                       std::uint32_t begin, std::uint32_t len);

}  // namespace quendrile::scan
