/*
 * Each step of an atomic file write becomes one POSIX call here, and a failure comes back as the
 * errno it left. Nothing is looped or retried, so a short write or EINTR reaches the caller as it
 * is. The object has no state: a descriptor from create_new is a plain number that the caller owns
 * until it passes it to close.
 */
#include "files/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quendrile {
namespace {

class SystemFileWriter final : public FileWriter {
 public:
  std::expected<int, int> create_new(int directory, const std::string& name, mode_t mode) override {
    // O_EXCL makes the test for an existing name and the creation one step, and refuses a symbolic
    // link there too. The umask still trims the mode; set_mode applies one exactly.
    const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    return fd;
  }
  std::expected<std::size_t, int> write(int fd, const char* data, std::size_t size) override {
    const ssize_t stored = ::write(fd, data, size);
    if (stored < 0) return std::unexpected(errno);
    return static_cast<std::size_t>(stored);
  }
  std::expected<void, int> sync(int fd) override { return status(::fsync(fd)); }
  std::expected<void, int> set_owner(int fd, uid_t user, gid_t group) override {
    return status(::fchown(fd, user, group));
  }
  std::expected<void, int> set_mode(int fd, mode_t mode) override { return status(::fchmod(fd, mode)); }
  void close(int fd) override { ::close(fd); }
  std::expected<void, int> rename(int directory, const std::string& from, const std::string& to) override {
    return status(::renameat(directory, from.c_str(), directory, to.c_str()));
  }
  void remove(int directory, const std::string& name) override { ::unlinkat(directory, name.c_str(), 0); }
  std::optional<FileOwner> regular_file_owner(int directory, const std::string& name) override {
    struct stat info;
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    // The mask drops the file type bits: 0100644 becomes 0644.
    return FileOwner{static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
  }
  void sync_directory(int directory) override {
    // The directory may be held for searching only (O_PATH): fsync needs
    // it open.
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

 private:
  static std::expected<void, int> status(int result) {
    // Read straight after the call, before anything else can change errno.
    if (result != 0) return std::unexpected(errno);
    return {};
  }
};

}  // namespace

FileWriter& system_file_writer() {
  static SystemFileWriter writer;
  return writer;
}

}  // namespace quendrile
