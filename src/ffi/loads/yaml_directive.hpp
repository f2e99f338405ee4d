#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendrile::ffi {

// The version a text declares in its first %YAML directive.
struct YamlVersion {
  std::uint32_t major;
  std::uint32_t minor;

  friend bool operator==(const YamlVersion&, const YamlVersion&) = default;
};

// Finds the first %YAML directive among the leading blank, comment and
// directive lines of a UTF-8 text (one leading byte order mark skipped),
// without scanning the text as YAML: the first other line ends the search, so
// the cost does not grow with the document body. A malformed first %YAML line
// gives nothing. Touches no Python object.
std::optional<YamlVersion> scan_yaml_directive(std::string_view text);

}  // namespace quendrile::ffi
