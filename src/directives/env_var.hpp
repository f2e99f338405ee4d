#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The handler of "!env_var": the variable named by the first word, else the
// other words joined by single spaces as its default. Always a string: the
// result is a single-quoted scalar.
std::expected<YamlNode, IncludeError> expand_env_var(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

}  // namespace quendrile
