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

// The keywords of one schema mapping, found once per validation: each is the
// value of the first pair whose key is that keyword's String. What the
// keywords derive (enum sets, property lookups, compiled patterns, the $ref
// target) is built the first time it is needed and kept for the validation.
struct KeywordTable {
  std::array<const Value*, kKeywordCount> values{};

  const Value* get(Keyword keyword) const { return values[static_cast<std::size_t>(keyword)]; }

  std::optional<StringSet> enum_texts;                          // equality texts of the enum items
  std::optional<StringMap<const Value*>> properties;            // name to its first entry's schema
  std::optional<std::vector<PatternProperty>> pattern_properties;
  bool ref_resolved = false;
  const Value* ref_target = nullptr;                            // null: unresolvable
};

// Everything one validation derives from its schema. Tables are keyed by the
// address of the schema mapping, which stays put while the schema lives.
class SchemaIndex {
 public:
  explicit SchemaIndex(const Value& root) : root_(root) {}

  KeywordTable& table(const Value& mapping);

  // Compiled once per text for the whole validation, with the engine's
  // default options (errors not logged).
  CompiledPattern pattern(std::string_view text);

  // "#" or a JSON pointer "#/..." into the root; null when unresolvable.
  const Value* resolve_ref(std::string_view reference) const;

  const StringSet& enum_texts(KeywordTable& table);
  const StringMap<const Value*>& properties(KeywordTable& table);
  const std::vector<PatternProperty>& pattern_properties(KeywordTable& table);
  const Value* ref_target(KeywordTable& table);

 private:
  const Value& root_;
  HashMap<const Value*, std::unique_ptr<KeywordTable>> tables_;
  StringMap<std::unique_ptr<RE2>> patterns_;
};

}  // namespace quendrile
