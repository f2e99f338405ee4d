/*
 * Sends warnings to the Python logger named "quendrile", dropping any failure on the way so that
 * logging never disturbs the caller's own error state.
 */
#include "ffi/warnings.hpp"

#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

void log_warning(std::string_view message) noexcept {
  // Whatever was raised before stays raised around the logging call.
  PyObject* raised = PyErr_GetRaisedException();
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  Ref logger = logging ? Ref::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", "quendrile")) : Ref();
  // Invalid UTF-8 becomes U+FFFD, so a malformed message is still logged.
  Ref text = logger ? Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                                      "replace"))
                    : Ref();
  Ref result = text ? Ref::steal(PyObject_CallMethod(logger.get(), "warning", "O", text.get())) : Ref();
  // An empty Ref from any step above skips the later ones and ends here.
  if (!result) PyErr_Clear();
  PyErr_SetRaisedException(raised);
}

void log_warnings(std::span<const std::string> messages) noexcept {
  for (const std::string& message : messages) log_warning(message);
}

}  // namespace quendrile::ffi
