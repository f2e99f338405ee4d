#pragma once

// The schema step of loads: the caller's schema object against the first
// document, the first violation raised as QuendrileSchemaError.

#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {

// Validates the first of `documents` (none: nothing to do) under the load's
// reading mode. Fails with the schema conversion's error, or with
// QuendrileSchemaError carrying schema_path, line and column.
PyResult<void> validate_with_schema(const std::vector<YamlNode>& documents, PyObject* schema,
                                    ResolverMode mode);

// The plain road's step. The document loads returns (`document`, decoded
// from `text`) is checked as it stands; only when it fails, or holds what its
// Value tree does not show as the syntax tree reads it, is the text composed
// again, keeping empty documents so that the first one is the same, for the
// violation and its position.
PyResult<void> validate_plain_document(const PaddedText& text, const Value& document, PyObject* schema,
                                       ResolverMode mode);

}  // namespace quendrile::ffi
