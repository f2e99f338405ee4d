#pragma once

// The texts of the load checks, shared by the plain decoder and the checks
// on syntax trees so that both roads report alike.

#include <optional>
#include <string>
#include <string_view>

#include "core/span.hpp"
#include "resolver/resolve.hpp"

namespace quendrile {

// "duplicate mapping key: {shown}" (the error; its position is added when it
// becomes an exception).
std::string duplicate_key_message(std::string_view shown);

// "duplicate mapping key '{shown}' at line {}, column {}; keeping the last value".
std::string duplicate_key_warning(std::string_view shown, const Span& span);

// "YAML 1.1 syntax '{text}' resolves as {} in 1.1 but {} in 1.2 at line {},
// column {}" when the scalar reads differently under `mode` and YAML 1.2.
std::optional<std::string> yaml11_difference_warning(ResolverMode mode, std::string_view text, ScalarStyle style,
                                                     ScalarTag tag, const Span& span);

}  // namespace quendrile
