#pragma once

#include <optional>
#include <string>

#include "resolver/value.hpp"
#include "schema/schema_links.hpp"

namespace quendrile {

// Equality of instance and schema values as Python compares the values loads
// returns (and as JSON Schema compares numbers): numbers by their exact
// value whatever their kind (1, 1.0 and an equal big integer written with
// "+" or "_" are one value), mappings whatever their order, booleans apart
// from numbers, NaN equal to nothing.
//
// The comparison goes through a canonical text: two values are equal exactly
// when their texts are, so enum sets and uniqueness checks hash instead of
// comparing every pair. Values holding a NaN have no text.
// Links of a schema value are followed (schema_links.hpp).
std::optional<std::string> equality_text(const Value& value, const SchemaLinks& links = SchemaLinks::none());

// The decimal digits of an integer-valued big integer text ("+1_000" gives
// "1000", "-007" gives "-7"), or nothing when the text is not one.
std::optional<std::string> canonical_integer_text(std::string_view text);

}  // namespace quendrile
