#include "ffi/document/copied_directives.hpp"

#include <span>
#include <string>

#include "core/hash.hpp"
#include "core/stack_guard.hpp"
#include "directives/include_tag.hpp"
#include "directives/load_expansion.hpp"
#include "directives/unanchored_copy.hpp"
#include "ffi/convert/node_convert.hpp"
#include "decode/directive_block.hpp"
#include "ffi/document/copied_tags.hpp"
#include "ffi/document/copy_budget.hpp"
#include "ffi/document/handle.hpp"
#include "files/byte_path.hpp"
#include "roundtrip/tree/node_paths.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile::ffi {
namespace {

bool is_copied_directive(const YamlNode& node) {
  return node.source() && is_clear_text_value_tag(value_source(*node.source()).tag);
}

std::unexpected<PendingException> copy_refused(const YamlNode& directive) {
  const IncludeSource& source = value_source(*directive.source());
  const std::string message = "cannot assign a copy of " + source.tag + " " + source.target +
                              " here: it cannot stay the directive, and its value would be written in clear text; "
                              "assign the value itself (.value, to_dict()) to write it on purpose";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

// Walks a handle's subtree beside the node its value converted to.
class DirectiveKeeper {
 public:
  DirectiveKeeper(const AnchorIndex& anchors, const TagHandles& handles) : anchors_(anchors), handles_(handles) {}

  // The first node below `node`, aliases followed, that a secret or an
  // environment variable filled; each definition is searched once.
  const YamlNode* directive_in(const YamlNode& node) {
    return with_stack_guard([&] { return search(node); });
  }

  // `converted` is the value of `source` as python_to_node made it.
  PyResult<void> keep(const YamlNode& source, YamlNode& converted) {
    return with_stack_guard([&] { return keep_here(source, converted); });
  }

 private:
  const YamlNode* search(const YamlNode& root) {
    const YamlNode* found = nullptr;
    walk_preorder(root, [&](const YamlNode& node) {
      if (is_copied_directive(node)) {
        found = &node;
      } else if (const YamlNode* definition = node.as_alias() ? anchors_.definition_of(node) : nullptr) {
        found = in_definition(*definition);
      }
      return found ? WalkStep::Stop : WalkStep::Descend;
    });
    return found;
  }

  const YamlNode* in_definition(const YamlNode& definition) {
    if (const auto known = searched_.find(&definition); known != searched_.end()) return known->second;
    const YamlNode* found = directive_in(definition);
    searched_.emplace(&definition, found);
    return found;
  }

  PyResult<void> keep_here(const YamlNode& source, YamlNode& converted) {
    const YamlNode* node = &source;
    while (node && node->as_alias()) node = anchors_.definition_of(*node);
    const YamlNode* directive = node ? directive_in(*node) : nullptr;
    if (directive == nullptr) return {};
    if (directive == node) {
      // The directive alone, with the value it reads; nothing of the place
      // it was copied from (comments, the directive's text) comes along.
      YamlNode copy = copy_unanchored(*node, anchors_);
      copy.comments = Comments{};
      copy.source()->directive_start = UINT32_MAX;
      copy.source()->directive_end = 0;
      copy.source()->content_comment.reset();
      converted = std::move(copy);
      return {};
    }
    const MappingNode* mapping = node->as_mapping();
    if (MappingNode* pairs = converted.as_mapping(); mapping && pairs && pairs_match(*mapping, *pairs, handles_)) {
      for (std::size_t i = 0; i < mapping->pairs.size(); ++i) {
        if (const YamlNode* in_key = directive_in(mapping->pairs[i].key)) return copy_refused(*in_key);
        if (PyResult<void> kept = keep(mapping->pairs[i].value, pairs->pairs[i].value); !kept) return kept;
      }
      return {};
    }
    const SequenceNode* sequence = node->as_sequence();
    if (SequenceNode* items = converted.as_sequence(); sequence && items && sequence->items.size() == items->items.size()) {
      for (std::size_t i = 0; i < sequence->items.size(); ++i) {
        if (PyResult<void> kept = keep(sequence->items[i], items->items[i]); !kept) return kept;
      }
      return {};
    }
    return copy_refused(*directive);
  }

  const AnchorIndex& anchors_;
  const TagHandles& handles_;
  HashMap<const YamlNode*, const YamlNode*> searched_;
};

// The file whose text holds what lies directly below `node` in `root`: that
// of the innermost include on the way down, `node` included; the loaded text
// (0) above every include.
std::uint32_t file_below(const YamlNode& root, const YamlNode& node, bool including_node) {
  std::vector<const YamlNode*> way = ancestors_of(root, node);
  if (including_node) way.push_back(&node);
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    if (!(*it)->source()) continue;
    if (const std::optional<std::uint32_t> file = value_source(*(*it)->source()).target_file_id) return *file;
  }
  return 0;
}

// Whether a directive read in `from` reads the same in `to`: the same file,
// or included files of one directory (a secret is looked up from its file's
// directory, an include names its file from there).
bool same_directory(const DocumentRecord& record, std::uint32_t from, std::uint32_t to) {
  if (from == to) return true;
  if (from == 0 || to == 0 || from >= record.file_paths.size() || to >= record.file_paths.size()) return false;
  return path::parent(record.file_paths[from]) == path::parent(record.file_paths[to]);
}

// The first node on the way down `steps` from `root` that a secret or an
// environment variable filled, the last step's node included.
const YamlNode* directive_on_way(DocumentObject& owner, const YamlNode& root, std::span<const PathStep> steps) {
  const YamlNode* node = &root;
  for (const PathStep& step : steps) {
    if (is_copied_directive(*node)) return node;
    node = resolve_step_for_read(owner, *node, step);
    if (node == nullptr) return nullptr;
  }
  return is_copied_directive(*node) ? node : nullptr;
}

// The directive whose value holds a handle's node, if any: on the way down
// its path, or, for an alias, down to the definition it means. `at_node`
// when it is that node (or definition) itself, whose copy can stay the
// directive; any other part of its value cannot.
struct DirectiveAbove {
  const YamlNode* directive = nullptr;
  bool at_node = false;
};
DirectiveAbove directive_above(DocumentObject& owner, const HandlePath& path, const YamlNode& node,
                               LazyAnchors& anchors) {
  const YamlNode& root = owner.record.documents[path.document];
  const YamlNode* meant = &node;
  const YamlNode* directive = directive_on_way(owner, root, path.steps);
  if (directive == nullptr && node.as_alias()) {
    meant = anchors.get().definition_of(node);
    if (meant == nullptr) return {};
    for (const YamlNode* above : ancestors_of(root, *meant)) {
      if (is_copied_directive(*above)) return {above, false};
    }
    if (is_copied_directive(*meant)) directive = meant;
  }
  return {directive, directive == meant};
}

}  // namespace

