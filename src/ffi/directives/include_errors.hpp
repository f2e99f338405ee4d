#pragma once

// Failures of directive expansion turned into the package's include
// exceptions, with file, line, column and include_stack.

#include <string>
#include <string_view>

#include "directives/include_error.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// "{message} in {file}", then one line "  included from {path}, line {n}"
// per frame, outermost first; paths with invalid UTF-8 shown with U+FFFD.
std::string format_include_error(const IncludeError& error);

// The exception of the error's kind, created, with its attributes set (an
// assignment the class refuses is skipped).
PendingException include_error_to_python(const IncludeError& error);

}  // namespace quendrile::ffi
