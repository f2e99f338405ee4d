#pragma once

// The caller's schema object as the validator reads it.

#include <Python.h>

#include "ffi/binding/pending_exception.hpp"
#include "schema/schema_links.hpp"

namespace quendrile::ffi {

// Converts the schema like python_to_value does (no hooks), with each
// exact dict and list converted once however often it is met: further
// occurrences become links (schema_links.hpp), so a schema that shares its
// parts costs time and memory linear in its distinct objects. A container
// met again inside itself fails as python_to_value fails on it
// ("too deeply nested"), as does nesting past the conversion depth limit.
PyResult<Schema> schema_from_python(PyObject* schema);

}  // namespace quendrile::ffi
