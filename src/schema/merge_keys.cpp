// Merge keys on the validation copy, so that the validator sees the mappings
// that loads returns.

#include <optional>
#include <string>
#include <vector>

#include "core/hash.hpp"
#include "schema/node_value.hpp"
#include "schema/validation_copy.hpp"

namespace quendrile {
namespace {

struct MergeState {
  std::vector<NodePair>& pairs;  // the mapping being rebuilt
  StringSet& seen;               // identity texts of the keys it holds
  ResolverMode mode;
};

// Adds a source mapping's pairs whose keys the mapping does not hold yet. A
// key repeated inside the source keeps its first place and its last value.
void merge_mapping(NodeList<NodePair> source, MergeState& state) {
  StringMap<std::size_t> local;
  std::vector<std::string> texts;
  std::vector<NodePair> collapsed;
  collapsed.reserve(source.size());
  for (NodePair& pair : source) {
    std::string text = merge_node_key_text(pair.key, state.mode);
    if (const auto it = local.find(text); it != local.end()) {
      collapsed[it->second].value = std::move(pair.value);
      continue;
    }
    local.emplace(text, collapsed.size());
    texts.push_back(std::move(text));
    collapsed.push_back(std::move(pair));
  }
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    if (!state.seen.insert(std::move(texts[i])).second) continue;  // present keys win
    state.pairs.push_back(std::move(collapsed[i]));
  }
}

// Merges one merge key's value; returns what could not be merged: a scalar,
// or a list holding only the rests of its items. Lists nest to any depth, so
// they are walked with an explicit stack.
std::optional<YamlNode> merge_source(YamlNode source, MergeState& state) {
  const auto merge_leaf = [&](YamlNode& leaf) -> std::optional<YamlNode> {
    if (leaf.is_null()) return std::nullopt;
    if (MappingNode* mapping = leaf.as_mapping()) {
      merge_mapping(std::move(mapping->pairs), state);
      return std::nullopt;
    }
    return std::move(leaf);
  };
  if (source.as_sequence() == nullptr) return merge_leaf(source);

  struct Frame {
    YamlNode list;  // its items are replaced by their rests as the walk goes
    NodeList<YamlNode> items;
    std::size_t next = 0;
  };
  const auto open = [](YamlNode list) {
    Frame frame{std::move(list), {}, 0};
    frame.items = std::move(frame.list.as_sequence()->items);
    frame.list.as_sequence()->items.clear();
    return frame;
  };
  std::vector<Frame> stack;
  stack.push_back(open(std::move(source)));
  while (true) {
    Frame& frame = stack.back();
    if (frame.next < frame.items.size()) {
      YamlNode& item = frame.items[frame.next++];
      if (item.as_sequence() != nullptr) {
        YamlNode nested = std::move(item);
        stack.push_back(open(std::move(nested)));
      } else if (auto rest = merge_leaf(item)) {
        frame.list.as_sequence()->items.push_back(std::move(*rest));
      }
      continue;
    }
    std::optional<YamlNode> finished;
    if (!frame.list.as_sequence()->items.empty()) finished = std::move(frame.list);
    stack.pop_back();
    if (stack.empty()) return finished;
    if (finished) stack.back().list.as_sequence()->items.push_back(std::move(*finished));
  }
}

void rebuild_mapping(MappingNode& mapping, ResolverMode mode) {
  std::vector<NodePair> old = mapping.pairs.take_all();
  std::vector<NodePair> pairs;
  pairs.reserve(old.size());
  std::vector<NodePair> merges;
  StringSet seen;
  for (NodePair& pair : old) {
    if (is_merge_key(pair.key)) {
      merges.push_back(std::move(pair));
    } else {
      seen.insert(merge_node_key_text(pair.key, mode));
      pairs.push_back(std::move(pair));
    }
  }
  MergeState state{pairs, seen, mode};
  for (NodePair& merge : merges) {
    std::optional<YamlNode> rest = merge_source(std::move(merge.value), state);
    if (!rest) continue;
    merge.key.set_tag(std::nullopt);
    merge.key.kind = ScalarNode{"<<", ScalarStyle::Plain};
    pairs.push_back(NodePair{std::move(merge.key), std::move(*rest)});
  }
  mapping.pairs = std::move(pairs);
}

}  // namespace

void apply_merge_keys(YamlNode& document, ResolverMode mode) {
  // Post-order without recursion: a mapping to rebuild is pushed below its
  // values, so every merge source is complete before it is merged.
  struct Step {
    YamlNode* node;
    bool rebuild;
  };
  std::vector<Step> work{{&document, false}};
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    if (step.rebuild) {
      rebuild_mapping(*step.node->as_mapping(), mode);
    } else if (SequenceNode* sequence = step.node->as_sequence()) {
      for (YamlNode& item : sequence->items) work.push_back({&item, false});
    } else if (MappingNode* mapping = step.node->as_mapping()) {
      bool has_merge_key = false;
      for (const NodePair& pair : mapping->pairs) has_merge_key = has_merge_key || is_merge_key(pair.key);
      if (has_merge_key) work.push_back({step.node, true});
      for (NodePair& pair : mapping->pairs) work.push_back({&pair.value, false});
    }
  }
}

}  // namespace quendrile
