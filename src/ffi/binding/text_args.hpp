#pragma once

#include <string>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// The UTF-8 text of a str argument (a subclass too). Anything else raises
// TypeError "'{type}' object is not an instance of 'str'" ("'None' is not an
// instance of 'str'" for None); a lone surrogate the interpreter's
// UnicodeEncodeError.
PyResult<std::string> read_str(PyObject* object);

}  // namespace quendrile::ffi
