#pragma once

// QuendrileNode: the cursor onto any node of a round-trip document (keys,
// scalars, aliases and empty nodes too), for its positions, style, tag,
// anchor, comments and value. A handle record only; every member resolves
// the path again and reports "stale node" when it no longer leads anywhere.

#include "ffi/document/handle.hpp"

namespace quendrile::ffi {

PyResult<PyTypeObject*> quendrile_node_class();

// A new node handle on the document.
PyResult<Ref> make_node_handle(PyObject* document, HandlePath path);

// The object as a node handle (the class or a subclass).
bool is_node_handle(PyObject* object);

// The resolved node of a read or an edit, or KeyError "stale node".
PyResult<HandleRead> read_node(PyObject* self);
PyResult<HandleEdit> edit_node(PyObject* self);

// The member tables of the anchor and alias members (node_anchors.cpp) and
// of the comment properties (node_comments.cpp).
PyObject* node_get_anchor(PyObject* self, void*);
int node_set_anchor(PyObject* self, PyObject* value, void*);
PyObject* node_get_is_alias(PyObject* self, void*);
PyObject* node_get_target(PyObject* self, void*);
PyObject* node_get_aliases(PyObject* self, void*);
PyObject* node_make_alias(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* node_detach(PyObject* self, PyObject*);
PyObject* node_get_comment(PyObject* self, void*);
int node_set_comment(PyObject* self, PyObject* value, void*);
PyObject* node_get_comment_before(PyObject* self, void*);
int node_set_comment_before(PyObject* self, PyObject* value, void*);
PyObject* node_get_comment_after(PyObject* self, void*);
int node_set_comment_after(PyObject* self, PyObject* value, void*);

// AttributeError "property has no deleter" for a deleted property.
bool refuse_delete(PyObject* value);

// None or a str for an argument `name`; anything else is a TypeError.
PyResult<std::optional<std::string>> optional_text_argument(PyObject* value, const char* name);

}  // namespace quendrile::ffi
