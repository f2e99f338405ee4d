#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

struct Parameter {
  std::string_view name;
  bool required = false;
};

// How a fast-call function binds its arguments: positional parameters (the
// first `positional_only` of them cannot be given by keyword), then
// keyword-only parameters. Slots follow the same order.
struct ArgumentSpec {
  std::string_view function_name;
  std::span<const Parameter> positional;
  std::size_t positional_only = 0;
  std::span<const Parameter> keyword_only;

  constexpr std::size_t slot_count() const { return positional.size() + keyword_only.size(); }
};

// Fills `slots` (one per parameter, borrowed, nullptr when not given) from a
// fast-call argument vector. A call that does not fit the spec raises the
// TypeError the interpreter would raise for a Python function of that
// signature, before the function's body runs.
PyResult<void> bind_arguments(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames, std::span<PyObject*> slots);

// The same for the tuple-and-dict form of a call (a type's tp_new or
// tp_init): `kwargs` may be null. Slots borrow from `args` and `kwargs`.
PyResult<void> bind_call_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs,
                                   std::span<PyObject*> slots);

// Marks a failed keyword conversion with the note "while processing '{name}'".
void add_argument_note(PendingException& error, std::string_view name);

// The result of converting argument `name`, with the note added on failure.
template <class T>
PyResult<T> noting_argument(PyResult<T> result, std::string_view name) {
  if (!result) add_argument_note(result.error(), name);
  return result;
}

}  // namespace quendrile::ffi
