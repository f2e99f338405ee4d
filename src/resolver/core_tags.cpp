/*
 * Maps explicit YAML tags to the core kinds and recognises the plain spellings of null and
 * booleans. The matches are exact, so "!!int" and "tag:yaml.org,2002:int" both give Int, while
 * "!!Int" and "!!str" give Other.
 */
#include "resolver/core_tags.hpp"

namespace quendrile {

CoreTag classify_core_tag(std::string_view tag) noexcept {
  constexpr std::string_view kShort = "!!";
  constexpr std::string_view kLong = "tag:yaml.org,2002:";
  std::string_view name;
  if (tag.starts_with(kShort)) {
    name = tag.substr(kShort.size());
  } else if (tag.starts_with(kLong)) {
    name = tag.substr(kLong.size());
  } else {
    return CoreTag::Other;
  }
  if (name == "null") return CoreTag::Null;
  if (name == "bool") return CoreTag::Bool;
  if (name == "int") return CoreTag::Int;
  if (name == "float") return CoreTag::Float;
  if (name == "merge") return CoreTag::Merge;
  return CoreTag::Other;
}

bool is_null_word(std::string_view text) noexcept {
  // Empty text counts as null too.
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> parse_core_bool(std::string_view text) noexcept {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  // Nothing means "not a boolean", as for "yes" or "tRUE"; callers must keep it apart from false.
  return std::nullopt;
}

}  // namespace quendrile
