#include "ffi/loads/loads_tree.hpp"

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "decode/decoder.hpp"
#include "directives/anchor_index.hpp"
#include "directives/load_checks.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/annotate.hpp"
#include "ffi/directives/include_errors.hpp"
#include "ffi/errors/duplicate_key.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/errors/warnings.hpp"
#include "ffi/schema/schema_validation.hpp"
#include "roundtrip/compose/composer.hpp"
#include "scanner/scanner.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile::ffi {

PyResult<void> decoding_pre_pass(std::string_view text, const ReadingSwitches& switches,
                                 const std::optional<std::string>& root_path, DirectiveLoad directives) {
  DecodeSwitches checks;
  checks.reject_complex_keys = switches.decode.reject_complex_keys;
  auto decoded = without_gil([&] { return decode_stream(PaddedText(text), switches.mode, checks); });
  if (decoded) return {};
  PendingException error = load_error_to_python(decoded.error(), root_path);
  if (directives == DirectiveLoad::Yes) set_include_stack_of_file(error, {}, 0);
  return std::unexpected(std::move(error));
}

namespace {

// The documents of a text composed, their aliases bound and the load checks
// run, all without the lock; empty explicit documents are kept (a Null root).
struct CheckedTrees {
  std::vector<YamlNode> roots;
  AnchorIndex anchors;
  TreeCheckFindings findings;
};

// Whether the plain decoder could refuse a text that composes: only through
// the checks the composer does not make, which all need an alias ("*"), a
// directive ("%") or the complex-key check.
bool decoder_may_refuse_composed(std::string_view text, const ReadingSwitches& switches) {
  // Two scans of one byte each: find_first_of would test every byte against
  // the set one call at a time.
  return switches.decode.reject_complex_keys || text.find('*') != std::string_view::npos ||
         text.find('%') != std::string_view::npos;
}

// The documents of a text whose decoding the composer's verdict settles:
// composed a window of tokens at a time; the plain decoder reads the text
// again only to report a failure as the plain road would.
std::expected<ComposedStream, std::variant<LoadError, ScanError>> compose_alone(const PaddedText& text,
                                                                                 const DecodeSwitches& checks,
                                                                                 ResolverMode mode) {
  std::expected<ComposedStream, ScanError> stream;
  {
    TokenStream tokens(text.view());
    stream = compose_token_stream(tokens, true);
  }
  if (stream) return std::move(*stream);
  if (auto decoded = decode_stream(text, mode, checks); !decoded) return std::unexpected(std::move(decoded.error()));
  return std::unexpected(std::move(stream.error()));
}

// The same where the decoder's verdict may differ: the text is scanned once
// and both read the whole token list, the decoder's failure first.
std::expected<ComposedStream, std::variant<LoadError, ScanError>> compose_and_decode(const PaddedText& text,
                                                                                      const DecodeSwitches& checks,
                                                                                      ResolverMode mode) {
  auto list = scan_tokens(text.view(), ScanOptions{});
  if (!list) return std::unexpected(LoadError{std::move(list.error().message), list.error().span});
  auto stream = compose_token_list(*list, true);
  if (auto decoded = decode_tokens(*list, mode, checks); !decoded) return std::unexpected(std::move(decoded.error()));
  if (!stream) return std::unexpected(std::move(stream.error()));
  return std::move(*stream);
}

// The text composed, and decoded by the plain decoder, its results dropped,
// wherever its verdict could differ, so that syntax errors, complex keys and
// alias bombs fail exactly as on the plain road (its error first, as the
// plain road would report it). Comments are not collected: annotated objects
// carry none. A failure names `root_path` when there is one.
PyResult<CheckedTrees> compose_checked(const PaddedText& text, const ReadingSwitches& switches,
                                       const std::optional<std::string>& root_path) {
  DecodeSwitches checks;
  checks.reject_complex_keys = switches.decode.reject_complex_keys;
  using Failure = std::variant<LoadError, ScanError>;
  auto composed = without_gil([&]() -> std::expected<CheckedTrees, Failure> {
    auto stream = decoder_may_refuse_composed(text.view(), switches)
                      ? compose_and_decode(text, checks, switches.mode)
                      : compose_alone(text, checks, switches.mode);
    if (!stream) return std::unexpected(std::move(stream.error()));
    CheckedTrees trees{std::move(stream->roots), {}, {}};
    // A text without "*" has no alias, so there is nothing to bind.
    if (text.view().find('*') != std::string_view::npos) trees.anchors = index_documents(trees.roots);
    trees.findings = find_tree_problems(trees.roots, trees.anchors, switches, {{}, root_path});
    return trees;
  });
  if (composed) return std::move(*composed);
  if (const auto* load_error = std::get_if<LoadError>(&composed.error())) {
    return std::unexpected(load_error_to_python(*load_error, root_path));
  }
  return std::unexpected(scan_error_to_python(std::get<ScanError>(composed.error()), root_path));
}

// The trees own their texts: the loaded text goes before the conversion
// needs memory for its objects.
void drop_text(PaddedText&& text) noexcept {
  without_gil([&] { std::string dropped = std::move(text).into_text(); });
}

}  // namespace

