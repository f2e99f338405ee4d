#pragma once

#include <optional>
#include <string>

#include "directives/load_checks.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// A repeated key found by the load checks: QuendrileDuplicateKeyError
// "{message} at line {}, column {}" with `file`, `line` and `column`. A key
// of an included file (its file id indexes `files`) names that file, at the
// end of the message too; one of the text itself names `root_path`, or None.
PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding, LoadFilePaths files = {},
                                               const std::optional<std::string>& root_path = std::nullopt);

}  // namespace quendrile::ffi
