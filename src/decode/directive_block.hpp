#pragma once

#include <expected>

#include "decode/decoder_state.hpp"

namespace quendrile {

// Reads the consecutive Directive tokens at the cursor: validates %YAML,
// records %TAG handles, ignores other directives, and requires a "---" after
// the block.
[[nodiscard]] std::expected<void, LoadError> read_directive_block(Decoder& decoder);

}  // namespace quendrile
