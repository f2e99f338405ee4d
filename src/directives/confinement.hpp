#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "directives/include_context.hpp"

namespace quendrile {

// A path that passed confinement, opened by the confined walk: the open
// entry when it exists (its path canonical), or the absolute normalised
// path and the reason when it does not. Whatever the caller checks and
// reads is this descriptor, never the name again.
struct ConfinedPath {
  OpenEntry entry;
  FileError missing;
  bool found() const { return entry.fd.valid(); }
  const std::string& path() const { return entry.path; }
};

// `candidate` walked from the include directory and opened `how`, or the
// refusal of a path outside the confinement root (or of a dangling link).
// A relative candidate is taken from the working directory. `display` names
// the path in messages; `directive` is the directive's span and `chain` its
// include chain, for the error record.
std::expected<ConfinedPath, IncludeError> resolve_confined_path(IncludeContext& context, const std::string& candidate,
                                                                std::string_view display, const Span& directive,
                                                                const IncludeChain& chain, OpenAs how);

// The whole text of a confined file, at most `limit` bytes.
std::expected<std::string, FileError> read_confined_file(IncludeContext& context, const ConfinedPath& path,
                                                         std::uint64_t limit);

// Why a path is refused, naming it as `display`: it leads outside the
// include directory, or through more links than a walk follows (a loop, or
// links swapped in under the walk). Reads and write-back refuse alike.
std::string outside_message(std::string_view display);
std::string too_many_links_message(std::string_view display);

// The failure records of this step.
IncludeError confinement_error(const IncludeContext& context, std::string message, const Span& directive,
                               const IncludeChain& chain);
IncludeError not_found_error(const IncludeContext& context, std::string_view display, const Span& directive,
                             const IncludeChain& chain);

// The base directory of includes written in file `file_id`: the canonical
// directory of an included file, or that of the root text.
std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id);

}  // namespace quendrile
