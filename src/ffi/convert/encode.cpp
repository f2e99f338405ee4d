#include "ffi/convert/encode.hpp"

#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "core/stack_guard.hpp"
#include "ffi/convert/encode_fallbacks.hpp"
#include "ffi/convert/encode_hooks.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/tag.hpp"

namespace quendrile::ffi {

std::unexpected<PendingException> encode_error(std::string message) {
  return std::unexpected(encode_error_to_python(std::move(message)));
}

std::unexpected<PendingException> unserializable_error(std::string message) {
  return std::unexpected(unserializable_error_to_python(std::move(message)));
}

PyResult<std::string> type_name_of(PyObject* obj) {
  PyResult<Ref> name = checked(PyType_GetName(Py_TYPE(obj)));
  if (!name) return std::unexpected(std::move(name.error()));
  PyResult<Ref> text = checked(PyObject_Str(name->get()));
  if (!text) return std::unexpected(std::move(text.error()));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text->get(), &size);
  if (utf8 == nullptr) return python_error();
  return std::string(utf8, static_cast<std::size_t>(size));
}

PyResult<Value> str_to_value(PyObject* obj) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return encode_error(
        "cannot serialize a str containing unpaired surrogates; convert it to valid Unicode (or "
        "recover the original bytes and handle them explicitly) before dumping");
  }
  return Value::string(std::string(utf8, static_cast<std::size_t>(size)));
}

namespace {

constexpr std::string_view kTooDeep = "object is too deeply nested to serialize (possible self-reference)";

PyResult<void> convert_into(PyObject* obj, const EncodeContext& ctx, Value& slot);

PyResult<Value> int_to_value(PyObject* obj) {
  const long long small = PyLong_AsLongLong(obj);
  if (small != -1 || !PyErr_Occurred()) return Value::integer(small);
  if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return python_error();
  PyErr_Clear();
  // str(int(obj)): an int subclass may override __str__.
  Ref exact = Ref::borrow(obj);
  if (!PyLong_CheckExact(obj)) {
    PyResult<Ref> converted = checked(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyLong_Type), obj));
    if (!converted) return std::unexpected(std::move(converted.error()));
    exact = std::move(*converted);
  }
  PyResult<Ref> text = checked(PyObject_Str(exact.get()));
  if (!text) return std::unexpected(std::move(text.error()));
  Py_ssize_t size = 0;
  const char* digits = PyUnicode_AsUTF8AndSize(text->get(), &size);
  if (digits == nullptr) return python_error();
  return Value::big_int(std::string(digits, static_cast<std::size_t>(size)));
}

PyResult<Value> float_to_value(PyObject* obj) {
  const double value = PyFloat_AsDouble(obj);
  if (value == -1.0 && PyErr_Occurred()) return python_error();
  return Value::floating(value);
}

PyResult<Value> bytes_to_value(PyObject* obj) {
  const char* data = PyBytes_AS_STRING(obj);
  const Py_ssize_t size = PyBytes_GET_SIZE(obj);
  // The strict decoder is the validity test; the str it makes is dropped.
  Ref decoded = Ref::steal(PyUnicode_DecodeUTF8(data, size, "strict"));
  if (!decoded) {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return python_error();
    PyErr_Clear();
    return encode_error(
        "cannot serialize bytes that are not valid UTF-8; decode them yourself (e.g. base64) before "
        "dumping");
  }
  return Value::string(std::string(data, static_cast<std::size_t>(size)));
}

// Items of an exact list, read from a snapshot so that Python code run by a
// member's conversion cannot change what is being walked.
PyResult<Value> list_to_value(PyObject* obj, const EncodeContext& child) {
  Ref snapshot = Ref::steal(PyList_GetSlice(obj, 0, PyList_GET_SIZE(obj)));
  if (!snapshot) return python_error();
  Sequence items(static_cast<std::size_t>(PyList_GET_SIZE(snapshot.get())));
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyResult<void> converted = convert_into(PyList_GET_ITEM(snapshot.get(), i), child, items[i]);
    if (!converted) return std::unexpected(std::move(converted.error()));
  }
  return Value::sequence(std::move(items));
}

// The pairs of a dict, read from its own storage (not through methods a
// subclass may override) into a snapshot, then converted key first.
PyResult<Value> dict_to_value(PyObject* obj, const EncodeContext& child) {
  absl::InlinedVector<std::pair<Ref, Ref>, 16> snapshot;
  snapshot.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(obj)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(obj, &position, &key, &value)) snapshot.emplace_back(Ref::borrow(key), Ref::borrow(value));
  Mapping pairs(snapshot.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    PyResult<void> converted = convert_into(snapshot[i].first.get(), child, pairs[i].key);
    if (converted) converted = convert_into(snapshot[i].second.get(), child, pairs[i].value);
    if (!converted) return std::unexpected(std::move(converted.error()));
  }
  return Value::mapping(std::move(pairs));
}

