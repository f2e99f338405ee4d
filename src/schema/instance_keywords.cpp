// The keywords that test a node's own reading: type, enum, const, the
// numeric bounds and the string keywords.

#include <cmath>
#include <string>

#include "schema/node_value.hpp"
#include "schema/value_equality.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {
namespace {

bool check_type(Validator& v, const YamlNode& node, const Instance& instance, const Value& type,
                const PathStep& path, Sink sink) {
  if (const std::string* name = type.as_string()) {
    if (type_name_matches(*name, instance)) return true;
    return v.fail(sink, node, path, [&] {
      return "expected type " + *name + ", found " + std::string(instance_type_name(instance));
    });
  }
  const Sequence* names = type.as_sequence();
  if (names == nullptr) return true;
  for (const Value& item : *names) {
    const std::string* name = item.as_string();
    if (name != nullptr && type_name_matches(*name, instance)) return true;
  }
  return v.fail(sink, node, path, [&] {
    std::string expected;
    for (const Value& item : *names) {
      const std::string* name = item.as_string();
      if (name == nullptr) continue;
      if (!expected.empty()) expected += " | ";
      expected += *name;
    }
    return "expected type " + expected + ", found " + std::string(instance_type_name(instance));
  });
}

// The equality text of the node's whole value; none for a value holding NaN.
std::optional<std::string> node_equality_text(const YamlNode& node, ResolverMode mode) {
  return equality_text(node_to_value(node, mode));
}

bool check_numeric(Validator& v, const YamlNode& node, double x, const KeywordTable& table, const PathStep& path,
                   Sink sink) {
  struct Bound {
    Keyword keyword;
    bool (*violates)(double x, double bound);
    const char* template_middle;
  };
  static constexpr Bound kBounds[] = {
      {Keyword::Minimum, [](double x, double b) { return x < b; }, " is less than minimum "},
      {Keyword::Maximum, [](double x, double b) { return x > b; }, " is greater than maximum "},
      {Keyword::ExclusiveMinimum, [](double x, double b) { return x <= b; }, " is not greater than "},
      {Keyword::ExclusiveMaximum, [](double x, double b) { return x >= b; }, " is not less than "},
  };
  for (const Bound& bound : kBounds) {
    const Value* value = table.get(bound.keyword);
    if (value == nullptr) continue;
    const std::optional<double> b = instance_as_f64(instance_of(*value));  // a Bool is no number
    if (!b || !bound.violates(x, *b)) continue;  // comparisons with NaN never violate
    return v.fail(sink, node, path,
                  [&] { return "value " + number_text(x) + bound.template_middle + number_text(*b); });
  }
  return true;
}

bool is_multiple(const Instance& instance, double x, const Value& divisor, double m) {
  const std::optional<absl::int128> exact = instance_as_i128(instance);
  const std::optional<absl::int128> exact_divisor = instance_as_i128(instance_of(divisor));
  if (exact && exact_divisor) return *exact % *exact_divisor == 0;
  const double q = std::round(x / m);
  const double difference = std::fabs(x - m * q);
  if (std::isnan(difference)) return false;
  constexpr double kEpsilon = 2.220446049250313e-16;
  return difference <= 8 * kEpsilon * std::fmax(std::fabs(x), m);
}

bool check_multiple_of(Validator& v, const YamlNode& node, const Instance& instance, double x,
                       const KeywordTable& table, const PathStep& path, Sink sink) {
  const Value* divisor = table.get(Keyword::MultipleOf);
  if (divisor == nullptr) return true;
  const std::optional<double> m = instance_as_f64(instance_of(*divisor));
  if (!m || !(*m > 0) || is_multiple(instance, x, *divisor, *m)) return true;
  return v.fail(sink, node, path,
                [&] { return "value " + number_text(x) + " is not a multiple of " + number_text(*m); });
}

bool check_string(Validator& v, const YamlNode& node, std::string_view text, const KeywordTable& table,
                  const PathStep& path, Sink sink) {
  const Value* min_length = table.get(Keyword::MinLength);
  const Value* max_length = table.get(Keyword::MaxLength);
  if (min_length != nullptr || max_length != nullptr) {
    const auto length = static_cast<std::int64_t>(code_point_count(text));
    if (min_length != nullptr) {
      const std::optional<std::int64_t> bound = integer_bound(*min_length);
      if (bound && length < *bound) {
        return v.fail(sink, node, path,
                      [&] { return "string is shorter than minLength " + std::to_string(*bound); });
      }
    }
    if (max_length != nullptr) {
      const std::optional<std::int64_t> bound = integer_bound(*max_length);
      if (bound && length > *bound) {
        return v.fail(sink, node, path, [&] { return "string is longer than maxLength " + std::to_string(*bound); });
      }
    }
  }
  const Value* pattern = table.get(Keyword::Pattern);
  if (pattern == nullptr || pattern->as_string() == nullptr) return true;
  const CompiledPattern compiled = v.index().pattern(*pattern->as_string());
  if (compiled.regex == nullptr) {
    return v.fail(sink, node, path,
                  [&] { return "schema has an invalid regex pattern /" + std::string(compiled.text) + "/"; });
  }
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *compiled.regex)) return true;
  return v.fail(sink, node, path,
                [&] { return "string does not match pattern /" + std::string(compiled.text) + "/"; });
}

}  // namespace

bool apply_instance_keywords(Validator& v, const YamlNode& node, const Instance& instance, KeywordTable& table,
                             const PathStep& path, Sink sink) {
  if (const Value* type = table.get(Keyword::Type)) {
    if (!check_type(v, node, instance, *type, path, sink)) return false;
  }
  if (const Value* allowed = table.get(Keyword::Enum); allowed && allowed->as_sequence()) {
    const std::optional<std::string> text = node_equality_text(node, v.mode());
    if (!text || !v.index().enum_texts(table).contains(*text)) {
      return v.fail(sink, node, path, [] { return "value is not one of the allowed enum values"; });
    }
  }
  if (const Value* constant = table.get(Keyword::Const)) {
    const std::optional<std::string> text = node_equality_text(node, v.mode());
    const std::optional<std::string> expected = equality_text(*constant);
    if (!text || !expected || *text != *expected) {
      return v.fail(sink, node, path, [] { return "value does not equal the required const"; });
    }
  }
  if (const std::optional<double> x = instance_as_f64(instance)) {
    if (!check_numeric(v, node, *x, table, path, sink)) return false;
    if (!check_multiple_of(v, node, instance, *x, table, path, sink)) return false;
  }
  if (instance.kind == ValueKind::String) return check_string(v, node, instance.text, table, path, sink);
  return true;
}

}  // namespace quendrile
