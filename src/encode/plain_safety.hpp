#pragma once

#include <string_view>

#include "resolver/resolve.hpp"

// Whether a string may be written as a plain scalar and read back, by a
// reader of the given flavour, as the same string. Conservative: a word that
// any supported reading takes for something else is quoted in every mode.
namespace quendrile::encode {

bool needs_quotes(std::string_view text, ResolverMode mode);

// True when resolve_yaml11 (strict under Yaml11Strict) reads the plain text
// as a number.
bool looks_numeric_yaml11(std::string_view text, ResolverMode mode);

// The shapes of a YAML 1.1 timestamp: a date, or a date and a time with
// optional fraction and zone, loosely (no range checks).
bool looks_like_timestamp(std::string_view text);

}  // namespace quendrile::encode
