/*
 * Lets aliases reuse an anchored value without copying it up front. An entry is built from a
 * finished value as a view of its items, a tag with a pointer to the inner node, or a cloned
 * scalar. Its cost can then be measured without making a copy, and copying rebuilds the outer
 * wrapper around deep clones. For collections and tagged values both steps read the original
 * nodes, so those must outlive the entry.
 */
#include "decode/anchors.hpp"

#include <limits>
#include <vector>

namespace quendrile {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Bytes of the texts a tree owns (strings, big integers, tags), walked with a
// work list: copies made by aliases can be far deeper than any nesting limit.
std::uint64_t text_bytes(const Value& root) {
  std::uint64_t total = 0;
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    // Refers to the node itself, not to the slot in the work list, so it stays valid after the pop
    // and while pushes reallocate the list.
    const Value& value = *pending.back();
    pending.pop_back();
    if (const std::string* text = value.as_string()) {
      total += text->size();
    } else if (const BigIntText* big = value.as_big_int()) {
      total += big->text.size();
    } else if (const Tagged* tagged = value.as_tagged()) {
      total += tagged->tag.size();
      pending.push_back(tagged->value.get());
    } else if (const Sequence* items = value.as_sequence()) {
      for (const Value& item : *items) pending.push_back(&item);
    } else if (const Mapping* pairs = value.as_mapping()) {
      for (const ValuePair& pair : *pairs) {
        pending.push_back(&pair.key);
        pending.push_back(&pair.value);
      }
    }
  }
  return total;
}

CopyCost cost_of(const Value& value) { return CopyCost{value_node_count(value), text_bytes(value)}; }

}  // namespace

void CopyCost::add(const CopyCost& other) {
  // An unsigned sum smaller than one of its operands has wrapped: 4294967290 + 10 nodes gives 4,
  // so the count is pinned at 4294967295 instead of looking cheap.
  nodes = nodes + other.nodes < nodes ? std::numeric_limits<std::uint32_t>::max() : nodes + other.nodes;
  // Costs measured before copying may stand for far more than memory holds.
  text_bytes = text_bytes + other.text_bytes < text_bytes ? std::numeric_limits<std::uint64_t>::max()
                                                          : text_bytes + other.text_bytes;
}

AnchoredNode AnchoredNode::refer_to(const Value& finished) {
  if (const Tagged* tagged = finished.as_tagged()) {
    return AnchoredNode(TaggedRef{tagged->tag, tagged->value.get()});
  }
  if (const Sequence* items = finished.as_sequence()) {
    return AnchoredNode(std::span<const Value>(*items));
  }
  if (const Mapping* pairs = finished.as_mapping()) {
    return AnchoredNode(std::span<const ValuePair>(*pairs));
  }
  // A scalar has no item buffer to refer to, and the Value holding it may move into its parent, so
  // the entry owns a clone.
  return AnchoredNode(clone_value(finished));
}

const CopyCost& AnchoredNode::cost() {
  if (cost_) return *cost_;
  CopyCost total{1, 0};  // the collection or tag wrapper itself
  std::visit(Overloaded{
                 [&](const Value& scalar) { total = cost_of(scalar); },
                 [&](const TaggedRef& tagged) {
                   // The wrapper's node is counted already, so only its bytes are set here: a
                   // 2-byte tag over a 5-byte string comes to 7 bytes.
                   total.text_bytes = tagged.tag.size();
                   total.add(cost_of(*tagged.inner));
                 },
                 [&](std::span<const Value> items) {
                   for (const Value& item : items) total.add(cost_of(item));
                 },
                 [&](std::span<const ValuePair> pairs) {
                   for (const ValuePair& pair : pairs) {
                     total.add(cost_of(pair.key));
                     total.add(cost_of(pair.value));
                   }
                 },
             },
             target_);
  // Keeping the result is valid because the value must not change while the entry is used; further
  // aliases skip the walk.
  cost_ = total;
  return *cost_;
}

Value AnchoredNode::copy() const {
  return std::visit(Overloaded{
                        [](const Value& scalar) { return clone_value(scalar); },
                        [](const TaggedRef& tagged) {
                          return Value::tagged(tagged.tag, clone_value(*tagged.inner));
                        },
                        [](std::span<const Value> items) {
                          Sequence copies;
                          copies.reserve(items.size());
                          for (const Value& item : items) copies.push_back(clone_value(item));
                          return Value::sequence(std::move(copies));
                        },
                        [](std::span<const ValuePair> pairs) {
                          Mapping copies;
                          copies.reserve(pairs.size());
                          for (const ValuePair& pair : pairs) {
                            copies.push_back(ValuePair{clone_value(pair.key), clone_value(pair.value)});
                          }
                          return Value::mapping(std::move(copies));
                        },
                    },
                    target_);
}

}  // namespace quendrile
