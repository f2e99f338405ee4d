#pragma once

#include <optional>
#include <string>

#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// A mapping key that merges its value into the mapping: one tagged "!!merge"
// or "tag:yaml.org,2002:merge" (whatever its kind), or an untagged plain "<<".
// `tag` is the key's tag as read (through the document's %TAG handles).
inline bool is_merge_key_node(const YamlNode& key, const std::optional<std::string>& tag) {
  if (tag) return *tag == "!!merge" || *tag == "tag:yaml.org,2002:merge";
  const ScalarNode* scalar = key.as_scalar();
  return scalar != nullptr && scalar->style == ScalarStyle::Plain && scalar->text == "<<";
}

inline bool is_merge_key_node(const YamlNode& key) { return is_merge_key_node(key, key.tag()); }

}  // namespace quendrile
