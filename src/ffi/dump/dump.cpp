/*
 * Turns Python objects into YAML or JSON bytes. Each body reads its argument slots, replaces a
 * view (and, for JSON, a document) by its plain values, and has python_to_value build a Value tree
 * while the GIL is held. The writer then consumes that tree without the GIL, and the bytes object
 * is made once the lock is back. Two cases of dumps leave this path early: a document gives its
 * own text, and a represent callable sends the object through dump_with_represent with no tree
 * built here.
 */
#include "ffi/dump/dump.hpp"

#include <limits>
#include <span>
#include <string>

#include "encode/json_writer.hpp"
#include "encode/yaml_writer.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/convert/encode.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/document/view_object.hpp"
#include "ffi/dump/null_style.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/option_flags.hpp"
#include "ffi/represent/represent_road.hpp"
#include "ffi/signatures.hpp"

namespace quendrile::ffi {
namespace {

PyResult<bool> holds_no_document(DocumentObject& document) {
  // The borrow is held until the return, so the list of documents cannot be edited while it is
  // looked at. A refused borrow is passed on as an error.
  PyResult<SharedBorrow> borrow = document.borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  return document.record.documents.empty();
}

PyResult<Ref> bytes_of(std::string_view text) {
  return checked(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Stores the two object pointers without owning them, so the caller's references must outlive the
// context. Either may be null when the argument was not given.
EncodeContext encode_context(OptionFlags option, PyObject* default_, PyObject* serializers) {
  EncodeContext ctx;
  ctx.default_ = default_;
  ctx.serializers = serializers;
  ctx.serialize_numpy = (option & OPT_SERIALIZE_NUMPY) != 0;
  ctx.omit_microseconds = (option & OPT_OMIT_MICROSECONDS) != 0;
  ctx.naive_utc = (option & OPT_NAIVE_UTC) != 0;
  ctx.utc_z = (option & OPT_UTC_Z) != 0;
  ctx.passthrough_datetime = (option & OPT_PASSTHROUGH_DATETIME) != 0;
  ctx.passthrough_dataclass = (option & OPT_PASSTHROUGH_DATACLASS) != 0;
  return ctx;
}

ResolverMode dump_mode(OptionFlags option) {
  // The order decides when both flags are set: OPT_PYYAML_COMPAT together with OPT_YAML_1_1 gives
  // Yaml11Strict.
  if (option & OPT_PYYAML_COMPAT) return ResolverMode::Yaml11Strict;
  if (option & OPT_YAML_1_1) return ResolverMode::Yaml11;
  return ResolverMode::Yaml12;
}

// An empty Ref is a valid result and means that no serializers were given. Subclasses of dict pass
// the check too.
PyResult<Ref> read_serializers(PyObject* slot) {
  Ref serializers = read_object_argument(slot);
  if (serializers && !PyDict_Check(serializers.get())) {
    PyErr_Format(PyExc_TypeError, "serializers must be a dict, not %.200s", Py_TYPE(serializers.get())->tp_name);
    PyResult<Ref> error = python_error();
    add_argument_note(error.error(), "serializers");
    return error;
  }
  return serializers;
}

PyResult<std::uint32_t> read_width(PyObject* slot) {
  // A missing width and None both become 0, the same as passing 0.
  if (slot == nullptr || slot == Py_None) return 0u;
  PyResult<std::uint64_t> width = read_unsigned_64(slot);
  // The largest width accepted is 4294967295; 4294967296 is replaced by an OverflowError here.
  // Storing the error back in width sends it through the branch below, so it gets the same
  // argument note as a failed read.
  if (width && *width > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C unsigned int");
    width = python_error();
  }
  if (!width) {
    add_argument_note(width.error(), "width");
    return std::unexpected(std::move(width.error()));
  }
  return static_cast<std::uint32_t>(*width);
}

// Carries the same options as the DumpSettings filled in dumps_body, so an option added to one
// usually has to be added to the other. The quote flag is stored directly here but inverted there,
// as prefer_double_quotes.
RepresentRoad represent_road(OptionFlags option, std::uint32_t width, encode::NullStyle nulls, PyObject* represent,
                             const EncodeContext& context) {
  RepresentRoad road;
  road.represent = represent;
  road.encode = context;
  road.mode = dump_mode(option);
  road.sort_keys = (option & OPT_SORT_KEYS) != 0;
  road.flow_style = (option & OPT_FLOW_STYLE) != 0;
  road.explicit_start = (option & OPT_EXPLICIT_START) != 0;
  road.emitter.indent = (option & OPT_INDENT_4) ? 4 : 2;
  road.emitter.width = width;
  road.emitter.option_layout = true;
  road.emitter.explicit_end = (option & OPT_EXPLICIT_END) != 0;
  road.emitter.indentless_sequences = (option & OPT_INDENTLESS_SEQUENCES) != 0;
  road.emitter.single_quotes = (option & OPT_SINGLE_QUOTES) != 0;
  road.emitter.null_style = nulls;
  return road;
}

PyResult<Ref> dumps_body(std::span<PyObject* const> slots) {
  // The arguments are read before the object is looked at, so a width out of range or serializers
  // of the wrong type raises even for a document, which then ignores the valid ones.
  Ref default_ = read_object_argument(slots[DumpsSlot::default_]);
  PyResult<std::optional<OptionFlags>> read_option = read_option_argument(slots[DumpsSlot::option]);
  if (!read_option) return std::unexpected(std::move(read_option.error()));
  const OptionFlags option = read_option->value_or(0);
  PyResult<Ref> serializers = read_serializers(slots[DumpsSlot::serializers]);
  if (!serializers) return serializers;
  PyResult<std::uint32_t> width = read_width(slots[DumpsSlot::width]);
  if (!width) return std::unexpected(std::move(width.error()));
  Ref represent = read_object_argument(slots[DumpsSlot::represent]);
  // A document is its own text: no option applies to it.
  if (DocumentObject* document = as_document(slots[DumpsSlot::obj])) return document_yaml_bytes(*document);
  PyObject* obj = slots[DumpsSlot::obj];
  // Owns the values that obj points to from here on, so it is declared outside the block and lives
  // until the function returns.
  Ref plain;  // a view's plain values
  if (is_document_view(obj)) {
    PyResult<Ref> values = checked(PyObject_CallMethod(obj, "to_dict", nullptr));
    if (!values) return values;
    plain = std::move(*values);
    obj = plain.get();
  }
  PyResult<encode::NullStyle> nulls = null_style_option(option);
  if (!nulls) return std::unexpected(std::move(nulls.error()));
  const EncodeContext context = encode_context(option, default_.get(), serializers->get());
  // This road gets the Python object itself, so it returns before a loan or tree is made.
  if (represent) {
    PyResult<std::string> text =
        dump_with_represent(obj, represent_road(option, *width, *nulls, represent.get(), context));
    if (!text) return std::unexpected(std::move(text.error()));
    return bytes_of(*text);
  }

  WriteLoan loan;  // before the tree: the texts it borrows outlive it
  // A copy takes the loan because context is const and the represent road above is given none.
  EncodeContext lending = context;
  lending.loan = &loan;
  PyResult<Value> tree = python_to_value(obj, lending);
  if (!tree) return std::unexpected(std::move(tree.error()));

  encode::DumpSettings settings;
  settings.indent = (option & OPT_INDENT_4) ? 4 : 2;
  settings.width = *width;
  settings.null_style = *nulls;
  settings.mode = dump_mode(option);
  settings.sort_keys = (option & OPT_SORT_KEYS) != 0;
  settings.flow_style = (option & OPT_FLOW_STYLE) != 0;
  settings.explicit_start = (option & OPT_EXPLICIT_START) != 0;
  settings.explicit_end = (option & OPT_EXPLICIT_END) != 0;
  // Double quotes are preferred unless OPT_SINGLE_QUOTES is set.
  settings.prefer_double_quotes = (option & OPT_SINGLE_QUOTES) == 0;
  settings.indentless_sequences = (option & OPT_INDENTLESS_SEQUENCES) != 0;
  // The tree holds no Python object: write it, and release it on the way,
  // without the lock.
  const std::string text = without_gil(
      [&, root = std::move(*tree)]() mutable { return encode::dump_yaml(std::move(root), settings); });
  // Creating the bytes object needs the GIL, so it happens after without_gil has returned.
  return bytes_of(text);
}

PyResult<Ref> to_json_body(std::span<PyObject* const> slots) {
  Ref default_ = read_object_argument(slots[ToJsonSlot::default_]);
  PyResult<std::optional<OptionFlags>> read_option = read_option_argument(slots[ToJsonSlot::option]);
  if (!read_option) return std::unexpected(std::move(read_option.error()));
  const OptionFlags option = read_option->value_or(0);
  PyObject* obj = slots[ToJsonSlot::obj];
  Ref plain;  // a document's plain values
  if (DocumentObject* document = as_document(obj)) {
    PyResult<bool> empty = holds_no_document(*document);
    if (!empty) return std::unexpected(std::move(empty.error()));
    // A document object without any document in it is written as null, and to_dict is not called.
    if (*empty) return bytes_of("null");
    PyResult<Ref> values = checked(PyObject_CallMethod(obj, "to_dict", nullptr));
    if (!values) return values;
    plain = std::move(*values);
    obj = plain.get();
  } else if (is_document_view(obj)) {
    PyResult<Ref> values = checked(PyObject_CallMethod(obj, "to_dict", nullptr));
    if (!values) return values;
    plain = std::move(*values);
    obj = plain.get();
  }

  WriteLoan loan;  // before the tree: the texts it borrows outlive it
  // The null stands for serializers, an argument that to_json does not have.
  EncodeContext context = encode_context(option, default_.get(), nullptr);
  context.loan = &loan;
  PyResult<Value> tree = python_to_value(obj, context);
  if (!tree) return std::unexpected(std::move(tree.error()));

  encode::JsonSettings settings;
  // With both flags set 4 wins, and with neither the indent is 0, whereas dumps falls back to 2.
  settings.indent = (option & OPT_INDENT_4) ? 4 : (option & OPT_INDENT_2) ? 2 : 0;
  settings.sort_keys = (option & OPT_SORT_KEYS) != 0;
  encode::OutputBuffer text;
  // The estimate is read after python_to_value has run with this loan, and before the lock is
  // released.
  text.reserve(loan.output_estimate());
  // The writer releases the tree on the way; neither touches a Python object.
  const auto written = without_gil(
      [&, root = std::move(*tree)]() mutable { return encode::write_json_value(text, std::move(root), settings); });
  // The writer can fail, and gives its message as plain text. The exception is made from it only
  // here, with the GIL held again.
  if (!written) return std::unexpected(encode_error_to_python(written.error()));
  // The view points into the buffer, and the bytes object takes its own copy before the buffer
  // goes away.
  return bytes_of(text.view());
}

}  // namespace

// The bodies index their slots by DumpsSlot and ToJsonSlot, so those must keep the order of the
// argument tables named here.
PyMethodDef dumps_function = module_function<kDumpsArguments, dumps_body>("dumps", kDumpsSignature);
PyMethodDef to_json_function = module_function<kToJsonArguments, to_json_body>("to_json", kToJsonSignature);

}  // namespace quendrile::ffi
