#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "core/hash.hpp"
#include "resolver/value.hpp"
#include "schema/instance.hpp"
#include "schema/schema_links.hpp"

namespace quendrile {

// The keywords the validator reads, in the order it applies them after
// "$ref".
enum class Keyword : std::uint8_t {
  Ref,
  Type,
  Enum,
  Const,
  Minimum,
  Maximum,
  ExclusiveMinimum,
  ExclusiveMaximum,
  MultipleOf,
  MinLength,
  MaxLength,
  Pattern,
  Required,
  Properties,
  PatternProperties,
  AdditionalProperties,
  MinProperties,
  MaxProperties,
  PropertyNames,
  Dependencies,
  MinItems,
  MaxItems,
  Items,
  AdditionalItems,
  UniqueItems,
  Contains,
  AllOf,
  AnyOf,
  OneOf,
  Not,
};
inline constexpr std::size_t kKeywordCount = static_cast<std::size_t>(Keyword::Not) + 1;

// A pattern as the engine compiled it; `regex` is null when it did not compile.
struct CompiledPattern {
  std::string_view text;
  const RE2* regex = nullptr;
};

// One "patternProperties" entry: the compiled key and the schema for
// matching keys.
struct PatternProperty {
  CompiledPattern pattern;
  const Value* schema = nullptr;
};

// Instance categories as bits, for "type" tests by mask.
enum TypeBit : std::uint8_t {
  kNullBit = 1,
  kBooleanBit = 2,
  kIntegerBit = 4,          // Int and BigInt
  kIntegralFloatBit = 8,    // a finite Float without fractional part
  kFractionalFloatBit = 16,  // any other Float
  kStringBit = 32,
  kArrayBit = 64,
  kObjectBit = 128,
};
inline constexpr std::uint8_t kAnyType = 0xFF;

// The keywords of one schema mapping, found once per validation: each is the
// value of the first pair whose key is that keyword's String. What the
// keywords derive is read once too: the accepted types as a mask, the number
// bounds, the integer bounds, and which keyword groups are present at all.
// Enum sets, property lookups, compiled patterns and the $ref target are
// built the first time they are needed and kept for the validation.
struct KeywordTable {
  std::array<const Value*, kKeywordCount> values{};

  const Value* get(Keyword keyword) const { return values[static_cast<std::size_t>(keyword)]; }

  std::uint8_t type_mask = kAnyType;
  bool reads_instance = false;  // type, enum, const, a number or a string keyword
  bool has_object_keywords = false;
  bool has_array_keywords = false;
  bool has_combinators = false;
  // minimum, maximum, exclusiveMinimum, exclusiveMaximum: numbers only,
  // compared exactly whatever their size.
  std::array<std::optional<Instance>, 4> number_bounds;
  std::optional<Instance> multiple_of;  // positive only
  // Saturated to 64 bits, which keeps every comparison with a count exact.
  std::optional<std::int64_t> min_length, max_length, min_items, max_items, min_properties, max_properties;

  std::optional<CompiledPattern> pattern;                       // of "pattern"
  std::optional<StringSet> enum_texts;                          // equality texts of the enum items
  std::optional<std::optional<std::string>> const_text;         // of "const"; none inside for a NaN
  std::optional<StringMap<const Value*>> properties;            // name to its first entry's schema
  std::optional<std::vector<PatternProperty>> pattern_properties;
  bool ref_resolved = false;
  const Value* ref_target = nullptr;                            // null: unresolvable
};

// Everything one validation derives from its schema. Tables are keyed by the
// address of the schema mapping, which stays put while the schema lives.
class SchemaIndex {
 public:
  SchemaIndex(const Value& root, const SchemaLinks& links) : root_(root), links_(links) {}

  // The value a schema value stands for (links followed).
  const Value& resolve(const Value& value) const { return links_.resolve(value); }
  bool is_shared(const Value& value) const { return links_.is_shared(value); }

  KeywordTable& table(const Value& mapping);

  // Compiled once per text for the whole validation, with the engine's
  // default options (errors not logged).
  CompiledPattern pattern(std::string_view text);

  // "#" or a JSON pointer "#/..." into the root; null when unresolvable.
  const Value* resolve_ref(std::string_view reference) const;

  const StringSet& enum_texts(KeywordTable& table);
  const std::optional<std::string>& const_text(KeywordTable& table);
  const StringMap<const Value*>& properties(KeywordTable& table);
  const std::vector<PatternProperty>& pattern_properties(KeywordTable& table);
  const Value* ref_target(KeywordTable& table);

 private:
  KeywordTable& build_table(const Value& mapping);

  const Value& root_;
  const SchemaLinks& links_;
  HashMap<const Value*, std::unique_ptr<KeywordTable>> tables_;
  // The most recent tables by address, in front of the hash map: a walk
  // applies the same few schemas over and over.
  struct RecentTable {
    const Value* schema = nullptr;
    KeywordTable* table = nullptr;
  };
  std::array<RecentTable, 64> recent_{};
  StringMap<std::unique_ptr<RE2>> patterns_;
};

}  // namespace quendrile
