#include "roundtrip/upgrade.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "encode/scalar_writers.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {
namespace {

struct Rewrite {
  std::string text;
  ScalarStyle style = ScalarStyle::Plain;
};

bool same_reading(const ResolvedScalar& a, const ResolvedScalar& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ResolutionKind::Null:
      return true;
    case ResolutionKind::Bool:
      return a.bool_value == b.bool_value;
    case ResolutionKind::Int:
      return a.int_value == b.int_value;
    case ResolutionKind::BigInt:
      return a.text == b.text;
    case ResolutionKind::Float:
      return a.float_value == b.float_value;  // NaN never equals NaN: always rewritten
    default:
      return true;
  }
}

// The text that gives the 1.1 reading under 1.2, or nothing when the scalar
// already reads the same.
std::optional<Rewrite> rewrite_for(const YamlNode& node, ResolverMode mode) {
  const ScalarNode* scalar = node.as_scalar();
  if (scalar == nullptr || scalar->style != ScalarStyle::Plain) return std::nullopt;
  const ScalarTag tag = node.tag() ? ScalarTag(*node.tag()) : std::nullopt;
  const ResolvedScalar old_reading = resolve_plain(mode, scalar->text, ScalarStyle::Plain, tag);
  const ResolvedScalar new_reading = resolve_plain(ResolverMode::Yaml12, scalar->text, ScalarStyle::Plain, tag);
  if (same_reading(old_reading, new_reading)) return std::nullopt;
  switch (old_reading.kind) {
    case ResolutionKind::Null:
      return Rewrite{"null"};
    case ResolutionKind::Bool:
      return Rewrite{old_reading.bool_value ? "true" : "false"};
    case ResolutionKind::Int:
      return Rewrite{std::to_string(old_reading.int_value)};
    case ResolutionKind::BigInt:
      return Rewrite{old_reading.text};
    case ResolutionKind::Float:
      return Rewrite{encode::format_float(old_reading.float_value)};
    default:
      // A string that 1.2 reads as a null, boolean or number keeps its
      // reading only in quotes.
      return Rewrite{scalar->text.str(), ScalarStyle::DoubleQuoted};
  }
}

bool is_unwritable_directive(const YamlNode& node) {
  return node.source() != nullptr && !value_source(*node.source()).target_file_id;
}

}  // namespace

void upgrade_to_yaml12(YamlNode& root, ResolverMode mode) {
  // Each node with the depth of the unwritable directive it lies under, if
  // any: the flag is set only outside such directives.
  struct Pending {
    YamlNode* node;
    bool unwritable;
  };
  std::vector<Pending> pending{{&root, false}};
  while (!pending.empty()) {
    auto [node, unwritable] = pending.back();
    pending.pop_back();
    if (is_unwritable_directive(*node)) unwritable = true;
    else if (node->source()) unwritable = false;  // an !include has a file of its own again
    if (std::optional<Rewrite> rewrite = rewrite_for(*node, mode)) {
      ScalarNode& scalar = *node->as_scalar();
      scalar.text = std::move(rewrite->text);
      scalar.style = rewrite->style;
      if (!unwritable) node->comments.modified = true;
    }
    if (auto* sequence = node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) pending.push_back({&*it, unwritable});
    } else if (auto* mapping = node->as_mapping()) {
      for (auto it = mapping->pairs.rbegin(); it != mapping->pairs.rend(); ++it) {
        pending.push_back({&it->value, unwritable});
        pending.push_back({&it->key, unwritable});
      }
    }
  }
}

}  // namespace quendrile
