// The keywords that apply to mappings: required, properties,
// patternProperties, additionalProperties, minProperties, maxProperties,
// propertyNames and dependencies.

#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "schema/number_compare.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {
namespace {

// Answers "does the mapping have a key with this text": by a linear search
// for small mappings, by a set built on first use for large ones, so that
// many required names on a large mapping cost no more than its size.
template <class Node>
class KeyLookup {
 public:
  using Access = TreeAccess<Node>;
  using Pair = typename Access::Pair;

  // Only a reference is kept, so the pairs must outlive the lookup and stay unchanged while it is
  // in use.
  explicit KeyLookup(const typename Access::Pairs& pairs) : pairs_(pairs) {}

  bool has(std::string_view name) {
    // A mapping of 16 pairs is scanned on each call; one of 17 builds the set on the first call
    // and reuses it. Keys without a text are skipped either way and so never count as present.
    if (pairs_.size() <= kLinearLimit) {
      for (const Pair& pair : pairs_) {
        const auto* key = Access::key_text(pair);
        if (key != nullptr && *key == name) return true;
      }
      return false;
    }
    if (!keys_) {
      keys_.emplace();
      for (const Pair& pair : pairs_) {
        if (const auto* key = Access::key_text(pair)) keys_->insert(*key);
      }
    }
    return keys_->contains(name);
  }

 private:
  static constexpr std::size_t kLinearLimit = 16;
  const typename Access::Pairs& pairs_;
  // The views point into the key texts of pairs_, so the set owns no strings.
  std::optional<absl::flat_hash_set<std::string_view, SeededStringHash, StringEqual>> keys_;
};

// Reports the first missing name only, in the order of the schema's list. A value that is not a
// list, and items that are not strings, demand nothing.
template <class Node>
bool check_required(Validator<Node>& v, const Node& node, const Value& required, KeyLookup<Node>& keys,
                    const PathStep& path, Sink sink) {
  const Sequence* names = required.as_sequence();
  if (names == nullptr) return true;
  for (const Value& item : *names) {
    const std::string* name = item.as_string();
    if (name == nullptr || keys.has(*name)) continue;
    return v.fail(sink, node, path, [&] { return "missing required property '" + *name + "'"; });
  }
  return true;
}

// properties, patternProperties and additionalProperties, pair by pair.
template <class Node>
bool check_pairs(Validator<Node>& v, const Node& node, const typename TreeAccess<Node>::Pairs& pairs,
                 KeywordTable& table, const PathStep& path, Sink sink) {
  using Access = TreeAccess<Node>;
  const Value* properties = table.get(Keyword::Properties);
  const StringMap<const Value*>* named = nullptr;
  // A missing, empty or non-mapping properties value leaves named null, so the index is not asked
  // for a table that could match nothing.
  if (properties != nullptr && properties->as_mapping() && !properties->as_mapping()->empty()) {
    named = &v.index().properties(table);
  }
  const std::vector<PatternProperty>* patterns = nullptr;
  if (const Value* pattern_properties = table.get(Keyword::PatternProperties);
      pattern_properties && pattern_properties->as_mapping() && !pattern_properties->as_mapping()->empty()) {
    patterns = &v.index().pattern_properties(table);
    // All patterns are checked before the first pair, so a broken regex is reported whatever keys
    // the mapping has, even none.
    for (const PatternProperty& entry : *patterns) {
      if (entry.pattern.regex != nullptr) continue;
      return v.schema_fault(node, path,
                            "schema has an invalid regex pattern /" + std::string(entry.pattern.text) + "/");
    }
  }
  const Value* additional = table.get(Keyword::AdditionalProperties);
  if (named == nullptr && patterns == nullptr && additional == nullptr) return true;

  for (const auto& pair : pairs) {
    const auto* key = Access::key_text(pair);
    if (key == nullptr) continue;
    const Node& value = Access::value(pair);
    const PathStep child = PathStep::child_key(path, *key);
    // Tells whether a name or pattern claimed the key, since additionalProperties covers only the
    // rest. With properties a, pattern ^x and additionalProperties false, the keys a and x1 are
    // accepted and b is refused.
    bool matched = false;
    if (named != nullptr) {
      if (const auto found = named->find(*key); found != named->end()) {
        matched = true;
        if (!v.validate(value, *found->second, child, sink)) return false;
      }
    }
    if (patterns != nullptr) {
      // There is no break after a match: a value must satisfy every pattern schema its key
      // matches, as well as the one under properties.
      for (const PatternProperty& entry : *patterns) {
        if (entry.pattern.regex == nullptr) continue;
        if (!RE2::PartialMatch(re2::StringPiece(key->data(), key->size()), *entry.pattern.regex)) continue;
        matched = true;
        if (!v.validate(value, *entry.schema, child, sink)) return false;
      }
    }
    if (matched || additional == nullptr) continue;
    // A mapping is a schema for the unclaimed value and false refuses it; true or a value of
    // another kind lets it pass. The refusal is placed at the value, not at the enclosing mapping.
    if (additional->as_mapping() != nullptr) {
      if (!v.validate(value, *additional, child, sink)) return false;
    } else if (additional->as_bool() != nullptr && !*additional->as_bool()) {
      return v.fail(sink, value, child, [&] { return "additional property '" + std::string(*key) + "' is not allowed"; });
    }
  }
  return true;
}

// Both limits are inclusive: with minProperties 2 and maxProperties 4, counts of 2 and 4 pass. The
// caller counts every pair, also those whose key has no text.
template <class Node>
bool check_counts(Validator<Node>& v, const Node& node, std::int64_t count, const KeywordTable& table,
                  const PathStep& path, Sink sink) {
  if (table.min_properties && count < *table.min_properties) {
    return v.fail(sink, node, path,
                  [&] { return "object has fewer than minProperties " + bound_text(table, Keyword::MinProperties); });
  }
  if (table.max_properties && count > *table.max_properties) {
    return v.fail(sink, node, path,
                  [&] { return "object has more than maxProperties " + bound_text(table, Keyword::MaxProperties); });
  }
  return true;
}

// Every name key read as a string, at the key's own position.
template <class Node>
bool check_property_names(Validator<Node>& v, const typename TreeAccess<Node>::Pairs& pairs,
                          const Value& schema, const PathStep& path, Sink sink) {
  using Access = TreeAccess<Node>;
  // Declared before name, so it is destroyed after it and spans every validate call below. The
  // name node keeps one address while its content changes with each key, so a result remembered by
  // address would be wrong for the next key.
  const TemporaryNodes<Node> temporary(v);
  Node name;  // reused for every key
  for (const auto& pair : pairs) {
    const auto* key = Access::key_text(pair);
    if (key == nullptr) continue;
    Access::make_name(name, pair);
    if (!v.validate(name, schema, PathStep::child_key(path, *key), sink)) return false;
  }
  return true;
}

// An entry applies only when its own key is present. With a requiring [b], a mapping holding a
// alone fails, while one without a passes.
template <class Node>
bool check_dependencies(Validator<Node>& v, const Node& node, const Mapping& dependencies, KeyLookup<Node>& keys,
                        const PathStep& path, Sink sink) {
  for (const ValuePair& entry : dependencies) {
    const std::string* name = entry.key.as_string();
    if (name == nullptr || !keys.has(*name)) continue;
    // Resolved before its shape is tested, because the shape decides the meaning: a boolean or
    // mapping is a schema for the whole node, checked at the same path, and a list names keys that
    // must also be present.
    const Value& dependency = v.index().resolve(entry.value);
    if (dependency.as_bool() != nullptr || dependency.as_mapping() != nullptr) {
      if (!v.validate(node, dependency, path, sink)) return false;
    } else if (const Sequence* needed = dependency.as_sequence()) {
      for (const Value& item : *needed) {
        const std::string* other = item.as_string();
        if (other == nullptr || keys.has(*other)) continue;
        return v.fail(sink, node, path,
                      [&] { return "property '" + *name + "' requires '" + *other + "' to also be present"; });
      }
    }
  }
  return true;
}

}  // namespace

