#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "roundtrip/compose/composer.hpp"

namespace quendrile::testing {

// The roots of a text composed by compose_with_comments; fails the test on
// an error.
std::vector<YamlNode> compose_ok(std::string_view yaml);
// The first root.
YamlNode compose_one(std::string_view yaml);
// The message and 0-based "line:column" of a failure; empty on success.
std::string compose_error(std::string_view yaml);

// The node at a path of '/'-separated steps from `root`: a number indexes a
// sequence, a text names the value of the mapping entry whose scalar key
// has that text, and "?text" that key itself. The empty path is the root.
const YamlNode& node_at(const YamlNode& root, std::string_view path);

// The comment fields of a node in one line, empty fields left out:
// «blank=1 head=[a, b*] inline=c spaces=2 before pad=1 foot=[f]», where "*"
// marks a head line below the introducer and "before" inline_before_value.
std::string comment_fields(const YamlNode& node);

// The roots as the YAML test suite's event lines (+STR ... -STR), tags
// expanded through "!!" and each document's %TAG directives. Document ends
// are written as "-DOC": a tree does not record a "..." marker.
std::string suite_events(const std::vector<YamlNode>& roots);

}  // namespace quendrile::testing
