#include "directives/include.hpp"

#include <algorithm>
#include <utility>

#include "core/utf8_check.hpp"
#include "directives/byte_path.hpp"
#include "directives/directive_node.hpp"
#include "directives/expand.hpp"
#include "roundtrip/composer.hpp"

namespace quendrile {

std::expected<void, IncludeError> check_include_depth(const IncludeContext& context, std::uint32_t file_id,
                                                      const IncludeChain& chain) {
  if (chain.size() < kMaxIncludeDepth) return {};
  return std::unexpected(IncludeError{std::nullopt,
                                      "include chain exceeds the maximum depth of " + std::to_string(kMaxIncludeDepth),
                                      file_path_of(context, file_id), chain, IncludeErrorKind::IncludeDepth});
}

std::expected<ConfinedPath, IncludeError> confined_target(IncludeContext& context, const YamlNode& node,
                                                          const std::string& argument, const IncludeChain& chain) {
  const std::uint32_t file_id = node.span.file_id;
  if (file_id < context.files.size() && context.canonical[file_id] && !path::is_absolute(argument)) {
    return resolve_confined_below(context, std::string(path::parent(context.files[file_id])), argument, argument,
                                  file_id, chain);
  }
  const std::string candidate = path::join(include_base_directory(context, file_id), argument);
  return resolve_confined_path(context, candidate, argument, file_id, chain);
}

std::expected<IncludedFile, IncludeError> load_included_file(IncludeContext& context, const ConfinedPath& path,
                                                             std::string_view display,
                                                             std::uint32_t directive_file_id,
                                                             const IncludeChain& chain) {
  if (++context.files_read > kMaxIncludedFiles) {
    return std::unexpected(IncludeError{std::nullopt,
                                        "include expansion exceeded the maximum of " +
                                            std::to_string(kMaxIncludedFiles) +
                                            " files (a fan-out of nested includes)",
                                        path.path, chain, IncludeErrorKind::IncludeDepth});
  }
  auto text = read_confined_file(context, path);
  if (!text) {
    if (text.error().swapped) return std::unexpected(confinement_error(context, display, directive_file_id, chain));
    return std::unexpected(IncludeError{std::nullopt,
                                        "cannot read included file '" + utf8_lossy(display) +
                                            "': " + file_error_reason(text.error().error),
                                        path.path, chain, IncludeErrorKind::IncludeNotFound});
  }
  const PaddedText padded(*text);
  const std::uint32_t id = register_file(context, path.path, std::move(*text), true);
  ComposeResult documents = compose_file_with_comments(padded, id);
  if (!documents) {
    ScanError& error = documents.error();
    return std::unexpected(
        IncludeError{error.span, std::move(error.message), path.path, chain, IncludeErrorKind::Parse});
  }
  return IncludedFile{id, std::move(*documents)};
}

IncludeChain inner_chain(const IncludeChain& chain, const std::string& path, std::uint32_t line) {
  IncludeChain inner = chain;
  inner.push_back({path, line});
  return inner;
}

std::expected<YamlNode, IncludeError> expand_include(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
  auto argument = directive_argument(context, node, chain);
  if (!argument) return std::unexpected(std::move(argument.error()));
  if (auto depth = check_include_depth(context, node.span.file_id, chain); !depth) {
    return std::unexpected(std::move(depth.error()));
  }
  auto resolved = confined_target(context, node, *argument, chain);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const bool on_chain = std::ranges::any_of(
      chain, [&](const IncludeFrame& frame) { return path::same_components(frame.path, resolved->path); });
  if (on_chain) {
    return std::unexpected(IncludeError{std::nullopt, "circular include detected: '" + utf8_lossy(*argument) + "'",
                                        resolved->path, chain, IncludeErrorKind::CircularInclude});
  }
  auto included = load_included_file(context, *resolved, *argument, node.span.file_id, chain);
  if (!included) return std::unexpected(std::move(included.error()));
  YamlNode replacement;
  if (included->documents.empty()) {
    replacement = node_at_directive(MappingNode{}, node.span);
  } else {
    auto expanded = expand_document(context, std::move(included->documents.front()),
                                    inner_chain(chain, resolved->path, node.span.line));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    replacement = std::move(*expanded);
  }
  set_source(replacement, "!include", std::move(*argument), included->file_id);
  return replacement;
}

}  // namespace quendrile
