#include "files/kept_directory.hpp"

#include <sys/stat.h>

#include <optional>
#include <utility>

namespace quendrile {
namespace {

std::optional<FileIdentity> identity_of(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace

KeptDirectory::KeptDirectory(UniqueFd fd) {
  if (!fd.valid()) return;
  // A descriptor that cannot be looked at cannot be checked later either.
  std::optional<FileIdentity> identity = identity_of(fd.get());
  if (!identity) return;
  fd_ = std::move(fd);
  identity_ = *identity;
}

KeptDirectory& KeptDirectory::operator=(KeptDirectory&& other) noexcept {
  if (this != &other) {
    let_go();
    fd_ = std::move(other.fd_);
    identity_ = other.identity_;
  }
  return *this;
}

KeptDirectory::~KeptDirectory() { let_go(); }

void KeptDirectory::let_go() {
  if (!fd_.valid()) return;
  if (identity_of(fd_.get()) != identity_) {
    // The program closed it and the number is another file's now.
    static_cast<void>(fd_.release());
  }
  fd_ = UniqueFd();
}

std::expected<UniqueFd, FileError> KeptDirectory::duplicate() const {
  auto copy = fd_.duplicate();
  if (!copy) return copy;  // EBADF: the number was closed and is free again
  // The copy is what the walks use, so it is the one checked: the number
  // could change hands between a check and the duplication.
  if (identity_of(copy->get()) != identity_) return std::unexpected(FileError{FileError::Kind::Os, EBADF});
  return copy;
}

}  // namespace quendrile
