#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The handler of "!secret": the value stored under the name in the nearest
// secrets.yaml, looking in the directive's directory and then each parent up
// to the include directory. The use is charged to the load's alias budget,
// and the node returned holds the value's place until
// make_pending_secret_copies.
std::expected<YamlNode, IncludeError> resolve_secret(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

// The values of the secret uses pending since the first `first` were taken:
// each copied into its place, which keeps the placeholder's span, anchor and
// source. The pending list is cut back to `first`.
void make_pending_secret_copies(IncludeContext& context, std::size_t first);

// Whether the node or anything below it (keys included) is tagged "!secret".
bool contains_secret_tag(const YamlNode& node);

// "debug" in any ASCII case.
bool is_debug_word(std::string_view text);

}  // namespace quendrile
