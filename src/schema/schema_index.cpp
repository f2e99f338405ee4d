/*
 * Reads a schema mapping into a KeywordTable so that later checks find ready values instead of
 * scanning its pairs. table() tries a small array indexed by address, and build_table then finds
 * or fills the entry in tables_. Masks, bounds and group flags are derived there, while enum sets,
 * property maps and reference targets wait for the first call of their accessor. Those accessors
 * dereference the keyword they serve without a check, so the caller must know it is present and of
 * the right kind. Tables point into the schema, which must outlive them unmoved.
 */
#include "schema/schema_index.hpp"

#include <string>

#include "schema/instance.hpp"
#include "schema/number_compare.hpp"
#include "schema/value_equality.hpp"

namespace quendrile {
namespace {

std::optional<Keyword> keyword_named(std::string_view name) {
  static const StringMap<Keyword> names = {
      {"$ref", Keyword::Ref},
      {"type", Keyword::Type},
      {"enum", Keyword::Enum},
      {"const", Keyword::Const},
      {"minimum", Keyword::Minimum},
      {"maximum", Keyword::Maximum},
      {"exclusiveMinimum", Keyword::ExclusiveMinimum},
      {"exclusiveMaximum", Keyword::ExclusiveMaximum},
      {"multipleOf", Keyword::MultipleOf},
      {"minLength", Keyword::MinLength},
      {"maxLength", Keyword::MaxLength},
      {"pattern", Keyword::Pattern},
      {"required", Keyword::Required},
      {"properties", Keyword::Properties},
      {"patternProperties", Keyword::PatternProperties},
      {"additionalProperties", Keyword::AdditionalProperties},
      {"minProperties", Keyword::MinProperties},
      {"maxProperties", Keyword::MaxProperties},
      {"propertyNames", Keyword::PropertyNames},
      {"dependencies", Keyword::Dependencies},
      {"minItems", Keyword::MinItems},
      {"maxItems", Keyword::MaxItems},
      {"items", Keyword::Items},
      {"additionalItems", Keyword::AdditionalItems},
      {"uniqueItems", Keyword::UniqueItems},
      {"contains", Keyword::Contains},
      {"allOf", Keyword::AllOf},
      {"anyOf", Keyword::AnyOf},
      {"oneOf", Keyword::OneOf},
      {"not", Keyword::Not},
  };
  const auto found = names.find(name);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// One JSON pointer token with "~1" read as "/" and then "~0" as "~".
std::string unescape_token(std::string_view token) {
  // The two passes must stay in this order: "~01" passes the first unchanged and the second makes
  // it "~1". Reading "~0" first would give "~1" and then wrongly "/".
  std::string slashes;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && token[i + 1] == '1') {
      slashes += '/';
      ++i;
    } else {
      slashes += token[i];
    }
  }
  std::string out;
  for (std::size_t i = 0; i < slashes.size(); ++i) {
    if (slashes[i] == '~' && i + 1 < slashes.size() && slashes[i + 1] == '0') {
      out += '~';
      ++i;
    } else {
      out += slashes[i];
    }
  }
  return out;
}

// An index token: an optional "+" and decimal digits only.
std::optional<std::size_t> index_token(std::string_view token, std::size_t size) {
  if (token.starts_with('+')) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::size_t index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
    // Testing after each digit stops a long number as soon as it leaves the range, before it can
    // grow further. Leading zeros pass: with 10 items "007" gives 7, while "12" fails at its
    // second digit. An empty sequence admits no index.
    if (index >= size) return std::nullopt;
  }
  return index;
}

// Takes one pointer step into a sequence by index or into a mapping by its first equal String key.
// The child comes back with its link followed, so the next step sees the container itself. Scalars
// and misses give null.
const Value* step_into(const Value& value, std::string_view token, const SchemaLinks& links) {
  if (const Sequence* items = value.as_sequence()) {
    const std::optional<std::size_t> index = index_token(token, items->size());
    return index ? &links.resolve((*items)[*index]) : nullptr;
  }
  if (const Mapping* pairs = value.as_mapping()) {
    for (const ValuePair& pair : *pairs) {
      const std::string* key = pair.key.as_string();
      if (key != nullptr && *key == token) return &links.resolve(pair.value);
    }
  }
  return nullptr;
}

