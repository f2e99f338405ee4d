#pragma once

#include <array>
#include <span>

#include "ffi/binding/args.hpp"
#include "ffi/binding/panic.hpp"

namespace quendrile::ffi {

// Runs the body of an entry point from Python and turns its result into the
// interpreter's convention (a new reference, or nullptr with an exception
// raised). No C++ exception crosses into the interpreter: memory exhaustion
// becomes MemoryError, anything else is a bug reported as the panic exception.
template <class F>
PyObject* run_entry(F&& body) noexcept {
  try {
    PyResult<Ref> result = std::forward<F>(body)();
    if (result) return result->release();
    std::move(result.error()).restore();
  } catch (...) {
    raise_current_cpp_exception();
  }
  return nullptr;
}

// The same for slots that report success as 0 and failure as -1 (exec steps,
// tp_init, setters); `body` returns PyResult<void>.
template <class F>
int run_status_entry(F&& body) noexcept {
  try {
    PyResult<void> result = std::forward<F>(body)();
    if (result) return 0;
    std::move(result.error()).restore();
  } catch (...) {
    raise_current_cpp_exception();
  }
  return -1;
}

// The same for slots that answer a number (lengths, membership), -1 on
// failure; `body` returns PyResult<T>.
template <class T, class F>
T run_number_entry(F&& body) noexcept {
  try {
    PyResult<T> result = std::forward<F>(body)();
    if (result) return *result;
    std::move(result.error()).restore();
  } catch (...) {
    raise_current_cpp_exception();
  }
  return -1;
}

// The flags of every module function: fast call with keywords, no self.
inline constexpr int kModuleFunctionFlags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC;

// The fast-call entry of a module function: binds the arguments by `Spec`,
// then runs `Body` on the filled slots (borrowed, nullptr when not given).
template <const ArgumentSpec& Spec, PyResult<Ref> (*Body)(std::span<PyObject* const>)>
PyObject* fastcall_entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, Spec.slot_count()> slots{};
    if (PyResult<void> bound = bind_arguments(Spec, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    return Body(slots);
  });
}

// The method definition of a module function. `doc` is its text signature
// followed by "\n--\n\n", so Python shows the signature and no docstring.
template <const ArgumentSpec& Spec, PyResult<Ref> (*Body)(std::span<PyObject* const>)>
constexpr PyMethodDef module_function(const char* name, const char* doc) {
  return PyMethodDef{name,
                     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<Spec, Body>)),
                     kModuleFunctionFlags, doc};
}

}  // namespace quendrile::ffi
