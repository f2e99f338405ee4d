/*
 * Turns YAML nodes and plain values into one common form, Instance, so that schema checks need not
 * care which they were given. A YAML scalar gets its kind by resolving its text, style and tag,
 * while a plain value already carries its kind. The other functions work from that form: they name
 * its type, give its type bit and convert its number to a double or a 128-bit integer. Helpers for
 * schema bounds, number texts and string lengths complete the set.
 */
#include "schema/instance.hpp"

#include <cmath>
#include <limits>

#include "core/float_text.hpp"
#include "resolver/numbers.hpp"
#include "schema/schema_index.hpp"

namespace quendrile {

// Gives nothing for collections and for an empty node without a tag; read_instance then resolves
// no text and relies on the node's shape alone.
std::optional<ScalarReading> scalar_reading(const YamlNode& node) {
  const ScalarTag tag = node.tag() ? ScalarTag(*node.tag()) : std::nullopt;
  if (const ScalarNode* scalar = node.as_scalar()) return ScalarReading{scalar->text, scalar->style, tag};
  // The loaders read a tagged empty node as its tag reads the empty text
  // ("!x" and "!!str" give "", "!!null" None).
  if (node.is_null() && tag) return ScalarReading{std::string_view(), ScalarStyle::Plain, tag};
  return std::nullopt;
}

Instance read_instance(const YamlNode& node, ResolverMode mode) {
  Instance out;
  if (node.as_sequence() != nullptr) out.kind = ValueKind::Sequence;
  if (node.as_mapping() != nullptr) out.kind = ValueKind::Mapping;
  const std::optional<ScalarReading> reading = scalar_reading(node);
  if (!reading) return out;
  const Resolution r = resolve_scalar(mode, reading->text, reading->style, reading->tag);
  switch (r.kind) {
    case ResolutionKind::Null:
      out.kind = ValueKind::Null;
      break;
    case ResolutionKind::Bool:
      out.kind = ValueKind::Bool;
      out.boolean = r.bool_value;
      break;
    case ResolutionKind::Int:
      out.kind = ValueKind::Int;
      out.integer = r.int_value;
      break;
    case ResolutionKind::Float:
      out.kind = ValueKind::Float;
      out.floating = r.float_value;
      break;
    case ResolutionKind::BigInt:
      if (std::optional<std::string> digits = big_int_text(reading->text)) {
        out.kind = ValueKind::BigInt;
        out.big_text = std::move(*digits);
        out.text = out.big_text;
        break;
      }
      [[fallthrough]];  // a radix literal too long to convert stays a string
    case ResolutionKind::Str:
      out.kind = ValueKind::String;
      out.text = reading->text;
      break;
    // Resolution marks "<<" as a merge key, but as an instance it is just the string "<<".
    case ResolutionKind::Merge:
      out.kind = ValueKind::String;
      out.text = "<<";
      break;
  }
  return out;
}

// Each accessor yields null for a value of another kind, so only the field that belongs to the
// value's kind is filled.
Instance instance_of(const Value& value) {
  Instance out;
  out.kind = value.kind();
  if (const bool* b = value.as_bool()) out.boolean = *b;
  if (const std::int64_t* i = value.as_int()) out.integer = *i;
  if (const double* d = value.as_float()) out.floating = *d;
  if (const BigIntText* big = value.as_big_int()) out.text = big->text;
  if (const std::string* s = value.as_string()) out.text = *s;
  return out;
}

std::string_view instance_type_name(const Instance& instance) {
  switch (instance.kind) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Bool:
      return "boolean";
    case ValueKind::Int:
    case ValueKind::BigInt:
      return "integer";
    case ValueKind::Float:
      return "number";
    case ValueKind::Sequence:
      return "array";
    case ValueKind::Mapping:
      return "object";
    default:
      return "string";
  }
}

std::uint8_t instance_type_bit(const Instance& instance) {
  switch (instance.kind) {
    case ValueKind::Null:
      return kNullBit;
    case ValueKind::Bool:
      return kBooleanBit;
    case ValueKind::Int:
    case ValueKind::BigInt:
      return kIntegerBit;
    case ValueKind::Float: {
      const double x = instance.floating;
      // Floats are split by value: 3.0 gets the integral bit and 3.5 the fractional one.
      // Infinities and NaN count as fractional; infinity equals its own truncation, so the
      // finiteness test is needed.
      return std::isfinite(x) && x == std::trunc(x) ? kIntegralFloatBit : kFractionalFloatBit;
    }
    case ValueKind::Sequence:
      return kArrayBit;
    case ValueKind::Mapping:
      return kObjectBit;
    default:
      return kStringBit;
  }
}

// The result may be rounded, as a double holds integers exactly only up to 2^53; instance_as_i128
// is the exact counterpart for integers.
std::optional<double> instance_as_f64(const Instance& instance) {
  switch (instance.kind) {
    case ValueKind::Int:
      return static_cast<double>(instance.integer);
    case ValueKind::Float:
      return instance.floating;
    case ValueKind::BigInt: {
      std::string storage;
      return parse_float_text(remove_underscores(instance.text, storage));
    }
    default:
      return std::nullopt;
  }
}

// Exact or nothing: floats, malformed digits and integers outside the 128-bit range all give no
// value.
std::optional<absl::int128> instance_as_i128(const Instance& instance) {
  if (instance.kind == ValueKind::Int) return absl::int128(instance.integer);
  if (instance.kind != ValueKind::BigInt) return std::nullopt;
  std::string storage;
  std::string_view text = remove_underscores(instance.text, storage);
  const bool negative = take_sign(text);
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude negatively: the most negative value has no
  // positive counterpart.
  const absl::int128 lowest = std::numeric_limits<absl::int128>::min();
  absl::int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, since overflow could not be detected afterwards. Division
    // truncates toward zero, which makes the limit exact. In 8 bits, with lowest -128, digit 8
    // gives a limit of -12 and -12 becomes -128; digit 9 gives -11, so -12 is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The magnitude 2^127 fits only with a minus sign; negating it would overflow.
  if (value == lowest) return std::nullopt;
  return -value;
}

// Reads a count bound from a schema. An integral float counts as an integer, so 3.0 gives 3, while
// 2.5, NaN, infinities and values that are not numbers give no bound.
std::optional<std::int64_t> integer_bound(const Value& value) {
  if (const std::int64_t* i = value.as_int()) return *i;
  // Big integers lie beyond 64 bits: saturating them keeps every count
  // comparison exact.
  if (const BigIntText* big = value.as_big_int()) {
    if (!instance_as_f64(instance_of(value))) return std::nullopt;
    return big->text.starts_with('-') ? std::numeric_limits<std::int64_t>::min()
                                      : std::numeric_limits<std::int64_t>::max();
  }
  const double* d = value.as_float();
  if (d == nullptr || !std::isfinite(*d) || *d != std::trunc(*d)) return std::nullopt;
  // The limit is 2^63, the first double above the int64 range; converting it or anything larger
  // would be undefined. The lower test is strict because -2^63 itself fits.
  if (*d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (*d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*d);
}

std::string number_text(double value) {
  std::string out;
  append_float_positional(out, value);
  return out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per character in valid
// UTF-8: C3 A9 counts as one.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace quendrile
