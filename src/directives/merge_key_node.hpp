#pragma once

#include "roundtrip/ast.hpp"

namespace quendrile {

// A mapping key that merges its value into the mapping: one tagged "!!merge"
// or "tag:yaml.org,2002:merge" (whatever its kind), or an untagged plain "<<".
inline bool is_merge_key_node(const YamlNode& key) {
  if (key.tag) return *key.tag == "!!merge" || *key.tag == "tag:yaml.org,2002:merge";
  const ScalarNode* scalar = key.as_scalar();
  return scalar != nullptr && scalar->style == ScalarStyle::Plain && scalar->text == "<<";
}

}  // namespace quendrile
