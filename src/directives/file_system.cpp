/*
 * Carries out the file and environment requests of directive expansion with POSIX calls. Paths and
 * names are checked for NUL bytes before they reach the system, and a failed call becomes an errno
 * value that file_error_reason later turns into text. Descriptors, directory streams and C buffers
 * are held by owners that release them on every return. Callers share one instance, which holds no
 * state of its own.
 */
#include "directives/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/span.hpp"
#include "core/utf8_check.hpp"

namespace quendrile {
namespace {

std::unexpected<FileError> os_error(int code) { return std::unexpected(FileError{FileError::Kind::Os, code}); }

// A path or name with an interior NUL would be cut short by the system call.
bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return FileKind::Other;
}

// Device and inode together identify the file, so two paths or hard links to one file compare
// equal.
FileStatus status_of(const struct stat& info) { return {kind_of(info.st_mode), {info.st_dev, info.st_ino}}; }

// Closes the descriptor when the scope ends; a negative one from a failed open is left alone. A
// returned os_error(errno) is built before this runs, so close cannot change the code reported.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class SystemFileSystem final : public FileSystem {
 public:
  std::expected<std::string, FileError> canonicalize(const std::string& path) override {
    if (has_nul(path)) return os_error(EINVAL);
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return os_error(errno);
    return std::string(resolved.get());
  }

  std::expected<FileStatus, FileError> status(const std::string& path, bool follow_links) override {
    if (has_nul(path)) return os_error(EINVAL);
    struct stat info;
    // Only lstat looks at a link itself, so SymbolicLink is never reported when links are
    // followed.
    const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) return os_error(errno);
    return status_of(info);
  }

  std::expected<DirectoryEntries, FileError> list_directory(const std::string& path) override {
    if (has_nul(path)) return os_error(EINVAL);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return os_error(errno);
    DirectoryEntries entries;
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;  // the end, or an error: what was read is kept
      const std::string_view name = entry->d_name;
      // The name is copied at once, because the next readdir may overwrite the entry.
      if (name != "." && name != "..") entries.emplace_back(name);
    }
    return entries;
  }

  std::expected<FileText, FileError> read_file(const std::string& path) override {
    if (has_nul(path)) return os_error(EINVAL);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW makes a final
    // symbolic link fail.
    const FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return os_error(errno);
    struct stat info;
    // Asking the open descriptor, not the path, keeps kind, size and identity those of the file
    // being read even if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileError{FileError::Kind::NotRegularFile, 0});
    // Positions are 32-bit: a longer text could not be given correct ones.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxTextBytes) return os_error(EFBIG);
    FileText out{std::string(), status_of(info).identity};
    // The size is only a hint for the allocation: the loop reads to the end of the file, so one
    // that reports size 0 is still read whole.
    if (info.st_size > 0) out.text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (got == 0) break;
      out.text.append(buffer, static_cast<std::size_t>(got));
      if (out.text.size() > kMaxTextBytes) return os_error(EFBIG);  // grew while being read
    }
    // Checked on the whole text, since a character may be split between two reads.
    if (!is_valid_utf8(out.text)) return std::unexpected(FileError{FileError::Kind::InvalidUtf8, 0});
    return out;
  }

  std::optional<std::string> current_directory() override {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return std::nullopt;
    return std::string(cwd.get());
  }

  std::optional<std::string> environment_variable(const std::string& name) override {
    // A name holding "=" would match the tail of another variable.
    if (name.empty() || has_nul(name) || name.find('=') != std::string::npos) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace

std::string file_error_reason(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::NotRegularFile:
      return "not a regular file";
    case FileError::Kind::InvalidUtf8:
      return "stream did not contain valid UTF-8";
    case FileError::Kind::Os:
      break;
  }
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  const char* text = ::strerror_r(error.code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error.code) + ")";
}

FileSystem& system_file_system() {
  static SystemFileSystem instance;
  return instance;
}

}  // namespace quendrile
