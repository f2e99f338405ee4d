// Repeated mapping keys on the validation copy: loads returns a dict, which
// keeps one entry per key, so the validator must see one pair per key too.

#include <vector>

#include "core/hash.hpp"
#include "decode/key_checks.hpp"
#include "schema/node_value.hpp"
#include "schema/validation_copy.hpp"

namespace quendrile {
namespace {

// Calls `visit` on every mapping of the tree, parents before children.
template <class Node, class Visit>
void for_each_mapping(Node& root, Visit&& visit) {
  std::vector<Node*> work{&root};
  while (!work.empty()) {
    Node& node = *work.back();
    work.pop_back();
    if (auto* sequence = node.as_sequence()) {
      for (auto& item : sequence->items) work.push_back(&item);
    } else if (auto* mapping = node.as_mapping()) {
      if (!visit(*mapping)) return;
      for (auto& pair : mapping->pairs) work.push_back(&pair.value);
    }
  }
}

// The identity text of each key; two keys share one exactly when Python
// finds them equal as dict keys once loaded.
std::vector<std::string> key_texts(const MappingNode& mapping, ResolverMode mode) {
  std::vector<std::string> texts;
  texts.reserve(mapping.pairs.size());
  for (const NodePair& pair : mapping.pairs) texts.push_back(duplicate_key_text(node_to_value(pair.key, mode)));
  return texts;
}

bool repeats(const std::vector<std::string>& texts) {
  StringSet seen;
  for (const std::string& text : texts) {
    if (!seen.insert(text).second) return true;
  }
  return false;
}

}  // namespace

void collapse_repeated_keys(YamlNode& document, ResolverMode mode) {
  for_each_mapping(document, [&](MappingNode& mapping) {
    if (mapping.pairs.size() < 2) return true;
    const std::vector<std::string> texts = key_texts(mapping, mode);
    if (!repeats(texts)) return true;
    StringMap<std::size_t> kept;  // identity to its place in `pairs`
    std::vector<NodePair> pairs;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      NodePair& pair = mapping.pairs[i];
      const auto [at, first] = kept.try_emplace(texts[i], pairs.size());
      if (first) {
        pairs.push_back(std::move(pair));
      } else {
        pairs[at->second].value = std::move(pair.value);
      }
    }
    mapping.pairs = std::move(pairs);
    return true;
  });
}

bool has_repeated_keys(const YamlNode& document, ResolverMode mode) {
  bool found = false;
  for_each_mapping(document, [&](const MappingNode& mapping) {
    found = mapping.pairs.size() >= 2 && repeats(key_texts(mapping, mode));
    return !found;
  });
  return found;
}

}  // namespace quendrile
