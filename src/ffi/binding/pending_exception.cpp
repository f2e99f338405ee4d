/*
 * Carries a Python error as a value until it is handed back to the interpreter. A deferred error
 * holds only a class cell and a message; the first call that needs the object imports the class,
 * raises the exception and fetches it back. From then on the same object serves attributes, notes
 * and the final restore.
 */
#include "ffi/binding/pending_exception.hpp"

#include "ffi/binding/panic.hpp"

namespace quendrile::ffi {

PyObject* ExceptionClassCell::get() {
  if (PyObject* cls = attribute_.get()) return cls;
  // Takes the lookup error off the interpreter first, because str() must not run with an exception
  // set.
  Ref error = Ref::steal(PyErr_GetRaisedException());
  Ref text = error ? Ref::steal(PyObject_Str(error.get())) : Ref();
  const char* detail = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  // str() or the encoding may have failed too; that second error is dropped and the detail becomes
  // "unknown error". The detail points into the str held by text, which must live until the
  // message is built.
  PyErr_Clear();
  std::string message = std::string("failed to import exception ") + attribute_.module_name() + "." +
                        attribute_.attribute_name() + ": " + (detail ? detail : "unknown error");
  raise_panic(message);
  return nullptr;
}

PendingException PendingException::deferred(ExceptionClassCell& cls, std::string message) {
  PendingException pending;
  pending.cls_ = &cls;
  pending.message_ = std::move(message);
  return pending;
}

PendingException PendingException::created(Ref exception) {
  PendingException pending;
  pending.exception_ = std::move(exception);
  return pending;
}

PendingException PendingException::fetch() {
  Ref exception = Ref::steal(PyErr_GetRaisedException());
  // PendingException::object() relies on never getting null from here.
  if (!exception) {
    PyErr_SetString(PyExc_SystemError, "error return without exception set");
    exception = Ref::steal(PyErr_GetRaisedException());
  }
  return created(std::move(exception));
}

PyObject* PendingException::object() {
  if (exception_) return exception_.get();
  if (PyObject* cls = cls_->get()) {
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(message_.data(), static_cast<Py_ssize_t>(message_.size()),
                                               "replace"));
    if (!text) {
      raise_panic("could not create the message of an exception");
    } else if (!PyExceptionClass_Check(cls)) {
      PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    } else {
      PyErr_SetObject(cls, text.get());
    }
  }
  // Every branch above leaves an exception raised, either the wanted one or the failure that
  // replaces it. Fetching it switches this error from deferred to created, so the class is not
  // looked up again.
  message_ = std::string();
  *this = fetch();
  return exception_.get();
}

void PendingException::restore() && {
  object();
  // The interpreter takes over the reference, so it is released here rather than dropped.
  PyErr_SetRaisedException(exception_.release());
}

void PendingException::set_attribute(const char* name, PyObject* value) {
  if (PyObject_SetAttrString(object(), name, value) < 0) PyErr_Clear();
}

void PendingException::add_note(std::string_view note) {
  PyObject* exception = object();
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
  Ref result = text ? Ref::steal(PyObject_CallMethod(exception, "add_note", "O", text.get())) : Ref();
  if (!result) PyErr_Clear();
}

PyResult<Ref> make_str(std::string_view text) {
  return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace quendrile::ffi
