#pragma once

#include <cerrno>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"

#include "files/file_system.hpp"
#include "files/kept_directory.hpp"

// Paths below the include directory are never opened by name after a
// check: the include directory is opened once, and every path is walked
// from that descriptor one component at a time, each opened without
// following a symbolic link. A link met on the way is read and its target
// walked in turn, from where the link lies (relative) or from the file
// system root towards the include directory (absolute), under the same
// rules. What the walk opens is what the caller then checks and reads, so a
// directory or file swapped for a link while a load runs can never lead
// outside. Rules by name are in docs/directives.md ("Confined walk").
namespace quendrile {

// The include directory of one load.
struct ConfinedRoot {
  // The canonical include directory, or its lexical form when it does not
  // canonicalise; absent when even that is empty, and then nothing lies
  // inside (a root with no components would contain every path).
  std::optional<std::string> path;
  std::vector<std::string> parts;  // the components of `path`
  UniqueFd fd;           // invalid when the directory could not be opened
  FileError open_error;  // why, then: everything inside reads as missing
  // Directories a walk of this load stepped through, by their place below
  // the root ("a/b"), opened to search. Later walks start from them instead
  // of opening every step again. A directory held here and then moved
  // elsewhere still shows only what was put into the tree; where its links
  // lead is judged by its place in the tree, never by the directory's own
  // "..", so holding it opens no way out.
  StringMap<UniqueFd> directories;
};

ConfinedRoot open_confined_root(FileSystem& file_system, const std::string& include_dir);

// The include directory a load read, kept once its walks are done: the path
// the load recorded and the directory itself, still open. Write-back walks
// from this descriptor, never from the name again, so it writes into the
// directory the load read whatever the name (or an ancestor of it) has
// been swapped for, or renamed to, since.
struct IncludeRoot {
  std::optional<std::string> path;
  KeptDirectory directory;  // nothing held when the load could not open it, or kept none
};

// The root's path, and its descriptor when `keep_descriptor`.
IncludeRoot keep_include_root(ConfinedRoot&& root, bool keep_descriptor);

// A root for new walks over the kept directory, through a descriptor of its
// own, so the kept one is never changed by a walk. Fails (lost()) when the
// number kept names another file now: no walk may start from it.
std::expected<ConfinedRoot, FileError> reopen_include_root(const IncludeRoot& kept);

// Symbolic links followed by one walk, as the system's own limit.
inline constexpr int kMaxLinksFollowed = 40;

enum class WalkOutcome : std::uint8_t {
  Found,         // `entry` is open; its path is canonical
  Missing,       // nothing to open; `entry.path` is absolute and normalised, `error` says why
  Outside,       // the path leads outside the root (whether it exists or not)
  DanglingLink,  // the last component is a link whose target is missing or loops
};

struct WalkResult {
  WalkOutcome outcome = WalkOutcome::Missing;
  OpenEntry entry;
  FileError error;
};

// Walks the absolute path `candidate` from the root's descriptor and opens
// its last component `how` (a directory to list is then sure to be one).
// A relative candidate lies outside.
WalkResult walk_confined(FileSystem& file_system, ConfinedRoot& root, std::string_view candidate, OpenAs how);

// Whether a walk that found nothing ended on the bound of links: a loop, or
// links swapped in faster than the walk could take them. Either may hide a
// way out, and is refused as one.
inline bool too_many_links(const FileError& error) {
  return error.kind == FileError::Kind::Os && error.code == ELOOP;
}

// Directories a load holds open for its walks, at most.
inline constexpr std::size_t kMaxHeldDirectories = 64;

}  // namespace quendrile
