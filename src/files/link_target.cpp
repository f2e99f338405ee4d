/*
 * Follows a path's final symbolic links by hand, one lstat and one readlink per link, until the
 * name is no link or cannot be looked at.
 */
#include "files/link_target.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/byte_path.hpp"

namespace quendrile {
namespace {

constexpr int kMaxLinks = 40;  // as the system's own path resolution

std::expected<std::string, int> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(errno);
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete: 256 bytes read into 256 are read again with 512.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::expected<std::string, int> follow_final_links(const std::string& path) {
  std::string current = path;
  for (int followed = 0;; ++followed) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    // Tested after lstat, so a file behind exactly 40 links is still reached.
    if (followed == kMaxLinks) return std::unexpected(ELOOP);
    std::expected<std::string, int> target = read_link(current);
    if (!target) return target;
    const std::string_view directory = path::has_parent(current) ? path::parent(current) : std::string_view();
    current = path::join(directory, *target);
  }
}

}  // namespace quendrile
