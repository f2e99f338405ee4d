#pragma once

#include "ffi/binding/once_cell.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// A class of the module built from a slot list (`PyType_Spec`, its slots
// ending with {0, nullptr}; a base class goes in as a Py_tp_base slot) on
// first use and kept for the life of the process.
class TypeCell {
 public:
  explicit TypeCell(PyType_Spec& spec) : spec_(spec) {}

  // Borrowed type, or the creation's error.
  PyResult<PyTypeObject*> get() {
    if (PyTypeObject* const* type = cell_.get()) return *type;
    return create();
  }

  // The object is of this class or a subclass (false when the class cannot
  // be made).
  bool holds(PyObject* object) {
    PyResult<PyTypeObject*> type = get();
    if (!type) {
      std::move(type.error()).restore();
      PyErr_Clear();
      return false;
    }
    return PyObject_TypeCheck(object, *type);
  }

 private:
  PyResult<PyTypeObject*> create();

  PyType_Spec& spec_;
  OnceCell<PyTypeObject*> cell_;
};

}  // namespace quendrile::ffi
