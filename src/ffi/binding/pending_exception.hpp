#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "ffi/binding/lazy_class.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

// One exception class of the package, fetched from its module on first use.
// A failed fetch is an internal failure of the call: it raises the panic
// exception "failed to import exception {module}.{class}: {error}".
class ExceptionClassCell {
 public:
  ExceptionClassCell(const char* module_name, const char* class_name)
      : attribute_(module_name, class_name) {}

  // Borrowed class, or nullptr with the panic exception raised.
  PyObject* get();

 private:
  LazyAttribute attribute_;
};

// An exception on its way to the interpreter. Deferred: a class cell and a
// message, so that an error that is caught and dropped inside the module never
// imports the exception module. Created: the exception object itself.
// Operations that can fail towards Python give one as their error.
class PendingException {
 public:
  static PendingException deferred(ExceptionClassCell& cls, std::string message);
  // Takes over an exception object.
  static PendingException created(Ref exception);
  // Takes the exception the interpreter currently holds as raised. A call
  // that reported failure without raising gives a SystemError.
  static PendingException fetch();

  PendingException(PendingException&&) noexcept = default;
  PendingException& operator=(PendingException&&) noexcept = default;

  bool is_deferred() const { return !exception_; }
  // The exception object, created first if still deferred. When the class
  // cannot be fetched or instantiated, the exception raised by that failure
  // takes its place.
  PyObject* object();
  // Raises it: hands it to the interpreter as the current exception.
  void restore() &&;

  // Sets an attribute; a failing assignment is ignored.
  void set_attribute(const char* name, PyObject* value);
  // Adds a note through the exception's add_note; a failure is ignored.
  void add_note(std::string_view note);

 private:
  PendingException() = default;
  ExceptionClassCell* cls_ = nullptr;
  std::string message_;
  Ref exception_;
};

// The result of every operation that can fail towards Python.
template <class T>
using PyResult = std::expected<T, PendingException>;

// The error of a C API call that has just failed.
inline std::unexpected<PendingException> python_error() {
  return std::unexpected(PendingException::fetch());
}

// Wraps a new reference returned by a C API call; null means it failed.
inline PyResult<Ref> checked(PyObject* new_reference) {
  if (new_reference == nullptr) return python_error();
  return Ref::steal(new_reference);
}

// A str from UTF-8 text that carries its length (it may hold U+0000).
PyResult<Ref> make_str(std::string_view text);

}  // namespace quendrile::ffi
