#include "directives/dir_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/hash.hpp"
#include "core/utf8_check.hpp"
#include "files/byte_path.hpp"

namespace quendrile {
namespace {

struct IdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return SeededHash<std::pair<std::uint64_t, std::uint64_t>>{}({id.device, id.inode});
  }
};

// Names the directory that failed, which a recursive walk may have reached
// far below the directive.
IncludeError listing_error(const std::string& dir, const FileError& error, const IncludeChain& chain) {
  return IncludeError{std::nullopt, "cannot read directory: " + file_error_reason(error), dir, chain,
                      IncludeErrorKind::IncludeNotFound};
}

bool is_missing_or_no_directory(const FileError& error) {
  return error.kind == FileError::Kind::Os && (error.code == ENOENT || error.code == ENOTDIR);
}

}  // namespace

std::expected<std::optional<OpenEntry>, IncludeError> directory_to_list(ConfinedPath found,
                                                                        const IncludeChain& chain) {
  if (found.found()) return std::move(found.entry);
  if (is_missing_or_no_directory(found.missing)) return std::nullopt;
  return std::unexpected(listing_error(found.path(), found.missing, chain));
}

bool compare_dir_entry_names(std::string_view a, std::string_view b) {
  // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp).
  return a < b;
}

bool is_included_yaml_name(std::string_view name, bool secrets_on) {
  if (!path::has_extension(name)) return false;
  const std::string_view ext = path::extension(name);
  if (ext != "yaml" && ext != "yml") return false;
  return !(secrets_on && name == "secrets.yaml");
}

std::expected<std::vector<DirIncludeFile>, IncludeError> walk_include_dir(IncludeContext& context, OpenEntry dir,
                                                                          const Span& directive,
                                                                          const IncludeChain& chain) {
  FileSystem& file_system = *context.file_system;
  std::vector<DirIncludeFile> result;
  // A link back up the tree would otherwise make the walk endless.
  absl::flat_hash_set<FileIdentity, IdentityHash> visited;
  // Directories still to list, the next one last; a plain subdirectory is
  // opened by a confined walk of its path when its turn comes.
  std::vector<OpenEntry> stack;
  stack.push_back(std::move(dir));
  while (!stack.empty()) {
    OpenEntry current = std::move(stack.back());
    stack.pop_back();
    if (!current.fd.valid()) {
      auto opened = resolve_confined_path(context, current.path, current.path, directive, chain,
                                          OpenAs::ListDirectory);
      if (!opened) return std::unexpected(std::move(opened.error()));
      auto listed = directory_to_list(std::move(*opened), chain);
      if (!listed) return std::unexpected(std::move(listed.error()));
      // Gone or replaced by a file since it was listed: nothing to walk.
      if (!*listed) continue;
      current = std::move(**listed);
    }
    auto identity = file_system.status_of(current.fd.get());
    if (identity && !visited.insert(identity->identity).second) continue;
    auto entries = file_system.list_directory(current);
    if (!entries) return std::unexpected(listing_error(current.path, entries.error(), chain));
    std::sort(entries->begin(), entries->end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return compare_dir_entry_names(a.name, b.name); });
    std::vector<OpenEntry> subdirectories;
    for (const DirectoryEntry& entry : *entries) {
      const std::string& name = entry.name;
      if (name.front() == '.') continue;
      std::string entry_path = path::join(current.path, name);
      std::optional<FileKind> kind = entry.kind;
      if (!kind) {
        auto own = file_system.status_at(current.fd.get(), name, false);
        kind = own ? own->kind : FileKind::Other;
      }
      if (*kind == FileKind::Directory) {
        if (context.switches.recursive) subdirectories.push_back({UniqueFd(), std::move(entry_path)});
        continue;
      }
      if (*kind != FileKind::SymbolicLink) {
        if (is_included_yaml_name(name, context.switches.secrets)) {
          result.push_back({utf8_lossy(path::stem(name)), std::move(entry_path)});
        }
        continue;
      }
      // A link: what it leads to decides whether it counts; where it leads
      // is found by a confined walk, which refuses the way out.
      auto followed = file_system.status_at(current.fd.get(), name, true);
      const bool is_directory = followed && followed->kind == FileKind::Directory;
      if (is_directory && !context.switches.recursive) continue;
      if (!is_directory && !is_included_yaml_name(name, context.switches.secrets)) continue;
      auto confined = resolve_confined_path(context, entry_path, entry_path, directive, chain,
                                            is_directory ? OpenAs::ListDirectory : OpenAs::File);
      if (!confined) return std::unexpected(std::move(confined.error()));
      if (is_directory) {
        subdirectories.push_back(std::move(confined->entry));
      } else {
        result.push_back({utf8_lossy(path::stem(name)), confined->path()});
      }
    }
    std::move(subdirectories.rbegin(), subdirectories.rend(), std::back_inserter(stack));
  }
  return result;
}

}  // namespace quendrile
