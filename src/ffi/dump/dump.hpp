#pragma once

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// dumps(obj, /, *, default=None, option=None, serializers=None, width=None,
// represent=None): the object as YAML bytes.
extern PyMethodDef dumps_function;
// to_json(obj, /, *, default=None, option=None): the object as JSON bytes.
extern PyMethodDef to_json_function;

}  // namespace quendrile::ffi
