#include "files/file_system.hpp"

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

FileStatus status_from(const struct stat& info) { return {kind_of(info.st_mode), {info.st_dev, info.st_ino}}; }

std::optional<FileKind> kind_of_entry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileKind::Regular;
    case DT_DIR:
      return FileKind::Directory;
    case DT_LNK:
      return FileKind::SymbolicLink;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return FileKind::Other;
  }
}

int open_flags(OpenAs how) {
  switch (how) {
    case OpenAs::SearchDirectory:
      return O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    case OpenAs::ListDirectory:
      return O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    case OpenAs::File:
      break;
  }
  // The file is looked at before it is opened to read: opening a device or
  // a FIFO can act on it (wake a writer, rewind a tape).
  return O_PATH | O_NOFOLLOW | O_CLOEXEC;
}

// Opens the regular file that the O_PATH descriptor `looked_at` (the entry
// `name` of `directory`) names, for reading: through the descriptor's own
// entry in /proc, so no name is looked up again and nothing swapped in
// meanwhile is opened instead. Without /proc the name is opened again and
// must still be that file; one swapped in fails as a link would, and the
// walk takes the step again.
std::expected<UniqueFd, FileError> open_regular_to_read(int directory, const std::string& name,
                                                        const UniqueFd& looked_at, const struct stat& looked) {
  const std::string own_entry = "/proc/self/fd/" + std::to_string(looked_at.get());
  UniqueFd reading(::open(own_entry.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (reading.valid()) return reading;
  if (errno != ENOENT) return os_error(errno);
  reading = UniqueFd(::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!reading.valid()) return os_error(errno);
  struct stat opened;
  if (::fstat(reading.get(), &opened) != 0) return os_error(errno);
  if (opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino) return os_error(ELOOP);
  return reading;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class SystemFileSystem final : public FileSystem {
 public:
  std::expected<std::string, FileError> canonicalize(const std::string& path) override {
    if (has_nul(path)) return os_error(EINVAL);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return os_error(errno);
    return std::string(resolved.get());
  }

  std::expected<UniqueFd, FileError> open_directory(const std::string& path) override {
    if (has_nul(path)) return os_error(EINVAL);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return os_error(errno);
    return fd;
  }

  std::expected<UniqueFd, FileError> open_at(int directory, const std::string& name, OpenAs how) override {
    if (has_nul(name)) return os_error(EINVAL);
    UniqueFd fd(::openat(directory, name.c_str(), open_flags(how)));
    if (!fd.valid()) return os_error(errno);
    if (how != OpenAs::File) return fd;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return os_error(errno);
    // O_PATH opens a link itself; it fails as the other ways of opening do,
    // so that the walk reads and follows it.
    if (S_ISLNK(info.st_mode)) return os_error(ELOOP);
    // Anything else is only looked at, and read_file refuses it.
    if (!S_ISREG(info.st_mode)) return fd;
    return open_regular_to_read(directory, name, fd, info);
  }

  std::expected<std::string, FileError> read_link_at(int directory, const std::string& name) override {
    if (has_nul(name)) return os_error(EINVAL);
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, name.c_str(), target, sizeof target);
    if (length < 0) return os_error(errno);
    if (static_cast<std::size_t>(length) == sizeof target) return os_error(ENAMETOOLONG);
    return std::string(target, static_cast<std::size_t>(length));
  }

  std::expected<FileStatus, FileError> status_of(int fd) override {
    struct stat info;
    if (::fstat(fd, &info) != 0) return os_error(errno);
    return status_from(info);
  }

  std::expected<FileStatus, FileError> status_at(int directory, const std::string& name, bool follow_links) override {
    if (has_nul(name)) return os_error(EINVAL);
    struct stat info;
    if (::fstatat(directory, name.c_str(), &info, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
    return status_from(info);
  }

  std::expected<DirectoryEntries, FileError> list_directory(const OpenEntry& directory) override {
    // fdopendir takes the descriptor over; the caller keeps its own.
    const int own = ::fcntl(directory.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (own < 0) return os_error(errno);
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own));
    if (!dir) {
      const int code = errno;
      ::close(own);
      return os_error(code);
    }
    DirectoryEntries entries;
    while (const dirent* entry = ::readdir(dir.get())) {  // the end, or an error: what was read is kept
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), kind_of_entry(entry->d_type)});
    }
    return entries;
  }

  std::expected<FileText, FileError> read_file(const OpenEntry& file, std::uint64_t limit) override {
    struct stat info;
    if (::fstat(file.fd.get(), &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileError{FileError::Kind::NotRegularFile, 0});
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return std::unexpected(FileError{FileError::Kind::OverLimit, 0});
    // Positions are 32-bit: a longer text could not be given correct ones.
    if (size > kMaxTextBytes) return os_error(EFBIG);
    FileText out;
    if (size > 0) out.text.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (got == 0) break;
      out.text.append(buffer, static_cast<std::size_t>(got));
      // The file grew while being read.
      if (out.text.size() > limit) return std::unexpected(FileError{FileError::Kind::OverLimit, 0});
      if (out.text.size() > kMaxTextBytes) return os_error(EFBIG);
    }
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

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<UniqueFd, FileError> UniqueFd::duplicate() const {
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return os_error(errno);
  return UniqueFd(copy);
}

std::string file_error_reason(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::NotRegularFile:
      return "not a regular file";
    case FileError::Kind::InvalidUtf8:
      return "stream did not contain valid UTF-8";
    case FileError::Kind::OverLimit:
      return "file is larger than the included text still allowed";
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
