#pragma once

// The syntax-tree road of an include-enabled loads call (OPT_INCLUDES,
// OPT_SECRETS or OPT_ENV_VAR): directives expanded, every file that took
// part checked like the text itself, the first document converted to plain
// or annotated objects that name their files. The first document is checked
// against `schema` (may be null) after the load checks.

#include <string>

#include "directives/include_context.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/loads/loads_switches.hpp"
#include "ffi/tags/tag_hooks.hpp"

namespace quendrile::ffi {

// The decoding checks over every file read for the load, without the lock;
// a failure names its file, in its message too, and carries its
// include_stack. File 0 is the text itself, checked already. Without the
// full checks only texts with aliases are decoded: an alias without its
// anchor fails there. The alias budget of the load is counted before, over
// all files together.
PyResult<void> check_included_texts(const FileTable& files, const ReadingSwitches& switches, bool full_checks);

PyResult<Ref> loads_with_directives(std::string text, const ReadingSwitches& switches, const TagHooks& hooks,
                                    const LoadOptions& options, PyObject* schema);

}  // namespace quendrile::ffi
