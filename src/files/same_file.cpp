#include "files/same_file.hpp"

#include <sys/stat.h>

#include <optional>
#include <string_view>

#include "files/byte_path.hpp"

namespace quendrile {
namespace {

std::optional<struct stat> status_of(const std::string& path) {
  struct stat info;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool same_identity(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

std::string directory_of(std::string_view path) {
  const std::string_view parent = path::has_parent(path) ? path::parent(path) : std::string_view();
  return parent.empty() ? std::string(".") : std::string(parent);
}

}  // namespace

bool name_same_file(const std::string& a, const std::string& b) {
  const std::optional<struct stat> first = status_of(a);
  const std::optional<struct stat> second = status_of(b);
  if (first || second) return same_identity(first, second);
  // Neither exists (an included file removed since the load): writing one
  // would still create the other.
  const std::string_view name = path::file_name(a);
  return !name.empty() && name == path::file_name(b) &&
         same_identity(status_of(directory_of(a)), status_of(directory_of(b)));
}

}  // namespace quendrile
