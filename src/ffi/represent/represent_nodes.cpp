/*
 * Turns converted Values into synthetic nodes and gives anchors their final names. Until then an
 * anchor is just an entry in state.anchor_of, and an alias carries its target's identity in
 * decimal as its name. renumber_anchors writes the same decimal text on the nodes that some alias
 * names, and AnchorNamer then replaces both sides in one pass over the tree. It has to run once
 * the tree is complete and before any node is moved, because anchor_of is keyed by node address.
 */
#include <charconv>
#include <cstdio>

#include <absl/container/flat_hash_map.h>

#include "core/stack_guard.hpp"
#include "encode/scalar_writers.hpp"
#include "ffi/represent/represent.hpp"
#include "resolver/timestamp.hpp"

// Synthetic nodes from converted Values, and the final names of anchors.
namespace quendrile::ffi {
namespace {

YamlNode plain_scalar(std::string text) { return synthetic_node(ScalarNode{std::move(text), ScalarStyle::Plain}); }

// Accepts just the form in which identities are written: "140" gives 140, while "", "0140", "12a"
// and a number too large for the type give nothing.
std::optional<std::uintptr_t> identity_of(std::string_view name) {
  std::uintptr_t identity = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), identity);
  if (error != std::errc() || end != name.data() + name.size() || name.empty() || name.front() == '0')
    return std::nullopt;
  return identity;
}

class AnchorNamer {
 public:
  explicit AnchorNamer(const absl::flat_hash_set<std::uintptr_t>& aliased) : aliased_(aliased) {}

  // A node's anchor is named before its children are visited, so an alias inside the object itself
  // already finds the name. Going through keys and values in document order also makes the numbers
  // rise in that order.
  void walk(YamlNode& node) {
    if (node.anchor()) {
      // The identity is read before the old text is dropped. An anchor that no alias names is
      // removed and uses up no number.
      std::optional<std::uintptr_t> identity = identity_of(*node.anchor());
      node.set_anchor(std::nullopt);
      if (identity && aliased_.contains(*identity)) node.set_anchor(name_of(*identity));
    }
    if (auto* seq = node.as_sequence()) {
      for (YamlNode& item : seq->items) visit(item);
    } else if (auto* map = node.as_mapping()) {
      for (NodePair& pair : map->pairs) {
        visit(pair.key);
        visit(pair.value);
      }
    } else if (auto* alias = node.as_alias()) {
      if (std::optional<std::uintptr_t> identity = identity_of(alias->name)) {
        if (auto found = names_.find(*identity); found != names_.end()) alias->name = found->second;
      }
    }
  }

 private:
  // Scalars and empty nodes without an anchor have nothing to rename.
  void visit(YamlNode& child) {
    const NodeType type = child.type();
    if (child.anchor() || type == NodeType::Sequence || type == NodeType::Mapping || type == NodeType::Alias)
      with_stack_guard([&] { walk(child); });
  }

  // The counter moves only for a new identity: the first gets id001, and the thousandth id1000, as
  // the width is a minimum. The returned reference must be used at once, since a later insertion
  // may move the map's entries.
  const std::string& name_of(std::uintptr_t identity) {
    auto [entry, inserted] = names_.try_emplace(identity);
    if (inserted) {
      char buffer[32];
      const int length = std::snprintf(buffer, sizeof buffer, "id%03u", ++counter_);
      entry->second.assign(buffer, static_cast<std::size_t>(length));
    }
    return entry->second;
  }

  const absl::flat_hash_set<std::uintptr_t>& aliased_;
  absl::flat_hash_map<std::uintptr_t, std::string> names_;
  unsigned counter_ = 0;
};

}  // namespace

YamlNode synthetic_node(NodeKind kind) {
  YamlNode node(std::move(kind));
  node.synthetic = true;
  return node;
}

YamlNode value_to_node(Value value, const RepresentState& state, bool position) {
  switch (value.kind()) {
    case ValueKind::Null:
      return synthetic_node(NullNode{});
    case ValueKind::Bool:
      return plain_scalar(*value.as_bool() ? "true" : "false");
    case ValueKind::Int:
      return plain_scalar(std::to_string(*value.as_int()));
    case ValueKind::BigInt:
      return plain_scalar(std::move(value.as_big_int()->text));
    case ValueKind::Float:
      return plain_scalar(encode::format_float(*value.as_float()));
    case ValueKind::Timestamp:
      return plain_scalar(format_timestamp(*value.as_timestamp()));
    case ValueKind::String:
    case ValueKind::BorrowedString: {
      // An owned string is moved out of the Value; a borrowed one has to be copied, because the
      // node keeps its own text.
      std::string text = value.as_string() ? std::move(*value.as_string()) : std::string(*value.string_text());
      ScalarStyle style = auto_scalar_style(text, state.prefer_double_quotes, state.mode);
      // A literal block scalar cannot stand in a flow collection or as a one-line key, so the text
      // is double quoted there.
      if (style == ScalarStyle::Literal && position) style = ScalarStyle::DoubleQuoted;
      return synthetic_node(ScalarNode{std::move(text), style});
    }
    case ValueKind::Sequence: {
      SequenceNode sequence;
      for (Value& item : *value.as_sequence())
        sequence.items.push_back(with_stack_guard([&] { return value_to_node(std::move(item), state, position); }));
      return synthetic_node(std::move(sequence));
    }
    case ValueKind::Mapping: {
      MappingNode mapping;
      for (ValuePair& pair : *value.as_mapping()) {
        YamlNode key = with_stack_guard([&] { return value_to_node(std::move(pair.key), state, position); });
        YamlNode item = with_stack_guard([&] { return value_to_node(std::move(pair.value), state, position); });
        mapping.pairs.push_back(NodePair{std::move(key), std::move(item)});
      }
      return synthetic_node(std::move(mapping));
    }
    case ValueKind::Tagged: {
      Tagged& tagged = *value.as_tagged();
      YamlNode node = with_stack_guard([&] { return value_to_node(std::move(*tagged.value), state, position); });
      node.set_tag(std::move(tagged.tag));
      return node;
    }
  }
  return synthetic_node(NullNode{});
}

void renumber_anchors(YamlNode& root, const RepresentState& state) {
  if (state.aliased.empty()) return;  // no node carries an anchor yet
  // The map's order is arbitrary, so this loop writes only the identity, such as "140", and leaves
  // the numbering to the walk. The cast is valid because the nodes belong to the tree that root
  // passes in as mutable.
  for (const auto& [node, identity] : state.anchor_of)
    if (state.aliased.contains(identity)) const_cast<YamlNode*>(node)->set_anchor(std::to_string(identity));
  AnchorNamer(state.aliased).walk(root);
}

}  // namespace quendrile::ffi
