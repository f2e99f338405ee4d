#pragma once

#include <cstdint>

#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Nodes copied through aliases, and the bytes of their texts, that one
// validation copy may hold; nodes past either budget become empty nodes.
// Nodes the document holds itself cost nothing: only alias copies can grow a
// document beyond its text.
inline constexpr std::uint32_t kCopyNodeBudget = 1'000'000;
inline constexpr std::uint64_t kCopyTextBudget = std::uint64_t{256} << 20;

// The document the validator reads when the load's own tree will not do:
// every alias replaced by a copy of what its anchor stood for, every merge
// key replaced by the pairs it merges and repeated keys collapsed, read under
// the load's reading mode.
// The load's tree is not changed.
YamlNode make_validation_copy(const YamlNode& document, ResolverMode mode);

// Collapses every mapping's repeated keys (keys Python finds equal once
// loaded) into one pair, as the returned dict holds them: the first key at
// the first place, the last value.
void collapse_repeated_keys(YamlNode& document, ResolverMode mode);
// Whether some mapping of the tree repeats a key in that sense; aliases are
// not followed (an alias key sends the walk to the copy anyway).
bool has_repeated_keys(const YamlNode& document, ResolverMode mode);

// Whether the validator can read a node as it stands: it is no alias, and as
// a mapping it has no merge key and no alias as a key.
bool reads_as_copied(const YamlNode& node);
// The same for a node and everything under it.
bool subtree_reads_as_copied(const YamlNode& node);

// Copies a document with its aliases expanded, as the loaders expand them:
// an alias stands for the most recent definition of its anchor before it,
// as that definition read where it stood (its own aliases expanded from the
// anchors defined before it), within its anchor scope (opens_anchor_scope). An
// alias without a definition becomes an empty node at its position.
YamlNode expand_aliases(const YamlNode& document);

// Rewrites every mapping holding merge keys ("<<" plain and untagged, or a
// key tagged "!!merge" or "tag:yaml.org,2002:merge"), children first:
// explicit pairs keep their place, then each merge key's sources add the
// pairs whose keys are not present yet (a key repeated inside one source
// keeps its first place and its last value, as the loaders read it); what
// cannot be merged (scalars, the rests of lists) stays under a plain "<<".
void apply_merge_keys(YamlNode& document, ResolverMode mode);

inline bool is_merge_key(const YamlNode& key) {
  if (key.tag()) return *key.tag() == "!!merge" || *key.tag() == "tag:yaml.org,2002:merge";
  const ScalarNode* scalar = key.as_scalar();
  return scalar != nullptr && scalar->style == ScalarStyle::Plain && scalar->text == "<<";
}

}  // namespace quendrile
