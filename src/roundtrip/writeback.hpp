#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "roundtrip/document.hpp"

// What writing a round-trip document back to its files means: which files
// changed, their new texts, and every reason to refuse, all settled before
// the first byte is written so that a refusal leaves every file as it was.
// The writes themselves are the caller's (atomic_write). Rules by name are in
// docs/roundtrip.md.
namespace quendrile {

// One pending write of an included file.
struct IncludeWrite {
  std::uint32_t file_id = 0;
  std::string text;  // the file's whole new content
};

// How the text of the file that holds `node` changed below it, least first.
enum class FileChange : std::uint8_t {
  None,
  // Only comments of directives were set: those of a file's root standing
  // for its directive (its feet end that file) or of directives below it
  // (their head and line comments stand in this file). Whether the text
  // changed is known only once it is written.
  DirectiveComments,
  Content,  // a node's own flag, or a flag below outside other files
};

// What changed in the file that holds `node`: the node's own flags, or a
// flag anywhere below that is not inside another directive's subtree
// (mapping keys are examined whatever their source). `node`'s own source
// does not stop the test, so it serves for a root and for an include
// boundary alike. Iterative.
FileChange file_change(const YamlNode& node);

// One write for each !include boundary under `root` whose file changed,
// in pre-order; nested boundaries get their own writes. The file is the one
// that holds the boundary's value, the last of a chain of files that held
// nothing but an !include. A file whose text is known gets that text with
// the edits spliced in.
void collect_changed_include_texts(const YamlNode& root, const std::vector<std::optional<std::string>>& file_texts,
                                   std::vector<IncludeWrite>& writes);

// One write for every file an !include boundary under `root` read: the file
// as it was read while unchanged (and known), else the rendered content. A
// file on the way to the value, holding nothing but its directive, is
// written as it was read.
void collect_include_texts(const YamlNode& root, const std::vector<std::optional<std::string>>& file_texts,
                           std::vector<IncludeWrite>& writes);

struct FileWrite {
  std::string path;
  std::string text;
  // The root text, written where the caller names it; every other file lies
  // in the include directory and is written as a load reads it.
  bool is_root = false;
};

struct WritebackError {
  enum class Kind : std::uint8_t {
    Refused,      // a ValueError: nothing may be written
    Conflict,     // one file asked to hold two different texts
  };
  Kind kind = Kind::Refused;
  std::string message;
  std::string path;  // for Conflict: the file
};

// Rule one-text-per-file broken: `path` would get two different texts.
WritebackError conflict_error(const std::string& path);

// Whether the root target (first) is the file the load read at the
// recorded path (second); the caller's, since it asks the file system.
using SameFile = std::function<bool(const std::string&, const std::string&)>;

inline bool same_path_text(const std::string& a, const std::string& b) { return a == b; }

// The files `save` writes, in order: each changed included file once, then
// the root target (`path`, else `origin` when root content changed). Fails
// without writing anything for: an edit below a directive whose value no
// file holds, an edited include whose file held several documents, one file
// edited into two different texts, root content changed with no target, a
// root target that is one of the files the load read besides the root
// (rule root-not-over-include). The default is the function's address: a
// reference bound to a function itself may be odd on 32-bit ARM (Thumb code),
// which the alignment check of that build refuses.
std::expected<std::vector<FileWrite>, WritebackError> plan_save(const DocumentRecord& record,
                                                                const std::optional<std::string>& path,
                                                                const SameFile& same_file = &same_path_text);

// The text of every included file for dump_includes and dump_includes_map,
// one entry per path in the order first reached; fails as plan_save does,
// and when the document was loaded without includes.
std::expected<std::vector<FileWrite>, WritebackError> plan_include_writeback(const DocumentRecord& record);

}  // namespace quendrile
