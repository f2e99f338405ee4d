#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"
#include "schema/violation.hpp"

namespace quendrile::testing {

// The first document of a YAML text: as a syntax tree, and as the Value
// tree the plain road returns. Fail the test on a text that does not load.
YamlNode compose_first(std::string_view yaml);
Value decode_first(std::string_view yaml, ResolverMode mode = ResolverMode::Yaml12);

// A schema written as JSON (or YAML) text.
inline Value schema_of(std::string_view text) { return decode_first(text); }

// "message at path line:column" (1-based) of the node road's violation, or
// "" when the document passes.
std::string node_verdict(std::string_view yaml, std::string_view schema,
                         ResolverMode mode = ResolverMode::Yaml12);

}  // namespace quendrile::testing
