/*
 * Checks the first document of a load against a caller's schema and turns a violation into a
 * Python exception with path, line and column. One entry point takes trees that already exist; the
 * other tries the decoded value first and composes a tree only if that does not pass. Both convert
 * the schema while holding the interpreter lock, then release it for the validation itself.
 */
#include "ffi/schema/schema_validation.hpp"

#include <string>

#include "ffi/binding/gil.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/schema/schema_validation_convert.hpp"
#include "roundtrip/compose/composer.hpp"
#include "schema/validator.hpp"

namespace quendrile::ffi {
namespace {

PendingException schema_error(const SchemaViolation& violation) {
  const std::uint64_t line = std::uint64_t{violation.span.line} + 1;
  const std::uint64_t column = std::uint64_t{violation.span.column} + 1;
  PendingException error = lazy_schema_error("schema validation failed: " + violation.message + " at " +
                                             violation.path + " (line " + std::to_string(line) +
                                             ", column " + std::to_string(column) + ")");
  error.object();
  // A failed assignment leaves that attribute out; the next is still tried.
  const auto set = [&](const char* name, PyObject* value) {
    // Takes over the new reference, so it is released on return; null means creating the value
    // failed.
    Ref owned = Ref::steal(value);
    if (owned) {
      error.set_attribute(name, owned.get());
    } else {
      PyErr_Clear();
    }
  };
  set("schema_path", PyUnicode_DecodeUTF8(violation.path.data(), static_cast<Py_ssize_t>(violation.path.size()),
                                          "replace"));
  set("line", PyLong_FromUnsignedLongLong(line));
  set("column", PyLong_FromUnsignedLongLong(column));
  return error;
}

// The walk reads only the tree and the schema: no Python object.
PyResult<void> raise_violation(const std::vector<YamlNode>& documents, const Schema& schema, ResolverMode mode) {
  // Guards the front() call below; input without documents passes.
  if (documents.empty()) return {};
  const std::optional<SchemaViolation> violation =
      without_gil([&] { return validate_document(documents.front(), schema.root, mode, schema.links); });
  if (violation) return std::unexpected(schema_error(*violation));
  return {};
}

}  // namespace

PyResult<void> validate_with_schema(const std::vector<YamlNode>& documents, PyObject* schema,
                                    ResolverMode mode) {
  // Returns before the schema is converted, so a malformed schema raises nothing when there is no
  // document to check.
  if (schema == nullptr || documents.empty()) return {};
  PyResult<Schema> converted = schema_from_python(schema);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return raise_violation(documents, *converted, mode);
}

PyResult<void> validate_plain_document(const PaddedText& text, const Value& document, PyObject* schema,
                                       ResolverMode mode) {
  // Here the schema must not be null, unlike in validate_with_schema: the conversion inspects its
  // type straight away.
  PyResult<Schema> converted = schema_from_python(schema);
  if (!converted) return std::unexpected(std::move(converted.error()));
  // The common case ends here, without a syntax tree being built.
  if (without_gil([&] { return value_passes(document, converted->root, mode, converted->links); })) return {};
  auto composed = without_gil([&] { return compose_all_with_comments(text); });
  if (!composed) return std::unexpected(scan_error_to_python(composed.error()));
  // This walk gives the final verdict: a document that did not pass the quick check is still
  // accepted if its tree shows no violation.
  PyResult<void> passed = raise_violation(composed->roots, *converted, mode);
  // Frees the trees while the lock is released, since they hold no Python objects. It has to
  // follow the walk that reads them; the result kept in passed does not depend on them.
  without_gil([&] { std::vector<YamlNode>().swap(composed->roots); });
  return passed;
}

}  // namespace quendrile::ffi
