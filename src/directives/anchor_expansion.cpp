/*
 * Copies trees with each defined alias replaced by the content of its definition. expand_anchor
 * and copy_unanchored wrap expand_here and copy_here in a stack guard, and the recursion goes back
 * through these wrappers, so every level is guarded. A node budget passed by reference is shared
 * by the whole recursion and bounds the size of the result. build_expanded_anchors expands each
 * definition once and keeps the results by node address for lookup.
 */
#include "directives/anchor_expansion.hpp"

#include "core/stack_guard.hpp"
#include "directives/include_tag.hpp"

namespace quendrile {
namespace {

// Testing for a zero budget before each decrement keeps the unsigned count from wrapping. A depth
// equal to kMaxAliasNesting is still allowed.
bool over_limits(std::uint32_t depth, std::uint32_t budget) { return depth > kMaxAliasNesting || budget == 0; }

// A copy's own position: it starts where the source does and ends there too.
void place_at_start(YamlNode& copy, const Span& span) {
  copy.span = span;
  copy.end_offset = span.offset;
  copy.end_line = span.line;
  copy.end_column = span.column;
}

// Past the limits a node becomes an empty one instead of an error, so collections keep their
// length. With a budget of 3, [*a, *a] over a scalar spends one on the sequence, one on the first
// alias and one on its scalar, and the second item comes out empty.
YamlNode expand_here(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth, std::uint32_t& budget) {
  if (over_limits(depth, budget)) return empty_node_at(node.span);
  --budget;
  if (node.as_alias()) {
    const YamlNode* definition = index.definition_of(node);
    if (definition == nullptr) return empty_node_at(node.span);
    // Depth grows only here, so it limits aliases reached through aliases and not the nesting of
    // collections.
    return expand_anchor(*definition, index, depth + 1, budget);
  }
  if (node.as_scalar() || node.is_null()) return clone_yaml_node(node);
  YamlNode copy;
  if (const SequenceNode* sequence = node.as_sequence()) {
    auto& items = copy.kind.emplace<SequenceNode>().items;
    items.reserve(sequence->items.size());
    for (const YamlNode& item : sequence->items) items.push_back(expand_anchor(item, index, depth, budget));
  } else if (const MappingNode* mapping = node.as_mapping()) {
    auto& pairs = copy.kind.emplace<MappingNode>().pairs;
    pairs.reserve(mapping->pairs.size());
    for (const NodePair& pair : mapping->pairs) {
      YamlNode key = expand_anchor(pair.key, index, depth, budget);
      pairs.push_back(NodePair{std::move(key), expand_anchor(pair.value, index, depth, budget)});
    }
  }
  place_at_start(copy, node.span);
  copy.set_tag(node.tag());
  return copy;
}

// Unlike expand_here, this also carries over comments and style, while the anchor is left behind.
// An alias with a definition yields the definition's copy, with that node's position and comments
// and not the alias's own. An alias without one falls through and keeps its tag, comments and
// style on a node of default kind.
YamlNode copy_here(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth, std::uint32_t& budget) {
  if (over_limits(depth, budget)) return empty_node_at(node.span);
  --budget;
  if (node.as_alias()) {
    if (const YamlNode* definition = index.definition_of(node)) {
      return copy_unanchored(*definition, index, depth + 1, budget);
    }
  }
  YamlNode copy;
  if (const ScalarNode* scalar = node.as_scalar()) {
    copy.kind = *scalar;
  } else if (const SequenceNode* sequence = node.as_sequence()) {
    auto& items = copy.kind.emplace<SequenceNode>().items;
    items.reserve(sequence->items.size());
    for (const YamlNode& item : sequence->items) items.push_back(copy_unanchored(item, index, depth, budget));
  } else if (const MappingNode* mapping = node.as_mapping()) {
    auto& pairs = copy.kind.emplace<MappingNode>().pairs;
    pairs.reserve(mapping->pairs.size());
    for (const NodePair& pair : mapping->pairs) {
      YamlNode key = copy_unanchored(pair.key, index, depth, budget);
      pairs.push_back(NodePair{std::move(key), copy_unanchored(pair.value, index, depth, budget)});
    }
  }
  place_at_start(copy, node.span);
  copy.set_tag(node.tag());
  copy.comments = clone_comments(node.comments);
  copy.style = node.style;
  // A secret or an environment variable (or a file holding nothing but one)
  // stays its directive in the copy, so that its value is never written out.
  if (node.source() && is_clear_text_value_tag(value_source(*node.source()).tag)) {
    copy.edit_properties().source = std::make_unique<IncludeSource>(*node.source());
  }
  return copy;
}

}  // namespace

// Null means either that the alias has no definition or that the definition has no entry in the
// table.
const YamlNode* ExpandedAnchors::expansion_for(const YamlNode& alias) const {
  const YamlNode* definition = index_.definition_of(alias);
  return definition == nullptr ? nullptr : expansion_of(*definition);
}

const YamlNode* ExpandedAnchors::expansion_of(const YamlNode& definition) const {
  auto found = expansions_.find(&definition);
  return found == expansions_.end() ? nullptr : &found->second;
}

// The table is keyed by the addresses of nodes in roots, so those trees must stay in place while
// it is used.
ExpandedAnchors build_expanded_anchors(std::span<const YamlNode> roots) {
  ExpandedAnchors table;
  table.index_ = index_documents(roots);
  // One budget serves all the definitions, so once it is spent the remaining ones expand to empty
  // nodes.
  std::uint32_t budget = kExpansionNodeBudget;
  table.expansions_.reserve(table.index_.definitions().size());
  for (const YamlNode* definition : table.index_.definitions()) {
    table.expansions_.emplace(definition, expand_anchor(*definition, table.index_, 0, budget));
  }
  return table;
}

YamlNode expand_anchor(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth, std::uint32_t& budget) {
  return with_stack_guard([&] { return expand_here(node, index, depth, budget); });
}

YamlNode copy_unanchored(const YamlNode& node, const AnchorIndex& index, std::uint32_t depth,
                         std::uint32_t& budget) {
  return with_stack_guard([&] { return copy_here(node, index, depth, budget); });
}

}  // namespace quendrile
