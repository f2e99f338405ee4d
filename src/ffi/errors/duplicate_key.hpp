#pragma once

#include "directives/load_checks.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// A repeated key found by the load checks: QuendrileDuplicateKeyError
// "{message} at line {}, column {}" with `file` (None when not given),
// `line` and `column`.
PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding,
                                               std::optional<std::string_view> file = std::nullopt);

}  // namespace quendrile::ffi
