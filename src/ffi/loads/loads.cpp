// The loads and loads_all entries: argument checks in their documented order,
// the reading decisions, and the plain road (decode without the interpreter
// lock, then convert with it).

#include "ffi/loads/loads.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "decode/decoder.hpp"
#include "directives/load_checks.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/decode.hpp"
#include "ffi/directives/loads_directives.hpp"
#include "ffi/document/loads_roundtrip.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/loads/input_text.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/loads/loads_switches.hpp"
#include "ffi/loads/loads_tree.hpp"
#include "ffi/schema/schema_validation.hpp"
#include "ffi/signatures.hpp"
#include "ffi/errors/warnings.hpp"
#include "ffi/loads/yaml_directive.hpp"
#include "schema/schema_ref.hpp"
#include "scanner/padded_text.hpp"

namespace quendrile::ffi {
namespace {

std::unexpected<PendingException> raise_now(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  return python_error();
}

bool is_auto(PyObject* schema) {
  if (!PyUnicode_Check(schema)) return false;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(schema, &size);
  if (text == nullptr) {
    PyErr_Clear();  // a str without a UTF-8 form is a schema object like any other
    return false;
  }
  return std::string_view(text, static_cast<std::size_t>(size)) == "auto";
}

// The schema the first document would be validated against, or none.
PyResult<Ref> settle_schema(PyObject* schema, PyObject* resolver, std::string_view text) {
  if (schema == nullptr) {
    if (resolver != nullptr) return raise_now(PyExc_ValueError, "schema_resolver requires schema=\"auto\"");
    return Ref();
  }
  if (!is_auto(schema)) return Ref::borrow(schema);
  if (resolver == nullptr) {
    return raise_now(PyExc_ValueError,
                     "schema=\"auto\" requires a schema_resolver callable to resolve the in-file reference");
  }
  std::optional<std::string> reference = find_schema_ref(text);
  if (!reference) return Ref();
  PyResult<Ref> argument = make_str(*reference);
  if (!argument) return argument;
  PyResult<Ref> resolved = checked(PyObject_CallOneArg(resolver, argument->get()));
  if (resolved && resolved->get() == Py_None) return Ref();
  return resolved;
}

// The whole stream decoded with the lock released; a failure becomes its
// exception, and the warnings go to the logger in the order they arose. The
// callers move the input text into `text` (it was made with room for the
// padding, so it is not copied a second time); unless `keep_text` (schema
// validation reads it again), it is released on the lock-free side as soon
// as it is decoded. With `first_only`, the documents after the first
// (decoded and checked, never converted) are released there too. A failure
// and every warning name `root_path` when there is one.
PyResult<DecodeOutput> decode_plain(PaddedText& text, const ReadingSwitches& switches, bool first_only,
                                    bool keep_text, const std::optional<std::string>& root_path = std::nullopt) {
  auto decoded = without_gil([&] {
    auto result = decode_stream(text, switches.mode, switches.decode);
    if (!keep_text) text = PaddedText();
    if (result && first_only && result->documents.size() > 1) result->documents.resize(1);
    return result;
  });
  if (!decoded) return std::unexpected(load_error_to_python(decoded.error(), root_path));
  if (root_path) {
    for (std::string& warning : decoded->warnings) warning = warning_in_file(std::move(warning), *root_path);
  }
  log_warnings(decoded->warnings);
  return std::move(*decoded);
}

TagHooks tag_hooks(const Ref& tags, const Ref& tag_handler, OptionFlags option) {
  return TagHooks{tags.get(), tag_handler.get(), (option & OPT_PASSTHROUGH_TAG) != 0};
}

PyResult<Ref> loads_impl(std::span<PyObject* const> slots) {
  PyResult<LoadOptions> options = read_load_options(slots);
  if (!options) return std::unexpected(std::move(options.error()));
  const OptionFlags option = options->flags();
  PyResult<std::string> text = extract_input_text(options->data);
  if (!text) return std::unexpected(std::move(text.error()));
  PyResult<Ref> schema = settle_schema(options->schema.get(), options->schema_resolver.get(), *text);
  if (!schema) return schema;
  const ReadingSwitches switches = reading_switches(option, scan_yaml_directive(*text));
  PyResult<Ref> tags = check_tags_argument(options->tags.get());
  if (!tags) return tags;

  if (option & OPT_ROUND_TRIP) {
    return loads_round_trip(std::move(*text), switches, *options, schema->get());
  }
  if (includes_enabled(option)) {
    return loads_with_directives(std::move(*text), switches, tag_hooks(*tags, options->tag_handler, option), *options,
                                 schema->get());
  }
  if (option & OPT_ANNOTATED) {
    return loads_annotated(std::move(*text), switches, option, tag_hooks(*tags, options->tag_handler, option),
                           options->root_path, schema->get());
  }

  PaddedText padded(std::move(*text));
  PyResult<DecodeOutput> decoded = decode_plain(padded, switches, true, static_cast<bool>(*schema), options->root_path);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (decoded->documents.empty()) return Ref::borrow(Py_None);
  if (*schema) {
    PyResult<void> valid =
        validate_plain_document(padded, decoded->documents.front(), schema->get(), switches.mode);
    if (!valid) return std::unexpected(std::move(valid.error()));
  }
  // Later documents were decoded and checked; only the first is converted.
  return document_to_python(decoded->documents.front(), tag_hooks(*tags, options->tag_handler, option));
}

PyResult<Ref> loads_all_impl(std::span<PyObject* const> slots) {
  using Slot = LoadsAllSlot;
  PyResult<std::optional<OptionFlags>> read_option = read_option_argument(slots[Slot::option]);
  if (!read_option) return std::unexpected(std::move(read_option.error()));
  const OptionFlags option = read_option->value_or(0);
  Ref tag_handler = read_object_argument(slots[Slot::tag_handler]);
  Ref tags_argument = read_object_argument(slots[Slot::tags]);
  PyResult<std::string> text = extract_input_text(slots[Slot::data]);
  if (!text) return std::unexpected(std::move(text.error()));
  if (includes_enabled(option)) {
    return raise_now(PyExc_ValueError,
                     "loads_all() does not support OPT_INCLUDES, OPT_SECRETS, or OPT_ENV_VAR; "
                     "use loads() for include resolution");
  }
  const ReadingSwitches switches = reading_switches(option, scan_yaml_directive(*text));
  PyResult<Ref> tags = check_tags_argument(tags_argument.get());
  if (!tags) return tags;

  if (option & OPT_ROUND_TRIP) return loads_all_round_trip(std::move(*text), switches, option);
  if (option & OPT_ANNOTATED) {
    return loads_all_annotated(std::move(*text), switches, option, tag_hooks(*tags, tag_handler, option));
  }

  PaddedText padded(std::move(*text));
  PyResult<DecodeOutput> decoded = decode_plain(padded, switches, false, false);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  // One key cache for the whole stream: equal keys share one str throughout.
  return documents_to_python(decoded->documents, tag_hooks(*tags, tag_handler, option));
}

}  // namespace

PyMethodDef loads_function = module_function<kLoadsArguments, loads_impl>("loads", kLoadsSignature);
PyMethodDef loads_all_function =
    module_function<kLoadsAllArguments, loads_all_impl>("loads_all", kLoadsAllSignature);

}  // namespace quendrile::ffi
