#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quendrile::ffi {

// Delivers one collected warning as logging.getLogger("quendrile").warning(message).
// The logger is looked up anew each time, so a configuration changed between
// two warnings applies to the second. Never fails: an error inside logging is
// discarded and the warning lost. Needs the interpreter lock.
void log_warning(std::string_view message) noexcept;

// Delivers every warning in collection order, or none when the logger is not
// enabled for warnings.
void log_warnings(std::span<const std::string> messages) noexcept;

}  // namespace quendrile::ffi
