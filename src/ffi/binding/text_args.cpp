/*
 * Checks that an argument is a str and copies its UTF-8 text out.
 */
#include "ffi/binding/text_args.hpp"

namespace quendrile::ffi {

PyResult<std::string> read_str(PyObject* object) {
  // Handled apart because the general message would name the type, 'NoneType'.
  if (object == Py_None) {
    PyErr_SetString(PyExc_TypeError, "'None' is not an instance of 'str'");
    return python_error();
  }
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'str'", Py_TYPE(object)->tp_name);
    return python_error();
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) return python_error();
  // The buffer belongs to the str object, so it is copied, by length to keep any U+0000.
  return std::string(utf8, static_cast<std::size_t>(size));
}

}  // namespace quendrile::ffi
