#pragma once

#include <expected>
#include <string_view>

#include "directives/include_context.hpp"
#include "roundtrip/ast.hpp"

namespace quendrile {

// The handler of "!secret": the value stored under the name in the nearest
// secrets.yaml, looking in the directive's directory and then each parent up
// to the include directory.
std::expected<YamlNode, IncludeError> resolve_secret(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

// Whether the node or anything below it (keys included) is tagged "!secret".
bool contains_secret_tag(const YamlNode& node);

// "debug" in any ASCII case.
bool is_debug_word(std::string_view text);

}  // namespace quendrile
