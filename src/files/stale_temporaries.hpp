#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace quendrile {

// The process id in a temporary file name made for `file_name`
// ("{file_name}.quendrile-tmp.{pid}.{counter}", both numbers in decimal
// without leading zeros), or nothing for any other name.
std::optional<pid_t> temporary_file_owner(std::string_view entry, std::string_view file_name);

// Removes from the open `directory` the temporary files of earlier writes of
// `file_name` whose process no longer runs: regular files only, never one of
// `own_process` (its writes may be in progress) or of a process that still
// runs. Best effort: what cannot be listed or removed stays.
void remove_stale_temporary_files(int directory, std::string_view file_name, pid_t own_process);

}  // namespace quendrile
