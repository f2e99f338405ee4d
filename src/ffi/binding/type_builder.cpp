#include "ffi/binding/type_builder.hpp"

#include <optional>

namespace quendrile::ffi {

PyResult<PyTypeObject*> TypeCell::create() {
  const auto* type = cell_.get_or_init([this]() -> std::optional<PyTypeObject*> {
    PyObject* created = PyType_FromSpec(&spec_);
    if (created == nullptr) return std::nullopt;
    return reinterpret_cast<PyTypeObject*>(created);  // kept for the life of the process
  });
  if (type == nullptr) return python_error();
  return *type;
}

}  // namespace quendrile::ffi
