/*
 * Turns C++ failures into raised Python exceptions: a rethrow picks the kind, and all but memory
 * exhaustion ends in one lazily created class.
 */
#include "ffi/binding/panic.hpp"

#include <exception>
#include <new>
#include <optional>

#include "ffi/binding/once_cell.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

PyObject* panic_exception_class() {
  static OnceCell<PyObject*> cell;
  const auto* cls = cell.get_or_init([]() -> std::optional<PyObject*> {
    PyObject* created = PyErr_NewExceptionWithDoc(
        "pyo3_runtime.PanicException",
        "The exception raised when the extension meets an internal failure.",
        PyExc_BaseException, nullptr);
    if (created == nullptr) return std::nullopt;
    return created;
  });
  return cls ? *cls : nullptr;
}

void raise_panic(std::string_view message) {
  PyObject* cls = panic_exception_class();
  if (cls == nullptr) return;  // the failure to create the class is raised instead
  // Bytes that are not UTF-8 become U+FFFD, so a garbled what() text still gets its panic raised.
  // If the str cannot be made, that error stays raised instead.
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                             "replace"));
  if (!text) return;
  PyErr_SetObject(cls, text.get());
}

void raise_current_cpp_exception() noexcept {
  try {
    // Rethrows the exception in flight so the handlers below can select by type; with none in
    // flight this would end in std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    raise_panic(error.what());
  } catch (...) {
    raise_panic("unknown C++ exception");
  }
}

}  // namespace quendrile::ffi
