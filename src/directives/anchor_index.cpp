/*
 * Binds each alias of a syntax tree to the definition it means, in one walk in document order. The
 * walk records an anchored node on entry but makes its name known on exit, so an alias finds just
 * the definitions that ended before it. Each root gets a walk with an empty table of names, while
 * the results of several roots gather in one index.
 */
#include "directives/anchor_index.hpp"

#include <utility>

#include "core/stack_guard.hpp"

namespace quendrile {
namespace {

class Indexer {
 public:
  Indexer(HashMap<const YamlNode*, const YamlNode*>& bindings, std::vector<const YamlNode*>& definitions)
      : bindings_(bindings), definitions_(definitions) {}

  void visit(const YamlNode& node) {
    with_stack_guard([&] { visit_here(node); });
  }

 private:
  // In `[&a 1, &a [*a], *a]` the first alias binds to the scalar 1, the second to the inner
  // sequence.
  void visit_here(const YamlNode& node) {
    if (const AliasNode* alias = node.as_alias()) {
      // An alias whose name is not complete yet gets no entry, which definition_of turns into
      // nullptr.
      if (auto found = complete_.find(alias->name); found != complete_.end()) {
        bindings_.emplace(&node, found->second);
      }
      return;
    }
    if (node.anchor()) definitions_.push_back(&node);
    if (opens_anchor_scope(node)) {
      // Names defined below the directive's node are dropped when the enclosing table comes back.
      StringMap<const YamlNode*> enclosing = std::exchange(complete_, {});
      visit_children(node);
      complete_ = std::move(enclosing);
    } else {
      visit_children(node);
    }
    // Only now is the definition complete: aliases inside it came too early.
    if (node.anchor()) complete_.insert_or_assign(*node.anchor(), &node);
  }

  void visit_children(const YamlNode& node) {
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& item : sequence->items) visit(item);
    } else if (const MappingNode* mapping = node.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        visit(pair.key);
        visit(pair.value);
      }
    }
  }

  HashMap<const YamlNode*, const YamlNode*>& bindings_;
  std::vector<const YamlNode*>& definitions_;
  StringMap<const YamlNode*> complete_;  // name to its latest complete definition
};

}  // namespace

const YamlNode* AnchorIndex::definition_of(const YamlNode& alias) const {
  auto found = bindings_.find(&alias);
  return found == bindings_.end() ? nullptr : found->second;
}

void index_anchors(const YamlNode& root, AnchorIndex& index) {
  Indexer(index.bindings_, index.definitions_).visit(root);
}

AnchorIndex index_documents(std::span<const YamlNode> roots) {
  AnchorIndex index;
  for (const YamlNode& root : roots) index_anchors(root, index);
  return index;
}

}  // namespace quendrile
