#pragma once

// Failures of directive expansion turned into the package's include
// exceptions, with file, line, column and include_stack.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/span.hpp"
#include "directives/include_error.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// "{message} in {file}", then one line "  included from {path}, line {n}"
// per frame, outermost first; paths with invalid UTF-8 shown with U+FFFD.
std::string format_include_error(const IncludeError& error);

// The exception of the error's kind, created, with its attributes set (an
// assignment the class refuses is skipped).
PendingException include_error_to_python(const IncludeError& error);

// The alias-bomb error of a load whose copies passed the budget at `place`:
// a QuendrileParseError located there, an included file named as decoding
// it would name it, the text itself as `root_path`.
PendingException expansion_budget_error(const Span& place, std::span<const std::string> files,
                                        const std::optional<std::string>& root_path);

}  // namespace quendrile::ffi
