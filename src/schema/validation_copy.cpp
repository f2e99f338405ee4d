#include "schema/validation_copy.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "core/hash.hpp"
#include "directives/anchor_index.hpp"
#include "directives/load_expansion.hpp"

namespace quendrile {
namespace {

// A node without its children; a collection gets room for exactly its
// children, so that they can be built in place at addresses that stay put.
YamlNode shallow_copy(const YamlNode& source) {
  YamlNode copy = empty_node_at(source.span);
  copy.set_tag(source.tag());
  copy.style = source.style;
  if (const ScalarNode* scalar = source.as_scalar()) {
    copy.kind = *scalar;
  } else if (const SequenceNode* sequence = source.as_sequence()) {
    SequenceNode items;
    items.items.reserve(sequence->items.size());
    copy.kind = std::move(items);
  } else if (const MappingNode* mapping = source.as_mapping()) {
    MappingNode pairs;
    pairs.pairs.reserve(mapping->pairs.size());
    copy.kind = std::move(pairs);
  }
  return copy;
}

std::size_t child_steps(const YamlNode& node) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items.size();
  if (const MappingNode* mapping = node.as_mapping()) return 2 * mapping->pairs.size();
  return 0;
}

// The child slot of `parent` (built by shallow_copy) for step `step`: an item,
// or for mappings a pair's key (even steps, the pair made there) and value.
YamlNode& child_slot(YamlNode& parent, std::size_t step) {
  if (SequenceNode* sequence = parent.as_sequence()) return sequence->items.emplace_back();
  NodeList<NodePair>& pairs = parent.as_mapping()->pairs;
  if (step % 2 == 0) return pairs.emplace_back().key;
  return pairs.back().value;
}

const YamlNode& source_child(const YamlNode& parent, std::size_t step) {
  if (const SequenceNode* sequence = parent.as_sequence()) return sequence->items[step];
  const NodePair& pair = parent.as_mapping()->pairs[step / 2];
  return step % 2 == 0 ? pair.key : pair.value;
}

// Copies an already expanded node into `slot`.
void copy_expanded(const YamlNode& source, YamlNode& slot) {
  struct Frame {
    const YamlNode* source;
    YamlNode* copy;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const auto place = [&](const YamlNode& from, YamlNode& into) {
    into = shallow_copy(from);
    if (child_steps(from) != 0) stack.push_back({&from, &into, 0});
  };
  place(source, slot);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == child_steps(*frame.source)) {
      stack.pop_back();
      continue;
    }
    const std::size_t step = frame.next++;
    const YamlNode& from = source_child(*frame.source, step);
    YamlNode& into = child_slot(*frame.copy, step);
    place(from, into);
  }
}

// Copies a document with its aliases expanded, as the loaders expand them:
// an alias stands for the most recent definition of its anchor before it,
// as that definition read where it stood (its own aliases expanded from the
// anchors defined before it), within its anchor scope (opens_anchor_scope). An
// alias without a definition becomes an empty node at its position. The copy
// is whole: the caller has measured it.
YamlNode expand_aliases(const YamlNode& document) {
  // Anchor name to the expanded copy of its most recent finished definition,
  // in the innermost anchor scope; the names of the scopes around it wait on
  // `enclosing` until its node is finished.
  StringMap<const YamlNode*> anchors;
  std::vector<StringMap<const YamlNode*>> enclosing;
  struct Frame {
    const YamlNode* source;
    YamlNode* copy;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const auto define = [&](const YamlNode& source, const YamlNode& copy) {
    if (source.anchor()) anchors.insert_or_assign(*source.anchor(), &copy);
  };
  const auto place = [&](const YamlNode& from, YamlNode& into) {
    if (const AliasNode* alias = from.as_alias()) {
      const auto found = anchors.find(alias->name);
      if (found == anchors.end()) {
        into = empty_node_at(from.span);
        into.set_tag(from.tag());
      } else {
        copy_expanded(*found->second, into);
        into.span = from.span;
      }
      return;
    }
    into = shallow_copy(from);
    if (child_steps(from) != 0) {
      if (opens_anchor_scope(from)) enclosing.push_back(std::exchange(anchors, {}));
      stack.push_back({&from, &into, 0});
    } else {
      define(from, into);
    }
  };

  YamlNode root;
  place(document, root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == child_steps(*frame.source)) {
      if (opens_anchor_scope(*frame.source)) {
        anchors = std::move(enclosing.back());
        enclosing.pop_back();
      }
      define(*frame.source, *frame.copy);  // an anchor counts once its node is complete
      stack.pop_back();
      continue;
    }
    const std::size_t step = frame.next++;
    const YamlNode& from = source_child(*frame.source, step);
    YamlNode& into = child_slot(*frame.copy, step);
    place(from, into);
  }
  return root;
}

}  // namespace

std::expected<YamlNode, Span> make_validation_copy(const YamlNode& document, ResolverMode mode) {
  // The copy may hold what a load may expand, no more: measured first, so
  // that a bomb costs no memory and nothing past the budget is judged.
  const std::span<const YamlNode> documents(&document, 1);
  if (std::optional<Span> overflow = find_load_expansion_overflow(documents, index_documents(documents), {})) {
    return std::unexpected(*overflow);
  }
  YamlNode copy = expand_aliases(document);
  apply_merge_keys(copy, mode);
  collapse_repeated_keys(copy, mode);
  return copy;
}

bool reads_as_copied(const YamlNode& node) {
  if (node.as_alias() != nullptr) return false;
  if (const MappingNode* mapping = node.as_mapping()) {
    for (const NodePair& pair : mapping->pairs) {
      if (is_merge_key(pair.key) || pair.key.as_alias() != nullptr) return false;
    }
  }
  return true;
}

bool subtree_reads_as_copied(const YamlNode& node) {
  std::vector<const YamlNode*> work{&node};
  while (!work.empty()) {
    const YamlNode& at = *work.back();
    work.pop_back();
    if (!reads_as_copied(at)) return false;
    if (const SequenceNode* sequence = at.as_sequence()) {
      for (const YamlNode& item : sequence->items) work.push_back(&item);
    } else if (const MappingNode* mapping = at.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    }
  }
  return true;
}

}  // namespace quendrile
