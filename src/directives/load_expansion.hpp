#pragma once

#include <optional>
#include <span>

#include "core/hash.hpp"
#include "core/span.hpp"
#include "decode/anchors.hpp"
#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

// One alias budget for a whole load with directives: the copies the text
// and every file it reads make together, counted as the plain decoder
// counts one text's, so that neither many includes of a file near the
// budget nor aliases of included content (a chain of anchored includes)
// build more than a single text may. An alias copies what its definition
// expands to, included content and earlier copies inside it counted in; a
// secret copies its value at every use.
namespace quendrile {

// Whether copies of this cost pass the budget.
bool exceeds_alias_budget(const CopyCost& copied);

// What a copy of a tree without aliases costs: each node, and the bytes of
// its text and tag.
CopyCost copy_cost_of(const YamlNode& tree);

// What copies of subtrees cost with every alias inside replaced by what it
// means (copy_unanchored's copies), measured before they are made, so that a
// copy past the budget is refused before it costs memory. Each definition
// met through an alias is measured once, so a bomb costs its text's size to
// measure. Saturates.
class ExpandedCopyCost {
 public:
  explicit ExpandedCopyCost(const AnchorIndex& index) : index_(index) {}

  CopyCost of(const YamlNode& node);

 private:
  CopyCost measure(const YamlNode& node);
  CopyCost definition_cost(const YamlNode& definition);

  const AnchorIndex& index_;
  HashMap<const YamlNode*, CopyCost> definitions_;
};

// Where each directive of the load stands, by the source record of the node
// that replaced it (those records do not move with their nodes).
using DirectiveSpans = HashMap<const IncludeSource*, Span>;

// Where the load's copies pass the budget, or nothing; an alias and a
// secret's value (at its directive) are the copiers. The place is the
// copier itself when the content holding it (one file's, with what it
// includes) alone passes the budget; otherwise it is the directive through
// which the copies that tipped the innermost content that does pass it
// came. Each document is walked in order, names bound by `index`.
std::optional<Span> find_load_expansion_overflow(std::span<const YamlNode> roots, const AnchorIndex& index,
                                                 const DirectiveSpans& directives);

}  // namespace quendrile
