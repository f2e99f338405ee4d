/*
 * Answers two questions about a text, the YAML version it declares and the schema it refers to,
 * through two Python functions of one shape. The argument is extracted as a string, a scan returns
 * an optional, and the result becomes a str or None. A failed extraction goes back as its Python
 * error.
 */
#include "ffi/loads/prescan_functions.hpp"

#include <string>

#include "ffi/binding/entry.hpp"
#include "ffi/loads/input_text.hpp"
#include "ffi/loads/yaml_directive.hpp"
#include "ffi/signatures.hpp"
#include "schema/schema_ref.hpp"

namespace quendrile::ffi {
namespace {

PyResult<Ref> yaml_version_impl(std::span<PyObject* const> slots) {
  PyResult<std::string> text = extract_input_text(slots[0]);
  if (!text) return std::unexpected(std::move(text.error()));
  const auto version = scan_yaml_directive(*text);
  if (!version) return Ref::borrow(Py_None);
  // The parts are printed from numbers, so leading zeros vanish: "%YAML 1.02" gives "1.2".
  return make_str(std::to_string(version->major) + "." + std::to_string(version->minor));
}

PyResult<Ref> schema_ref_impl(std::span<PyObject* const> slots) {
  PyResult<std::string> text = extract_input_text(slots[0]);
  if (!text) return std::unexpected(std::move(text.error()));
  const auto reference = find_schema_ref(*text);
  if (!reference) return Ref::borrow(Py_None);
  return make_str(*reference);
}

}  // namespace

PyMethodDef yaml_version_function =
    module_function<kYamlVersionArguments, yaml_version_impl>("yaml_version", kYamlVersionSignature);
PyMethodDef schema_ref_function =
    module_function<kSchemaRefArguments, schema_ref_impl>("schema_ref", kSchemaRefSignature);

}  // namespace quendrile::ffi
