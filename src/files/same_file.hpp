#pragma once

#include <optional>
#include <string>

#include "files/file_system.hpp"
#include "files/write_target.hpp"

namespace quendrile {

// Where a write lands: the entry it replaces (its directory and name) and
// the file there now, if any.
struct Landing {
  std::optional<FileIdentity> file;
  std::optional<FileIdentity> directory;
  std::string name;
};

// The landing of a write by name (atomic_write): a final symbolic link is
// followed, as that write follows it.
Landing landing_by_name(const std::string& path);

// The landing of a write found by the confined walk.
Landing landing_at(const WriteTarget& target);

// Whether two writes reach one file: the same device and inode, or, when
// either file is missing, the same name in the same directory. Anything
// that cannot be looked at is not the same file.
bool same_landing(const Landing& a, const Landing& b);

}  // namespace quendrile
