/*
 * Expands a single-file include into the content of the file it names. The argument and the chain
 * depth are checked first, then the target is resolved, compared with the files on the chain, read
 * and composed, and its first document is expanded with a chain one frame longer. That expansion
 * may lead back here for nested includes. The counts of files and bytes live in the context and so
 * add up over all branches, while the chain describes only the current one.
 */
#include "directives/include.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/utf8_check.hpp"
#include "files/byte_path.hpp"
#include "directives/directive_node.hpp"
#include "directives/expand.hpp"
#include "roundtrip/compose/composer.hpp"

namespace quendrile {

std::expected<void, IncludeError> check_include_depth(const IncludeContext& context, const Span& directive,
                                                      const IncludeChain& chain) {
  // The chain has one frame per file entered, so a directive in the root text starts at size 0.
  // With a limit of 3, sizes 0 to 2 may enter another file and size 3 fails.
  if (chain.size() < kMaxIncludeDepth) return {};
  return std::unexpected(IncludeError{directive,
                                      "include chain exceeds the maximum depth of " + std::to_string(kMaxIncludeDepth),
                                      file_path_of(context, directive.file_id), chain, IncludeErrorKind::IncludeDepth});
}

std::expected<ConfinedPath, IncludeError> confined_target(IncludeContext& context, const YamlNode& node,
                                                          const std::string& argument, const IncludeChain& chain,
                                                          OpenAs how) {
  // The base is looked up by the file the directive stands in, not by the root, so an argument is
  // read relative to its own file.
  const std::string candidate = path::join(include_base_directory(context, node.span.file_id), argument);
  return resolve_confined_path(context, candidate, argument, node.span, chain, how);
}

std::expected<IncludedFile, IncludeError> load_included_file(IncludeContext& context, const ConfinedPath& path,
                                                             std::string_view display, const Span& directive,
                                                             const IncludeChain& chain) {
  auto directive_error = [&](std::string message, IncludeErrorKind kind) {
    return std::unexpected(
        IncludeError{directive, std::move(message), file_path_of(context, directive.file_id), chain, kind});
  };
  // Counted before the read, so a file that fails to load uses up a place too. The depth limit
  // alone would not bound the work: if each file included two others, the twentieth level would
  // hold 2^20 = 1,048,576 of them.
  if (++context.files_read > kMaxIncludedFiles) {
    return directive_error("include expansion exceeded the maximum of " + std::to_string(kMaxIncludedFiles) +
                               " files (a fan-out of nested includes)",
                           IncludeErrorKind::IncludeDepth);
  }
  // The min keeps the unsigned subtraction from wrapping: with a limit of 100 and 120 bytes
  // already counted, 100 - 100 leaves 0 rather than a huge allowance.
  const std::uint64_t allowed = context.included_bytes_limit - std::min(context.included_bytes, context.included_bytes_limit);
  auto text = read_confined_file(context, path, allowed);
  if (!text && text.error().kind == FileError::Kind::OverLimit) {
    return directive_error("included files exceed the limit of " + std::to_string(context.included_bytes_limit) +
                               " bytes of text per load",
                           IncludeErrorKind::Include);
  }
  if (!text) {
    return directive_error(
        "cannot read included file '" + utf8_lossy(display) + "': " + file_error_reason(text.error()),
        IncludeErrorKind::IncludeNotFound);
  }
  // The size and the padded text must both be taken before register_file receives the moved
  // string. Registering comes before composing because the composer needs the file's id.
  context.included_bytes += text->size();
  const PaddedText padded(*text);
  const std::uint32_t id =
      register_file(context, path.path(), std::move(*text), IncludedFrom{directive.file_id, directive.line});
  ComposeResult documents = compose_file_with_comments(padded, id);
  if (!documents) {
    ScanError& error = documents.error();
    // The position lies in the file being read, so its chain is one frame
    // longer than the directive's.
    return std::unexpected(IncludeError{error.span, std::move(error.message), path.path(),
                                        inner_chain(chain, path.path(), directive.line), IncludeErrorKind::Parse});
  }
  return IncludedFile{id, std::move(*documents)};
}

IncludeChain inner_chain(const IncludeChain& chain, const std::string& path, std::uint32_t line) {
  IncludeChain inner = chain;
  inner.push_back({path, line});
  return inner;
}

namespace {

// A root that was itself a directive keeps it behind the new source: its
// file holds nothing but that directive and is written as loaded.
void set_include_source(YamlNode& replacement, std::string argument, std::uint32_t file_id) {
  // Taken out first, because set_source replaces the source the node holds.
  std::unique_ptr<IncludeSource> root_directive =
      replacement.source() ? std::move(replacement.edit_properties().source) : nullptr;
  set_source(replacement, "!include", std::move(argument), file_id);
  if (!root_directive) return;
  std::vector<IncludeSource>& nested = replacement.edit_properties().source->nested;
  // Keeps the list flat, outermost directive first. If A includes B, whose root includes C, whose
  // root includes D, the root of B arrives with source C and nested [D], and leaves with source B
  // and nested [C, D].
  std::vector<IncludeSource> deeper = std::exchange(root_directive->nested, {});
  nested.push_back(std::move(*root_directive));
  for (IncludeSource& directive : deeper) nested.push_back(std::move(directive));
}

}  // namespace

std::expected<YamlNode, IncludeError> expand_include(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
  auto argument = directive_argument(context, node, chain);
  if (!argument) return std::unexpected(std::move(argument.error()));
  if (auto depth = check_include_depth(context, node.span, chain); !depth) {
    return std::unexpected(std::move(depth.error()));
  }
  auto resolved = confined_target(context, node, *argument, chain, OpenAs::File);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Only files still being expanded are on the chain, so two sibling directives may include the
  // same file. The root text has no frame: if r.yaml includes a.yaml and that includes r.yaml,
  // r.yaml is entered once, and its include of a.yaml is what fails.
  const bool on_chain = std::ranges::any_of(
      chain, [&](const IncludeFrame& frame) { return path::same_components(frame.path, resolved->path()); });
  if (on_chain) {
    return std::unexpected(IncludeError{node.span, "circular include detected: '" + utf8_lossy(*argument) + "'",
                                        file_path_of(context, node.span.file_id), chain,
                                        IncludeErrorKind::CircularInclude});
  }
  auto included = load_included_file(context, *resolved, *argument, node.span, chain);
  if (!included) return std::unexpected(std::move(included.error()));
  YamlNode replacement;
  // A file without documents stands for an empty mapping, not null.
  if (included->documents.empty()) {
    replacement = node_at_directive(MappingNode{}, node.span);
  } else {
    // Only the first document is used; any later ones in the file are dropped.
    auto expanded = expand_document(context, std::move(included->documents.front()),
                                    inner_chain(chain, resolved->path(), node.span.line));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    replacement = std::move(*expanded);
  }
  set_include_source(replacement, std::move(*argument), included->file_id);
  return replacement;
}

}  // namespace quendrile
