/*
 * Composes YAML text into trees, runs the load checks on them and wraps trees and text together in
 * document objects. Both entry points refuse complex keys first, then compose, then call
 * run_load_checks with the GIL released. The findings come back as plain C++ data, and
 * report_load_findings turns them into log warnings or an exception once Python may be touched
 * again. loads_round_trip keeps a whole stream in one record, with directives expanded if asked,
 * while loads_all_round_trip cuts the text into one record per document.
 */
#include "ffi/document/loads_roundtrip.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directives/anchor_index.hpp"
#include "directives/load_checks.hpp"
#include "ffi/directives/expand_for_loads.hpp"
#include "ffi/directives/loads_directives.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/errors/duplicate_key.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/loads/loads_tree.hpp"
#include "ffi/dump/null_style.hpp"
#include "ffi/schema/schema_validation.hpp"
#include "ffi/errors/warnings.hpp"
#include "ffi/loads/yaml_directive.hpp"
#include "roundtrip/compose/composer.hpp"
#include "roundtrip/upgrade.hpp"

namespace quendrile::ffi {
namespace {

// The mode here is the one the text is read in. It can differ from the record's mode, which is
// already 1.2 when an upgrade is asked for.
struct LoadChecks {
  ResolverMode mode = ResolverMode::Yaml12;
  bool upgrade = false;
  bool warn11 = false;
  bool dup_error = false;
  bool dup_warn = false;
};

// At most one of the two duplicate fields is filled, since a run looks for either the error or the
// warnings.
struct LoadFindings {
  std::vector<std::string> yaml11_warnings;
  std::optional<DuplicateKeyFinding> duplicate;
  std::vector<std::string> duplicate_warnings;
};

// The YAML 1.1 warnings, then the rewrite to 1.2, then the duplicate keys.
// A text without "*" has no alias to bind, so the anchor walk is skipped.
// Touches no Python object: the findings are delivered afterwards.
LoadFindings run_load_checks(std::span<YamlNode> roots, const LoadChecks& checks, bool any_alias,
                             const WarningFiles& files = {}) {
  LoadFindings findings;
  if (checks.warn11) findings.yaml11_warnings = yaml11_warnings(roots, checks.mode, files);
  if (checks.upgrade) {
    // Rewrites the trees in place, so the 1.1 warnings had to be gathered before it, and the
    // duplicate search below sees the rewritten keys.
    for (YamlNode& root : roots) upgrade_to_yaml12(root, checks.mode);
  }
  if (!checks.dup_error && !checks.dup_warn) return findings;
  const AnchorIndex anchors = any_alias ? index_documents(roots) : AnchorIndex();
  // With both duplicate switches on, the error wins and no duplicate warnings are gathered.
  if (checks.dup_error) {
    findings.duplicate = first_duplicate_key_in_documents(roots, checks.mode, anchors);
  } else {
    findings.duplicate_warnings = duplicate_key_warnings(roots, checks.mode, anchors, files);
  }
  return findings;
}

// In the order the checks ran: the warnings of a check before the error of
// a later one.
// A duplicate key of the text itself names `root_path` when there is one.
PyResult<void> report_load_findings(const LoadFindings& findings, const LoadFileNames& files,
                                    const std::optional<std::string>& root_path) {
  log_warnings(findings.yaml11_warnings);
  if (findings.duplicate) {
    return std::unexpected(duplicate_key_error_to_python(*findings.duplicate, files, root_path));
  }
  log_warnings(findings.duplicate_warnings);
  return {};
}

// Complex keys are refused as on the plain road, by its decoder.
PyResult<void> complex_key_pre_pass(const std::string& text, const ReadingSwitches& switches,
                                    const std::optional<std::string>& root_path,
                                    DirectiveLoad directives = DirectiveLoad::No) {
  // Without this switch the extra pass over the whole text is spared.
  if (!switches.decode.reject_complex_keys) return {};
  return decoding_pre_pass(text, switches, root_path, directives);
}

DocumentRecord record_with_settings(OptionFlags option, encode::NullStyle nulls, ResolverMode mode) {
  DocumentRecord record;
  record.prefer_double_quotes = (option & OPT_SINGLE_QUOTES) == 0;
  record.upgrade_1_1 = (option & OPT_UPGRADE_1_1) != 0;
  record.timestamps = (option & (OPT_TIMESTAMPS | OPT_PYYAML_COMPAT)) != 0;
  record.null_style = nulls;
  record.mode = record.upgrade_1_1 ? ResolverMode::Yaml12 : mode;
  return record;
}

// A new document. Trees composed from a text without '*' hold no alias:
// saying so spares the first read or edit a walk of every tree.
PyResult<Ref> make_loaded_document(DocumentRecord record, bool alias_free) {
  PyResult<Ref> document = make_document(std::move(record));
  // Only the absence of aliases is recorded. In the other case the field keeps its default,
  // because a '*' in the text may just as well stand in a string or a comment.
  if (document && alias_free) reinterpret_cast<DocumentObject*>(document->get())->caches.holds_aliases = false;
  return document;
}

}  // namespace

// The record is filled step by step and becomes a Python object only in the last line, so a
// failure on the way leaves no half-built document behind.
PyResult<Ref> loads_round_trip(std::string text, const ReadingSwitches& switches, const LoadOptions& options,
                               PyObject* schema) {
  const OptionFlags option = options.flags();
  PyResult<encode::NullStyle> nulls = null_style_option(option);
  if (!nulls) return std::unexpected(std::move(nulls.error()));
  DocumentRecord record = record_with_settings(option, *nulls, switches.mode);
  const DirectiveLoad directives = includes_enabled(option) ? DirectiveLoad::Yes : DirectiveLoad::No;
  if (PyResult<void> passed = complex_key_pre_pass(text, switches, options.root_path, directives); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  const LoadChecks checks{switches.mode, record.upgrade_1_1, switches.decode.warn_yaml11,
                          switches.decode.duplicate_keys_error, switches.decode.duplicate_keys_warn};
  LoadFindings findings;
  std::vector<std::optional<IncludedFrom>> file_origins;
  bool alias_free = false;  // included files may bring aliases: not claimed for them
  if (includes_enabled(option)) {
    PyResult<ExpandedText> expanded = expand_for_loads(text, options);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    // Included texts refuse complex keys as the text itself does.
    if (switches.decode.reject_complex_keys) {
      if (PyResult<void> passed = check_included_texts(expanded->files, switches, true); !passed) {
        // The trees are given up explicitly on this and the later failure paths, so that freeing a
        // large tree does not hold the GIL.
        release_without_gil(expanded->roots);
        return std::unexpected(std::move(passed.error()));
      }
    }
    file_origins = std::move(expanded->files.origins);
    record.documents = std::move(expanded->roots);
    bool any_alias = false;
    for (std::string& file_text : expanded->files.texts) {
      // Searched before the text is moved into the record. A '*' that is no alias only costs a
      // needless anchor walk, while a real alias cannot be missed.
      any_alias = any_alias || file_text.find('*') != std::string::npos;
      record.file_texts.emplace_back(std::move(file_text));
    }
    record.file_paths = std::move(expanded->files.files);
    record.include_root = std::move(expanded->files.include_root);
    // Built after file_paths has its final content, since the warnings name files from it.
    const WarningFiles files{record.file_paths, options.root_path};
    findings = without_gil([&] { return run_load_checks(record.documents, checks, any_alias, files); });
  } else {
    // Must be read before the lambda moves the text into its padding.
    alias_free = text.find('*') == std::string::npos;
    auto composed = without_gil([&]() -> std::expected<LoadFindings, ScanError> {
      // The document keeps the text: it is padded for the scanner in place
      // and taken back, never held twice.
      PaddedText padded(std::move(text));
      auto stream = compose_stream(padded, 0, false);  // the reading of loads, with where documents begin
      // Taken back at once: heads_on_line_before reads the text below, and the record keeps it as
      // its source at the end.
      text = std::move(padded).into_text();
      if (!stream) return std::unexpected(std::move(stream.error()));
      record.documents = std::move(stream->roots);
      record.document_starts = std::move(stream->document_starts);
      record.heads_on_line_before = heads_on_line_before(text, record.document_starts, record.documents);
      return run_load_checks(record.documents, checks, !alias_free, {{}, options.root_path});
    });
    // The scan error crosses the GIL boundary as C++ data and becomes a Python exception only
    // here.
    if (!composed) return std::unexpected(scan_error_to_python(composed.error(), options.root_path));
    findings = std::move(*composed);
  }
  const LoadFileNames names{record.file_paths, file_origins};
  if (PyResult<void> passed = report_load_findings(findings, names, options.root_path); !passed) {
    release_without_gil(record.documents);
    return std::unexpected(std::move(passed.error()));
  }
  // Runs after the load checks, so the schema sees the upgraded trees, and a duplicate key is
  // reported before a schema violation.
  if (PyResult<void> valid = validate_with_schema(record.documents, schema, switches.mode); !valid) {
    release_without_gil(record.documents);
    return std::unexpected(std::move(valid.error()));
  }
  record.source_text = std::move(text);
  return make_loaded_document(std::move(record), alias_free);
}

// The stream is composed once and then cut at the documents' start offsets. The first document
// that fails a check ends the whole call, and no list is returned; warnings already logged for
// earlier documents stay logged.
PyResult<Ref> loads_all_round_trip(std::string text, const ReadingSwitches& switches, OptionFlags option) {
  if (PyResult<void> passed = complex_key_pre_pass(text, switches, std::nullopt); !passed) {
    return std::unexpected(std::move(passed.error()));
  }
  // The padding gets a copy here, because the original text is still sliced below.
  auto stream = without_gil([&] { return compose_all_with_comments(PaddedText(text)); });
  if (!stream) return std::unexpected(scan_error_to_python(stream.error()));
  const bool strict = (option & OPT_PYYAML_COMPAT) != 0;
  // The PyYAML option outranks the others. Asking for an upgrade implies reading as 1.1, since the
  // old meaning must be known to rewrite it.
  const ResolverMode base = strict ? ResolverMode::Yaml11Strict
                            : (option & (OPT_YAML_1_1 | OPT_UPGRADE_1_1)) ? ResolverMode::Yaml11
                                                                          : ResolverMode::Yaml12;
  PyResult<Ref> list = checked(PyList_New(0));
  if (!list) return list;
  std::vector<YamlNode>& roots = stream->roots;
  const std::vector<std::uint32_t>& starts = stream->document_starts;
  // A wholly empty text does not enter this branch and gives an empty list.
  if (roots.empty() && !text.empty()) {
    // A stream of comments or blank lines only is one document-less text,
    // so that its text can be written back.
    PyResult<encode::NullStyle> nulls = null_style_option(option);
    if (!nulls) return std::unexpected(std::move(nulls.error()));
    DocumentRecord record = record_with_settings(option, *nulls, base);
    record.source_text = std::move(text);
    PyResult<Ref> document = make_document(std::move(record));
    if (!document) return document;
    if (PyList_Append(list->get(), document->get()) < 0) return python_error();
    return list;
  }
  for (std::size_t i = 0; i < roots.size(); ++i) {
    // With starts 0 and 10 in a text of 25 bytes, the slices are bytes 0 to 9 and 10 to 24; the
    // last one runs to the end of the text.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    std::string slice = text.substr(starts[i], end - starts[i]);
    ResolverMode mode = base;
    // In strict mode a %YAML directive is not consulted. Otherwise 1.1 selects the 1.1 rules, any
    // other version the 1.2 rules, and no directive keeps the base mode.
    if (!strict) {
      if (std::optional<YamlVersion> version = scan_yaml_directive(slice)) {
        mode = *version == YamlVersion{1, 1} ? ResolverMode::Yaml11 : ResolverMode::Yaml12;
      }
    }
    const LoadChecks checks{mode, (option & OPT_UPGRADE_1_1) != 0,
                            (option & OPT_YAML_1_1_WARN) != 0 && mode != ResolverMode::Yaml12,
                            switches.decode.duplicate_keys_error, switches.decode.duplicate_keys_warn};
    const bool any_alias = slice.find('*') != std::string::npos;
    // Each root is checked alone, with its own mode, so an anchor in one document is not seen by
    // an alias in another.
    const LoadFindings findings =
        without_gil([&] { return run_load_checks(std::span(&roots[i], 1), checks, any_alias); });
    if (PyResult<void> passed = report_load_findings(findings, {}, std::nullopt); !passed) {
      return std::unexpected(std::move(passed.error()));
    }
    PyResult<encode::NullStyle> nulls = null_style_option(option);
    if (!nulls) return std::unexpected(std::move(nulls.error()));
    DocumentRecord record = record_with_settings(option, *nulls, mode);
    // Worked out while root i is still in place, as the next line moves it into the record.
    record.stream_place = stream_place_of(text, starts, roots, i, head_begins_on_line_before(text, starts, roots, i));
    record.documents.push_back(std::move(roots[i]));
    record.source_text = std::move(slice);
    // The trees were composed from the whole text, so their positions count from its start. With
    // an offset of 10, byte 14 of the stream is byte 4 of source_text.
    record.source_offset = starts[i];
    PyResult<Ref> document = make_loaded_document(std::move(record), !any_alias);
    if (!document) return document;
    if (PyList_Append(list->get(), document->get()) < 0) return python_error();
  }
  return list;
}

}  // namespace quendrile::ffi
