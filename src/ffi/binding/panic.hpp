#pragma once

#include <string_view>

#include "ffi/compat.hpp"

namespace quendrile::ffi {

// The class raised for internal failures that must not be mistaken for an
// ordinary error of the input: it derives from BaseException, so handlers for
// Exception do not swallow it. Created on first use; nullptr with an exception
// raised if even that fails.
PyObject* panic_exception_class();

// Raises the panic exception with `message`.
void raise_panic(std::string_view message);

// Raises the Python form of the C++ exception being handled (call it only
// inside a catch block): MemoryError for std::bad_alloc, the panic exception
// with what() for anything else.
void raise_current_cpp_exception() noexcept;

}  // namespace quendrile::ffi
