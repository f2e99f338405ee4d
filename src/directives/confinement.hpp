#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "directives/include_context.hpp"

namespace quendrile {

// A path that passed confinement, and what it named at that moment: the
// status (links followed) of an existing path, nothing for a missing one.
// Reads compare what they opened with `status`, so that a file swapped in
// after the check is not taken for the one that was checked.
struct ConfinedPath {
  std::string path;
  std::optional<FileStatus> status;
};

// The form of `candidate` used from now on (canonical where it exists,
// absolute and normalised where it does not), or the refusal of a path
// outside the confinement root. `display` names the path in messages;
// `file_id` and `chain` belong to the directive, for the error record.
std::expected<ConfinedPath, IncludeError> resolve_confined_path(IncludeContext& context, const std::string& candidate,
                                                                std::string_view display, std::uint32_t file_id,
                                                                const IncludeChain& chain);

// Why reading a confined path failed: the system's error, or that the file
// opened is not the one confinement looked at (it appeared, or was swapped,
// after the check).
struct ConfinedReadFailure {
  FileError error;
  bool swapped = false;
};

std::expected<std::string, ConfinedReadFailure> read_confined_file(IncludeContext& context,
                                                                   const ConfinedPath& path);

// resolve_confined_path of `canonical_dir` joined with the relative path
// `relative`, where `canonical_dir` is known to be a canonical directory:
// while every component met is a plain entry (no link), the path is walked
// with one status look-up per component instead of being canonicalised from
// the file-system root. Anything else takes resolve_confined_path.
std::expected<ConfinedPath, IncludeError> resolve_confined_below(IncludeContext& context,
                                                                 std::string canonical_dir,
                                                                 std::string_view relative, std::string_view display,
                                                                 std::uint32_t file_id, const IncludeChain& chain);

// The failure records of this step, shared with the readers that re-check
// what they opened.
IncludeError confinement_error(const IncludeContext& context, std::string_view display, std::uint32_t file_id,
                               const IncludeChain& chain);
IncludeError not_found_error(const IncludeContext& context, std::string_view display, std::uint32_t file_id,
                             const IncludeChain& chain);

// The base directory of includes written in file `file_id`: its parent, or
// the include directory for the root "/", an unknown id or an empty path.
std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id);

}  // namespace quendrile
