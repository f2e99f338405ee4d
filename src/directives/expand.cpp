#include "directives/expand.hpp"

#include <array>
#include <utility>

#include "core/stack_guard.hpp"
#include "files/byte_path.hpp"
#include "directives/dir_include.hpp"
#include "directives/directive_position.hpp"
#include "directives/env_var.hpp"
#include "directives/include.hpp"
#include "directives/secrets.hpp"
#include "directives/white_space_words.hpp"
#include "roundtrip/compose/composer.hpp"

namespace quendrile {
namespace {

using DirectiveHandler = std::expected<YamlNode, IncludeError> (*)(IncludeContext&, const YamlNode&,
                                                                   const IncludeChain&);

struct Directive {
  std::string_view tag;
  bool DirectiveSwitches::*enabled;
  DirectiveHandler handler;
};

// Recognised by the tag exactly as written: "!<!include>" or a handle form
// of the same tag is no directive.
constexpr std::array<Directive, 7> kDirectives = {{
    {"!include", &DirectiveSwitches::includes, expand_include},
    {"!include_dir_list", &DirectiveSwitches::includes, expand_include_dir_list},
    {"!include_dir_named", &DirectiveSwitches::includes, expand_include_dir_named},
    {"!include_dir_merge_list", &DirectiveSwitches::includes, expand_include_dir_merge_list},
    {"!include_dir_merge_named", &DirectiveSwitches::includes, expand_include_dir_merge_named},
    {"!secret", &DirectiveSwitches::secrets, resolve_secret},
    {"!env_var", &DirectiveSwitches::env_var, expand_env_var},
}};

const Directive* enabled_directive(const IncludeContext& context, const YamlNode& node) {
  if (!node.tag()) return nullptr;
  for (const Directive& directive : kDirectives) {
    if (*node.tag() == directive.tag) return context.switches.*directive.enabled ? &directive : nullptr;
  }
  return nullptr;
}

// The replacement stands where the directive stood, so it carries the
// directive's anchor and an alias to it means the expanded value. An anchor
// the included root had belongs to the included file and stays with its
// source for writing that file.
void take_directive_anchor(YamlNode& replacement, std::optional<std::string> directive_anchor) {
  std::optional<std::string> content_anchor = replacement.anchor();
  replacement.set_anchor(std::move(directive_anchor));
  if (replacement.source()) replacement.source()->content_anchor = std::move(content_anchor);
}

std::expected<void, IncludeError> expand_in_place(IncludeContext& context, YamlNode& node, const IncludeChain& chain);

// Only a directive or a collection can change; an untagged scalar, alias or
// empty node is passed over without a call.
bool may_expand(const YamlNode& node) {
  return node.tag() || node.as_sequence() != nullptr || node.as_mapping() != nullptr;
}

std::expected<void, IncludeError> expand_child(IncludeContext& context, YamlNode& child, const IncludeChain& chain) {
  if (!may_expand(child)) return {};
  return with_stack_guard([&] { return expand_in_place(context, child, chain); });
}

// A document is expanded in place, then the values of the secrets it uses
// are copied in, before it moves into an including file: so every use in it
// is charged to the budget before any of them is copied, and no placeholder
// is left when its file's root is merged or nested.
std::expected<void, IncludeError> expand_whole_document(IncludeContext& context, YamlNode& root,
                                                        const IncludeChain& chain) {
  const std::size_t first_secret = context.pending_secret_copies.size();
  auto expanded = expand_child(context, root, chain);
  if (expanded) {
    make_pending_secret_copies(context, first_secret);
  } else {
    context.pending_secret_copies.resize(first_secret);
  }
  return expanded;
}

std::expected<void, IncludeError> expand_in_place(IncludeContext& context, YamlNode& node, const IncludeChain& chain) {
  if (const Directive* directive = enabled_directive(context, node)) {
    auto replacement = directive->handler(context, node, chain);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    take_directive_anchor(*replacement, node.anchor());
    if (IncludeSource* source = replacement->source().get()) {
      context.directive_spans.insert_or_assign(source, directive_position(context, node));
      source->directive_file_id = node.span.file_id;
      source->directive_start = node.source_start;
      source->directive_end = node.source_end;
      if (const std::optional<CompactText>& comment = replacement->comments.inline_comment()) {
        source->content_comment = comment->str();
      }
    }
    node = std::move(*replacement);
    return {};
  }
  if (SequenceNode* sequence = node.as_sequence()) {
    for (YamlNode& item : sequence->items) {
      if (auto expanded = expand_child(context, item, chain); !expanded) return expanded;
    }
  } else if (MappingNode* mapping = node.as_mapping()) {
    for (NodePair& pair : mapping->pairs) {
      if (auto expanded = expand_child(context, pair.value, chain); !expanded) return expanded;
    }
  }
  return {};
}

}  // namespace

std::expected<YamlNode, IncludeError> expand_directives(IncludeContext& context, YamlNode node,
                                                        const IncludeChain& chain) {
  if (auto expanded = expand_whole_document(context, node, chain); !expanded) {
    return std::unexpected(std::move(expanded.error()));
  }
  return node;
}

std::expected<YamlNode, IncludeError> expand_document(IncludeContext& context, YamlNode root,
                                                      const IncludeChain& chain) {
  return with_stack_guard([&] { return expand_directives(context, std::move(root), chain); });
}

std::expected<std::string, IncludeError> directive_argument(const IncludeContext& context, const YamlNode& node,
                                                            const IncludeChain& chain) {
  const ScalarNode* scalar = node.as_scalar();
  if (scalar && !is_blank_text(scalar->text)) return scalar->text.str();
  return std::unexpected(IncludeError{directive_position(context, node), node.tag().value_or("") + " needs an argument",
                                      file_path_of(context, node.span.file_id), chain, IncludeErrorKind::Include});
}

namespace {

// The directory relative includes of the root text start from, made
// canonical once: the root path's directory, or the include directory.
std::string root_base_directory(IncludeContext& context, std::string_view root_path) {
  std::string base = path::has_parent(root_path) ? std::string(path::parent(root_path)) : context.include_dir;
  if (base.empty()) base = ".";
  if (auto canonical = context.file_system->canonicalize(base)) return std::move(*canonical);
  if (!path::is_absolute(base)) {
    if (auto cwd = context.file_system->current_directory()) base = path::join(*cwd, base);
  }
  return path::normalize_path_lexically(base);
}

// Expansion keeps, per frame, the file entered and the line of the
// directive that entered it, a line of the file one frame up. What leaves
// the load pairs each line with the file it belongs to: the root for the
// first frame, then each entered file in turn.
void pair_lines_with_their_files(IncludeError& error, const std::string& root_path) {
  for (std::size_t i = error.chain.size(); i-- > 0;) {
    error.chain[i].path = i == 0 ? root_path : std::move(error.chain[i - 1].path);
  }
}

}  // namespace

std::expected<std::vector<YamlNode>, IncludeError> load_with_includes(IncludeContext& context,
                                                                      std::string_view text,
                                                                      std::optional<std::string> root_path) {
  std::string path = root_path ? std::move(*root_path) : path::join(context.include_dir, "<root>");
  context.root_base = root_path || !context.root.path ? root_base_directory(context, path) : *context.root.path;
  const std::uint32_t id = register_file(context, path, std::string(text));
  ComposeResult roots = compose_file_with_comments(PaddedText(text), id);
  if (!roots) {
    const ScanError& error = roots.error();
    return std::unexpected(IncludeError{error.span, error.message, std::move(path), {}, IncludeErrorKind::Parse});
  }
  for (YamlNode& root : *roots) {
    if (auto expanded = expand_whole_document(context, root, {}); !expanded) {
      pair_lines_with_their_files(expanded.error(), path);
      return std::unexpected(std::move(expanded.error()));
    }
  }
  return std::move(*roots);
}

}  // namespace quendrile
