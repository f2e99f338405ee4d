/*
 * Walks a document against a schema by recursive descent and yields the first violation met.
 * validate is the gate for a node and a schema: it checks whether the walk is unwinding, resolves
 * the schema and goes to validate_here, by way of the memo for shared schemas. There a $ref or the
 * combinators lead back to validate. The $ref budget, the memo and the two stop flags belong to
 * the validator and are shared by its branches. validate_document tries the document's own tree
 * first and its copy second; value_passes runs the same walk over a Value tree.
 */
#include "schema/validator.hpp"

#include <absl/container/flat_hash_set.h>

#include "core/hash.hpp"
#include "core/stack_guard.hpp"
#include "decode/decoder.hpp"
#include "schema/validation_copy.hpp"
#include "schema/validator_state.hpp"

namespace quendrile {

template <class Node>
bool Validator<Node>::validate(const Node& node, const Value& schema, const PathStep& path, Sink sink,
                               std::uint32_t ref_depth) {
  if (schema_fault_) return false;  // unwinding: the document fails, whatever this answer
  if constexpr (std::is_same_v<Node, YamlNode>) {
    if (needs_copy_) return false;  // unwinding: this walk's answer no longer counts
    if (unexpanded_ && !reads_as_copied(node)) {
      needs_copy_ = true;
      return false;
    }
  }
  const Value& resolved = index_.resolve(schema);
  if (temporaries_ == 0 && index_.is_shared(resolved)) return validate_shared(node, resolved, path, sink, ref_depth);
  return with_stack_guard([&] { return validate_here(node, resolved, path, sink, ref_depth); });
}

// A schema the schema holds in many places ({"allOf": [s, s]} nested deep)
// would be applied to one node once per path to it, a number exponential in
// the nesting; each node gets its answer once. A failure is asked again on
// the main sink, which records its violation.
template <class Node>
bool Validator<Node>::validate_shared(const Node& node, const Value& schema, const PathStep& path, Sink sink,
                                      std::uint32_t ref_depth) {
  // The depth is part of the key because the answer can depend on it: a schema whose $ref is
  // followed at depth 0 is a fault at depth 128.
  const MemoKey key{&node, &schema, ref_depth};
  if (const auto found = memo_.find(key); found != memo_.end() && (found->second || sink == Sink::Scratch)) {
    return found->second;
  }
  const bool passed = with_stack_guard([&] { return validate_here(node, schema, path, sink, ref_depth); });
  // An entry may exist already, false from a scratch walk and now asked again on the main sink. An
  // answer stored while unwinding is not read later, since validate returns before the lookup once
  // a stop flag is set.
  memo_.insert_or_assign(key, passed);
  return passed;
}

template <class Node>
bool Validator<Node>::validate_here(const Node& node, const Value& schema, const PathStep& path, Sink sink,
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
  // A string $ref stands alone: keywords beside it are not applied. A $ref of another kind is
  // passed over and the other keywords apply.
  if (ref != nullptr && ref->as_string() != nullptr) return follow_ref(node, table, path, sink, ref_depth);

  if (table.reads_instance &&
      !apply_instance_keywords(*this, node, Access::read(node, mode_), table, path, sink)) {
    return false;
  }
  if (table.has_object_keywords && !apply_object_keywords(*this, node, table, path, sink)) return false;
  if (table.has_array_keywords && !apply_array_keywords(*this, node, table, path, sink)) return false;
  return !table.has_combinators || apply_combinators(node, table, path, sink, ref_depth);
}

template <class Node>
bool Validator<Node>::follow_ref(const Node& node, KeywordTable& table, const PathStep& path, Sink sink,
                                 std::uint32_t ref_depth) {
  // Depth counts from 0, so 128 hops in a row on one node are followed and the next is a fault.
  // The budget covers the whole walk: a document of 10 nodes gets 100,000 + 32 * 10 = 100,320.
  if (ref_depth >= kMaxRefDepth || ref_budget_ == 0) {
    return schema_fault(node, path, "schema $ref nesting too deep (cyclic reference?)");
  }
  --ref_budget_;
  const Value* target = index_.ref_target(table);
  if (target == nullptr) {
    return schema_fault(node, path, "unresolvable schema $ref '" + *table.get(Keyword::Ref)->as_string() + "'");
  }
  return validate(node, *target, path, sink, ref_depth + 1);
}

template <class Node>
bool Validator<Node>::apply_combinators(const Node& node, const KeywordTable& table, const PathStep& path,
                                        Sink sink, std::uint32_t ref_depth) {
  // allOf hands on the caller's sink, so the failing member's own violation is the one reported;
  // the three below probe on the scratch sink and report a message of their own. An empty allOf
  // passes, an empty anyOf or oneOf fails.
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
    // During unwinding validate answers false, so "not" seems to pass here; the stop flags, which
    // validate_document and value_passes consult, keep that from counting.
    if (validate(node, *not_schema, path, Sink::Scratch, ref_depth)) {
      return fail(sink, node, path, [] { return "value must not match the 'not' schema"; });
    }
  }
  return true;
}

