#pragma once

// The validator's walk, shared by the files that apply its keyword groups.
// It is written once for both trees it reads (tree_access.hpp); the keyword
// files instantiate it for YamlNode and Value.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/hash.hpp"
#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "roundtrip/tree/ast.hpp"
#include "schema/instance.hpp"
#include "schema/schema_index.hpp"
#include "schema/tree_access.hpp"
#include "schema/validator.hpp"
#include "schema/violation.hpp"

namespace quendrile {

// Where a failure goes. The main branch keeps the first violation and the
// walk stops there; scratch branches (anyOf, oneOf, not, contains) only ask
// whether their node passes, so they build no message either.
enum class Sink : bool { Scratch, Main };

template <class Node>
class TemporaryNodes;

// On syntax trees a validator first reads the load's own tree, unexpanded,
// which serves as long as the walk meets no alias and no merge key (the
// common case, and then no copy is made). Meeting one stops the walk; the
// caller validates the expanded copy instead. Value trees come expanded.
template <class Node>
class Validator {
 public:
  using Access = TreeAccess<Node>;
  enum class Tree : bool { Unexpanded, Expanded };

  // `nodes`: the number of nodes of the document to validate.
  Validator(const Value& schema_root, const SchemaLinks& links, ResolverMode mode, std::uint64_t nodes,
            Tree tree = Tree::Expanded)
      : index_(schema_root, links),
        mode_(mode),
        unexpanded_(tree == Tree::Unexpanded),
        ref_budget_(kRefBudget + kRefBudgetPerNode * nodes) {}

  // True when the node passes the schema. A failure on the main sink has
  // recorded its violation.
  bool validate(const Node& node, const Value& schema, const PathStep& path, Sink sink,
                std::uint32_t ref_depth = 0);

  // Records a failure at `node` (the message built only for the main sink)
  // and returns false, the result of the failed check.
  template <class MakeMessage>
  bool fail(Sink sink, const Node& node, const PathStep& path, MakeMessage&& make_message) {
    if (sink == Sink::Main && !first_) {
      first_ = SchemaViolation{std::string(std::forward<MakeMessage>(make_message)()), render_path(path),
                               Access::span(node)};
    }
    return false;
  }

  // Records a fault of the schema met at `node` (a $ref the walk cannot
  // follow, a pattern RE2 refuses) on any sink, and returns false. It is
  // not a property of the instance: inside `not` or `anyOf` a failure would
  // turn into a pass, so the document fails with it and the walk unwinds.
  bool schema_fault(const Node& node, const PathStep& path, std::string message) {
    if (!schema_fault_) schema_fault_ = SchemaViolation{std::move(message), render_path(path), Access::span(node)};
    return false;
  }

  // A fault of the schema comes first, wherever the walk met it.
  std::optional<SchemaViolation> take_violation() { return std::move(schema_fault_ ? schema_fault_ : first_); }
  // The walk met what only the validation copy reads right.
  bool needs_copy() const { return needs_copy_; }

  // The equality text of the node's whole value (none for a value holding
  // NaN), for enum, const and uniqueItems.
  std::optional<std::string> equality_text_of(const Node& node);

  SchemaIndex& index() { return index_; }
  ResolverMode mode() const { return mode_; }

 private:
  bool validate_here(const Node& node, const Value& schema, const PathStep& path, Sink sink,
                     std::uint32_t ref_depth);
  bool follow_ref(const Node& node, KeywordTable& table, const PathStep& path, Sink sink, std::uint32_t ref_depth);
  bool apply_combinators(const Node& node, const KeywordTable& table, const PathStep& path, Sink sink,
                         std::uint32_t ref_depth);
  bool validate_shared(const Node& node, const Value& schema, const PathStep& path, Sink sink,
                       std::uint32_t ref_depth);

  SchemaIndex index_;
  ResolverMode mode_;
  bool unexpanded_;
  bool needs_copy_ = false;
  std::uint64_t ref_budget_;  // shared by every branch, scratch ones too
  std::optional<SchemaViolation> first_;
  // The first fault of the schema met (see schema_fault).
  std::optional<SchemaViolation> schema_fault_;
  // Answers of shared schemas by node, schema and $ref depth.
  using MemoKey = std::tuple<const Node*, const Value*, std::uint32_t>;
  HashMap<MemoKey, bool> memo_;
  std::uint32_t temporaries_ = 0;

  friend class TemporaryNodes<Node>;
};

// While alive, the validator takes no memo: the nodes it is given live for
// one check only (propertyNames' key names), so their addresses are reused.
template <class Node>
class TemporaryNodes {
 public:
  explicit TemporaryNodes(Validator<Node>& v) : v_(v) { ++v_.temporaries_; }
  ~TemporaryNodes() { --v_.temporaries_; }
  TemporaryNodes(const TemporaryNodes&) = delete;
  TemporaryNodes& operator=(const TemporaryNodes&) = delete;

 private:
  Validator<Node>& v_;
};

// The keyword groups, in the order they apply.
template <class Node>
bool apply_instance_keywords(Validator<Node>& v, const Node& node, const Instance& instance, KeywordTable& table,
                             const PathStep& path, Sink sink);
template <class Node>
bool apply_object_keywords(Validator<Node>& v, const Node& node, KeywordTable& table, const PathStep& path,
                           Sink sink);
template <class Node>
bool apply_array_keywords(Validator<Node>& v, const Node& node, KeywordTable& table, const PathStep& path,
                          Sink sink);

}  // namespace quendrile
