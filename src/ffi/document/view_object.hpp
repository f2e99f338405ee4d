#pragma once

// QuendrileDocumentView: the live proxy that item access gives for a mapping
// or sequence of a round-trip document. It holds a handle record only.

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

PyResult<PyTypeObject*> quendrile_document_view_class();

// The object as a view (the class or a subclass).
bool is_document_view(PyObject* object);

}  // namespace quendrile::ffi
