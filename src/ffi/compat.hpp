/*
 * Lets the rest of the module use one set of C API names across interpreter versions. The version
 * blocks cover raised exceptions, lookups, iteration, imports and integer conversion. The
 * replacements mostly turn borrowed results into new references and use the error indicator to
 * split an ambiguous null into "absent" and "failed".
 */
#pragma once

// The module is written against the newer C API names. On an interpreter whose
// headers lack one of them, this header supplies it from older calls; on newer
// interpreters each block steps aside and the real function is used.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#if PY_VERSION_HEX < 0x030C0000
// 3.12: the raised exception as one object.
inline PyObject* PyErr_GetRaisedException() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Nothing was raised; PendingException::fetch() turns this null into a SystemError.
  if (type == nullptr) return nullptr;
  // The older interpreter may hold a class with a bare value; normalizing makes the value a real
  // exception instance.
  PyErr_NormalizeException(&type, &value, &traceback);
  // The traceback comes back separately and would be lost if not attached to the instance.
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}

inline void PyErr_SetRaisedException(PyObject* exception) {
  if (exception == nullptr) {
    PyErr_Restore(nullptr, nullptr, nullptr);
    return;
  }
  // PyErr_Restore takes over all three references: a new one to the type, the caller's own to the
  // exception, and the new one that PyException_GetTraceback returns (or null).
  PyObject* type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception)));
  PyObject* traceback = PyException_GetTraceback(exception);
  PyErr_Restore(type, exception, traceback);
}
#endif

#if PY_VERSION_HEX < 0x030D0000
// 3.13: lookups that tell "absent" (0) apart from "failed" (-1).
inline int PyDict_GetItemRef(PyObject* dict, PyObject* key, PyObject** result) {
  PyObject* item = PyDict_GetItemWithError(dict, key);
  // The dict lends its item, so the caller gets a reference of its own that survives changes to
  // the dict.
  if (item != nullptr) {
    *result = Py_NewRef(item);
    return 1;
  }
  *result = nullptr;
  return PyErr_Occurred() ? -1 : 0;
}

inline int PyObject_GetOptionalAttr(PyObject* object, PyObject* name, PyObject** result) {
  *result = PyObject_GetAttr(object, name);
  if (*result != nullptr) return 1;
  // Only AttributeError, subclasses included, means absent; any other error stays raised for the
  // caller.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
  PyErr_Clear();
  return 0;
}

inline int PyObject_GetOptionalAttrString(PyObject* object, const char* name, PyObject** result) {
  PyObject* name_object = PyUnicode_FromString(name);
  if (name_object == nullptr) {
    *result = nullptr;
    return -1;
  }
  int found = PyObject_GetOptionalAttr(object, name_object, result);
  Py_DECREF(name_object);
  return found;
}

inline int PyObject_HasAttrWithError(PyObject* object, PyObject* name) {
  PyObject* value = nullptr;
  int found = PyObject_GetOptionalAttr(object, name, &value);
  Py_XDECREF(value);
  return found;
}

inline PyObject* PyList_GetItemRef(PyObject* list, Py_ssize_t index) {
  // A borrowed item here too; an index out of range gives null with IndexError raised.
  PyObject* item = PyList_GetItem(list, index);
  return item == nullptr ? nullptr : Py_NewRef(item);
}

inline int PyLong_AsInt(PyObject* object) { return _PyLong_AsInt(object); }

typedef _PyCFunctionFastWithKeywords PyCFunctionFastWithKeywords;
#endif

#if PY_VERSION_HEX < 0x030E0000
// 3.14: one-step iteration that tells "exhausted" (0) apart from "failed" (-1).
inline int PyIter_NextItem(PyObject* iterator, PyObject** item) {
  // PyIter_Next calls the type's next slot without checking that it exists.
  if (!PyIter_Check(iterator)) {
    *item = nullptr;
    PyErr_Format(PyExc_TypeError, "expected an iterator, got '%s'", Py_TYPE(iterator)->tp_name);
    return -1;
  }
  *item = PyIter_Next(iterator);
  if (*item != nullptr) return 1;
  // Null means both the end and a failure; PyIter_Next clears StopIteration, so an error still set
  // is a real one.
  return PyErr_Occurred() ? -1 : 0;
}

inline PyObject* PyImport_ImportModuleAttrString(const char* module_name, const char* attribute) {
  PyObject* module = PyImport_ImportModule(module_name);
  if (module == nullptr) return nullptr;
  PyObject* value = PyObject_GetAttrString(module, attribute);
  // The attribute has its own reference, so the module's can go even when the lookup failed.
  Py_DECREF(module);
  return value;
}

inline int PyLong_AsUInt64(PyObject* object, std::uint64_t* value) {
  unsigned long long result = PyLong_AsUnsignedLongLong(object);
  // The error value is also the largest valid result: 18446744073709551615 returns 0 and is
  // stored, while a Python -1 raises OverflowError, returns -1 and leaves *value untouched.
  if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return -1;
  *value = result;
  return 0;
}
#endif