PyResult<YamlNode> copy_handle_value(PyObject* handle, bool view, const DocumentRecord& into, Place place,
                                     CopyCost& copied, Ref& read,
                                     absl::FunctionRef<PyResult<YamlNode>(PyObject*)> convert) {
  // The document stays borrowed while its value converts: the subtree is
  // read again beside the converted node.
  PyResult<HandleRead> reading = read_handle(handle);
  if (!reading) return std::unexpected(std::move(reading.error()));
  if (reading->node == nullptr) return stale(view);
  const YamlNode& source = *reading->node;
  const DocumentRecord& record = reading->owner.record;
  // Held with the interpreter lock under the shared borrow taken above: the
  // document's index serves every copy until the next edit.
  LazyAnchors anchors(reading->owner, true);
  // Nodes that directives filled come only from loads with directives,
  // which record their files.
  const bool directives = !record.file_paths.empty();
  if (directives) {
    const DirectiveAbove above = directive_above(reading->owner, handle_of(handle).path, source, anchors);
    if (above.directive && !above.at_node) return copy_refused(*above.directive);
  }
  // Measured before anything is copied: the round-trip road keeps aliases,
  // so only a copy would expand them.
  if (document_holds_aliases(reading->owner)) {
    copied.add(ExpandedCopyCost(anchors.get()).of(source));
    if (PyResult<void> fits = check_copy_budget(copied, view ? "cannot assign a copy of this view"
                                                               : "cannot assign a copy of this node");
        !fits) {
      return std::unexpected(std::move(fits.error()));
    }
  }
  AliasObjectCache cache;
  PyResult<Ref> value = node_value_to_python(source, record.mode, record.timestamps, anchors.get(), cache);
  if (!value) return std::unexpected(std::move(value.error()));
  read = std::move(*value);
  PyResult<YamlNode> converted = convert(read.get());
  if (!converted) return converted;
  const std::vector<std::string>& declared = record.documents[handle_of(handle).path.document].directives();
  const TagHandles handles = declared.empty() ? TagHandles{} : declared_tag_handles(declared);
  keep_copied_tags(source, *converted, anchors.get(), handles);
  if (!directives) return converted;
  DirectiveKeeper keeper(anchors.get(), handles);
  if (const YamlNode* directive = keeper.directive_in(source)) {
    if (&record != &into || place == Place::Key) return copy_refused(*directive);
    if (PyResult<void> kept = keeper.keep(source, *converted); !kept) return std::unexpected(std::move(kept.error()));
  }
  return converted;
}

PyResult<void> check_copied_directives_place(const DocumentRecord& record, const YamlNode& root, const YamlNode& old,
                                             bool new_child, const YamlNode& value) {
  if (record.file_paths.size() < 2) return {};  // one file: every copy stays in it
  std::optional<std::uint32_t> destination;
  const YamlNode* refused = nullptr;
  walk_preorder(value, [&](const YamlNode& node) {
    if (!node.source()) return WalkStep::Descend;
    // An environment variable reads the same from any file.
    if (is_env_var_source(node.source()->tag)) return WalkStep::Skip;
    if (!destination) destination = file_below(root, old, new_child);
    if (!same_directory(record, node.source()->directive_file_id, *destination)) refused = &node;
    return refused ? WalkStep::Stop : WalkStep::Skip;
  });
  if (refused) return copy_refused(*refused);
  return {};
}

}  // namespace quendrile::ffi
