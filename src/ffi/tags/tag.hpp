#pragma once

#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

// The QuendrileTag class: a custom-tagged value whose meaning the caller did
// not supply (returned with OPT_PASSTHROUGH_TAG, accepted by dumps). Created
// on first use and kept for the life of the process.
PyResult<PyTypeObject*> quendrile_tag_class();

// A new QuendrileTag holding `tag` and `value`; `value` is consumed.
PyResult<Ref> make_quendrile_tag(std::string tag, Ref value);

// The fields of a QuendrileTag (the caller has checked the type with
// is_quendrile_tag). `tag_value` may be None only for an instance that the
// garbage collector has already cleared.
bool is_quendrile_tag(PyObject* object);
const std::string& tag_text(PyObject* tag);
PyObject* tag_value(PyObject* tag);

}  // namespace quendrile::ffi
