#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "directives/file_system.hpp"
#include "directives/include_error.hpp"
#include "directives/secret_table.hpp"

namespace quendrile {

// The switches a load sets on its context.
struct DirectiveSwitches {
  bool includes = false;
  bool secrets = false;
  bool env_var = false;
  bool recursive = false;
  bool secret_warn = false;
  bool env_var_warn = false;
};

// The state of one include-enabled load. File ids index `files` and
// `texts`: 0 is the text being loaded, then every included file and every
// secrets.yaml in the order they were read. Both lists only grow.
struct IncludeContext {
  FileSystem* file_system = nullptr;
  std::string include_dir;  // as the caller gave it ("" taken as ".")
  // The canonical include directory; absent when it could not be
  // canonicalised to anything, and then every path is refused (a root with
  // no components would contain every path).
  std::optional<std::string> confinement_root;
  std::vector<std::string> files;
  std::vector<std::string> texts;
  // Whether each path is canonical (an included file found on disk): then its
  // directory needs no canonicalising again.
  std::vector<bool> canonical;
  std::uint32_t files_read = 0;  // included files attempted; root and secrets files not counted
  StringMap<SecretTable> secrets_cache;  // by candidate path, found or not
  std::vector<std::string> warnings;
  std::vector<UnresolvedReference> missing_secrets;
  std::vector<UnresolvedReference> missing_env_vars;
  DirectiveSwitches switches;
};

inline constexpr std::size_t kMaxIncludeDepth = 50;
inline constexpr std::uint32_t kMaxIncludedFiles = 10000;

IncludeContext include_context_new(FileSystem& file_system, std::string include_dir, DirectiveSwitches switches);

std::uint32_t register_file(IncludeContext& context, std::string path, std::string text, bool canonical = false);

// The path of a registered file, or the include directory for an id beyond
// the table.
std::string file_path_of(const IncludeContext& context, std::uint32_t file_id);

// Whether `path` lies inside the confinement root (never, without one).
bool is_confined(const IncludeContext& context, std::string_view path);

struct FileTable {
  std::vector<std::string> files;
  std::vector<std::string> texts;
};

// The file table, taken out of a context that is done with.
FileTable include_context_into_files(IncludeContext&& context);

}  // namespace quendrile
