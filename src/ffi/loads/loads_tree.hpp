#pragma once

// The roads of loads and loads_all that go through syntax trees without
// directive expansion: OPT_ANNOTATED.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/loads_switches.hpp"
#include "ffi/option_flags.hpp"
#include "ffi/tags/tag_hooks.hpp"
#include "directives/anchor_index.hpp"
#include "directives/include_error.hpp"
#include "directives/load_checks.hpp"
#include "roundtrip/tree/ast.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {

// Whether a text is the root of a load with directives, whose errors carry
// an include_stack (empty for that text).
enum class DirectiveLoad : bool { No, Yes };

// The plain decoder over the whole text, results dropped: syntax errors,
// complex keys and alias bombs fail exactly as they do on the plain road.
// Releases the lock. A failure names `root_path` when there is one.
PyResult<void> decoding_pre_pass(std::string_view text, const ReadingSwitches& switches,
                                 const std::optional<std::string>& root_path,
                                 DirectiveLoad directives = DirectiveLoad::No);

// What the load checks found in syntax trees, gathered without the lock and
// delivered with it. Warnings name the file they lie in (`files`).
struct TreeCheckFindings {
  std::optional<DuplicateKeyFinding> duplicate;  // with duplicate_keys_error
  std::vector<std::string> duplicate_warnings;   // with duplicate_keys_warn
  std::vector<std::string> yaml11_warnings;      // with warn_yaml11
};

// Reads the trees only and touches no Python object.
TreeCheckFindings find_tree_problems(std::span<const YamlNode> roots, const AnchorIndex& anchors,
                                     const ReadingSwitches& switches, const WarningFiles& files = {});

// Duplicate keys (an error, or a warning each), then the YAML 1.1 warnings.
// A duplicate key of the text itself names `root_path` when there is one.
PyResult<void> report_tree_problems(const TreeCheckFindings& findings, const LoadFileNames& files = {},
                                    const std::optional<std::string>& root_path = std::nullopt);

// Releases trees without the lock; they hold no Python object.
void release_without_gil(std::vector<YamlNode>& roots) noexcept;

// The first document, checked like the plain road checks it, validated
// against `schema` when there is one, and converted to annotated objects;
// None for an empty stream. `root_path` names the file of the objects.
PyResult<Ref> loads_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                              const TagHooks& hooks, const std::optional<std::string>& root_path,
                              PyObject* schema);

// Every document as annotated objects, in a list; aliases stay within their
// document and no object names a file.
PyResult<Ref> loads_all_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                                  const TagHooks& hooks);

}  // namespace quendrile::ffi
