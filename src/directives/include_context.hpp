#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "files/confined_walk.hpp"
#include "files/file_system.hpp"
#include "directives/include_error.hpp"
#include "directives/load_expansion.hpp"
#include "directives/secret_table.hpp"

namespace quendrile {

inline constexpr std::size_t kMaxIncludeDepth = 50;
// Included text one load may read, all files together.
inline constexpr std::uint64_t kDefaultIncludedBytesLimit = std::uint64_t{256} << 20;
inline constexpr std::uint32_t kMaxIncludedFiles = 10000;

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
  // The include directory, open: every path below it is walked from there.
  ConfinedRoot root;
  // The canonical directory that relative includes of the root text start
  // from (the root path's directory, or the include directory).
  std::string root_base;
  std::vector<std::string> files;
  std::vector<std::string> texts;
  std::vector<std::optional<IncludedFrom>> origins;
  std::uint32_t files_read = 0;  // included files attempted; root and secrets files not counted
  std::uint64_t included_bytes = 0;  // text of the included files read so far
  std::uint64_t included_bytes_limit = kDefaultIncludedBytesLimit;
  StringMap<std::unique_ptr<const SecretTable>> secrets_cache;  // by candidate path, found or not
  std::vector<std::string> warnings;
  std::vector<UnresolvedReference> missing_secrets;
  std::vector<UnresolvedReference> missing_env_vars;
  DirectiveSwitches switches;
  // Where the directives stand whose nodes replaced them: the load's alias
  // budget names one when the copies that passed it came through it.
  DirectiveSpans directive_spans;
  // What the secrets used so far copied: charged to the alias budget as each
  // use is resolved. The copies are made once the document holding the uses
  // is expanded, so that uses past the budget fail before any is made.
  CopyCost secret_copies;
  std::vector<PendingSecretCopy> pending_secret_copies;
};

IncludeContext include_context_new(FileSystem& file_system, std::string include_dir, DirectiveSwitches switches);

// `origin` is the directive that included the file; none for the text
// itself and for a secrets.yaml.
std::uint32_t register_file(IncludeContext& context, std::string path, std::string text,
                            std::optional<IncludedFrom> origin = std::nullopt);

// The path of a registered file, or the include directory for an id beyond
// the table.
std::string file_path_of(const IncludeContext& context, std::uint32_t file_id);

// Whether `path` lies inside the confinement root (never, without one).
bool is_confined(const IncludeContext& context, std::string_view path);

struct FileTable {
  std::vector<std::string> files;
  std::vector<std::string> texts;
  std::vector<std::optional<IncludedFrom>> origins;
  IncludeRoot include_root;  // the include directory, as the load read it
};

// The file table, taken out of a context that is done with.
FileTable include_context_into_files(IncludeContext&& context);

// The names its errors give the files of `table`.
inline LoadFileNames file_names_of(const FileTable& table) { return {table.files, table.origins}; }

}  // namespace quendrile
