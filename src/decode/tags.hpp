#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/hash.hpp"
#include "core/span.hpp"
#include "decode/decoder.hpp"

namespace quendrile {

// %TAG handles of the current document ("!e!", "!!", "!") to their prefixes.
using TagHandles = StringMap<std::string>;

// A custom tag is kept in the tree; core tags only steer scalar resolution.
bool is_custom_tag(std::string_view tag) noexcept;

// The named handle "!name!" of a shorthand tag ("!e!x" gives "!e!"); nothing
// for "!x", "!", "!!x" and verbatim "!<...>" tags.
std::optional<std::string_view> split_tag_handle(std::string_view tag) noexcept;

// The tag as written, expanded through the document's handles.
[[nodiscard]] std::expected<std::string, LoadError> expand_tag(std::string_view tag,
                                                               const TagHandles& handles,
                                                               const Span& span);

}  // namespace quendrile
