#pragma once

#include <expected>
#include <string>

namespace quendrile {

// The path a write should replace so that a symbolic link stays a link: while
// the last component names a symbolic link, its target (a relative target
// read from the link's own directory). A path that is no link, or names
// nothing yet, is its own answer. Fails with the errno of a failed read, or
// ELOOP past 40 links.
std::expected<std::string, int> follow_final_links(const std::string& path);

}  // namespace quendrile