// An integral float such as 3.0 counts as an integer, so "integer" is 4 + 8 = 12 and "number" adds
// 16 for 28.
std::uint8_t type_bits(std::string_view name) {
  if (name == "null") return kNullBit;
  if (name == "boolean") return kBooleanBit;
  if (name == "integer") return kIntegerBit | kIntegralFloatBit;
  if (name == "number") return kIntegerBit | kIntegralFloatBit | kFractionalFloatBit;
  if (name == "string") return kStringBit;
  if (name == "array") return kArrayBit;
  if (name == "object") return kObjectBit;
  return kAnyType;  // a name outside the table admits everything
}

// The mask of a "type" value: a name, or a list whose names are united (an
// empty list admits nothing); any other value is ignored.
std::uint8_t type_mask_of(const Value* type) {
  if (type == nullptr) return kAnyType;
  if (const std::string* name = type->as_string()) return type_bits(*name);
  const Sequence* names = type->as_sequence();
  if (names == nullptr) return kAnyType;
  std::uint8_t mask = 0;
  for (const Value& item : *names) {
    // Items that are not strings add no bits, but one unknown name widens the whole mask to
    // kAnyType. For example, ["integer", "null"] gives 12 + 1 = 13.
    if (const std::string* name = item.as_string()) mask |= type_bits(*name);
  }
  return mask;
}

// A missing or non-numeric value gives nothing, so build_table leaves that bound unset.
std::optional<Instance> number_of(const Value* value) {
  if (value == nullptr) return std::nullopt;
  Instance number = instance_of(*value);
  if (!is_number(number)) return std::nullopt;  // a Bool is no number
  return number;
}

std::optional<std::int64_t> bound_of(const Value* value) {
  return value ? integer_bound(*value) : std::nullopt;
}

bool any_of(const KeywordTable& table, std::initializer_list<Keyword> keywords) {
  for (const Keyword keyword : keywords) {
    if (table.get(keyword) != nullptr) return true;
  }
  return false;
}

}  // namespace

// Addresses 1024 bytes apart share a slot: 0x1000 and 0x1400 both land in slot 0. The full address
// is therefore compared, and a miss overwrites the slot. The cached pointer stays valid when
// tables_ grows because each table is a separate heap object.
KeywordTable& SchemaIndex::table(const Value& mapping) {
  RecentTable& recent = recent_[(reinterpret_cast<std::uintptr_t>(&mapping) >> 4) % recent_.size()];
  if (recent.schema == &mapping) return *recent.table;
  KeywordTable& found = build_table(mapping);
  recent = {&mapping, &found};
  return found;
}

KeywordTable& SchemaIndex::build_table(const Value& mapping) {
  std::unique_ptr<KeywordTable>& slot = tables_[&mapping];
  if (slot) return *slot;
  slot = std::make_unique<KeywordTable>();
  KeywordTable& table = *slot;
  for (const ValuePair& pair : *mapping.as_mapping()) {
    const std::string* key = pair.key.as_string();
    if (key == nullptr) continue;
    const std::optional<Keyword> keyword = keyword_named(*key);
    if (!keyword) continue;
    const Value*& value = table.values[static_cast<std::size_t>(*keyword)];
    // Null means not yet seen, so a later duplicate key changes nothing. Links are followed here,
    // so get() hands out resolved values, though items inside them may still be links.
    if (value == nullptr) value = &resolve(pair.value);
  }
  using K = Keyword;
  table.type_mask = type_mask_of(table.get(K::Type));
  table.number_bounds = {number_of(table.get(K::Minimum)), number_of(table.get(K::Maximum)),
                         number_of(table.get(K::ExclusiveMinimum)), number_of(table.get(K::ExclusiveMaximum))};
  // A zero or negative multipleOf is dropped here, yet it still sets reads_instance below, which
  // tests only presence.
  if (std::optional<Instance> m = number_of(table.get(K::MultipleOf)); m && is_positive_number(*m)) {
    table.multiple_of = std::move(m);
  }
  table.min_length = bound_of(table.get(K::MinLength));
  table.max_length = bound_of(table.get(K::MaxLength));
  table.min_items = bound_of(table.get(K::MinItems));
  table.max_items = bound_of(table.get(K::MaxItems));
  table.min_properties = bound_of(table.get(K::MinProperties));
  table.max_properties = bound_of(table.get(K::MaxProperties));
  table.reads_instance = any_of(table, {K::Type, K::Enum, K::Const, K::Minimum, K::Maximum, K::ExclusiveMinimum,
                                        K::ExclusiveMaximum, K::MultipleOf, K::MinLength, K::MaxLength, K::Pattern});
  table.has_object_keywords =
      any_of(table, {K::Required, K::Properties, K::PatternProperties, K::AdditionalProperties, K::MinProperties,
                     K::MaxProperties, K::PropertyNames, K::Dependencies});
  // additionalItems is not listed because it has meaning only beside items; alone it leaves this
  // flag false.
  table.has_array_keywords = any_of(table, {K::MinItems, K::MaxItems, K::Items, K::UniqueItems, K::Contains});
  table.has_combinators = any_of(table, {K::AllOf, K::AnyOf, K::OneOf, K::Not});
  return table;
}

