#pragma once

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// yaml_version(data, /): the version of the first %YAML directive as a str
// "major.minor", or None.
extern PyMethodDef yaml_version_function;
// schema_ref(data, /): the in-file schema reference as a str, or None.
extern PyMethodDef schema_ref_function;

}  // namespace quendrile::ffi
