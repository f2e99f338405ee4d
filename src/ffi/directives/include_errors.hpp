#pragma once

// Failures of directive expansion turned into the package's include
// exceptions, with file, line, column and include_stack.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/span.hpp"
#include "decode/decoder.hpp"
#include "directives/include_error.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// "{message} in {file}", then one line "  included from {path}, line {n}"
// per frame, outermost first; paths with invalid UTF-8 shown with U+FFFD.
std::string format_include_error(const IncludeError& error);

// The exception of the error's kind, created, with its attributes set (an
// assignment the class refuses is skipped).
PendingException include_error_to_python(const IncludeError& error);

// Sets `include_stack` on an error of the load's file `file_id`: how that
// file was reached, outermost first, as (path, 1-based line) tuples; an
// empty list for the text itself and for a secrets.yaml.
void set_include_stack_of_file(PendingException& exception, const LoadFileNames& files, std::uint32_t file_id);

// An error the decoder found in the load's file `file_id`, located and
// named as load_error_to_python names an included file, with its
// include_stack.
PendingException load_error_in_file(const LoadError& error, const LoadFileNames& files, std::uint32_t file_id);

// The alias-bomb error of a load whose copies passed the budget at `place`:
// a QuendrileParseError located there, an included file named as decoding
// it would name it, the text itself as `root_path`, with the include_stack
// of the file it lies in.
PendingException expansion_budget_error(const Span& place, const LoadFileNames& files,
                                        const std::optional<std::string>& root_path);

}  // namespace quendrile::ffi
