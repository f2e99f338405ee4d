#pragma once

#include <cerrno>
#include <expected>

#include "files/file_system.hpp"

// A directory descriptor a document keeps between calls of the program
// that holds it. The program may close descriptors it does not know of (a
// daemon's closerange after fork) and get the number again for another
// file, so the number alone proves nothing: the directory's device and
// inode, recorded when it is taken, are checked against the number before
// every use, and a number that names something else is never used, nor
// closed when the document goes.
namespace quendrile {

// Whether duplicate() failed because the number is no longer the
// directory's.
inline bool lost(const FileError& error) { return error.kind == FileError::Kind::Os && error.code == EBADF; }

class KeptDirectory {
 public:
  KeptDirectory() = default;
  // Takes the descriptor; an invalid one keeps nothing.
  explicit KeptDirectory(UniqueFd fd);
  KeptDirectory(KeptDirectory&& other) noexcept = default;
  KeptDirectory& operator=(KeptDirectory&& other) noexcept;
  ~KeptDirectory();

  // Whether a descriptor was taken at all.
  bool held() const { return fd_.valid(); }
  // A descriptor of its own for the caller, when the kept number still
  // names the directory taken; EBADF when it names another file or none
  // (see lost()). Only while held().
  std::expected<UniqueFd, FileError> duplicate() const;

 private:
  // Closes the descriptor only while it is still the directory taken.
  void let_go();

  UniqueFd fd_;
  FileIdentity identity_;
};

}  // namespace quendrile
