/*
 * Turns a text into annotated Python objects by way of syntax trees. Both loads scan the text
 * once, run the plain decoder over the tokens for its errors alone, compose trees from the same
 * tokens, bind the aliases and run the checks the switches ask for before converting. The
 * single-document load also validates against a schema and converts just the first root. The first
 * failure ends the load with its Python exception.
 */
#include "ffi/loads_tree.hpp"

#include <span>
#include <vector>

#include "decode/decoder.hpp"
#include "directives/anchor_index.hpp"
#include "directives/load_checks.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/annotate.hpp"
#include "ffi/errors/duplicate_key.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/schema_validation.hpp"
#include "ffi/warnings.hpp"
#include "roundtrip/composer.hpp"
#include "scanner/scanner.hpp"

namespace quendrile::ffi {

PyResult<void> decoding_pre_pass(const PaddedText& text, const ReadingSwitches& switches,
                                 const std::optional<std::string>& root_path) {
  DecodeSwitches checks;
  checks.reject_complex_keys = switches.decode.reject_complex_keys;
  auto decoded = without_gil([&] { return decode_stream(text, switches.mode, checks); });
  if (!decoded) return std::unexpected(load_error_to_python(decoded.error(), root_path));
  return {};
}

namespace {

// The text scanned once, and the plain decoder run over those tokens with
// its results dropped, so that syntax errors, complex keys and alias bombs
// fail exactly as on the plain road. Comments are not collected: annotated
// objects carry none. Pure text work: the interpreter lock is released
// meanwhile.
PyResult<TokenList> scan_and_pre_pass(const PaddedText& text, const ReadingSwitches& switches,
                                      const std::optional<std::string>& root_path) {
  DecodeSwitches checks;
  // The one switch passed on to the decoder here; duplicate keys are looked for later, on the
  // composed trees, by run_tree_checks.
  checks.reject_complex_keys = switches.decode.reject_complex_keys;
  // The lambda gives back a plain LoadError because it runs without the interpreter lock; the
  // Python exception is built after the lock is held again.
  auto scanned = without_gil([&]() -> std::expected<TokenList, LoadError> {
    auto list = scan_tokens(text.view(), ScanOptions{});
    // A scan error is repacked as a LoadError, message and span kept, so that scanning and
    // decoding failures share one way out.
    if (!list) return std::unexpected(LoadError{std::move(list.error().message), list.error().span});
    if (auto decoded = decode_tokens(*list, switches.mode, checks); !decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
    return std::move(*list);
  });
  if (!scanned) return std::unexpected(load_error_to_python(scanned.error(), root_path));
  return std::move(*scanned);
}

// The documents composed from the scanned tokens; empty explicit documents
// are kept (a Null root).
PyResult<std::vector<YamlNode>> compose_checked(const PaddedText& text, const ReadingSwitches& switches,
                                                const std::optional<std::string>& root_path = std::nullopt) {
  PyResult<TokenList> tokens = scan_and_pre_pass(text, switches, root_path);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  // Composing comes after the decoder has accepted the tokens, so where both would fail the
  // decoder's error is the one reported. This step runs with the interpreter lock held.
  auto stream = compose_token_list(*tokens, true);
  if (!stream) return std::unexpected(scan_error_to_python(stream.error(), root_path));
  return std::move(stream->roots);
}

// What the aliases mean, each document on its own. A text without "*" has no
// alias, so there is nothing to bind and the walk is skipped.
AnchorIndex index_aliases(const PaddedText& text, std::span<const YamlNode> roots) {
  // The test is on the raw text, so a "*" inside a string or comment merely costs a walk that may
  // find nothing.
  if (text.view().find('*') == std::string_view::npos) return AnchorIndex();
  return index_documents(roots);
}

}  // namespace

std::optional<std::string_view> file_of_finding(const Span& span, LoadFilePaths files,
                                                const std::optional<std::string>& root_path) {
  // File id 0 stands for the loaded text itself, and an id beyond the list is treated the same
  // way. With two entries in `files`, id 1 names the second, while ids 0 and 2 fall back to
  // `root_path`.
  if (span.file_id != 0 && span.file_id < files.size()) return files[span.file_id];
  // The view points into the caller's string, so it must not outlive `root_path`.
  if (root_path) return *root_path;
  return std::nullopt;
}

PyResult<void> run_tree_checks(std::span<const YamlNode> roots, const AnchorIndex& anchors,
                               const ReadingSwitches& switches, LoadFilePaths files,
                               const std::optional<std::string>& root_path) {
  const ResolverMode mode = switches.mode;
  // The error switch wins when both duplicate switches are set: the first finding is returned, and
  // no duplicate warnings are logged.
  if (switches.decode.duplicate_keys_error) {
    if (auto finding = first_duplicate_key_in_documents(roots, mode, anchors)) {
      return std::unexpected(
          duplicate_key_error_to_python(*finding, file_of_finding(finding->span, files, root_path)));
    }
  } else if (switches.decode.duplicate_keys_warn) {
    log_warnings(duplicate_key_warnings(roots, mode, anchors, files));
  }
  // Reached only if no duplicate key was returned as an error, so a load refused for that reason
  // logs no YAML 1.1 warnings.
  if (switches.decode.warn_yaml11) log_warnings(yaml11_warnings(roots, mode, files));
  return {};
}

PyResult<Ref> loads_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                              const TagHooks& hooks, const std::optional<std::string>& root_path,
                              PyObject* schema) {
  const PaddedText padded(std::move(text));
  // The first document is the first one written, even when it holds nothing
  // (None, as on the plain road).
  PyResult<std::vector<YamlNode>> roots = compose_checked(padded, switches, root_path);
  if (!roots) return std::unexpected(std::move(roots.error()));
  // Has to come before the call to front() below, which needs at least one root.
  if (roots->empty()) return Ref::borrow(Py_None);
  const AnchorIndex anchors = index_aliases(padded, *roots);
  // The load checks come before the schema, so a duplicate key error is reported ahead of a schema
  // failure.
  if (PyResult<void> passed = run_tree_checks(*roots, anchors, switches, {}, root_path); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  // All the documents are passed to validation, as they were to the checks above, although only
  // the first is converted.
  if (PyResult<void> valid = validate_with_schema(*roots, schema, switches.mode); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  std::vector<std::string> file_names;
  if (root_path) file_names.push_back(*root_path);
  return node_tree_to_annotated(roots->front(), std::move(file_names), switches.mode, hooks, anchors,
                                (option & OPT_ANNOTATE_NUMBERS) != 0);
}

PyResult<Ref> loads_all_annotated(std::string text, const ReadingSwitches& switches, OptionFlags option,
                                  const TagHooks& hooks) {
  const PaddedText padded(std::move(text));
  // No root path is passed, so errors from here on name no file for the text.
  PyResult<std::vector<YamlNode>> roots = compose_checked(padded, switches);
  if (!roots) return std::unexpected(std::move(roots.error()));
  const AnchorIndex anchors = index_aliases(padded, *roots);
  if (PyResult<void> passed = run_tree_checks(*roots, anchors, switches); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  // There is no early return for an empty stream: the loop then does not run and the result is an
  // empty list, where loads_annotated gives None.
  PyResult<Ref> list = checked(PyList_New(0));
  if (!list) return list;
  for (const YamlNode& root : *roots) {
    PyResult<Ref> document =
        node_tree_to_annotated(root, {}, switches.mode, hooks, anchors, (option & OPT_ANNOTATE_NUMBERS) != 0);
    // A failure part way drops the list along with the documents already in it; no partial result
    // is returned.
    if (!document) return document;
    // PyList_Append takes its own reference, so `document` can release its one at the end of each
    // turn.
    if (PyList_Append(list->get(), document->get()) < 0) return python_error();
  }
  return list;
}

}  // namespace quendrile::ffi
