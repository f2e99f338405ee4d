#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_writer.hpp"

// Replacing a file in one step: the new content goes to a temporary file in
// the target's directory, is flushed to stable storage, takes the old file's
// permission bits and owner, and is renamed over the target. A reader sees
// the old file or the whole new one; a failure leaves the target as it was
// and removes the temporary file.
namespace quendrile {

struct WriteError {
  std::optional<int> os_code;  // errno, when the system refused
  std::string message;         // our own reason otherwise
};

// "No such file or directory (os error 2)", or the message.
std::string write_error_text(const WriteError& error);

// The temporary file's name for a target file name: "{name}.quendrile-tmp.{pid}.{counter}".
std::string temporary_file_name(std::string_view file_name, std::int64_t process_id, std::uint64_t counter);

// The next value of the process-wide counter of temporary files (0 first).
std::uint64_t next_temporary_file_number();

// `path` may be a symbolic link: the file it leads to is replaced and the
// link kept. Temporary files that earlier writes of the same file left
// behind in processes that no longer run are removed first.
std::expected<void, WriteError> atomic_write(const std::string& path, std::string_view data,
                                             FileWriter& writer = system_file_writer());

// The same write of the entry `file_name` of an open directory (one held
// only to search serves): the temporary file is made and renamed there,
// and whatever the name is (a link too) is replaced, never followed.
std::expected<void, WriteError> atomic_write_at(int directory, const std::string& file_name, std::string_view data,
                                                FileWriter& writer = system_file_writer());

}  // namespace quendrile
