#include "directives/load_expansion.hpp"

#include <vector>

#include "core/stack_guard.hpp"
#include "decode/anchors.hpp"
#include "decode/decoder.hpp"
#include "directives/include_tag.hpp"

namespace quendrile {
namespace {

CopyCost since(const CopyCost& now, const CopyCost& then) {
  return CopyCost{now.nodes - then.nodes, now.text_bytes - then.text_bytes};
}

// A node as the plain decoder counts a copy of it: one node, and the bytes
// of its text and tag.
CopyCost own_cost(const YamlNode& node) {
  CopyCost cost{1, 0};
  if (const ScalarNode* scalar = node.as_scalar()) cost.text_bytes += scalar->text.size();
  if (node.tag()) cost.text_bytes += node.tag()->size();
  return cost;
}

bool is_include_boundary(const YamlNode& node) {
  return node.source() != nullptr && is_include_tag(node.source()->tag);
}

bool is_secret_copy(const YamlNode& node) {
  return node.source() != nullptr && is_secret_source(node.source()->tag);
}

std::size_t child_count(const YamlNode& node) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items.size();
  if (const MappingNode* mapping = node.as_mapping()) return mapping->pairs.size() * 2;
  return 0;
}

// Keys before their values, in document order.
const YamlNode& child_at(const YamlNode& node, std::size_t i) {
  if (const SequenceNode* sequence = node.as_sequence()) return sequence->items[i];
  const NodePair& pair = node.as_mapping()->pairs[i / 2];
  return i % 2 == 0 ? pair.key : pair.value;
}

// One walk per document, post-order without recursion (included trees nest
// far deeper than one text may): a node's expanded size is known when it
// ends, and a definition always ends before its aliases begin.
class ExpansionCount {
 public:
  ExpansionCount(const AnchorIndex& index, const DirectiveSpans& directives)
      : index_(index), directives_(directives) {}

  std::optional<Span> walk(const YamlNode& root) {
    std::vector<Open> open;
    if (!enter(root, open)) return overflow_;
    while (!open.empty()) {
      Open& top = open.back();
      if (top.next < child_count(*top.node)) {
        const YamlNode& child = child_at(*top.node, top.next++);
        if (!enter(child, open)) return overflow_;
        continue;
      }
      const Open done = top;
      open.pop_back();
      // A secret's value holds no alias: charged whole once it is counted.
      if (is_secret_copy(*done.node) && !charge(done.expanded, directive_place(*done.node))) return overflow_;
      if (done.node->anchor()) definitions_.insert_or_assign(done.node, done.expanded);
      if (done.opens_scope) scopes_.pop_back();
      if (!open.empty()) open.back().expanded.add(done.expanded);
    }
    return std::nullopt;
  }

 private:
  struct Open {
    const YamlNode* node;
    std::size_t next;
    CopyCost expanded;  // the node with every alias inside replaced
    bool opens_scope;
  };
  // The content of one file, or of a directive, that began here: the copies
  // counted when it began, and the directive it came through (the innermost
  // one around it), if any.
  struct Scope {
    CopyCost copied_at_entry;
    const YamlNode* start;
    const YamlNode* directive;
  };

  // False once the budget is passed.
  bool enter(const YamlNode& node, std::vector<Open>& open) {
    if (node.as_alias()) {
      const YamlNode* definition = index_.definition_of(node);
      const auto found = definition ? definitions_.find(definition) : definitions_.end();
      const CopyCost copy = found != definitions_.end() ? found->second : own_cost(node);
      if (!open.empty()) open.back().expanded.add(copy);
      return charge(copy, node.span);
    }
    const bool directive = is_include_boundary(node);
    const bool opens_scope = directive || (!open.empty() && node.span.file_id != open.back().node->span.file_id);
    if (opens_scope) {
      const YamlNode* around = scopes_.empty() ? nullptr : scopes_.back().directive;
      scopes_.push_back({copied_, &node, directive ? &node : around});
    }
    open.push_back({&node, 0, own_cost(node), opens_scope});
    return true;
  }

  bool charge(const CopyCost& copy, const Span& copier) {
    copied_.add(copy);
    if (!exceeds_alias_budget(copied_)) return true;
    overflow_ = place_of_overflow(copier);
    return false;
  }

  // The innermost content that alone passes the budget names the place:
  // the copier when that is the copier's own, else the directive through
  // which the copies that tipped it came.
  Span place_of_overflow(const Span& copier) const {
    for (std::size_t depth = scopes_.size(); depth > 0; --depth) {
      if (!exceeds_alias_budget(since(copied_, scopes_[depth - 1].copied_at_entry))) continue;
      return depth == scopes_.size() ? copier : place_of(scopes_[depth]);
    }
    return scopes_.empty() ? copier : place_of(scopes_.front());
  }

  Span place_of(const Scope& scope) const {
    return scope.directive == nullptr ? scope.start->span : directive_place(*scope.directive);
  }

  Span directive_place(const YamlNode& directive) const {
    const auto found = directives_.find(directive.source().get());
    return found == directives_.end() ? directive.span : found->second;
  }

  const AnchorIndex& index_;
  const DirectiveSpans& directives_;
  HashMap<const YamlNode*, CopyCost> definitions_;
  std::vector<Scope> scopes_;
  CopyCost copied_;
  std::optional<Span> overflow_;
};

}  // namespace

bool exceeds_alias_budget(const CopyCost& copied) {
  return copied.nodes > kAliasNodeBudget || copied.text_bytes > kAliasTextBudget;
}

CopyCost copy_cost_of(const YamlNode& tree) {
  CopyCost cost;
  std::vector<const YamlNode*> pending{&tree};
  while (!pending.empty()) {
    const YamlNode& node = *pending.back();
    pending.pop_back();
    cost.add(own_cost(node));
    for (std::size_t i = 0; i < child_count(node); ++i) pending.push_back(&child_at(node, i));
  }
  return cost;
}

CopyCost ExpandedCopyCost::of(const YamlNode& node) {
  return with_stack_guard([&] { return measure(node); });
}

CopyCost ExpandedCopyCost::measure(const YamlNode& root) {
  CopyCost cost;
  std::vector<const YamlNode*> pending{&root};
  while (!pending.empty()) {
    const YamlNode& node = *pending.back();
    pending.pop_back();
    if (const YamlNode* definition = node.as_alias() ? index_.definition_of(node) : nullptr) {
      cost.add(definition_cost(*definition));
      continue;
    }
    cost.add(own_cost(node));
    for (std::size_t i = 0; i < child_count(node); ++i) pending.push_back(&child_at(node, i));
  }
  return cost;
}

// Definitions nest through aliases only as deep as the anchors before them
// (no alias leads back into the node holding it): each level is guarded.
CopyCost ExpandedCopyCost::definition_cost(const YamlNode& definition) {
  if (const auto found = definitions_.find(&definition); found != definitions_.end()) return found->second;
  const CopyCost cost = of(definition);
  definitions_.emplace(&definition, cost);
  return cost;
}

std::optional<Span> find_load_expansion_overflow(std::span<const YamlNode> roots, const AnchorIndex& index,
                                                 const DirectiveSpans& directives) {
  ExpansionCount count(index, directives);
  for (const YamlNode& root : roots) {
    if (std::optional<Span> overflow = count.walk(root)) return overflow;
  }
  return std::nullopt;
}

}  // namespace quendrile