// A pattern that fails to compile is kept too, so it is not tried again. The result's text views
// the caller's string, not the stored key, so that string must outlive the result.
CompiledPattern SchemaIndex::pattern(std::string_view text) {
  auto found = patterns_.find(text);
  if (found == patterns_.end()) {
    RE2::Options options;
    options.set_log_errors(false);
    auto regex = std::make_unique<RE2>(re2::StringPiece(text.data(), text.size()), options);
    found = patterns_.emplace(std::string(text), std::move(regex)).first;
  }
  const RE2& regex = *found->second;
  return CompiledPattern{text, regex.ok() ? &regex : nullptr};
}

const Value* SchemaIndex::resolve_ref(std::string_view reference) const {
  if (reference == "#") return &root_;
  if (!reference.starts_with("#/")) return nullptr;
  // Splitting at "/" comes before unescaping, so "#/definitions/a~1b" steps to "definitions" and
  // then to "a/b". For "#/" the single token is empty and looks up an empty key.
  std::string_view rest = reference.substr(2);
  const Value* at = &root_;
  while (true) {
    const std::size_t slash = rest.find('/');
    at = step_into(*at, unescape_token(rest.substr(0, slash)), links_);
    if (at == nullptr || slash == std::string_view::npos) return at;
    rest.remove_prefix(slash + 1);
  }
}

const StringSet& SchemaIndex::enum_texts(KeywordTable& table) {
  if (!table.enum_texts) {
    StringSet texts;
    for (const Value& item : *table.get(Keyword::Enum)->as_sequence()) {
      // An item without an equality text is left out of the set.
      if (std::optional<std::string> text = equality_text(item, links_)) texts.insert(std::move(*text));
    }
    table.enum_texts = std::move(texts);
  }
  return *table.enum_texts;
}

const std::optional<std::string>& SchemaIndex::const_text(KeywordTable& table) {
  // The outer optional records that the work was done and the inner one whether a text exists, so
  // a NaN is not computed again.
  if (!table.const_text) table.const_text = equality_text(*table.get(Keyword::Const), links_);
  return *table.const_text;
}

const StringMap<const Value*>& SchemaIndex::properties(KeywordTable& table) {
  if (!table.properties) {
    StringMap<const Value*> names;
    for (const ValuePair& pair : *table.get(Keyword::Properties)->as_mapping()) {
      // emplace keeps the first of equal names. The stored address is that of the raw value, so
      // whoever reads the schema must resolve it.
      if (const std::string* key = pair.key.as_string()) names.emplace(*key, &pair.value);
    }
    table.properties = std::move(names);
  }
  return *table.properties;
}

const std::vector<PatternProperty>& SchemaIndex::pattern_properties(KeywordTable& table) {
  if (!table.pattern_properties) {
    std::vector<PatternProperty> entries;
    for (const ValuePair& pair : *table.get(Keyword::PatternProperties)->as_mapping()) {
      // Entries keep schema order, and a key whose pattern did not compile stays in the list with
      // a null regex.
      if (const std::string* key = pair.key.as_string()) entries.push_back({pattern(*key), &pair.value});
    }
    table.pattern_properties = std::move(entries);
  }
  return *table.pattern_properties;
}

const Value* SchemaIndex::ref_target(KeywordTable& table) {
  // A separate flag is needed because null is a valid result, and a failed lookup should not be
  // repeated.
  if (!table.ref_resolved) {
    table.ref_target = resolve_ref(*table.get(Keyword::Ref)->as_string());
    table.ref_resolved = true;
  }
  return table.ref_target;
}

}  // namespace quendrile
