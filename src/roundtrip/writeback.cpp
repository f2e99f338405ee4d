#include "roundtrip/writeback.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/utf8_check.hpp"
#include "roundtrip/compose/composer.hpp"
#include "roundtrip/emit/emit.hpp"
#include "roundtrip/splice/splice_writer.hpp"
#include "roundtrip/tree/tree_walk.hpp"

namespace quendrile {

namespace {

// A directive whose value no file holds (!secret, !env_var, a directory
// include) is written as itself in the file that holds it: a change of its
// own text (comments, properties) is a change of that file.
bool unwritable_directive_edited(const YamlNode& node) {
  return node.source() && !value_source(*node.source()).target_file_id &&
         (node.comments.modified || node.comments.comments_edited);
}

}  // namespace

FileChange file_change(const YamlNode& start) {
  if (start.comments.modified || start.comments.entries_removed) return FileChange::Content;
  // The comments of a file's root standing for its directive are the
  // directive's: its feet end this file, its head and line comment stand in
  // the file that holds the directive.
  FileChange change = FileChange::None;
  if (start.comments.comments_edited) {
    if (!start.source()) return FileChange::Content;
    change = FileChange::DirectiveComments;
  }
  // A key is examined whatever its source; any other node with a source
  // belongs to another file (rule file-of-a-node).
  struct Pending {
    const YamlNode* node;
    bool is_key;
  };
  std::vector<Pending> pending;
  const auto push_children = [&](const YamlNode& node) {
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& item : sequence->items) pending.push_back({&item, false});
    } else if (const MappingNode* mapping = node.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        pending.push_back({&pair.key, true});
        pending.push_back({&pair.value, false});
      }
    }
  };
  push_children(start);
  while (!pending.empty()) {
    const auto [node, is_key] = pending.back();
    pending.pop_back();
    if (!is_key && node->source()) {
      if (unwritable_directive_edited(*node)) return FileChange::Content;
      if (node->comments.comments_edited) change = FileChange::DirectiveComments;
      continue;
    }
    if (node->comments.marked()) return FileChange::Content;
    push_children(*node);
  }
  return change;
}

namespace {

bool is_include_boundary(const YamlNode& node) { return node.source() && node.source()->target_file_id; }

// The file that holds the boundary's value: the last of its chain of
// includes, when that is no directive whose value no file holds.
std::optional<std::uint32_t> value_file(const YamlNode& boundary) {
  return value_source(*boundary.source()).target_file_id;
}

// The text a file held when it was read; none when it is not known.
const std::string* text_as_read(const std::vector<std::optional<std::string>>& file_texts, std::uint32_t id) {
  return id < file_texts.size() && file_texts[id] ? &*file_texts[id] : nullptr;
}

// The new text of the file that holds the boundary's value: its text as read
// with the edits spliced in, or its content written whole where they cannot
// be.
std::string include_content(const YamlNode& boundary, const std::vector<std::optional<std::string>>& file_texts) {
  const std::uint32_t id = *value_file(boundary);
  if (const std::string* loaded = text_as_read(file_texts, id)) {
    if (std::optional<std::string> spliced = splice_include(SourceText{*loaded, 0, id}, boundary)) {
      return std::move(*spliced);
    }
  }
  return render_include_content(boundary);
}

}  // namespace

void collect_changed_include_texts(const YamlNode& root, const std::vector<std::optional<std::string>>& file_texts,
                                   std::vector<IncludeWrite>& writes) {
  walk_preorder(root, [&](const YamlNode& node) {
    if (!is_include_boundary(node) || !value_file(node)) return WalkStep::Descend;
    const FileChange change = file_change(node);
    if (change == FileChange::None) return WalkStep::Descend;
    const std::uint32_t id = *value_file(node);
    std::string text = include_content(node, file_texts);
    const std::string* loaded = text_as_read(file_texts, id);
    if (change == FileChange::Content || !loaded || text != *loaded) writes.push_back({id, std::move(text)});
    return WalkStep::Descend;
  });
}

void collect_include_texts(const YamlNode& root, const std::vector<std::optional<std::string>>& file_texts,
                           std::vector<IncludeWrite>& writes) {
  walk_preorder(root, [&](const YamlNode& node) {
    if (!is_include_boundary(node)) return WalkStep::Descend;
    const std::optional<std::uint32_t> value_id = value_file(node);
    const auto write = [&](const IncludeSource& directive) {
      if (!directive.target_file_id) return;
      const std::uint32_t id = *directive.target_file_id;
      const bool known = id < file_texts.size() && file_texts[id];
      // A file on the way to the value holds nothing but its directive.
      if (known && (id != value_id || file_change(node) == FileChange::None)) {
        writes.push_back({id, *file_texts[id]});
      } else if (id == value_id) {
        writes.push_back({id, include_content(node, file_texts)});
      }
    };
    write(*node.source());
    for (const IncludeSource& directive : node.source()->nested) write(directive);
    return WalkStep::Descend;
  });
}

