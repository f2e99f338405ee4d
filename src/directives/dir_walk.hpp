#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directives/confinement.hpp"
#include "directives/include_context.hpp"

namespace quendrile {

// One file found by a directory walk.
struct DirIncludeFile {
  std::string stem;    // the name up to its last ".", invalid UTF-8 replaced
  std::string path;     // where the walk found it; opened by a confined walk when read
};

// Raw bytes, a shorter common prefix first: "B.yaml" < "a.yaml" < "ab.yaml".
bool compare_dir_entry_names(std::string_view a, std::string_view b);

// Whether a directory entry is a YAML file a walk takes: extension exactly
// "yaml" or "yml", and not "secrets.yaml" while secrets are on.
bool is_included_yaml_name(std::string_view name, bool secrets_on);

// A directory to list as the confined walk found it: open, or nothing to
// list when it is missing or no directory. Any other reason it did not open
// (no permission, ...) is a failure that names the directory, as a failure
// to list it does.
std::expected<std::optional<OpenEntry>, IncludeError> directory_to_list(ConfinedPath found,
                                                                        const IncludeChain& chain);

// The YAML files of `dir`, depth first: each directory's own files in name
// order, then each subdirectory (with the recursive switch) in name order.
// Names beginning with "." are skipped; every path kept is confined; a
// directory reached twice (through links) is walked once. `dir` is an open
// directory found by a confined walk; every listing reads the descriptor
// that was opened. `directive` and `chain` serve the error records.
std::expected<std::vector<DirIncludeFile>, IncludeError> walk_include_dir(IncludeContext& context, OpenEntry dir,
                                                                          const Span& directive,
                                                                          const IncludeChain& chain);

}  // namespace quendrile