TreeCheckFindings find_tree_problems(std::span<const YamlNode> roots, const AnchorIndex& anchors,
                                     const ReadingSwitches& switches, const WarningFiles& files) {
  const ResolverMode mode = switches.mode;
  TreeCheckFindings findings;
  if (switches.decode.duplicate_keys_error) {
    findings.duplicate = first_duplicate_key_in_documents(roots, mode, anchors);
  } else if (switches.decode.duplicate_keys_warn) {
    findings.duplicate_warnings = duplicate_key_warnings(roots, mode, anchors, files);
  }
  if (switches.decode.warn_yaml11) findings.yaml11_warnings = yaml11_warnings(roots, mode, files);
  return findings;
}

PyResult<void> report_tree_problems(const TreeCheckFindings& findings, const LoadFileNames& files,
                                    const std::optional<std::string>& root_path) {
  if (findings.duplicate) {
    return std::unexpected(duplicate_key_error_to_python(*findings.duplicate, files, root_path));
  }
  log_warnings(findings.duplicate_warnings);
  log_warnings(findings.yaml11_warnings);
  return {};
}

void release_without_gil(std::vector<YamlNode>& roots) noexcept {
  without_gil([&] { std::vector<YamlNode>().swap(roots); });
}

PyResult<Ref> loads_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                              const TagHooks& hooks, const std::optional<std::string>& root_path,
                              PyObject* schema) {
  PaddedText padded(std::move(text));
  // The first document is the first one written, even when it holds nothing
  // (None, as on the plain road).
  PyResult<CheckedTrees> trees = compose_checked(padded, switches, root_path);
  drop_text(std::move(padded));
  if (!trees) return std::unexpected(std::move(trees.error()));
  if (trees->roots.empty()) return Ref::borrow(Py_None);
  if (PyResult<void> passed = report_tree_problems(trees->findings, {}, root_path); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  if (PyResult<void> valid = validate_with_schema(trees->roots, schema, switches.mode); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  std::vector<std::string> file_names;
  if (root_path) file_names.push_back(*root_path);
  ConvertedSubtrees release;
  PyResult<Ref> converted = node_tree_to_annotated(trees->roots.front(), std::move(file_names), switches.mode,
                                                   hooks, trees->anchors, (option & OPT_ANNOTATE_NUMBERS) != 0,
                                                   trees->anchors.empty() ? &release : nullptr);
  trees->anchors = AnchorIndex();
  release_without_gil(trees->roots);
  return converted;
}

PyResult<Ref> loads_all_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                                  const TagHooks& hooks) {
  PaddedText padded(std::move(text));
  PyResult<CheckedTrees> trees = compose_checked(padded, switches, std::nullopt);
  drop_text(std::move(padded));
  if (!trees) return std::unexpected(std::move(trees.error()));
  if (PyResult<void> passed = report_tree_problems(trees->findings); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  PyResult<Ref> list = checked(PyList_New(0));
  if (!list) return list;
  ConvertedSubtrees release;
  for (const YamlNode& root : trees->roots) {
    PyResult<Ref> document = node_tree_to_annotated(root, {}, switches.mode, hooks, trees->anchors,
                                                    (option & OPT_ANNOTATE_NUMBERS) != 0,
                                                    trees->anchors.empty() ? &release : nullptr);
    if (!document) return document;
    if (PyList_Append(list->get(), document->get()) < 0) return python_error();
  }
  trees->anchors = AnchorIndex();
  release_without_gil(trees->roots);
  return list;
}

}  // namespace quendrile::ffi
