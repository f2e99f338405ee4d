#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

// The operating-system calls of an atomic file write, behind one interface
// so that tests can make the failures they cannot make for real (a full
// disk, a failing sync; the tests run as root). Every call names a file by
// an open directory and one name in it, so that a write lands in the
// directory that was checked, whatever is renamed meanwhile. Each failure is
// an errno value.
namespace quendrile {

struct FileOwner {
  mode_t mode = 0;  // permission bits, setuid/setgid/sticky included
  uid_t user = 0;
  gid_t group = 0;
};

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Creates a new file for writing, failing with EEXIST when the name is
  // taken; close-on-exec.
  virtual std::expected<int, int> create_new(int directory, const std::string& name, mode_t mode) = 0;
  // Bytes stored (0 means nothing could be stored); EINTR is the caller's.
  virtual std::expected<std::size_t, int> write(int fd, const char* data, std::size_t size) = 0;
  virtual std::expected<void, int> sync(int fd) = 0;
  virtual std::expected<void, int> set_owner(int fd, uid_t user, gid_t group) = 0;
  virtual std::expected<void, int> set_mode(int fd, mode_t mode) = 0;
  virtual void close(int fd) = 0;
  // Within one directory; whatever `to` names (a link too) is replaced.
  virtual std::expected<void, int> rename(int directory, const std::string& from, const std::string& to) = 0;
  virtual void remove(int directory, const std::string& name) = 0;
  // The mode and owner of an existing regular file (not followed through a
  // symbolic link); nothing for anything else or no file.
  virtual std::optional<FileOwner> regular_file_owner(int directory, const std::string& name) = 0;
  // Flushes a directory's entries to stable storage; best effort.
  virtual void sync_directory(int directory) = 0;
};

FileWriter& system_file_writer();

}  // namespace quendrile
