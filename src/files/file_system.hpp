#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Everything includes, secrets and directory walks ask of the operating
// system goes through this one interface, so that tests can inject the
// failures they cannot make for real (the tests run as root, where
// permissions refuse nothing). Below the include directory nothing is opened
// by name: every call takes an open directory and one name in it
// (confined_walk.hpp walks whole paths with them).
namespace quendrile {

enum class FileKind : std::uint8_t { Regular, Directory, SymbolicLink, Other };

// Which file a descriptor or name stood for: device and inode.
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
  enum class Kind : std::uint8_t { Os, NotRegularFile, InvalidUtf8, OverLimit };
  Kind kind = Kind::Os;
  int code = 0;  // errno for Kind::Os
};

// "No such file or directory (os error 2)", "stream did not contain valid
// UTF-8", ...: the reason quoted in include messages.
std::string file_error_reason(const FileError& error);

// An owned descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the number up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Another descriptor of the same open file, closed on exec as well.
  std::expected<UniqueFd, FileError> duplicate() const;

 private:
  int fd_ = -1;
};

// A file or directory opened by a confined walk, with the path it was found
// at (canonical: the walk resolved every link on the way).
struct OpenEntry {
  UniqueFd fd;
  std::string path;
};

// How the last component of a walk is opened; every component before it is
// opened as a directory to search, and none follows a symbolic link.
enum class OpenAs : std::uint8_t {
  SearchDirectory,  // O_PATH: a step of a walk
  ListDirectory,    // readable directory, for fdopendir
  File,             // a regular file opened to read; anything else looked at only (O_PATH)
};

struct DirectoryEntry {
  std::string name;
  // From the listing when the file system says; nothing when it does not.
  std::optional<FileKind> kind;
};

// The entries of a directory other than "." and "..", in the order the
// system gave them. An error part way through ends the listing; what was
// read before it is kept.
using DirectoryEntries = std::vector<DirectoryEntry>;

struct FileText {
  std::string text;  // valid UTF-8
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Absolute, every symbolic link followed, "." and ".." resolved; fails
  // when any component is missing. Only for the paths the caller gave (the
  // include directory, the root text's directory), never below the root.
  virtual std::expected<std::string, FileError> canonicalize(const std::string& path) = 0;
  // The include directory itself, opened by the name the caller gave.
  virtual std::expected<UniqueFd, FileError> open_directory(const std::string& path) = 0;
  // One entry of an open directory, never through a symbolic link: a link
  // fails to open (ELOOP or ENOTDIR) and is read with read_link_at.
  virtual std::expected<UniqueFd, FileError> open_at(int directory, const std::string& name, OpenAs how) = 0;
  virtual std::expected<std::string, FileError> read_link_at(int directory, const std::string& name) = 0;
  virtual std::expected<FileStatus, FileError> status_of(int fd) = 0;
  virtual std::expected<FileStatus, FileError> status_at(int directory, const std::string& name,
                                                         bool follow_links) = 0;
  // Lists the directory the descriptor names (the one that was checked).
  virtual std::expected<DirectoryEntries, FileError> list_directory(const OpenEntry& directory) = 0;
  // The whole content of an opened regular file as UTF-8. Anything but a
  // regular file is refused; open_at never opened it to read (a FIFO or
  // device would stall the load, or act on the opening; a directory fails
  // with EISDIR). More than `limit` bytes fail with
  // OverLimit; a text too long for 32-bit positions fails with EFBIG.
  virtual std::expected<FileText, FileError> read_file(const OpenEntry& file, std::uint64_t limit) = 0;
  virtual std::optional<std::string> current_directory() = 0;
  // The value when the variable is set and valid UTF-8.
  virtual std::optional<std::string> environment_variable(const std::string& name) = 0;
};

// The process's own file system and environment. Paths and names with an
// interior NUL byte fail (EINVAL, or "not set") rather than being cut short
// by a system call.
FileSystem& system_file_system();

}  // namespace quendrile
