#include "directives/include_context.hpp"

#include <algorithm>
#include <utility>

#include "files/byte_path.hpp"

namespace quendrile {

IncludeContext include_context_new(FileSystem& file_system, std::string include_dir, DirectiveSwitches switches) {
  if (include_dir.empty()) include_dir = ".";
  IncludeContext context;
  context.file_system = &file_system;
  context.include_dir = std::move(include_dir);
  context.switches = switches;
  context.root = open_confined_root(file_system, context.include_dir);
  context.root_base = context.root.path.value_or(context.include_dir);
  return context;
}

std::uint32_t register_file(IncludeContext& context, std::string path, std::string text,
                            std::optional<IncludedFrom> origin) {
  context.files.push_back(std::move(path));
  context.texts.push_back(std::move(text));
  context.origins.push_back(origin);
  return static_cast<std::uint32_t>(context.files.size() - 1);
}

std::string file_path_of(const IncludeContext& context, std::uint32_t file_id) {
  return file_id < context.files.size() ? context.files[file_id] : context.include_dir;
}

bool is_confined(const IncludeContext& context, std::string_view path) {
  return context.root.path && path::lies_inside(path, *context.root.path);
}

FileTable include_context_into_files(IncludeContext&& context) {
  // Write-back uses the directory only for files the load read besides the
  // root text: to write an included file, or to know that a root target is
  // one of them (a secrets.yaml too).
  const bool read_other_files = context.files.size() > 1;
  return FileTable{std::move(context.files), std::move(context.texts), std::move(context.origins),
                   keep_include_root(std::move(context.root), read_other_files)};
}

IncludeChain include_chain_of(const LoadFileNames& files, std::uint32_t file_id) {
  IncludeChain chain;
  // Every origin names a file read before it, so the walk ends.
  while (file_id < files.origins.size() && files.origins[file_id]) {
    const IncludedFrom from = *files.origins[file_id];
    if (from.file_id >= file_id || from.file_id >= files.paths.size()) break;
    chain.push_back({files.paths[from.file_id], from.line});
    file_id = from.file_id;
  }
  std::ranges::reverse(chain);
  return chain;
}

}  // namespace quendrile
