#pragma once

// The roads of loads and loads_all that go through syntax trees without
// directive expansion: OPT_ANNOTATED.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads_switches.hpp"
#include "ffi/option_flags.hpp"
#include "ffi/tag_hooks.hpp"
#include "directives/anchor_index.hpp"
#include "directives/load_checks.hpp"
#include "roundtrip/ast.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {

// The plain decoder over the whole text, results dropped: syntax errors,
// complex keys and alias bombs fail exactly as they do on the plain road.
// Releases the lock. A failure names `root_path` when there is one.
PyResult<void> decoding_pre_pass(const PaddedText& text, const ReadingSwitches& switches,
                                 const std::optional<std::string>& root_path);

// Duplicate keys (an error, or a warning each), then the YAML 1.1 warnings.
// Findings in an included file name it (`files` by file id); a duplicate
// key of the text itself names `root_path` when there is one.
PyResult<void> run_tree_checks(std::span<const YamlNode> roots, const AnchorIndex& anchors,
                               const ReadingSwitches& switches, LoadFilePaths files = {},
                               const std::optional<std::string>& root_path = std::nullopt);

// The file a finding at `span` names: the included file it lies in, or the
// root path.
std::optional<std::string_view> file_of_finding(const Span& span, LoadFilePaths files,
                                                const std::optional<std::string>& root_path);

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
