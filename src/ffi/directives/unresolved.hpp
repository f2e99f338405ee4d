#pragma once

// Secrets and environment variables left unresolved in warn mode, delivered
// after a successful expansion: to the caller's callbacks, then the logger.

#include "directives/include_context.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/load_options.hpp"

namespace quendrile::ffi {

// Takes both lists out of the context. Each secret, then each variable, in
// the order met: its callback with (name, file, line + 1) when given, then
// one log line when its warn bit is set. A callback's exception ends the
// delivery at once and is returned.
PyResult<void> report_unresolved_references(IncludeContext& context, const WarningSink& sink);

}  // namespace quendrile::ffi
