#include "directives/confinement.hpp"

#include <span>
#include <utility>
#include <vector>

#include "core/utf8_check.hpp"
#include "directives/byte_path.hpp"

namespace quendrile {
namespace {

std::string joined(std::span<const std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(part);
  }
  return out;
}

// The canonical form of the longest prefix of `path` that exists, with the
// rest appended and normalised lexically. Judging the whole path lexically
// would let a linked directory on the way decide nothing: a missing file
// below a link that leaves the root would pass, one below a link into the
// root would be refused.
std::string canonicalize_existing_prefix(FileSystem& file_system, std::string_view path) {
  const std::vector<std::string_view> parts = path::components(path);
  for (std::size_t keep = parts.size(); keep-- > 1;) {
    auto prefix = file_system.canonicalize(joined(std::span(parts).first(keep)));
    if (!prefix) continue;
    return path::normalize_path_lexically(path::join(*prefix, joined(std::span(parts).subspan(keep))));
  }
  return path::normalize_path_lexically(path);
}

}  // namespace

IncludeError confinement_error(const IncludeContext& context, std::string_view display, std::uint32_t file_id,
                               const IncludeChain& chain) {
  return IncludeError{std::nullopt, "'" + utf8_lossy(display) + "' resolves outside the configured include directory",
                      file_path_of(context, file_id), chain, IncludeErrorKind::IncludeConfinement};
}

IncludeError not_found_error(const IncludeContext& context, std::string_view display, std::uint32_t file_id,
                             const IncludeChain& chain) {
  return IncludeError{std::nullopt, "cannot read included file '" + utf8_lossy(display) + "': not found",
                      file_path_of(context, file_id), chain, IncludeErrorKind::IncludeNotFound};
}

std::expected<ConfinedPath, IncludeError> resolve_confined_path(IncludeContext& context, const std::string& candidate,
                                                                std::string_view display, std::uint32_t file_id,
                                                                const IncludeChain& chain) {
  FileSystem& file_system = *context.file_system;
  if (auto canonical = file_system.canonicalize(candidate)) {
    if (!is_confined(context, *canonical)) return std::unexpected(confinement_error(context, display, file_id, chain));
    std::optional<FileStatus> status;
    if (auto found = file_system.status(*canonical, true)) status = *found;
    return ConfinedPath{std::move(*canonical), status};
  }
  std::string absolute = candidate;
  if (!path::is_absolute(candidate)) {
    if (auto cwd = file_system.current_directory()) absolute = path::join(*cwd, candidate);
  }
  std::string resolved = canonicalize_existing_prefix(file_system, absolute);
  if (!is_confined(context, resolved)) return std::unexpected(confinement_error(context, display, file_id, chain));
  // A link whose target is missing, or a loop of links.
  auto own = file_system.status(candidate, false);
  if (own && own->kind == FileKind::SymbolicLink) {
    return std::unexpected(not_found_error(context, display, file_id, chain));
  }
  return ConfinedPath{std::move(resolved), std::nullopt};
}

namespace {

// The canonical form of `dir`/`relative` and its status, when no component
// of `relative` is a link and every one exists; nothing otherwise.
std::optional<ConfinedPath> walk_plain_components(FileSystem& file_system, std::string dir,
                                                  std::string_view relative) {
  // "x/" insists on a directory; the system's own answer decides that.
  if (!relative.empty() && relative.back() == '/') return std::nullopt;
  std::optional<FileStatus> last;  // of `dir` as it stands; absent: the canonical start, a directory
  for (std::string_view part : path::components(relative)) {
    if (part == ".") continue;
    const bool is_directory = !last || last->kind == FileKind::Directory;
    if (!is_directory) return std::nullopt;  // "file/.." or "file/x": the system's own answer decides
    if (part == "..") {
      if (path::has_parent(dir)) dir = std::string(path::parent(dir));
      last.reset();
      continue;
    }
    std::string next = path::join(dir, part);
    auto status = file_system.status(next, false);
    if (!status || status->kind == FileKind::SymbolicLink) return std::nullopt;
    dir = std::move(next);
    last = *status;
  }
  if (!last) {
    auto status = file_system.status(dir, true);
    if (!status) return std::nullopt;
    last = *status;
  }
  return ConfinedPath{std::move(dir), last};
}

}  // namespace

std::expected<ConfinedPath, IncludeError> resolve_confined_below(IncludeContext& context,
                                                                 std::string canonical_dir,
                                                                 std::string_view relative, std::string_view display,
                                                                 std::uint32_t file_id, const IncludeChain& chain) {
  std::string candidate = path::join(canonical_dir, relative);
  std::optional<ConfinedPath> plain = walk_plain_components(*context.file_system, std::move(canonical_dir), relative);
  if (!plain) return resolve_confined_path(context, candidate, display, file_id, chain);
  if (!is_confined(context, plain->path)) return std::unexpected(confinement_error(context, display, file_id, chain));
  return std::move(*plain);
}

std::expected<std::string, ConfinedReadFailure> read_confined_file(IncludeContext& context,
                                                                   const ConfinedPath& path) {
  auto read = context.file_system->read_file(path.path);
  if (!read) return std::unexpected(ConfinedReadFailure{read.error()});
  if (!path.status || path.status->identity != read->identity) {
    return std::unexpected(ConfinedReadFailure{FileError{}, true});
  }
  return std::move(read->text);
}

std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id) {
  if (file_id < context.files.size() && path::has_parent(context.files[file_id])) {
    return std::string(path::parent(context.files[file_id]));
  }
  return context.include_dir;
}

}  // namespace quendrile
