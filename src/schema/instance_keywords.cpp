// The keywords that test a node's own reading: type, enum, const, the
// numeric bounds and the string keywords.

#include <cmath>
#include <string>

#include "schema/validator_state.hpp"

namespace quendrile {
namespace {

// "string", or the names of a list joined by " | ".
std::string expected_types(const Value& type) {
  if (const std::string* name = type.as_string()) return *name;
  std::string expected;
  for (const Value& item : *type.as_sequence()) {
    const std::string* name = item.as_string();
    if (name == nullptr) continue;
    if (!expected.empty()) expected += " | ";
    expected += *name;
  }
  return expected;
}

template <class Node>
bool check_numbers(Validator<Node>& v, const Node& node, const Instance& instance, double x,
                   const KeywordTable& table, const PathStep& path, Sink sink) {
  struct Bound {
    bool (*violates)(double x, double bound);
    const char* middle;
  };
  static constexpr Bound kBounds[] = {
      {[](double x, double b) { return x < b; }, " is less than minimum "},
      {[](double x, double b) { return x > b; }, " is greater than maximum "},
      {[](double x, double b) { return x <= b; }, " is not greater than "},
      {[](double x, double b) { return x >= b; }, " is not less than "},
  };
  for (std::size_t i = 0; i < std::size(kBounds); ++i) {
    const std::optional<double>& b = table.number_bounds[i];
    if (!b || !kBounds[i].violates(x, *b)) continue;  // comparisons with NaN never violate
    return v.fail(sink, node, path, [&] { return "value " + number_text(x) + kBounds[i].middle + number_text(*b); });
  }
  if (!table.multiple_of) return true;
  const double m = *table.multiple_of;
  const std::optional<absl::int128> exact = instance_as_i128(instance);
  const std::optional<absl::int128> exact_divisor = instance_as_i128(instance_of(*table.get(Keyword::MultipleOf)));
  bool multiple = false;
  if (exact && exact_divisor) {
    multiple = *exact % *exact_divisor == 0;
  } else {
    const double difference = std::fabs(x - m * std::round(x / m));
    constexpr double kEpsilon = 2.220446049250313e-16;
    multiple = !std::isnan(difference) && difference <= 8 * kEpsilon * std::fmax(std::fabs(x), m);
  }
  if (multiple) return true;
  return v.fail(sink, node, path, [&] { return "value " + number_text(x) + " is not a multiple of " + number_text(m); });
}

// A text has at most as many code points as bytes and at least a quarter as
// many, so most lengths are settled without counting.
template <class Node>
bool check_length(Validator<Node>& v, const Node& node, std::string_view text, const KeywordTable& table,
                  const PathStep& path, Sink sink) {
  const auto bytes = static_cast<std::int64_t>(text.size());
  std::optional<std::int64_t> counted;
  const auto length = [&] {
    if (!counted) counted = static_cast<std::int64_t>(code_point_count(text));
    return *counted;
  };
  if (table.min_length && bytes / 4 < *table.min_length && length() < *table.min_length) {
    return v.fail(sink, node, path,
                  [&] { return "string is shorter than minLength " + std::to_string(*table.min_length); });
  }
  if (table.max_length && bytes > *table.max_length && length() > *table.max_length) {
    return v.fail(sink, node, path,
                  [&] { return "string is longer than maxLength " + std::to_string(*table.max_length); });
  }
  return true;
}

template <class Node>
bool check_string(Validator<Node>& v, const Node& node, std::string_view text, KeywordTable& table,
                  const PathStep& path, Sink sink) {
  if (!check_length(v, node, text, table, path, sink)) return false;
  const Value* pattern = table.get(Keyword::Pattern);
  if (pattern == nullptr || pattern->as_string() == nullptr) return true;
  if (!table.pattern) table.pattern = v.index().pattern(*pattern->as_string());
  const CompiledPattern compiled = *table.pattern;
  if (compiled.regex == nullptr) {
    return v.fail(sink, node, path,
                  [&] { return "schema has an invalid regex pattern /" + std::string(compiled.text) + "/"; });
  }
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *compiled.regex)) return true;
  return v.fail(sink, node, path,
                [&] { return "string does not match pattern /" + std::string(compiled.text) + "/"; });
}

}  // namespace

template <class Node>
bool apply_instance_keywords(Validator<Node>& v, const Node& node, const Instance& instance, KeywordTable& table,
                             const PathStep& path, Sink sink) {
  if ((table.type_mask & instance_type_bit(instance)) == 0) {
    return v.fail(sink, node, path, [&] {
      return "expected type " + expected_types(*table.get(Keyword::Type)) + ", found " +
             std::string(instance_type_name(instance));
    });
  }
  if (const Value* allowed = table.get(Keyword::Enum); allowed && allowed->as_sequence()) {
    const std::optional<std::string> text = v.equality_text_of(node);
    if (!text || !v.index().enum_texts(table).contains(*text)) {
      return v.fail(sink, node, path, [] { return "value is not one of the allowed enum values"; });
    }
  }
  if (table.get(Keyword::Const) != nullptr) {
    const std::optional<std::string> text = v.equality_text_of(node);
    const std::optional<std::string>& expected = v.index().const_text(table);
    if (!text || !expected || *text != *expected) {
      return v.fail(sink, node, path, [] { return "value does not equal the required const"; });
    }
  }
  switch (instance.kind) {
    case ValueKind::Int:
    case ValueKind::BigInt:
    case ValueKind::Float:
      if (const std::optional<double> x = instance_as_f64(instance)) {
        return check_numbers(v, node, instance, *x, table, path, sink);
      }
      return true;
    case ValueKind::String:
      return check_string(v, node, instance.text, table, path, sink);
    default:
      return true;
  }
}

template bool apply_instance_keywords(Validator<YamlNode>&, const YamlNode&, const Instance&, KeywordTable&,
                                      const PathStep&, Sink);
template bool apply_instance_keywords(Validator<Value>&, const Value&, const Instance&, KeywordTable&,
                                      const PathStep&, Sink);

}  // namespace quendrile
