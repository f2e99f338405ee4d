#pragma once

#include <cstdint>
#include <memory>

#include "resolver/resolve.hpp"
#include "roundtrip/ast.hpp"

namespace quendrile {

// Nodes copied through aliases, and the bytes of their texts, that one
// validation copy may hold; nodes past either budget become empty nodes.
// Nodes the document holds itself cost nothing: only alias copies can grow a
// document beyond its text.
inline constexpr std::uint32_t kCopyNodeBudget = 1'000'000;
inline constexpr std::uint64_t kCopyTextBudget = std::uint64_t{256} << 20;

// The document the validator reads: the load's document with every alias
// replaced by a copy of what its anchor stood for and every merge key
// replaced by the pairs it merges, read under the load's reading mode. The
// load's own tree is never changed; when it holds no alias and no merge key
// it is validated as it stands, without a copy.
class ValidationCopy {
 public:
  ValidationCopy(const YamlNode& document, ResolverMode mode);

  const YamlNode& root() const { return *root_; }
  bool is_copy() const { return owned_ != nullptr; }

 private:
  std::unique_ptr<YamlNode> owned_;
  const YamlNode* root_;
};

// Copies a document with its aliases expanded, as the loaders expand them:
// an alias stands for the most recent definition of its anchor before it,
// as that definition read where it stood (its own aliases expanded from the
// anchors defined before it). An alias without a definition becomes an empty
// node at its position.
YamlNode expand_aliases(const YamlNode& document);

// Rewrites every mapping holding merge keys ("<<" plain and untagged, or a
// key tagged "!!merge" or "tag:yaml.org,2002:merge"), children first:
// explicit pairs keep their place, then each merge key's sources add the
// pairs whose keys are not present yet (a key repeated inside one source
// keeps its first place and its last value, as the loaders read it); what
// cannot be merged (scalars, the rests of lists) stays under a plain "<<".
void apply_merge_keys(YamlNode& document, ResolverMode mode);

bool is_merge_key(const YamlNode& key);

}  // namespace quendrile
