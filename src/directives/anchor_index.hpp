#pragma once

#include <span>
#include <vector>

#include "core/hash.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Which node every alias of a syntax tree means: the most recent definition
// of its name that is complete before the alias, within its document. That
// is how YAML reads an alias and how the plain road decodes it, so every
// reader of the tree (load checks, conversions, expansions) agrees with the
// plain road even when a name is defined more than once. A definition is
// complete when its node ends: an alias inside its own anchor's node means
// an earlier definition of the name, or nothing, and no alias can lead back
// into the node that holds it. Below a node a directive produced, names are
// those of the included file alone (opens_anchor_scope).
//
// The index points into the trees it was built from; it must not outlive
// them or see them change.
class AnchorIndex {
 public:
  // The node the alias means; nullptr when its name has no definition before
  // it (or the node is no alias of an indexed tree).
  const YamlNode* definition_of(const YamlNode& alias) const;

  // Every anchored node, in the order of the anchors in the text.
  const std::vector<const YamlNode*>& definitions() const { return definitions_; }

  bool empty() const { return definitions_.empty(); }

 private:
  friend void index_anchors(const YamlNode& root, AnchorIndex& index);

  HashMap<const YamlNode*, const YamlNode*> bindings_;  // alias node to its definition
  std::vector<const YamlNode*> definitions_;
};

// The subtree of a node a directive produced came from another file (or from
// no file): it is a scope of its own, whose names mean nothing outside it and
// which sees no name of its includer, so an included file's anchors never
// replace the includer's. The node's own anchor is the directive's and is
// defined in the enclosing scope once the node ends. Every reader that binds
// aliases by name walks with this rule.
inline bool opens_anchor_scope(const YamlNode& node) { return node.source() != nullptr; }

// Adds one document's anchors and aliases to the index. Names do not carry
// over from one call to the next: each root is a document of its own.
void index_anchors(const YamlNode& root, AnchorIndex& index);

// The index of several documents, each indexed on its own.
AnchorIndex index_documents(std::span<const YamlNode> roots);

}  // namespace quendrile
