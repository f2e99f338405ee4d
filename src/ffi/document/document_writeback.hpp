#pragma once

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// QuendrileDocument.save (a fast-call method).
PyObject* document_save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

extern PyMethodDef dump_includes_function;
extern PyMethodDef dump_includes_map_function;

}  // namespace quendrile::ffi
