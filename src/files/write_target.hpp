#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "files/atomic_write.hpp"
#include "files/confined_walk.hpp"

// Where a write of a file below the include directory goes, found as reads
// find their files: by the confined walk from the include directory's
// descriptor, links inside the tree followed, nothing outside. The write
// then names the file by the directory the walk opened and one name in it
// (atomic_write_at), so a link planted after the check cannot lead it
// elsewhere.
namespace quendrile {

struct WriteTarget {
  UniqueFd directory;  // held to search: the entry's directory
  std::string name;    // the entry in it
};

struct WriteTargetError {
  enum class Kind : std::uint8_t {
    Outside,       // the path now leads outside the include directory
    TooManyLinks,  // it leads through more links than a walk follows
    Unwritable,    // `error` says why
  };
  Kind kind = Kind::Unwritable;
  WriteError error;
};

// The file `path` (absolute, inside the root) would be written to: where
// its last link leads when it is one, or the name itself when it is missing
// but its directory exists.
std::expected<WriteTarget, WriteTargetError> find_write_target(FileSystem& file_system, ConfinedRoot& root,
                                                               const std::string& path);

}  // namespace quendrile
