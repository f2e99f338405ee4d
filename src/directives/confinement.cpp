/*
 * Turns a directive's path into an entry opened by a confined walk, or into an error record with
 * the directive's span and include chain. resolve_confined_path makes the path absolute, starts
 * the walk and sorts its outcome; read_confined_file then reads through the open entry. A path
 * that is merely missing is no error in the first step: its reason travels in the ConfinedPath and
 * the caller decides.
 */
#include "directives/confinement.hpp"

#include <utility>

#include "core/utf8_check.hpp"
#include "files/byte_path.hpp"

namespace quendrile {

std::string outside_message(std::string_view display) {
  return "'" + utf8_lossy(display) + "' resolves outside the configured include directory";
}

std::string too_many_links_message(std::string_view display) {
  return "'" + utf8_lossy(display) + "' does not resolve inside the configured include directory: " +
         "too many levels of symbolic links";
}

IncludeError confinement_error(const IncludeContext& context, std::string message, const Span& directive,
                               const IncludeChain& chain) {
  return IncludeError{directive, std::move(message), file_path_of(context, directive.file_id), chain,
                      IncludeErrorKind::IncludeConfinement};
}

IncludeError not_found_error(const IncludeContext& context, std::string_view display, const Span& directive,
                             const IncludeChain& chain) {
  return IncludeError{directive, "cannot read included file '" + utf8_lossy(display) + "': not found",
                      file_path_of(context, directive.file_id), chain, IncludeErrorKind::IncludeNotFound};
}

std::expected<ConfinedPath, IncludeError> resolve_confined_path(IncludeContext& context, const std::string& candidate,
                                                                std::string_view display, const Span& directive,
                                                                const IncludeChain& chain, OpenAs how) {
  std::string absolute = candidate;
  // With the working directory /srv, a/b.yaml is walked as /srv/a/b.yaml; if that directory can't
  // be had, the candidate is passed on unchanged.
  if (!path::is_absolute(candidate)) {
    if (auto cwd = context.file_system->current_directory()) absolute = path::join(*cwd, candidate);
  }
  WalkResult walked = walk_confined(*context.file_system, context.root, absolute, how);
  switch (walked.outcome) {
    case WalkOutcome::Outside:
      return std::unexpected(confinement_error(context, outside_message(display), directive, chain));
    case WalkOutcome::DanglingLink:
      return std::unexpected(not_found_error(context, display, directive, chain));
    case WalkOutcome::Missing:
      // Too many links is refused as a confinement failure; other reasons go back to the caller
      // inside the ConfinedPath.
      if (too_many_links(walked.error)) {
        return std::unexpected(confinement_error(context, too_many_links_message(display), directive, chain));
      }
      break;
    case WalkOutcome::Found:
      break;
  }
  return ConfinedPath{std::move(walked.entry), walked.error};
}

std::expected<std::string, FileError> read_confined_file(IncludeContext& context, const ConfinedPath& path,
                                                         std::uint64_t limit) {
  // The reason kept from the walk becomes the read error.
  if (!path.found()) return std::unexpected(path.missing);
  auto read = context.file_system->read_file(path.entry, limit);
  if (!read) return std::unexpected(read.error());
  return std::move(read->text);
}

std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id) {
  // Id 0, an id beyond the table and a path with no parent all fall back to the root's base. A
  // file recorded as /cfg/parts/a.yaml gives /cfg/parts.
  if (file_id != 0 && file_id < context.files.size() && path::has_parent(context.files[file_id])) {
    return std::string(path::parent(context.files[file_id]));
  }
  return context.root_base;
}

}  // namespace quendrile
