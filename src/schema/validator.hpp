#pragma once

#include <optional>

#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"
#include "schema/schema_links.hpp"
#include "schema/violation.hpp"

namespace quendrile {

// "$ref" resolutions one validation may make: a base, and more for each node
// of the document, so that a large document under a recursive schema is not
// cut short while a cyclic or exploding schema still stops in time linear in
// the document. And "$ref" hops in a row on one instance node (each child
// node starts again from 0).
inline constexpr std::uint64_t kRefBudget = 100'000;
inline constexpr std::uint64_t kRefBudgetPerNode = 32;
inline constexpr std::uint32_t kMaxRefDepth = 128;

// Validates a load's document against a schema given as a Value tree and
// returns the first violation found, or nothing when the document passes.
// The document is read under the load's reading mode, through its
// validation copy (aliases expanded, merge keys applied). Never fails: a
// problem of the schema that the validator meets (an invalid pattern, an
// unresolvable or runaway "$ref") is a violation like any other.
// `links`: the containers the schema shares (schema_links.hpp).
std::optional<SchemaViolation> validate_document(const YamlNode& document, const Value& schema,
                                                 ResolverMode mode,
                                                 const SchemaLinks& links = SchemaLinks::none());

// The plain road's shortcut: whether the document loads returns, as its
// Value tree, passes the schema. True is the answer validate_document would
// give on the composed document, so the text need not be composed again;
// false (also for trees holding what a Value does not show as the syntax tree
// reads it: tagged values, timestamps, keys that are not strings, "<<" keys)
// sends the caller to validate_document for the answer and the position.
bool value_passes(const Value& document, const Value& schema, ResolverMode mode,
                  const SchemaLinks& links = SchemaLinks::none());

// Whether every node of a Value tree reads as the syntax node it came from.
bool value_tree_reads_like_nodes(const Value& document);

}  // namespace quendrile
