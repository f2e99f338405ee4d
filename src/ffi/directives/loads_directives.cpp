#include "ffi/directives/loads_directives.hpp"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "core/utf8_check.hpp"
#include "decode/decoder.hpp"
#include "directives/anchor_index.hpp"
#include "directives/load_expansion.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/annotate.hpp"
#include "ffi/convert/node_convert.hpp"
#include "ffi/directives/expand_for_loads.hpp"
#include "ffi/directives/include_errors.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/loads/loads_tree.hpp"
#include "ffi/schema/schema_validation.hpp"

namespace quendrile::ffi {
namespace {

// A text without "*" holds no alias, so it cannot expand beyond its size.
bool has_alias(std::string_view text) { return text.find('*') != std::string_view::npos; }

bool any_alias(const FileTable& files) {
  return std::ranges::any_of(files.texts, [](const std::string& text) { return has_alias(text); });
}

// What the aliases mean, and whether the copies of the whole load stay
// within the alias budget; without the lock. Without an alias only secrets
// copy, and expansion charged those already. A load
// past the budget fails where it ran out, before any file is decoded on its
// own.
PyResult<AnchorIndex> bind_within_budget(const ExpandedText& expanded, const std::optional<std::string>& root_path) {
  if (!any_alias(expanded.files)) return AnchorIndex();
  AnchorIndex anchors;
  std::optional<Span> overflow = without_gil([&] {
    anchors = index_documents(expanded.roots);
    return find_load_expansion_overflow(expanded.roots, anchors, expanded.directive_spans);
  });
  if (!overflow) return anchors;
  return std::unexpected(expansion_budget_error(*overflow, file_names_of(expanded.files), root_path));
}

}  // namespace

PyResult<void> check_included_texts(const FileTable& files, const ReadingSwitches& switches, bool full_checks) {
  DecodeSwitches checks;
  checks.reject_complex_keys = switches.decode.reject_complex_keys;
  for (std::size_t id = 1; id < files.texts.size(); ++id) {
    if (!full_checks && !has_alias(files.texts[id])) continue;
    auto decoded = without_gil([&] { return decode_stream(PaddedText(files.texts[id]), switches.mode, checks); });
    if (!decoded) return std::unexpected(load_error_in_file(decoded.error(), file_names_of(files), id));
  }
  return {};
}

PyResult<Ref> loads_with_directives(std::string text, const ReadingSwitches& switches, const TagHooks& hooks,
                                    const LoadOptions& options, PyObject* schema) {
  const OptionFlags option = options.flags();
  const bool annotated = (option & OPT_ANNOTATED) != 0;
  // The decoding pass holds the alias budget of the plain road, so every
  // text with aliases takes it, whatever the options.
  const bool full_checks = annotated || switches.decode.reject_complex_keys;
  if (full_checks || has_alias(text)) {
    if (PyResult<void> passed = decoding_pre_pass(text, switches, options.root_path, DirectiveLoad::Yes); !passed) {
      return std::unexpected(std::move(passed.error()));
    }
  }
  PyResult<ExpandedText> expanded = expand_for_loads(text, options);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  PyResult<AnchorIndex> bound = bind_within_budget(*expanded, options.root_path);
  if (!bound) return std::unexpected(std::move(bound.error()));
  AnchorIndex anchors = std::move(*bound);
  if (PyResult<void> passed = check_included_texts(expanded->files, switches, full_checks); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  std::vector<YamlNode>& roots = expanded->roots;
  if (roots.empty()) return Ref::borrow(Py_None);
  const TreeCheckFindings findings = without_gil(
      [&] { return find_tree_problems(roots, anchors, switches, {expanded->files.files, options.root_path}); });
  const LoadFileNames names = file_names_of(expanded->files);
  if (PyResult<void> passed = report_tree_problems(findings, names, options.root_path); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  if (PyResult<void> valid = validate_with_schema(roots, schema, switches.mode); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  PyResult<Ref> converted = [&] {
    if (!annotated) return node_tree_to_python(roots.front(), switches.mode, hooks, anchors);
    std::vector<std::string> file_names;
    file_names.reserve(expanded->files.files.size());
    for (const std::string& path : expanded->files.files) file_names.push_back(utf8_lossy(path));
    return node_tree_to_annotated(roots.front(), std::move(file_names), switches.mode, hooks, anchors,
                                  (option & OPT_ANNOTATE_NUMBERS) != 0);
  }();
  anchors = AnchorIndex();
  release_without_gil(roots);
  return converted;
}

}  // namespace quendrile::ffi
