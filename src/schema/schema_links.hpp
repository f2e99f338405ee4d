#pragma once

// Containers a schema shares. A schema given as Python objects may hold one
// dict or list in many places (schemas loaded from YAML with anchors do);
// converting it once per place costs exponential time and memory. The
// conversion writes each container once, where it is first met, and puts a
// link in every further place: a Tagged box of its own, registered here
// with the container it stands for. Every reader of schema values resolves
// links before looking at a value; values that are no link read as they
// stand, so a schema without links needs nothing.

#include "core/hash.hpp"
#include "resolver/value.hpp"

namespace quendrile {

class SchemaLinks {
 public:
  // `link` stands for `target`; both live in the schema tree, whose heap
  // storage stays put while the schema lives.
  void add(const Tagged& link, const Value& target) {
    targets_.emplace(&link, &target);
    shared_.insert(&target);
  }

  // Whether the (resolved) value stands in more than one place.
  bool is_shared(const Value& value) const { return !shared_.empty() && shared_.contains(&value); }

  const Value& resolve(const Value& value) const {
    if (targets_.empty()) return value;
    const Tagged* tagged = value.as_tagged();
    if (tagged == nullptr) return value;
    const auto found = targets_.find(tagged);
    return found == targets_.end() ? value : *found->second;
  }

  // The links of a schema that shares nothing.
  static const SchemaLinks& none() {
    static const SchemaLinks empty;
    return empty;
  }

 private:
  HashMap<const Tagged*, const Value*> targets_;
  HashSet<const Value*> shared_;
};

// A schema as the validation step holds it: the tree and its links.
struct Schema {
  Value root;
  SchemaLinks links;
};

}  // namespace quendrile
