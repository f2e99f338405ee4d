#pragma once

#include <optional>
#include <string>

#include "directives/include_error.hpp"
#include "directives/load_checks.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// A repeated key found by the load checks: QuendrileDuplicateKeyError
// "{message} at line {}, column {}" with `file`, `line` and `column`. A key
// of an included file (its file id indexes `files`) names that file, at the
// end of the message too; one of the text itself names `root_path`, or None.
// A load with directives (`files` not empty) sets `include_stack` too.
PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding, const LoadFileNames& files = {},
                                               const std::optional<std::string>& root_path = std::nullopt);

}  // namespace quendrile::ffi
