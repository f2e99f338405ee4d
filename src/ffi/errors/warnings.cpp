#include "ffi/errors/warnings.hpp"

#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

void log_warning(std::string_view message) noexcept {
  // Whatever was raised before stays raised around the logging call.
  PyObject* raised = PyErr_GetRaisedException();
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  Ref logger = logging ? Ref::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", "quendrile")) : Ref();
  Ref text = logger ? Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                                      "replace"))
                    : Ref();
  Ref result = text ? Ref::steal(PyObject_CallMethod(logger.get(), "warning", "O", text.get())) : Ref();
  if (!result) PyErr_Clear();
  PyErr_SetRaisedException(raised);
}

namespace {

// False when logging.getLogger("quendrile") would drop a warning anyway (its
// effective level is above WARNING, or logging is disabled); true when that
// cannot be told, so the warnings are tried one by one.
bool logger_takes_warnings() noexcept {
  PyObject* raised = PyErr_GetRaisedException();
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  Ref logger = logging ? Ref::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", "quendrile")) : Ref();
  Ref level = logger ? Ref::steal(PyObject_GetAttrString(logging.get(), "WARNING")) : Ref();
  Ref enabled = level ? Ref::steal(PyObject_CallMethod(logger.get(), "isEnabledFor", "O", level.get())) : Ref();
  int answer = enabled ? PyObject_IsTrue(enabled.get()) : -1;
  if (answer < 0) PyErr_Clear();
  PyErr_SetRaisedException(raised);
  return answer != 0;
}

}  // namespace

void log_warnings(std::span<const std::string> messages) noexcept {
  // A million warnings nobody listens to would still cost a million calls.
  if (messages.empty() || !logger_takes_warnings()) return;
  for (const std::string& message : messages) log_warning(message);
}

}  // namespace quendrile::ffi
