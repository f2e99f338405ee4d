#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything directive expansion asks of the operating system goes through
// this one interface, so that tests can inject the failures they cannot make
// for real (the tests run as root, where permissions refuse nothing).
namespace quendrile {

enum class FileKind : std::uint8_t { Regular, Directory, SymbolicLink, Other };

// Which file a path named when it was looked at: device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
  FileKind kind = FileKind::Other;
  FileIdentity identity;
};

// A failed file operation: an errno value, or one of our own refusals.
struct FileError {
  enum class Kind : std::uint8_t { Os, NotRegularFile, InvalidUtf8 };
  Kind kind = Kind::Os;
  int code = 0;  // errno for Kind::Os
};

// "No such file or directory (os error 2)", "stream did not contain valid
// UTF-8", ...: the reason quoted in include messages.
std::string file_error_reason(const FileError& error);

struct FileText {
  std::string text;  // valid UTF-8
  FileIdentity identity;  // of the file actually opened
};

// The entries of a directory other than "." and "..", in the order the
// system gave them. An error part way through ends the listing; what was
// read before it is kept.
using DirectoryEntries = std::vector<std::string>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Absolute, every symbolic link followed, "." and ".." resolved; fails
  // when any component is missing.
  virtual std::expected<std::string, FileError> canonicalize(const std::string& path) = 0;
  virtual std::expected<FileStatus, FileError> status(const std::string& path, bool follow_links) = 0;
  virtual std::expected<DirectoryEntries, FileError> list_directory(const std::string& path) = 0;
  // The whole content of a regular file as UTF-8. Opens without blocking and
  // without following a final symbolic link, and refuses anything but a
  // regular file, so a FIFO or a device never stalls a load. A text too
  // long for 32-bit positions fails with EFBIG.
  virtual std::expected<FileText, FileError> read_file(const std::string& path) = 0;
  virtual std::optional<std::string> current_directory() = 0;
  // The value when the variable is set and valid UTF-8.
  virtual std::optional<std::string> environment_variable(const std::string& name) = 0;
};

// The process's own file system and environment. Paths and names with an
// interior NUL byte fail (EINVAL, or "not set") rather than being cut short
// by a system call.
FileSystem& system_file_system();

}  // namespace quendrile