namespace {

WritebackError refused(std::string message) { return {WritebackError::Kind::Refused, std::move(message), {}}; }

// Rule unwritable-edit: a value that !include_dir_*, !secret or !env_var
// produced comes from no file that write-back rewrites (a directory listing,
// a secrets file, the environment), so an edit there would be lost while
// save reported success. Nested !include boundaries have files again.
std::optional<WritebackError> edit_below_unwritable_directive(const DocumentRecord& record) {
  struct Pending {
    const YamlNode* node;
    const IncludeSource* unwritable;  // the directive the node lies under, if any
  };
  std::vector<Pending> pending;
  for (auto it = record.documents.rbegin(); it != record.documents.rend(); ++it) pending.push_back({&*it, nullptr});
  while (!pending.empty()) {
    const auto [node, holder] = pending.back();
    pending.pop_back();
    const IncludeSource* unwritable = holder;
    bool edited = node->comments.marked();
    if (node->source()) {
      const IncludeSource& value = value_source(*node->source());
      unwritable = value.target_file_id ? nullptr : &value;
      // The directive's own text (its comments, its anchor) is written in
      // the file that holds it; its removed entries are an edit of its value.
      if (unwritable && !holder) edited = node->comments.entries_removed;
    }
    if (unwritable && edited) {
      const IncludeSource& refusing = holder ? *holder : *unwritable;
      return refused("cannot save an edit below " + refusing.tag + " " + utf8_lossy(refusing.target) +
                     ": its value does not come from a file that write-back can rewrite");
    }
    if (const SequenceNode* sequence = node->as_sequence()) {
      for (auto it = sequence->items.rbegin(); it != sequence->items.rend(); ++it) pending.push_back({&*it, unwritable});
    } else if (const MappingNode* mapping = node->as_mapping()) {
      for (auto it = mapping->pairs.rbegin(); it != mapping->pairs.rend(); ++it) {
        pending.push_back({&it->value, unwritable});
        pending.push_back({&it->key, unwritable});
      }
    }
  }
  return std::nullopt;
}

bool holds_several_documents(const std::string& text) {
  ComposeResult roots = compose_with_comments(PaddedText(text));
  return roots && roots->size() > 1;
}

// Include writes to files: out-of-table ids dropped, one entry per path in
// the order first reached. Rule first-document-only: an include read only
// the first document of its file, so a new text for a file of several would
// drop the others. Rule one-text-per-file: a file reached twice must get one
// text.
std::expected<std::vector<FileWrite>, WritebackError> include_files(const DocumentRecord& record,
                                                                     std::vector<IncludeWrite> writes) {
  std::vector<FileWrite> files;
  for (IncludeWrite& write : writes) {
    if (write.file_id >= record.file_paths.size()) continue;
    const std::string& path = record.file_paths[write.file_id];
    const std::optional<std::string>* old_text =
        write.file_id < record.file_texts.size() ? &record.file_texts[write.file_id] : nullptr;
    if (old_text && *old_text && **old_text != write.text && holds_several_documents(**old_text)) {
      return std::unexpected(refused("cannot write back " + utf8_lossy(path) +
                                     ": the file holds several documents and only the first was included"));
    }
    FileWrite* same = nullptr;
    for (FileWrite& file : files) {
      if (file.path == path) same = &file;
    }
    if (same == nullptr) {
      files.push_back({path, std::move(write.text)});
    } else if (same->text != write.text) {
      return std::unexpected(conflict_error(path));
    }
  }
  return files;
}

}  // namespace

WritebackError conflict_error(const std::string& path) {
  return WritebackError{WritebackError::Kind::Conflict,
                        "'" + utf8_lossy(path) +
                            "' is included more than once with conflicting edits; write-back cannot store two "
                            "different versions of one file",
                        path};
}

std::expected<std::vector<FileWrite>, WritebackError> plan_save(const DocumentRecord& record,
                                                                const std::optional<std::string>& path,
                                                                const SameFile& same_file) {
  if (auto refusal = edit_below_unwritable_directive(record)) return std::unexpected(std::move(*refusal));
  std::vector<IncludeWrite> writes;
  for (const YamlNode& root : record.documents) collect_changed_include_texts(root, record.file_texts, writes);
  auto files = include_files(record, std::move(writes));
  if (!files) return files;
  std::optional<std::string> target = path;
  std::optional<std::string> root_text;
  if (!target) {
    FileChange change = FileChange::None;
    for (const YamlNode& root : record.documents) {
      change = std::max(change, file_change(root));
      if (change == FileChange::Content) break;
    }
    // Comments of directives alone may leave the root text as it was read
    // (a directive's feet end the file it reads).
    if (change == FileChange::DirectiveComments) {
      root_text = document_to_yaml(record);
      if (record.source_text && *root_text == *record.source_text) change = FileChange::None;
    }
    if (change != FileChange::None) {
      if (!record.origin) {
        return std::unexpected(refused("save() needs a path: this document has no origin (see set_origin)"));
      }
      target = record.origin;
    }
  }
  if (!target) return files;
  // Rule root-not-over-include: the root text names the file it would
  // replace, so that file would include itself.
  for (std::size_t id = 1; id < record.file_paths.size(); ++id) {
    if (same_file(*target, record.file_paths[id])) {
      return std::unexpected(refused("save() cannot write the root text over a file the document includes: " +
                                     utf8_lossy(record.file_paths[id])));
    }
  }
  files->push_back({std::move(*target), root_text ? std::move(*root_text) : document_to_yaml(record), true});
  return files;
}

std::expected<std::vector<FileWrite>, WritebackError> plan_include_writeback(const DocumentRecord& record) {
  if (record.file_paths.empty()) {
    return std::unexpected(refused("document was not loaded with OPT_INCLUDES; nothing to write back"));
  }
  if (auto refusal = edit_below_unwritable_directive(record)) return std::unexpected(std::move(*refusal));
  std::vector<IncludeWrite> writes;
  for (const YamlNode& root : record.documents) collect_include_texts(root, record.file_texts, writes);
  return include_files(record, std::move(writes));
}

}  // namespace quendrile
