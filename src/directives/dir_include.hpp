#pragma once

#include <expected>

#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The four directory forms: every YAML file of a directory (see
// walk_include_dir) as a sequence of its documents, as a mapping from stem
// to first document, or either of those flattened by one level.
std::expected<YamlNode, IncludeError> expand_include_dir_list(IncludeContext& context, const YamlNode& node,
                                                              const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_named(IncludeContext& context, const YamlNode& node,
                                                               const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_merge_list(IncludeContext& context, const YamlNode& node,
                                                                    const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_merge_named(IncludeContext& context, const YamlNode& node,
                                                                     const IncludeChain& chain);

}  // namespace quendrile
