#pragma once

#include "ffi/convert/encode.hpp"

// The caller's hooks of the conversion: QuendrileTag objects, `serializers`
// entries and `default`, and the check of the tags they give.
namespace quendrile::ffi {

// A QuendrileTag (or subclass) instance as a Tagged value; `ctx` is the
// child context of the object.
PyResult<Value> tag_object_to_value(PyObject* tag, const EncodeContext& ctx);

// The serializer registered for the object's exact type, applied; nothing
// when there is none.
PyResult<std::optional<Value>> apply_serializer(PyObject* obj, const EncodeContext& ctx);

// default(obj), converted with `default` switched off.
PyResult<Value> apply_default(PyObject* obj, const EncodeContext& ctx);

}  // namespace quendrile::ffi
