/*
 * Entry points in the shapes CPython calls for items, methods and getters; document_members.cpp
 * lists some of them in its tables, and a null `value` makes document_assign delete the item.
 */
#pragma once

// The item protocol and handle members of QuendrileDocument
// (document_items.cpp).

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

PyObject* document_subscript(PyObject* self, PyObject* key);
int document_assign(PyObject* self, PyObject* key, PyObject* value);
PyObject* document_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* document_locate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* document_node(PyObject* self, void*);
PyObject* document_anchors(PyObject* self, void*);

}  // namespace quendrile::ffi
