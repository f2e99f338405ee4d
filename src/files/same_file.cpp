/*
 * Reduces two planned writes to comparable landings, each a file identity, a directory identity
 * and a name. One landing is looked up by path and the other through the descriptor of a finished
 * walk, yet both compare alike because device and inode do not depend on spelling.
 */
#include "files/same_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "files/byte_path.hpp"
#include "files/link_target.hpp"

namespace quendrile {
namespace {

std::optional<FileIdentity> identity_of(const struct stat& info) { return FileIdentity{info.st_dev, info.st_ino}; }

std::optional<FileIdentity> identity_at(int directory, const std::string& name, int flags) {
  struct stat info;
  if (name.find('\0') != std::string::npos || ::fstatat(directory, name.c_str(), &info, flags) != 0) {
    return std::nullopt;
  }
  return identity_of(info);
}

std::string directory_of(std::string_view path) {
  const std::string_view parent = path::has_parent(path) ? path::parent(path) : std::string_view();
  // A bare name such as "a.yml" has no parent, so its directory is the current one.
  return parent.empty() ? std::string(".") : std::string(parent);
}

}  // namespace

Landing landing_by_name(const std::string& path) {
  // When the links cannot be followed, the path as given stands in.
  const std::string target = follow_final_links(path).value_or(path);
  return Landing{identity_at(AT_FDCWD, target, 0), identity_at(AT_FDCWD, directory_of(target), 0),
                 std::string(path::file_name(target))};
}

Landing landing_at(const WriteTarget& target) {
  struct stat info;
  std::optional<FileIdentity> directory;
  if (::fstat(target.directory.get(), &info) == 0) directory = identity_of(info);
  // A link found at this name counts as itself, not as its target.
  return Landing{identity_at(target.directory.get(), target.name, AT_SYMLINK_NOFOLLOW), directory, target.name};
}

bool same_landing(const Landing& a, const Landing& b) {
  // If just one file exists the answer is false, since an empty optional never equals a filled
  // one.
  if (a.file || b.file) return a.file && a.file == b.file;
  // Neither exists (an included file removed since the load): writing one
  // would still create the other.
  return !a.name.empty() && a.name == b.name && a.directory && a.directory == b.directory;
}

}  // namespace quendrile
