#pragma once

#include "core/hash.hpp"
#include "roundtrip/ast.hpp"

namespace quendrile {

// The secrets of one secrets.yaml: name (the key's text) to a copy of the
// value. Missing, unreadable and outside files have an empty table.
using SecretTable = StringMap<YamlNode>;

}  // namespace quendrile
