#pragma once

#include <string>
#include <string_view>

#include "directives/expand.hpp"
#include "fixture.hpp"

namespace quendrile::testing {

// A compact flow rendering of a tree for expectations: scalars as their
// text, null as ~, [a, b], {k: v}; aliases as *name.
std::string render(const YamlNode& node);

// One include-enabled load of `text` whose root file is `root_path` (or the
// default), with the include directory `include_dir`.
struct Load {
  InjectingFileSystem fs;
  IncludeContext context;
  std::expected<std::vector<YamlNode>, IncludeError> roots;

  Load(std::string include_dir, DirectiveSwitches switches, std::string_view text,
       std::optional<std::string> root_path = std::nullopt);
  // Renders the first document, or "error: <message>".
  std::string first() const;
};

}  // namespace quendrile::testing
