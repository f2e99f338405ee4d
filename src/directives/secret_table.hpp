#pragma once

#include "core/hash.hpp"
#include "decode/anchors.hpp"
#include "roundtrip/ast.hpp"

namespace quendrile {

// A secret's value, and what each use of it copies: every use is charged
// to the load's alias budget before the value is copied.
struct StoredSecret {
  YamlNode value;
  CopyCost cost;
};

// The secrets of one secrets.yaml: name (the key's text) to a copy of the
// value. Missing, unreadable and outside files have an empty table.
using SecretTable = StringMap<StoredSecret>;

}  // namespace quendrile
