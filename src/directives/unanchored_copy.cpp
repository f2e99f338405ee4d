#include "directives/unanchored_copy.hpp"

#include "core/stack_guard.hpp"
#include "directives/include_tag.hpp"

namespace quendrile {
namespace {

// A copy's own position: it starts where the source does and ends there too.
void place_at_start(YamlNode& copy, const Span& span) {
  copy.span = span;
  copy.end_offset = span.offset;
  copy.end_line = span.line;
  copy.end_column = span.column;
}

YamlNode copy_here(const YamlNode& node, const AnchorIndex& index) {
  if (node.as_alias()) {
    if (const YamlNode* definition = index.definition_of(node)) return copy_unanchored(*definition, index);
  }
  YamlNode copy;
  if (const ScalarNode* scalar = node.as_scalar()) {
    copy.kind = *scalar;
  } else if (const SequenceNode* sequence = node.as_sequence()) {
    auto& items = copy.kind.emplace<SequenceNode>().items;
    items.reserve(sequence->items.size());
    for (const YamlNode& item : sequence->items) items.push_back(copy_unanchored(item, index));
  } else if (const MappingNode* mapping = node.as_mapping()) {
    auto& pairs = copy.kind.emplace<MappingNode>().pairs;
    pairs.reserve(mapping->pairs.size());
    for (const NodePair& pair : mapping->pairs) {
      YamlNode key = copy_unanchored(pair.key, index);
      pairs.push_back(NodePair{std::move(key), copy_unanchored(pair.value, index)});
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

YamlNode copy_unanchored(const YamlNode& node, const AnchorIndex& index) {
  return with_stack_guard([&] { return copy_here(node, index); });
}

}  // namespace quendrile
