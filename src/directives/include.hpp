#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "directives/confinement.hpp"
#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The handler of "!include": the first document of the named file, its own
// directives expanded one level deeper in the chain.
std::expected<YamlNode, IncludeError> expand_include(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

// Fails once the chain holds the maximum depth of frames.
std::expected<void, IncludeError> check_include_depth(const IncludeContext& context, const Span& directive,
                                                      const IncludeChain& chain);

// The directive's argument, relative to the directive's own file, walked
// and opened `how`.
std::expected<ConfinedPath, IncludeError> confined_target(IncludeContext& context, const YamlNode& node,
                                                          const std::string& argument, const IncludeChain& chain,
                                                          OpenAs how);

struct IncludedFile {
  std::uint32_t file_id;
  std::vector<YamlNode> documents;
};

// Counts, reads (within the load's limit of included text), registers and
// composes one included file; `display` names it in messages, `directive`
// is where the directive stands, which its failures name.
std::expected<IncludedFile, IncludeError> load_included_file(IncludeContext& context, const ConfinedPath& path,
                                                             std::string_view display, const Span& directive,
                                                             const IncludeChain& chain);

// The chain of the included file: `chain` and one frame for it.
IncludeChain inner_chain(const IncludeChain& chain, const std::string& path, std::uint32_t line);

}  // namespace quendrile
