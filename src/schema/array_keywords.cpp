// The keywords that apply to sequences: minItems, maxItems, items with
// additionalItems, uniqueItems and contains.

#include <string>
#include <vector>

#include "schema/number_compare.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {
namespace {

// The count arrives signed so that it compares directly with the bounds; a negative minItems then
// passes and a negative maxItems fails even an empty array. An absent bound checks nothing.
template <class Node>
bool check_counts(Validator<Node>& v, const Node& node, std::int64_t count, const KeywordTable& table,
                  const PathStep& path, Sink sink) {
  if (table.min_items && count < *table.min_items) {
    return v.fail(sink, node, path,
                  [&] { return "array has fewer than minItems " + bound_text(table, Keyword::MinItems); });
  }
  if (table.max_items && count > *table.max_items) {
    return v.fail(sink, node, path,
                  [&] { return "array has more than maxItems " + bound_text(table, Keyword::MaxItems); });
  }
  return true;
}

// "items" is either one schema for all items or a sequence of schemas matched by position. Past
// the end of that sequence additionalItems decides; without "items" it is not looked at. The first
// failing item ends the check.
template <class Node>
bool check_items(Validator<Node>& v, const typename TreeAccess<Node>::Items& items, const KeywordTable& table, const PathStep& path,
                 Sink sink) {
  const Value* schema = table.get(Keyword::Items);
  if (schema == nullptr) return true;
  const Sequence* tuple = schema->as_sequence();
  const Value* additional = table.get(Keyword::AdditionalItems);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PathStep item_path = PathStep::child_index(path, i);
    const Value* item_schema = schema;
    if (tuple != nullptr) {
      if (i < tuple->size()) {
        item_schema = &(*tuple)[i];
      } else if (additional != nullptr && additional->as_bool() && !*additional->as_bool()) {
        // With two schemas in the tuple and additionalItems false, a third item fails here,
        // reported at its own path (index 2) rather than at the array's.
        return v.fail(sink, items[i], item_path, [&] {
          return "array has more items than the " + std::to_string(tuple->size()) + " allowed";
        });
      } else if (additional != nullptr && additional->as_mapping()) {
        item_schema = additional;
      } else {
        break;  // further items are free
      }
    }
    if (!v.validate(items[i], *item_schema, item_path, sink)) return false;
  }
  return true;
}

// Compares items through their equality texts in a set, so each item is looked up once instead of
// being compared with every other. An item without such a text is never a duplicate.
template <class Node>
bool items_unique(Validator<Node>& v, const typename TreeAccess<Node>::Items& items) {
  if (items.size() < 2) return true;
  StringSet seen;
  for (const Node& item : items) {
    std::optional<std::string> text = v.equality_text_of(item);
    if (text && !seen.insert(std::move(*text)).second) return false;  // a NaN equals nothing
  }
  return true;
}

}  // namespace

// Applies the keywords in a fixed order and returns at the first failure, so a wrong count is
// reported before any item is visited. A node that is not a sequence passes, since these keywords
// say nothing about other types.
template <class Node>
bool apply_array_keywords(Validator<Node>& v, const Node& node, KeywordTable& table, const PathStep& path,
                          Sink sink) {
  const auto* items = TreeAccess<Node>::items(node);
  if (items == nullptr) return true;
  if (!check_counts(v, node, static_cast<std::int64_t>(items->size()), table, path, sink)) return false;
  if (!check_items(v, *items, table, path, sink)) return false;
  if (const Value* unique = table.get(Keyword::UniqueItems); unique && unique->as_bool() && *unique->as_bool()) {
    if (!items_unique(v, *items)) return v.fail(sink, node, path, [] { return "array items are not unique"; });
  }
  if (const Value* contains = table.get(Keyword::Contains)) {
    // One match is enough, so the search stops there. An item that does not match is no failure of
    // the array, hence the scratch sink; only the missing match is reported to the caller's sink.
    // An empty array has no match and fails.
    bool found = false;
    std::size_t index = 0;
    for (const Node& item : *items) {
      // The item's own path names it should a fault of the schema be met there.
      if (v.validate(item, *contains, PathStep::child_index(path, index++), Sink::Scratch)) {
        found = true;
        break;
      }
    }
    if (!found) return v.fail(sink, node, path, [] { return "no array item matches the 'contains' schema"; });
  }
  return true;
}

// The template's body is visible only in this file, so both node types it serves, parsed YAML
// nodes and plain values, are instantiated here for callers elsewhere.
template bool apply_array_keywords(Validator<YamlNode>&, const YamlNode&, KeywordTable&, const PathStep&, Sink);
template bool apply_array_keywords(Validator<Value>&, const Value&, KeywordTable&, const PathStep&, Sink);

}  // namespace quendrile
