#pragma once

// The pickling state of the annotated containers: a tuple of nine elements,
// (line, column, file, end_line, end_column, source_tag, source_target,
// offset, end_offset). The offsets come last, unlike the record's order.

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"
#include "ffi/types/annotated.hpp"

namespace quendrile::ffi {

PyResult<Ref> annotation_state_tuple(const AnnotationMetadata& metadata);

// Reads a state tuple; nothing is kept from a failed read. Errors carry no
// note (the caller names the argument).
PyResult<AnnotationMetadata> read_annotation_state(PyObject* state);

}  // namespace quendrile::ffi
