/*
 * Resolves a module attribute through a OnceCell, so one thread at a time runs the import and
 * later calls return the stored pointer.
 */
#include "ffi/binding/lazy_class.hpp"

#include <optional>

namespace quendrile::ffi {

PyObject* LazyAttribute::get() {
  const auto* value = cell_.get_or_init([this]() -> std::optional<PyObject*> {
    PyObject* found = PyImport_ImportModuleAttrString(module_name_, attribute_name_);
    if (found == nullptr) return std::nullopt;
    if (require_type_ && !PyType_Check(found)) {
      PyErr_Format(PyExc_TypeError, "%s.%s is not a class", module_name_, attribute_name_);
      // The cell keeps nothing on this path, so the new reference is dropped here.
      Py_DECREF(found);
      return std::nullopt;
    }
    return found;  // kept for the life of the process
  });
  return value ? *value : nullptr;
}

}  // namespace quendrile::ffi