template <class Node>
std::optional<std::string> Validator<Node>::equality_text_of(const Node& node) {
  if constexpr (std::is_same_v<Node, YamlNode>) {
    // The text covers the whole value, so everything below the node must read as copied, not the
    // node alone. The empty result also stands for NaN; needs_copy_ tells the two apart.
    if (unexpanded_ && !subtree_reads_as_copied(node)) {
      needs_copy_ = true;
      return std::nullopt;
    }
  }
  return Access::equality(node, mode_);
}

template class Validator<YamlNode>;
template class Validator<Value>;

namespace {

// Counts keys and values as nodes of their own: {a: 1, b: [2]} has 6. The explicit work list keeps
// deep nesting off the call stack.
std::uint64_t node_count(const YamlNode& document) {
  std::uint64_t count = 0;
  std::vector<const YamlNode*> work{&document};
  while (!work.empty()) {
    const YamlNode& node = *work.back();
    work.pop_back();
    ++count;
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& item : sequence->items) work.push_back(&item);
    } else if (const MappingNode* mapping = node.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    }
  }
  return count;
}

}  // namespace

std::optional<SchemaViolation> validate_document(const YamlNode& document, const Value& schema,
                                                 ResolverMode mode, const SchemaLinks& links) {
  using NodeValidator = Validator<YamlNode>;
  if (!has_repeated_keys(document, mode)) {
    NodeValidator on_original(schema, links, mode, node_count(document), NodeValidator::Tree::Unexpanded);
    on_original.validate(document, schema, PathStep::root(), Sink::Main);
    // The flag is read before the violation, which may be false: an alias met under anyOf makes
    // the members answer false, and a no-match failure is recorded that the copy may not have.
    if (!on_original.needs_copy()) return on_original.take_violation();
  }
  const std::expected<YamlNode, Span> copy = make_validation_copy(document, mode);
  // What the copy cannot hold is never judged: the document fails.
  if (!copy) return SchemaViolation{std::string(kAliasBombMessage), "$", copy.error()};
  NodeValidator on_copy(schema, links, mode, node_count(*copy));
  on_copy.validate(*copy, schema, PathStep::root(), Sink::Main);
  return on_copy.take_violation();
}

bool value_tree_reads_like_nodes(const Value& document) {
  std::vector<const Value*> work{&document};
  while (!work.empty()) {
    const Value& value = *work.back();
    work.pop_back();
    switch (value.kind()) {
      case ValueKind::Tagged:
      case ValueKind::Timestamp:
        return false;
      case ValueKind::Sequence:
        for (const Value& item : *value.as_sequence()) work.push_back(&item);
        break;
      case ValueKind::Mapping: {
        const Mapping& pairs = *value.as_mapping();
        // A repeated key: the dict loads returns holds one entry.
        absl::flat_hash_set<std::string_view, SeededStringHash, StringEqual> keys;
        for (const ValuePair& pair : pairs) {
          const std::string* key = pair.key.as_string();
          if (key == nullptr || *key == "<<") return false;
          if (pairs.size() > 1 && !keys.insert(*key).second) return false;
          work.push_back(&pair.value);
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

bool value_passes(const Value& document, const Value& schema, ResolverMode mode, const SchemaLinks& links) {
  if (!value_tree_reads_like_nodes(document)) return false;
  Validator<Value> validator(schema, links, mode, count_value_nodes(document));
  const bool passed = validator.validate(document, schema, PathStep::root(), Sink::Scratch);
  // A scratch walk records no violation but a fault of the schema.
  return passed && !validator.take_violation();
}

}  // namespace quendrile
