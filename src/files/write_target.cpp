#include "files/write_target.hpp"

#include <cerrno>
#include <utility>

#include "files/byte_path.hpp"

namespace quendrile {
namespace {

std::unexpected<WriteTargetError> outside() {
  return std::unexpected(WriteTargetError{WriteTargetError::Kind::Outside, {}});
}

std::unexpected<WriteTargetError> os_failure(const FileError& error) {
  if (too_many_links(error)) return std::unexpected(WriteTargetError{WriteTargetError::Kind::TooManyLinks, {}});
  return std::unexpected(WriteTargetError{WriteTargetError::Kind::Unwritable, WriteError{error.code, {}}});
}

}  // namespace

std::expected<WriteTarget, WriteTargetError> find_write_target(FileSystem& file_system, ConfinedRoot& root,
                                                               const std::string& path) {
  // The file itself is only looked at (O_PATH), never opened to read.
  WalkResult file = walk_confined(file_system, root, path, OpenAs::File);
  if (file.outcome == WalkOutcome::Outside) return outside();
  // A missing file, or a link to one, is created where the path leads; any
  // other failure is the walk's own.
  if (file.outcome != WalkOutcome::Found && file.error.code != ENOENT) return os_failure(file.error);
  const std::string& target = file.entry.path;
  const std::string_view name = path::file_name(target);
  if (name.empty() || !path::has_parent(target)) return outside();  // the root itself is no file
  WalkResult directory =
      walk_confined(file_system, root, std::string(path::parent(target)), OpenAs::SearchDirectory);
  if (directory.outcome == WalkOutcome::Outside) return outside();
  if (directory.outcome != WalkOutcome::Found) return os_failure(directory.error);
  return WriteTarget{std::move(directory.entry.fd), std::string(name)};
}

}  // namespace quendrile
