/*
 * Gives the expansion tests a whole load in one object and its result as one line of text, so that
 * an expectation can be a plain string, for a failed load too.
 */
#include "expand_support.hpp"

namespace quendrile::testing {

std::string render(const YamlNode& node) {
  if (const ScalarNode* scalar = node.as_scalar()) return scalar->text.str();
  if (const AliasNode* alias = node.as_alias()) return "*" + alias->name.str();
  if (const SequenceNode* sequence = node.as_sequence()) {
    std::string out = "[";
    // A size above 1 means that something already follows the opening bracket, so a comma is due.
    for (const YamlNode& item : sequence->items) out += (out.size() > 1 ? ", " : "") + render(item);
    return out + "]";
  }
  if (const MappingNode* mapping = node.as_mapping()) {
    std::string out = "{";
    for (const NodePair& pair : mapping->pairs) {
      out += (out.size() > 1 ? ", " : "") + render(pair.key) + ": " + render(pair.value);
    }
    return out + "}";
  }
  return "~";
}

// Members are initialised in declaration order, which this relies on: context uses fs, and roots
// uses context.
Load::Load(std::string include_dir, DirectiveSwitches switches, std::string_view text,
           std::optional<std::string> root_path)
    : context(include_context_new(fs, std::move(include_dir), switches)),
      roots(load_with_includes(context, text, std::move(root_path))) {}

std::string Load::first() const {
  if (!roots) return "error: " + roots.error().message;
  return roots->empty() ? "none" : render(roots->front());
}

}  // namespace quendrile::testing
