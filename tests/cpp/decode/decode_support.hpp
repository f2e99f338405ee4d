#pragma once

#include <string>
#include <string_view>

#include "decode/decoder.hpp"

namespace quendrile::testing {

// Decodes a text; on success gives the documents' debug forms joined by
// " | ", on failure "error: <message> @<line>:<column>" (1-based) with the
// kind appended for key errors.
std::string decode_summary(std::string_view text, const DecodeSwitches& switches = {},
                           ResolverMode mode = ResolverMode::Yaml12);

// The warnings of a successful decoding joined by " | " (or the error).
std::string decode_warnings(std::string_view text, const DecodeSwitches& switches,
                            ResolverMode mode = ResolverMode::Yaml12);

std::string error_summary(const LoadError& error);

}  // namespace quendrile::testing
