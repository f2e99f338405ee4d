/*
 * Turns a directive node into the text of an environment variable, else its default, else a null
 * node or an error as the warn switch decides. The lookup goes through the context's file system
 * object, and a null result is also noted in the context's list of missing variables.
 */
#include "directives/env_var.hpp"

#include <optional>
#include <span>
#include <utility>

#include "directives/directive_node.hpp"
#include "directives/white_space_words.hpp"

namespace quendrile {

namespace {

std::string joined_with_spaces(std::span<const std::string_view> words) {
  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

}  // namespace

std::expected<YamlNode, IncludeError> expand_env_var(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
  std::string argument = directive_text(node);
  const std::vector<std::string_view> words = split_white_space_words(argument);
  // A blank argument skips the lookup and gives an empty string, with no error.
  std::string value;
  if (!words.empty()) {
    const std::string name(words.front());
    std::optional<std::string> found = context.file_system->environment_variable(name);
    // A variable set to the empty string counts as found, so its default is not used.
    if (found) {
      value = std::move(*found);
    } else if (words.size() > 1) {
      value = joined_with_spaces(std::span(words).subspan(1));
    } else if (context.switches.env_var_warn) {
      context.missing_env_vars.push_back({name, file_path_of(context, node.span.file_id), node.span.line});
      return node_at_directive(NullNode{}, node.span);
    } else {
      return std::unexpected(IncludeError{node.span, "environment variable " + name + " is not defined",
                                          file_path_of(context, node.span.file_id), chain, IncludeErrorKind::EnvVar});
    }
  }
  YamlNode result = node_at_directive(ScalarNode{std::move(value), ScalarStyle::SingleQuoted}, node.span);
  // The argument is moved only here, after the last use of the words viewing it.
  set_source(result, "!env_var", std::move(argument));
  return result;
}

}  // namespace quendrile