// Nodes that are not mappings pass untouched. The groups run in a fixed order and the first false
// result ends the run, so that order decides which failure is met first.
template <class Node>
bool apply_object_keywords(Validator<Node>& v, const Node& node, KeywordTable& table, const PathStep& path,
                           Sink sink) {
  const auto* pairs = TreeAccess<Node>::pairs(node);
  if (pairs == nullptr) return true;
  // Shared by required and dependencies, so a large mapping has its key set built at most once per
  // call.
  KeyLookup<Node> keys(*pairs);
  if (const Value* required = table.get(Keyword::Required)) {
    if (!check_required(v, node, *required, keys, path, sink)) return false;
  }
  if (!check_pairs(v, node, *pairs, table, path, sink)) return false;
  if (!check_counts(v, node, static_cast<std::int64_t>(pairs->size()), table, path, sink)) return false;
  // This exit has to come after required and the counts, which an empty mapping can fail. The
  // keywords below act only on keys that are present, so they have nothing to test.
  if (pairs->empty()) return true;
  if (const Value* names = table.get(Keyword::PropertyNames)) {
    if (!check_property_names(v, *pairs, *names, path, sink)) return false;
  }
  if (const Value* dependencies = table.get(Keyword::Dependencies); dependencies && dependencies->as_mapping()) {
    if (!check_dependencies(v, node, *dependencies->as_mapping(), keys, path, sink)) return false;
  }
  return true;
}

// Callers in other source files link against these instantiations, one for syntax nodes and one
// for plain values, as the template body is defined here.
template bool apply_object_keywords(Validator<YamlNode>&, const YamlNode&, KeywordTable&, const PathStep&, Sink);
template bool apply_object_keywords(Validator<Value>&, const Value&, KeywordTable&, const PathStep&, Sink);

}  // namespace quendrile
