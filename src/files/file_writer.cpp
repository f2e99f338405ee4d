#include "files/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quendrile {
namespace {

class SystemFileWriter final : public FileWriter {
 public:
  std::expected<int, int> create_new(const std::string& path, mode_t mode) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
  std::expected<void, int> rename(const std::string& from, const std::string& to) override {
    return status(::rename(from.c_str(), to.c_str()));
  }
  void remove(const std::string& path) override { ::unlink(path.c_str()); }
  std::optional<FileOwner> regular_file_owner(const std::string& path) override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileOwner{static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
  }
  void sync_directory(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

 private:
  static std::expected<void, int> status(int result) {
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
