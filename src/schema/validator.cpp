#include "schema/validator.hpp"

#include "core/stack_guard.hpp"
#include "schema/node_value.hpp"
#include "schema/validation_copy.hpp"
#include "schema/value_equality.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {

bool Validator::validate(const YamlNode& node, const Value& schema, const PathStep& path, Sink sink,
                         std::uint32_t ref_depth) {
  if (needs_copy_) return false;  // unwinding: this walk's answer no longer counts
  if (on_original_ && !reads_as_copied(node)) {
    needs_copy_ = true;
    return false;
  }
  return with_stack_guard([&] { return validate_here(node, schema, path, sink, ref_depth); });
}

bool Validator::validate_here(const YamlNode& node, const Value& schema, const PathStep& path, Sink sink,
                              std::uint32_t ref_depth) {
  if (schema.as_mapping() == nullptr) {
    const bool* flag = schema.as_bool();
    if (flag != nullptr && !*flag) {
      return fail(sink, node, path, [] { return "value is not allowed (schema is false)"; });
    }
    return true;  // true and every value that is not a mapping accept everything
  }
  KeywordTable& table = index_.table(schema);
  const Value* ref = table.get(Keyword::Ref);
  if (ref != nullptr && ref->as_string() != nullptr) return follow_ref(node, table, path, sink, ref_depth);

  if (table.reads_instance && !apply_instance_keywords(*this, node, read_instance(node, mode_), table, path, sink)) {
    return false;
  }
  if (table.has_object_keywords && !apply_object_keywords(*this, node, table, path, sink)) return false;
  if (table.has_array_keywords && !apply_array_keywords(*this, node, table, path, sink)) return false;
  return !table.has_combinators || apply_combinators(node, table, path, sink, ref_depth);
}

bool Validator::follow_ref(const YamlNode& node, KeywordTable& table, const PathStep& path, Sink sink,
                           std::uint32_t ref_depth) {
  if (ref_depth >= kMaxRefDepth || ref_budget_ == 0) {
    return fail(sink, node, path, [] { return "schema $ref nesting too deep (cyclic reference?)"; });
  }
  --ref_budget_;
  const Value* target = index_.ref_target(table);
  if (target == nullptr) {
    return fail(sink, node, path, [&] {
      return "unresolvable schema $ref '" + *table.get(Keyword::Ref)->as_string() + "'";
    });
  }
  return validate(node, *target, path, sink, ref_depth + 1);
}

bool Validator::apply_combinators(const YamlNode& node, const KeywordTable& table, const PathStep& path,
                                  Sink sink, std::uint32_t ref_depth) {
  if (const Value* all_of = table.get(Keyword::AllOf); all_of && all_of->as_sequence()) {
    for (const Value& member : *all_of->as_sequence()) {
      if (!validate(node, member, path, sink, ref_depth)) return false;
    }
  }
  if (const Value* any_of = table.get(Keyword::AnyOf); any_of && any_of->as_sequence()) {
    bool matched = false;
    for (const Value& member : *any_of->as_sequence()) {
      if (validate(node, member, path, Sink::Scratch, ref_depth)) {
        matched = true;
        break;
      }
    }
    if (!matched) return fail(sink, node, path, [] { return "value does not match any of the anyOf schemas"; });
  }
  if (const Value* one_of = table.get(Keyword::OneOf); one_of && one_of->as_sequence()) {
    std::size_t passed = 0;
    for (const Value& member : *one_of->as_sequence()) {
      passed += validate(node, member, path, Sink::Scratch, ref_depth);
    }
    if (passed != 1) {
      return fail(sink, node, path, [&] {
        return "value matches " + std::to_string(passed) + " of the oneOf schemas (exactly one required)";
      });
    }
  }
  if (const Value* not_schema = table.get(Keyword::Not)) {
    if (validate(node, *not_schema, path, Sink::Scratch, ref_depth)) {
      return fail(sink, node, path, [] { return "value must not match the 'not' schema"; });
    }
  }
  return true;
}

std::optional<std::string> Validator::equality_text_of(const YamlNode& node) {
  if (on_original_ && !subtree_reads_as_copied(node)) {
    needs_copy_ = true;
    return std::nullopt;
  }
  return equality_text(node_to_value(node, mode_));
}

std::optional<SchemaViolation> validate_document(const YamlNode& document, const Value& schema,
                                                 ResolverMode mode) {
  Validator on_original(schema, mode, Validator::Tree::Original);
  on_original.validate(document, schema, PathStep::root(), Sink::Main);
  if (!on_original.needs_copy()) return on_original.take_violation();
  const YamlNode copy = make_validation_copy(document, mode);
  Validator on_copy(schema, mode, Validator::Tree::Copy);
  on_copy.validate(copy, schema, PathStep::root(), Sink::Main);
  return on_copy.take_violation();
}

}  // namespace quendrile
