#pragma once

#include <optional>
#include <string>

#include <absl/functional/function_ref.h>

#include "ffi/convert/encode.hpp"

// Conversions for objects that are no built-in container or scalar: date and
// time objects, enumeration members, dataclass instances, numpy arrays and
// scalars, UUIDs, decimals and path-like objects. Each may decline.
namespace quendrile::ffi {

// The first fallback that accepts the object, or nothing when all decline.
// `ctx` is the child context of the object.
PyResult<std::optional<Value>> fallback_to_value(PyObject* obj, const EncodeContext& ctx);

// The object's isoformat() text with the datetime options applied, or
// nothing when it has no usable isoformat (or passthrough_datetime is set).
PyResult<std::optional<Value>> datetime_to_value(PyObject* obj, const EncodeContext& ctx);

// Calls `take` with the name and value of each field of a dataclass instance
// (not of the class itself), in field order; false when the object is none.
PyResult<bool> for_each_dataclass_field(PyObject* obj,
                                        absl::FunctionRef<PyResult<void>(std::string, PyObject*)> take);

// Whether the object is an enumeration member (its metaclass is named
// EnumType or EnumMeta; the enum module is not imported).
PyResult<bool> is_enum_member(PyObject* obj);

// The plain Python object that stands for a numpy array or scalar (tolist(),
// else item()), or nothing when numpy is absent or the object is not one.
PyResult<Ref> numpy_to_python(PyObject* obj);

}  // namespace quendrile::ffi
