#pragma once

#include <expected>
#include <span>
#include <string>

#include "decode/decoder_state.hpp"

namespace quendrile {

// Checks one directive line of a block: the form of %YAML and its repeat
// (`yaml_seen` carries it through the block), a %TAG handle declared twice.
// Records %TAG handles; ignores other directives.
[[nodiscard]] std::expected<void, LoadError> read_directive_line(std::string_view text, const Span& span,
                                                                 bool& yaml_seen, TagHandles& handles);

// The %TAG handles a document declares, from its directive lines as written
// (the text after "%"), already checked when the document was read.
[[nodiscard]] TagHandles declared_tag_handles(std::span<const std::string> directives);

// Reads the consecutive Directive tokens at the cursor: validates %YAML,
// records %TAG handles, ignores other directives, and requires a "---" after
// the block.
[[nodiscard]] std::expected<void, LoadError> read_directive_block(Decoder& decoder);

}  // namespace quendrile
