// The keywords that test a node's own reading: type, enum, const, the
// numeric bounds and the string keywords.

#include <cmath>
#include <string>

#include "schema/number_compare.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {
namespace {

// "string", or the names of a list joined by " | ".
std::string expected_types(const Value& type) {
  // The caller must pass a string or a sequence, since as_sequence() is dereferenced unchecked;
  // list items that are not strings are left out.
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

// Tests the four bounds, then multipleOf, and reports only the first that fails; bounds not set in
// the table are skipped.
template <class Node>
bool check_numbers(Validator<Node>& v, const Node& node, const Instance& x, const KeywordTable& table,
                   const PathStep& path, Sink sink) {
  struct Bound {
    bool (*violates)(int order);  // order: x against the bound, -1, 0 or 1
    const char* middle;
  };
  // The order must match number_bounds: minimum, maximum, then the two exclusive bounds. Equality
  // tells them apart: 5 against a bound of 5 gives order 0, which passes the first two and
  // violates the last two.
  static constexpr Bound kBounds[] = {
      {[](int order) { return order < 0; }, " is less than minimum "},
      {[](int order) { return order > 0; }, " is greater than maximum "},
      {[](int order) { return order <= 0; }, " is not greater than "},
      {[](int order) { return order >= 0; }, " is not less than "},
  };
  for (std::size_t i = 0; i < std::size(kBounds); ++i) {
    const std::optional<Instance>& b = table.number_bounds[i];
    if (!b) continue;
    const std::optional<int> order = compare_numbers(x, *b);
    if (!order || !kBounds[i].violates(*order)) continue;  // comparisons with NaN never violate
    return v.fail(sink, node, path,
                  [&] { return "value " + number_message_text(x) + kBounds[i].middle + number_message_text(*b); });
  }
  if (!table.multiple_of || is_multiple_of(x, *table.multiple_of)) return true;
  return v.fail(sink, node, path, [&] {
    return "value " + number_message_text(x) + " is not a multiple of " + number_message_text(*table.multiple_of);
  });
}

// A text has at most as many code points as bytes and at least a quarter as
// many, so most lengths are settled without counting.
template <class Node>
bool check_length(Validator<Node>& v, const Node& node, std::string_view text, const KeywordTable& table,
                  const PathStep& path, Sink sink) {
  const auto bytes = static_cast<std::int64_t>(text.size());
  // Kept between the two tests so that a text is counted at most once.
  std::optional<std::int64_t> counted;
  const auto length = [&] {
    if (!counted) counted = static_cast<std::int64_t>(code_point_count(text));
    return *counted;
  };
  // With minLength 3, 12 bytes give 12 / 4 = 3 and pass uncounted, while 11 bytes give 2 and must
  // be counted.
  if (table.min_length && bytes / 4 < *table.min_length && length() < *table.min_length) {
    return v.fail(sink, node, path,
                  [&] { return "string is shorter than minLength " + bound_text(table, Keyword::MinLength); });
  }
  // With maxLength 5, 5 bytes pass uncounted; 6 bytes are counted and still pass when they are
  // three two-byte characters.
  if (table.max_length && bytes > *table.max_length && length() > *table.max_length) {
    return v.fail(sink, node, path,
                  [&] { return "string is longer than maxLength " + bound_text(table, Keyword::MaxLength); });
  }
  return true;
}

// Length is settled first, so the regex runs only on texts of allowed length. A pattern that is
// not a string is ignored.
template <class Node>
bool check_string(Validator<Node>& v, const Node& node, std::string_view text, KeywordTable& table,
                  const PathStep& path, Sink sink) {
  if (!check_length(v, node, text, table, path, sink)) return false;
  const Value* pattern = table.get(Keyword::Pattern);
  if (pattern == nullptr || pattern->as_string() == nullptr) return true;
  // The compiled pattern is kept in the table, which is why the table is not const: later strings
  // under it skip the index lookup.
  if (!table.pattern) table.pattern = v.index().pattern(*pattern->as_string());
  const CompiledPattern compiled = *table.pattern;
  // A broken regex is the schema's error, not the instance's, so it goes through schema_fault
  // without the sink, once a string gets this far.
  if (compiled.regex == nullptr) {
    return v.schema_fault(node, path, "schema has an invalid regex pattern /" + std::string(compiled.text) + "/");
  }
  // The match is unanchored: the pattern b accepts the text abc.
  if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *compiled.regex)) return true;
  return v.fail(sink, node, path,
                [&] { return "string does not match pattern /" + std::string(compiled.text) + "/"; });
}

}  // namespace

// Runs the type test first, as it needs only a mask, then enum and const, and last the keywords of
// the instance's kind. The first failure ends the run.
template <class Node>
bool apply_instance_keywords(Validator<Node>& v, const Node& node, const Instance& instance, KeywordTable& table,
                             const PathStep& path, Sink sink) {
  // A table without type must carry a mask that admits every kind, because the message
  // dereferences the type value.
  if ((table.type_mask & instance_type_bit(instance)) == 0) {
    return v.fail(sink, node, path, [&] {
      return "expected type " + expected_types(*table.get(Keyword::Type)) + ", found " +
             std::string(instance_type_name(instance));
    });
  }
  if (const Value* allowed = table.get(Keyword::Enum); allowed && allowed->as_sequence()) {
    // A node that has no equality text equals nothing, so it fails enum, and const below.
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
      return check_numbers(v, node, instance, table, path, sink);
    case ValueKind::String:
      return check_string(v, node, instance.text, table, path, sink);
    default:
      return true;
  }
}

// The template body lives in this source file, so other files link against these two
// instantiations; a further node type needs its own.
template bool apply_instance_keywords(Validator<YamlNode>&, const YamlNode&, const Instance&, KeywordTable&,
                                      const PathStep&, Sink);
template bool apply_instance_keywords(Validator<Value>&, const Value&, const Instance&, KeywordTable&,
                                      const PathStep&, Sink);

}  // namespace quendrile
