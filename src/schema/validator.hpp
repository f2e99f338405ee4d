#pragma once

#include <optional>

#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/ast.hpp"
#include "schema/violation.hpp"

namespace quendrile {

// "$ref" resolutions one validation may make, and "$ref" hops in a row on one
// instance node (each child node starts again from 0).
inline constexpr std::uint32_t kRefBudget = 100'000;
inline constexpr std::uint32_t kMaxRefDepth = 128;

// Validates a load's document against a schema given as a Value tree and
// returns the first violation found, or nothing when the document passes.
// The document is read under the load's reading mode, through its
// validation copy (aliases expanded, merge keys applied). Never fails: a
// problem of the schema that the validator meets (an invalid pattern, an
// unresolvable or runaway "$ref") is a violation like any other.
std::optional<SchemaViolation> validate_document(const YamlNode& document, const Value& schema,
                                                 ResolverMode mode);

}  // namespace quendrile
