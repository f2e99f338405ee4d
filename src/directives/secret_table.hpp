#pragma once

#include "core/hash.hpp"
#include "decode/anchors.hpp"
#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// A secret's value as the file holds it, and what a copy of it costs (its
// aliases expanded against the file's own anchors): every use is charged to
// the load's alias budget before the value is copied, and only used values
// are ever copied.
struct StoredSecret {
  const YamlNode* value;  // in the table's document
  CopyCost cost;
};

// The secrets of one secrets.yaml: name (the key's text) to its value in the
// file's document, which the table keeps. Missing, unreadable and outside
// files have an empty table. Kept behind a pointer, never changed once read:
// the values and the index point into `document`.
struct SecretTable {
  YamlNode document;  // the file's first document (empty when it has none)
  AnchorIndex anchors;
  StringMap<StoredSecret> secrets;
};

// A use charged to the budget whose value is not copied yet: the slot is
// the directive's node, where the use's placeholder now stands.
struct PendingSecretCopy {
  YamlNode* slot;
  const StoredSecret* secret;
  const SecretTable* table;
};

}  // namespace quendrile
