#include "directives/dir_walk.hpp"

#include <algorithm>
#include <utility>

#include "core/hash.hpp"
#include "core/utf8_check.hpp"
#include "directives/byte_path.hpp"

namespace quendrile {
namespace {

struct IdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return SeededHash<std::pair<std::uint64_t, std::uint64_t>>{}({id.device, id.inode});
  }
};

IncludeError listing_error(const std::string& dir, const FileError& error, const IncludeChain& chain) {
  return IncludeError{std::nullopt, "cannot read directory: " + file_error_reason(error), dir, chain,
                      IncludeErrorKind::IncludeNotFound};
}

}  // namespace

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

std::expected<std::vector<DirIncludeFile>, IncludeError> walk_include_dir(IncludeContext& context,
                                                                          const ConfinedPath& dir,
                                                                          std::uint32_t file_id,
                                                                          const IncludeChain& chain) {
  FileSystem& file_system = *context.file_system;
  std::vector<DirIncludeFile> result;
  if (!dir.status) return result;  // nothing on disk
  // A link back up the tree would otherwise make the walk endless.
  absl::flat_hash_set<FileIdentity, IdentityHash> visited;
  visited.insert(dir.status->identity);
  std::vector<std::string> stack{dir.path};
  while (!stack.empty()) {
    const std::string current = std::move(stack.back());
    stack.pop_back();
    auto entries = file_system.list_directory(current);
    if (!entries) return std::unexpected(listing_error(current, entries.error(), chain));
    std::sort(entries->begin(), entries->end(), compare_dir_entry_names);
    std::vector<std::string> subdirectories;
    for (const std::string& name : *entries) {
      if (name.front() == '.') continue;
      const std::string entry_path = path::join(current, name);
      // A plain entry of a canonical directory has a canonical path inside
      // the root already; only links need canonicalising.
      auto own = file_system.status(entry_path, false);
      if (own && own->kind != FileKind::SymbolicLink) {
        if (own->kind == FileKind::Directory) {
          if (context.switches.recursive && visited.insert(own->identity).second) {
            subdirectories.push_back(entry_path);
          }
        } else if (is_included_yaml_name(name, context.switches.secrets)) {
          result.push_back({utf8_lossy(path::stem(name)), ConfinedPath{entry_path, *own}});
        }
        continue;
      }
      auto status = file_system.status(entry_path, true);
      if (status && status->kind == FileKind::Directory) {
        if (!context.switches.recursive) continue;
        auto confined = resolve_confined_path(context, entry_path, entry_path, file_id, chain);
        if (!confined) return std::unexpected(std::move(confined.error()));
        const FileIdentity identity = confined->status ? confined->status->identity : status->identity;
        if (visited.insert(identity).second) subdirectories.push_back(std::move(confined->path));
        continue;
      }
      if (!is_included_yaml_name(name, context.switches.secrets)) continue;
      auto confined = resolve_confined_path(context, entry_path, entry_path, file_id, chain);
      if (!confined) return std::unexpected(std::move(confined.error()));
      result.push_back({utf8_lossy(path::stem(name)), std::move(*confined)});
    }
    std::move(subdirectories.rbegin(), subdirectories.rend(), std::back_inserter(stack));
  }
  return result;
}

}  // namespace quendrile
