#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The entry of an include-enabled load: registers `text` as file 0 under
// `root_path` (by default the include directory joined with "<root>"),
// composes it and expands the directives of every document. The first
// failure ends the load.
std::expected<std::vector<YamlNode>, IncludeError> load_with_includes(IncludeContext& context,
                                                                      std::string_view text,
                                                                      std::optional<std::string> root_path);

// The node with its directives expanded: a directive node whose switch is on
// is replaced by its handler's result; any other node keeps its fields and
// only its sequence items and mapping values are walked (never keys).
std::expected<YamlNode, IncludeError> expand_directives(IncludeContext& context, YamlNode node,
                                                        const IncludeChain& chain);

// expand_directives on one document of an included file.
std::expected<YamlNode, IncludeError> expand_document(IncludeContext& context, YamlNode root,
                                                      const IncludeChain& chain);

// The argument of an include directive: its scalar text as written, unless
// that is blank or the node no scalar ("{tag} needs an argument").
std::expected<std::string, IncludeError> directive_argument(const IncludeContext& context, const YamlNode& node,
                                                            const IncludeChain& chain);

}  // namespace quendrile
