#pragma once

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// loads(data, /, *, option=None, include_dir=None, schema=None, ...): the
// first document of a YAML text as Python objects, or None.
extern PyMethodDef loads_function;
// loads_all(data, /, *, option=None, tag_handler=None, tags=None): every
// document of a YAML stream as a list.
extern PyMethodDef loads_all_function;

}  // namespace quendrile::ffi
