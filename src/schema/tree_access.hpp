#pragma once

// How the validator reads the two trees it walks: syntax trees (the
// documents of every load road, with positions) and the plain road's Value
// trees (what loads returns, without positions). One walk serves both.

#include <optional>
#include <string>
#include <vector>

#include "core/span.hpp"
#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"
#include "schema/instance.hpp"
#include "schema/node_value.hpp"
#include "schema/value_equality.hpp"

namespace quendrile {

template <class Node>
struct TreeAccess;

template <>
struct TreeAccess<YamlNode> {
  using Pair = NodePair;
  using Items = NodeList<YamlNode>;
  using Pairs = NodeList<NodePair>;

  static const Items* items(const YamlNode& node) {
    const SequenceNode* sequence = node.as_sequence();
    return sequence ? &sequence->items : nullptr;
  }
  static const Pairs* pairs(const YamlNode& node) {
    const MappingNode* mapping = node.as_mapping();
    return mapping ? &mapping->pairs : nullptr;
  }
  // The text of a scalar key as written, whatever its style or tag; other
  // keys are never matched by name.
  static const CompactText* key_text(const NodePair& pair) {
    const ScalarNode* scalar = pair.key.as_scalar();
    return scalar ? &scalar->text : nullptr;
  }
  static const YamlNode& key(const NodePair& pair) { return pair.key; }
  static const YamlNode& value(const NodePair& pair) { return pair.value; }
  static Instance read(const YamlNode& node, ResolverMode mode) { return read_instance(node, mode); }
  static std::optional<std::string> equality(const YamlNode& node, ResolverMode mode) {
    return equality_text(node_to_value(node, mode));
  }
  static Span span(const YamlNode& node) { return node.span; }

  // A key read as a string, at the key's position (for propertyNames).
  static void make_name(YamlNode& name, const NodePair& pair) {
    if (name.as_scalar() == nullptr) name.kind = ScalarNode{{}, ScalarStyle::DoubleQuoted};
    name.as_scalar()->text = *key_text(pair);
    name.span = pair.key.span;
  }
};

template <>
struct TreeAccess<Value> {
  using Pair = ValuePair;
  using Items = std::vector<Value>;
  using Pairs = std::vector<ValuePair>;

  static const Items* items(const Value& value) { return value.as_sequence(); }
  static const Pairs* pairs(const Value& value) { return value.as_mapping(); }
  // Only String keys reach this walk (value_tree_reads_like_nodes).
  static const std::string* key_text(const ValuePair& pair) { return pair.key.as_string(); }
  static const Value& key(const ValuePair& pair) { return pair.key; }
  static const Value& value(const ValuePair& pair) { return pair.value; }
  static Instance read(const Value& value, ResolverMode) { return instance_of(value); }
  static std::optional<std::string> equality(const Value& value, ResolverMode) { return equality_text(value); }
  static Span span(const Value&) { return {}; }

  static void make_name(Value& name, const ValuePair& pair) {
    if (name.as_string() == nullptr) name = Value::string({});
    name.as_string()->assign(*key_text(pair));
  }
};

}  // namespace quendrile
