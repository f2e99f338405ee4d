#pragma once

#include <string>

namespace quendrile {

// Whether two paths lead to one file: the same device and inode once
// symbolic links are followed, or, when either file is missing, the same
// name in the same directory. Anything that cannot be looked at is not the
// same file.
bool name_same_file(const std::string& a, const std::string& b);

}  // namespace quendrile
