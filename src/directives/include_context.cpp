#include "directives/include_context.hpp"

#include <utility>

#include "directives/byte_path.hpp"

namespace quendrile {

IncludeContext include_context_new(FileSystem& file_system, std::string include_dir, DirectiveSwitches switches) {
  if (include_dir.empty()) include_dir = ".";
  IncludeContext context;
  context.file_system = &file_system;
  context.include_dir = std::move(include_dir);
  context.switches = switches;
  if (auto canonical = file_system.canonicalize(context.include_dir)) {
    context.confinement_root = std::move(*canonical);
  } else if (std::string lexical = path::normalize_path_lexically(context.include_dir); !lexical.empty()) {
    // A relative root never contains the absolute paths it is compared with,
    // so a missing relative include directory refuses everything as well.
    context.confinement_root = std::move(lexical);
  }
  return context;
}

std::uint32_t register_file(IncludeContext& context, std::string path, std::string text, bool canonical) {
  context.files.push_back(std::move(path));
  context.texts.push_back(std::move(text));
  context.canonical.push_back(canonical);
  return static_cast<std::uint32_t>(context.files.size() - 1);
}

std::string file_path_of(const IncludeContext& context, std::uint32_t file_id) {
  return file_id < context.files.size() ? context.files[file_id] : context.include_dir;
}

bool is_confined(const IncludeContext& context, std::string_view path) {
  return context.confinement_root && path::lies_inside(path, *context.confinement_root);
}

FileTable include_context_into_files(IncludeContext&& context) {
  return FileTable{std::move(context.files), std::move(context.texts)};
}

}  // namespace quendrile