// The stored size of a list, tuple or set (read without calling __len__),
// to size the result.
std::size_t stored_size(PyObject* obj) {
  if (PyList_Check(obj)) return static_cast<std::size_t>(PyList_GET_SIZE(obj));
  if (PyTuple_Check(obj)) return static_cast<std::size_t>(PyTuple_GET_SIZE(obj));
  return static_cast<std::size_t>(PySet_GET_SIZE(obj));
}

// A list subclass, tuple or set, through its iterator.
PyResult<Value> iterable_to_value(PyObject* obj, const EncodeContext& child) {
  Ref iterator = Ref::steal(PyObject_GetIter(obj));
  if (!iterator) return python_error();
  Sequence items;
  items.reserve(stored_size(obj));
  for (;;) {
    PyObject* raw = nullptr;
    const int status = PyIter_NextItem(iterator.get(), &raw);
    if (status < 0) return python_error();
    if (status == 0) break;
    Ref item = Ref::steal(raw);
    PyResult<Value> converted = python_to_value(item.get(), child);
    if (!converted) return std::unexpected(std::move(converted.error()));
    items.push_back(std::move(*converted));
  }
  return Value::sequence(std::move(items));
}

// Steps 17 to 21 of the dispatch: everything that is no built-in type.
PyResult<Value> hooks_to_value(PyObject* obj, const EncodeContext& child) {
  if (is_quendrile_tag(obj)) return tag_object_to_value(obj, child);
  if (child.serializers != nullptr) {
    PyResult<std::optional<Value>> serialized = apply_serializer(obj, child);
    if (!serialized) return std::unexpected(std::move(serialized.error()));
    if (*serialized) return std::move(**serialized);
  }
  PyResult<std::optional<Value>> fallback = fallback_to_value(obj, child);
  if (!fallback) return std::unexpected(std::move(fallback.error()));
  if (*fallback) return std::move(**fallback);
  if (child.default_ != nullptr) return apply_default(obj, child);
  PyResult<std::string> name = type_name_of(obj);
  if (!name) return std::unexpected(std::move(name.error()));
  return unserializable_error("type " + *name + " is not YAML serializable");
}

// Everything but the exact scalar types that convert_into builds in place.
PyResult<Value> convert(PyObject* obj, const EncodeContext& child) {
  PyTypeObject* type = Py_TYPE(obj);
  if (type == &PyList_Type) return list_to_value(obj, child);
  if (type == &PyDict_Type) return dict_to_value(obj, child);
  // Subclasses by their type flags.
  if (PyLong_Check(obj)) return int_to_value(obj);
  if (PyFloat_Check(obj)) return float_to_value(obj);
  if (PyUnicode_Check(obj)) return str_to_value(obj);
  if (PyBytes_Check(obj)) return bytes_to_value(obj);
  if (PyList_Check(obj) || PyTuple_Check(obj)) return iterable_to_value(obj, child);
  if (PyDict_Check(obj)) return dict_to_value(obj, child);
  if (PyAnySet_Check(obj)) return iterable_to_value(obj, child);
  return hooks_to_value(obj, child);
}

// Converts `obj` into `slot` (a Null value). The exact scalar types are
// built in place and need no deeper stack; everything else is converted
// under the stack guard.
PyResult<void> convert_into(PyObject* obj, const EncodeContext& ctx, Value& slot) {
  if (ctx.depth >= kMaxEncodeDepth) return encode_error(std::string(kTooDeep));
  PyTypeObject* type = Py_TYPE(obj);
  if (obj == Py_None) return {};
  if (type == &PyUnicode_Type) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size)) {
      slot.data.emplace<std::string>(utf8, static_cast<std::size_t>(size));
      return {};
    }
    PyErr_Clear();  // str_to_value below gives the error
  } else if (type == &PyLong_Type) {
    const long long small = PyLong_AsLongLong(obj);
    if (small != -1 || !PyErr_Occurred()) {
      slot.data.emplace<std::int64_t>(small);
      return {};
    }
    PyErr_Clear();  // int_to_value below takes the overflow
  } else if (type == &PyFloat_Type) {
    slot.data.emplace<double>(PyFloat_AS_DOUBLE(obj));
    return {};
  } else if (type == &PyBool_Type) {
    slot.data.emplace<bool>(obj == Py_True);
    return {};
  }
  const EncodeContext child = ctx.child();
  PyResult<Value> converted = with_stack_guard([&] { return convert(obj, child); });
  if (!converted) return std::unexpected(std::move(converted.error()));
  slot = std::move(*converted);
  return {};
}

}  // namespace

PyResult<Value> python_to_value(PyObject* obj, const EncodeContext& ctx) {
  Value value;
  PyResult<void> converted = convert_into(obj, ctx, value);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return value;
}

}  // namespace quendrile::ffi
