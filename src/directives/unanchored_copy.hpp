#pragma once

#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// A plain copy of a node with every alias inside replaced by a copy of what
// it means (detaching an alias, a secret's value): every node keeps its span,
// tag, comments and style, ends at its start and loses anchor, directives and
// source (a `!secret` or `!env_var` source stays, so that the copy is written
// as the directive); an alias whose name has no definition becomes an empty
// node keeping its own properties. The copy is whole, however large: callers
// measure it first (ExpandedCopyCost) and refuse what passes the alias budget.
// No alias leads back into the node holding it, so the copy ends.
YamlNode copy_unanchored(const YamlNode& node, const AnchorIndex& index);

}  // namespace quendrile
