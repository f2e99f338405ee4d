#pragma once

// The roads of loads and loads_all that go through syntax trees without
// directive expansion: OPT_ANNOTATED.

#include <optional>
#include <span>
#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads_switches.hpp"
#include "ffi/option_flags.hpp"
#include "ffi/tag_hooks.hpp"
#include "directives/anchor_index.hpp"
#include "roundtrip/ast.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {

// The plain decoder over the whole text, results dropped: syntax errors,
// complex keys and alias bombs fail exactly as they do on the plain road.
// Releases the lock.
PyResult<void> decoding_pre_pass(const PaddedText& text, const ReadingSwitches& switches);

// Duplicate keys (an error, or a warning each), then the YAML 1.1 warnings.
PyResult<void> run_tree_checks(std::span<const YamlNode> roots, const AnchorIndex& anchors,
                               const ReadingSwitches& switches);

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
