#include "files/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "files/file_system.hpp"
#include "files/link_target.hpp"
#include "files/stale_temporaries.hpp"

namespace quendrile {
namespace {

std::atomic<std::uint64_t> temporary_file_counter{0};

std::unexpected<WriteError> os_failure(int code) { return std::unexpected(WriteError{code, {}}); }
std::unexpected<WriteError> failure(std::string message) {
  return std::unexpected(WriteError{std::nullopt, std::move(message)});
}

struct SplitPath {
  std::string directory;  // "." for a bare name
  std::string_view file_name;
};

// The last component must be an ordinary name: not empty, ".", ".." or the
// root directory.
std::optional<SplitPath> split_target(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (slash == std::string::npos) return SplitPath{".", name};
  return SplitPath{slash == 0 ? "/" : path.substr(0, slash), name};
}

std::expected<void, WriteError> write_all(FileWriter& writer, int fd, std::string_view data) {
  while (!data.empty()) {
    auto stored = writer.write(fd, data.data(), data.size());
    if (!stored) {
      if (stored.error() == EINTR) continue;
      return os_failure(stored.error());
    }
    if (*stored == 0) return failure("failed to write whole buffer");
    data.remove_prefix(*stored);
  }
  return {};
}

// Everything between creation and rename: the data, the old file's owner
// and mode (an owner change that the system refuses is not an error; the
// mode must be kept), and the flush.
std::expected<void, WriteError> fill_temporary(FileWriter& writer, int fd, std::string_view data,
                                               const std::optional<FileOwner>& old_file) {
  if (auto written = write_all(writer, fd, data); !written) return written;
  if (old_file) {
    (void)writer.set_owner(fd, old_file->user, old_file->group);
    // After the owner: a change of owner clears setuid and setgid bits.
    if (auto moded = writer.set_mode(fd, old_file->mode); !moded) return os_failure(moded.error());
  }
  if (auto synced = writer.sync(fd); !synced) return os_failure(synced.error());
  return {};
}

}  // namespace

std::string write_error_text(const WriteError& error) {
  if (error.os_code) return file_error_reason(FileError{FileError::Kind::Os, *error.os_code});
  return error.message;
}

std::string temporary_file_name(std::string_view file_name, std::int64_t process_id, std::uint64_t counter) {
  std::string name(file_name);
  name += ".quendrile-tmp.";
  name += std::to_string(process_id);
  name += '.';
  name += std::to_string(counter);
  return name;
}

std::uint64_t next_temporary_file_number() { return temporary_file_counter.fetch_add(1); }

std::expected<void, WriteError> atomic_write_at(int directory, const std::string& file_name, std::string_view data,
                                                FileWriter& writer) {
  const std::int64_t process_id = ::getpid();
  remove_stale_temporary_files(directory, file_name, static_cast<pid_t>(process_id));
  const std::optional<FileOwner> old_file = writer.regular_file_owner(directory, file_name);
  // Until the content and mode are in place nobody else may read the
  // temporary file: an old file's secrets must not leak through it.
  const mode_t create_mode = old_file ? 0600 : 0666;
  std::string temporary;
  int fd = -1;
  for (;;) {
    temporary = temporary_file_name(file_name, process_id, next_temporary_file_number());
    auto created = writer.create_new(directory, temporary, create_mode);
    if (created) {
      fd = *created;
      break;
    }
    if (created.error() != EEXIST) return os_failure(created.error());
  }
  auto filled = fill_temporary(writer, fd, data, old_file);
  writer.close(fd);
  if (!filled) {
    writer.remove(directory, temporary);
    return filled;
  }
  if (auto renamed = writer.rename(directory, temporary, file_name); !renamed) {
    writer.remove(directory, temporary);
    return os_failure(renamed.error());
  }
  // The rename itself must survive a power loss too. The new content is in
  // place by now, so a directory that cannot be synced is not a failure.
  writer.sync_directory(directory);
  return {};
}

std::expected<void, WriteError> atomic_write(const std::string& requested, std::string_view data,
                                             FileWriter& writer) {
  constexpr std::string_view kNotAName = "cannot write a path that ends in `..` or is empty";
  if (!split_target(requested)) return failure(std::string(kNotAName));
  if (requested.find('\0') != std::string::npos) return failure("file name contained an unexpected NUL byte");
  // A symbolic link stays a link: the file it leads to is replaced, from
  // a temporary file in that file's own directory.
  const std::expected<std::string, int> followed = follow_final_links(requested);
  if (!followed) return os_failure(followed.error());
  const std::optional<SplitPath> target = split_target(*followed);
  if (!target) return failure(std::string(kNotAName));
  const UniqueFd directory(::open(target->directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return os_failure(errno);
  return atomic_write_at(directory.get(), std::string(target->file_name), data, writer);
}

}  // namespace quendrile
