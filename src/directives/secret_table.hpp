#pragma once

#include <memory>

#include "core/hash.hpp"
#include "decode/anchors.hpp"
#include "roundtrip/tree/ast.hpp"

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

// A use charged to the budget whose value is not copied yet: the slot is
// the directive's node, where the use's placeholder now stands. The value
// stays put: tables are kept behind pointers and never change once read.
struct PendingSecretCopy {
  YamlNode* slot;
  const StoredSecret* secret;
};

}  // namespace quendrile
