#pragma once

#include <cstdint>
#include <span>

#include "core/hash.hpp"
#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Bounds of alias expansion in syntax trees: aliases followed inside one
// another, and nodes copied per table build (per detach of an alias). A node
// beyond either becomes an empty node, silently.
inline constexpr std::uint32_t kMaxAliasNesting = 100;
inline constexpr std::uint32_t kExpansionNodeBudget = 1'000'000;

// For every anchored node of some documents, a self-contained copy with each
// alias inside replaced by a copy of what it means. Refers to the trees it
// was built from through its index; it must not outlive them.
class ExpandedAnchors {
 public:
  // The expansion of the definition the alias means, or nullptr.
  const YamlNode* expansion_for(const YamlNode& alias) const;
  const YamlNode* expansion_of(const YamlNode& definition) const;
  const AnchorIndex& index() const { return index_; }

 private:
  friend ExpandedAnchors build_expanded_anchors(std::span<const YamlNode> roots);

  AnchorIndex index_;
  HashMap<const YamlNode*, YamlNode> expansions_;  // definition to its copy
};

// Indexes each root as a document of its own, then expands every definition
// in the order of the anchors in the text, all under one node budget, so
// which expansions the budget cuts short never depends on hashing.
ExpandedAnchors build_expanded_anchors(std::span<const YamlNode> roots);

// The expanding copy of `node`: collections keep their span and tag (end at
// their start, block style, no anchor, comments or source); scalars and empty
// nodes are cloned whole; an alias becomes the expansion of its definition at
// depth + 1, or an empty node at its span when it has none.
YamlNode expand_anchor(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth,
                       std::uint32_t& budget);

// A plain copy for detaching an alias: every node keeps its span, tag,
// comments and style, ends at its start and loses anchor, directives and
// source (a `!secret` or `!env_var` source stays, so that the copy is
// written as the directive); aliases are followed like expand_anchor does,
// and one whose name has no definition becomes an empty node keeping its
// own properties.
YamlNode copy_unanchored(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth,
                         std::uint32_t& budget);

}  // namespace quendrile
