#include "core/stack_guard.hpp"
#include "roundtrip/emit/emit.hpp"

// Pieces of text for the splice writer (docs/writeback.md): a node, an entry
// or a root written where loaded text stands, with the comments around it
// left to the source.
namespace quendrile {

void NodeEmitter::emit_node_in_place(const YamlNode& node, std::uint32_t b, BlockParent parent, bool flow, bool key) {
  flow_depth_ = flow ? 1 : 0;
  in_key_ = key;
  emit_properties(node);
  const std::size_t after_properties = out_.size();
  emit_node(node, b, parent);
  // A node written as nothing after its tag or anchor leaves no space at the
  // end of its line.
  if (!flow && out_.size() == after_properties && out_.ends_with(' ')) out_.pop_back();
  flow_depth_ = 0;
  in_key_ = false;
}

void NodeEmitter::emit_pair_in_place(const NodePair& pair, std::uint32_t n) {
  // A later entry's rules apply (k > 0): the explicit form for a tagged
  // synthetic key, as among its siblings. The writer keeps the foot of its
  // value, if emptied, where it stands.
  foot_left_to_source_ = &pair.value;
  with_stack_guard([&] { emit_block_entry(pair, 1, false, n, BlockParent{n, std::nullopt}); });
  foot_left_to_source_ = nullptr;
}

void NodeEmitter::emit_item_in_place(const YamlNode& item, std::uint32_t n) {
  foot_left_to_source_ = &item;
  with_stack_guard([&] { emit_sequence_item(item, n, BlockParent{n, std::nullopt}); });
  foot_left_to_source_ = nullptr;
}

void NodeEmitter::emit_new_pair(const NodePair& pair, std::uint32_t n) {
  emit_entry_lead(pair.key, n, false);
  emit_pair_in_place(pair, n);
}

void NodeEmitter::emit_new_item(const YamlNode& item, std::uint32_t n) {
  emit_entry_lead(item, n, true);
  emit_item_in_place(item, n);
}

}  // namespace quendrile
