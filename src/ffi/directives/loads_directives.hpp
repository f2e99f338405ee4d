#pragma once

// The syntax-tree road of an include-enabled loads call (OPT_INCLUDES,
// OPT_SECRETS or OPT_ENV_VAR): directives expanded, every file that took
// part checked like the text itself, the first document converted to plain
// or annotated objects that name their files. The first document is checked
// against `schema` (may be null) after the load checks.

#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/loads/loads_switches.hpp"
#include "ffi/tags/tag_hooks.hpp"

namespace quendrile::ffi {

PyResult<Ref> loads_with_directives(std::string text, const ReadingSwitches& switches, const TagHooks& hooks,
                                    const LoadOptions& options, PyObject* schema);

}  // namespace quendrile::ffi
