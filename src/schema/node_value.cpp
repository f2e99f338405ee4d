/*
 * Turns syntax nodes into plain values, and keys into the texts that merging compares. A node is
 * first converted without its children; node_to_value then fills the containers from an explicit
 * work stack whose entries pair a node with the address of its value. Those addresses point into
 * containers still being filled, so each container must have its full capacity reserved before its
 * first item goes in.
 */
#include "schema/node_value.hpp"

#include <vector>

#include "decode/merge.hpp"
#include "schema/instance.hpp"

namespace quendrile {
namespace {

Value scalar_value(const ScalarReading& reading, ResolverMode mode) {
  ResolvedScalar r = resolve_plain(mode, reading.text, reading.style, reading.tag);
  switch (r.kind) {
    case ResolutionKind::Null:
      return Value::null();
    case ResolutionKind::Bool:
      return Value::boolean(r.bool_value);
    case ResolutionKind::Int:
      return Value::integer(r.int_value);
    case ResolutionKind::BigInt:
      return Value::big_int(std::move(r.text));
    case ResolutionKind::Float:
      return Value::floating(r.float_value);
    default:
      return Value::string(std::move(r.text));
  }
}

// The value of a node without its children: containers come out empty, with
// room reserved for exactly their items so that the items can be built in
// place at stable addresses.
Value shallow_value(const YamlNode& node, ResolverMode mode) {
  // Asked first because a tagged empty node also has a reading; testing the containers alone would
  // let it fall through to Null and lose its tag.
  if (const std::optional<ScalarReading> reading = scalar_reading(node)) return scalar_value(*reading, mode);
  if (const SequenceNode* sequence = node.as_sequence()) {
    Sequence items;
    items.reserve(sequence->items.size());
    return Value::sequence(std::move(items));
  }
  if (const MappingNode* mapping = node.as_mapping()) {
    Mapping pairs;
    pairs.reserve(mapping->pairs.size());
    return Value::mapping(std::move(pairs));
  }
  return Value::null();
}

}  // namespace

Value node_to_value(const YamlNode& node, ResolverMode mode) {
  Value root = shallow_value(node, mode);
  struct Step {
    const YamlNode* node;
    Value* out;
  };
  std::vector<Step> work{{&node, &root}};
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    if (const SequenceNode* sequence = step.node->as_sequence()) {
      Sequence& items = *step.out->as_sequence();
      for (const YamlNode& item : sequence->items) {
        // The reserved capacity keeps push_back from reallocating, which would leave the addresses
        // already on the stack dangling. The pairs below rely on the same rule.
        items.push_back(shallow_value(item, mode));
        work.push_back({&item, &items.back()});
      }
    } else if (const MappingNode* mapping = step.node->as_mapping()) {
      Mapping& pairs = *step.out->as_mapping();
      for (const NodePair& pair : mapping->pairs) {
        pairs.push_back(ValuePair{shallow_value(pair.key, mode), shallow_value(pair.value, mode)});
        work.push_back({&pair.key, &pairs.back().key});
        work.push_back({&pair.value, &pairs.back().value});
      }
    }
  }
  return root;
}

// Converts the whole key, so a sequence or mapping used as a key gets its text from its full
// content.
std::string merge_node_key_text(const YamlNode& key, ResolverMode mode) {
  std::string text;
  merge_key_text(text, node_to_value(key, mode));
  return text;
}

}  // namespace quendrile
