#pragma once

#include <expected>

#include "core/span.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// The document the validator reads when the load's own tree will not do:
// every alias replaced by a copy of what its anchor stood for, every merge
// key replaced by the pairs it merges and repeated keys collapsed, read under
// the load's reading mode. The load's tree is not changed.
// The copies aliases make are held to the load's alias budget, counted as a
// load counts them (nodes the document holds itself cost nothing); a
// document past it has no copy, and the error is the alias where it passes.
std::expected<YamlNode, Span> make_validation_copy(const YamlNode& document, ResolverMode mode);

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
