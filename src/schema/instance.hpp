#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <absl/numeric/int128.h>

#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// What the keywords test about one node, read without touching its
// children: a scalar's typed reading under the load's mode, or just the kind
// of a collection. Also made from schema values, so that the numeric helpers
// serve keyword values and instances alike.
struct Instance {
  ValueKind kind = ValueKind::Null;  // never Timestamp or Tagged for nodes
  bool boolean = false;
  std::int64_t integer = 0;
  double floating = 0.0;
  std::string_view text;  // String: the node's text; BigInt: `big_text` or the value's text
  std::string big_text;   // BigInt read from a node: its decimal text
};

// What a node gives the scalar resolver: a scalar's text, style and tag, or
// for a tagged empty node the empty plain text under its tag; none for
// collections, aliases and untagged empty nodes.
struct ScalarReading {
  std::string_view text;
  ScalarStyle style;
  ScalarTag tag;
};
std::optional<ScalarReading> scalar_reading(const YamlNode& node);

Instance read_instance(const YamlNode& node, ResolverMode mode);
// Scalars of a schema value; containers give their kind only.
Instance instance_of(const Value& value);

// "null", "boolean", "integer" (Int and BigInt), "number" (Float, 1.0 too),
// "string", "array", "object".
std::string_view instance_type_name(const Instance& instance);

// The instance's category as one of the TypeBit values of schema_index.hpp.
std::uint8_t instance_type_bit(const Instance& instance);

// The number as a 64-bit float: Int, BigInt (underscores ignored) and Float.
std::optional<double> instance_as_f64(const Instance& instance);

// Exact integers: Int, and BigInt texts that fit 128 bits. Floats give none.
std::optional<absl::int128> instance_as_i128(const Instance& instance);

// Integer bounds of the length and count keywords: an Int, or a BigInt or a
// finite integral Float saturated to 64 bits (counts never reach the
// saturated values, so comparisons stay exact); anything else ignores the
// keyword.
std::optional<std::int64_t> integer_bound(const Value& value);

// Numbers in messages: shortest round-trip digits without exponent ("5",
// "2.5", "0.001", "NaN", "inf").
std::string number_text(double value);

// Unicode code points of UTF-8 text.
std::size_t code_point_count(std::string_view text);

}  // namespace quendrile
