#pragma once

// The schema step of loads: the caller's schema object against the first
// document, the first violation raised as QuendrileSchemaError.

#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/ast.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {

// Validates the first of `documents` (none: nothing to do) under the load's
// reading mode. Fails with the schema conversion's error, or with
// QuendrileSchemaError carrying schema_path, line and column.
PyResult<void> validate_with_schema(const std::vector<YamlNode>& documents, PyObject* schema,
                                    ResolverMode mode);

// The plain road builds no syntax trees: composes the text, keeping empty
// documents so that the first document is the one loads returns, then
// validates it.
PyResult<void> parse_and_validate(const PaddedText& text, PyObject* schema, ResolverMode mode);

}  // namespace quendrile::ffi
