/*
 * Replaces a directory directive with one node built from the YAML files found there. The list and
 * named forms do the loading: they get the argument, have for_each_directory_file hand them the
 * files one by one, and add the expanded documents to a sequence or mapping. The merge forms call
 * these two and lift the contents of their entries up one level. The first failure ends the
 * expansion and is returned in place of a node. A finished node records its directive and argument
 * as its source.
 */
#include "directives/dir_include.hpp"

#include <utility>
#include <vector>

#include <absl/functional/function_ref.h>

#include "directives/dir_walk.hpp"
#include "directives/directive_node.hpp"
#include "directives/expand.hpp"
#include "directives/include.hpp"

namespace quendrile {
namespace {

// The common start of the four forms: depth, confinement and the walk; then
// each file in walk order is read and handed to `visit` with its chain. A
// missing directory, or a path that names no directory, gives no file; one
// that cannot be opened or listed fails.
using FileVisitor = absl::FunctionRef<std::expected<void, IncludeError>(DirIncludeFile&, IncludedFile&,
                                                                        const IncludeChain&)>;

std::expected<void, IncludeError> for_each_directory_file(IncludeContext& context, const YamlNode& node,
                                                          const std::string& argument, const IncludeChain& chain,
                                                          FileVisitor visit) {
  // Checked before the directory is opened, as the files in it may hold directory directives
  // themselves and nest further.
  if (auto depth = check_include_depth(context, node.span, chain); !depth) return depth;
  auto dir = confined_target(context, node, argument, chain, OpenAs::ListDirectory);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto listed = directory_to_list(std::move(*dir), chain);
  if (!listed) return std::unexpected(std::move(listed.error()));
  if (!*listed) return {};  // missing, or no directory
  // The whole list is made before the first file is read, so a subdirectory that can't be listed
  // fails the directive before visit has run.
  auto found = walk_include_dir(context, std::move(**listed), node.span, chain);
  if (!found) return std::unexpected(std::move(found.error()));
  for (DirIncludeFile& entry : *found) {
    // Opened by a confined walk of the path found: whatever took its place
    // since the listing is judged afresh.
    auto opened = resolve_confined_path(context, entry.path, entry.path, node.span, chain, OpenAs::File);
    // This returns refused paths and dangling links. A plain file gone since the listing is no
    // error yet: it goes on to load_included_file without an open entry.
    if (!opened) return std::unexpected(std::move(opened.error()));
    auto file = load_included_file(context, *opened, entry.path, node.span, chain);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto visited = visit(entry, *file, inner_chain(chain, opened->path(), node.span.line)); !visited) {
      return visited;
    }
  }
  return {};
}

// The key comes from a file name and has no place in any text, so its span is all zeros but for
// the file id.
YamlNode stem_key(std::string stem, std::uint32_t file_id) {
  YamlNode key(ScalarNode{std::move(stem), ScalarStyle::Plain});
  key.span = {file_id, 0, 0, 0};
  return key;
}

}  // namespace

std::expected<YamlNode, IncludeError> expand_include_dir_list(IncludeContext& context, const YamlNode& node,
                                                              const IncludeChain& chain) {
  auto argument = directive_argument(context, node, chain);
  if (!argument) return std::unexpected(std::move(argument.error()));
  YamlNode result = node_at_directive(SequenceNode{}, node.span);
  // A reference into result, which must stay where it is until the walk is over.
  NodeList<YamlNode>& items = result.as_sequence()->items;
  auto walked = for_each_directory_file(
      context, node, *argument, chain,
      [&](DirIncludeFile&, IncludedFile& file, const IncludeChain& inner) -> std::expected<void, IncludeError> {
        // Files with two, none and one documents give three items, in walk order.
        for (YamlNode& document : file.documents) {
          auto expanded = expand_document(context, std::move(document), inner);
          if (!expanded) return std::unexpected(std::move(expanded.error()));
          items.push_back(std::move(*expanded));
        }
        return {};
      });
  if (!walked) return std::unexpected(std::move(walked.error()));
  // The argument is moved from only now, since the walk reads it.
  set_source(result, "!include_dir_list", std::move(*argument));
  return result;
}

std::expected<YamlNode, IncludeError> expand_include_dir_named(IncludeContext& context, const YamlNode& node,
                                                               const IncludeChain& chain) {
  auto argument = directive_argument(context, node, chain);
  if (!argument) return std::unexpected(std::move(argument.error()));
  YamlNode result = node_at_directive(MappingNode{}, node.span);
  NodeList<NodePair>& pairs = result.as_mapping()->pairs;
  auto walked = for_each_directory_file(
      context, node, *argument, chain,
      [&](DirIncludeFile& entry, IncludedFile& file, const IncludeChain& inner) -> std::expected<void, IncludeError> {
        YamlNode value;
        // A file without documents still gets its key, with an empty mapping as the value. In
        // other files the documents after the first are ignored.
        if (file.documents.empty()) {
          value = node_at_directive(MappingNode{}, node.span);
        } else {
          auto expanded = expand_document(context, std::move(file.documents.front()), inner);
          if (!expanded) return std::unexpected(std::move(expanded.error()));
          value = std::move(*expanded);
        }
        // Pairs are appended with no look at earlier keys, so x.yaml and x.yml both add a pair
        // with the key x.
        pairs.push_back({stem_key(std::move(entry.stem), file.file_id), std::move(value)});
        return {};
      });
  if (!walked) return std::unexpected(std::move(walked.error()));
  set_source(result, "!include_dir_named", std::move(*argument));
  return result;
}

std::expected<YamlNode, IncludeError> expand_include_dir_merge_list(IncludeContext& context, const YamlNode& node,
                                                                    const IncludeChain& chain) {
  auto listed = expand_include_dir_list(context, node, chain);
  if (!listed) return listed;
  YamlNode result = node_at_directive(SequenceNode{}, node.span);
  NodeList<YamlNode>& items = result.as_sequence()->items;
  // Only one level is opened: files holding `[1, [2]]` and `3` give `[1, [2], 3]`.
  for (YamlNode& item : listed->as_sequence()->items) {
    if (SequenceNode* inner = item.as_sequence()) {
      for (YamlNode& inner_item : inner->items) items.push_back(std::move(inner_item));
    } else {
      items.push_back(std::move(item));
    }
  }
  // The source set by the list form is lost with its node, so the new node gets one that names the
  // merge form.
  set_source(result, "!include_dir_merge_list", directive_text(node));
  return result;
}

std::expected<YamlNode, IncludeError> expand_include_dir_merge_named(IncludeContext& context, const YamlNode& node,
                                                                     const IncludeChain& chain) {
  auto named = expand_include_dir_named(context, node, chain);
  if (!named) return named;
  YamlNode result = node_at_directive(MappingNode{}, node.span);
  NodeList<NodePair>& pairs = result.as_mapping()->pairs;
  for (NodePair& entry : named->as_mapping()->pairs) {
    // A value that is no mapping is left out, unlike in the merged list, which keeps items that
    // are no sequence. Files holding `{a: 1}`, `[2]` and `{a: 3}` give two pairs, both with the
    // key a.
    if (MappingNode* inner = entry.value.as_mapping()) {
      for (NodePair& pair : inner->pairs) pairs.push_back(std::move(pair));
    }
  }
  set_source(result, "!include_dir_merge_named", directive_text(node));
  return result;
}

}  // namespace quendrile
