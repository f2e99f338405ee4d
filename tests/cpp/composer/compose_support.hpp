#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "roundtrip/composer.hpp"

namespace quendrile::testing {

// The roots of a text composed by compose_with_comments; fails the test on
// an error.
std::vector<YamlNode> compose_ok(std::string_view yaml);
// The first root.
YamlNode compose_one(std::string_view yaml);
// The message and 0-based "line:column" of a failure; empty on success.
std::string compose_error(std::string_view yaml);

// The roots as the YAML test suite's event lines (+STR ... -STR), tags
// expanded through "!!" and each document's %TAG directives. Document ends
// are written as "-DOC": a tree does not record a "..." marker.
std::string suite_events(const std::vector<YamlNode>& roots);

}  // namespace quendrile::testing
