#include "ffi/convert/encode.hpp"

#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "core/stack_guard.hpp"
#include "ffi/convert/encode_fallbacks.hpp"
#include "ffi/convert/encode_hooks.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/tags/tag.hpp"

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

// Texts up to this size fit in a std::string without a heap block: copying
// them is cheaper than holding their str.
constexpr std::size_t kShortText = 15;

// A str's text into `slot`: borrowed from the str (which `loan` then holds)
// when there is a loan and the text would need a heap block, else copied.
// The UTF-8 form is made here, under the lock, never while writing.
bool convert_exact_str(PyObject* obj, Value& slot, WriteLoan* loan) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) return false;
  const std::string_view text(utf8, static_cast<std::size_t>(size));
  if (loan != nullptr) loan->text_bytes += text.size();
  if (loan != nullptr && text.size() > kShortText) {
    loan->strings.push_back(Ref::borrow(obj));
    slot.data.emplace<BorrowedString>(text);
  } else {
    slot.data.emplace<std::string>(text);
  }
  return true;
}

// An exact scalar (None, str, int within 64 bits, float, bool) converted in
// place. Converting one runs no Python code and cannot fail; anything else
// (a str with a lone surrogate and a big int included) returns false and is
// left to the general path.
bool convert_scalar_in_place(PyObject* obj, Value& slot, WriteLoan* loan) {
  PyTypeObject* type = Py_TYPE(obj);
  if (obj == Py_None) return true;
  if (type == &PyUnicode_Type) {
    if (convert_exact_str(obj, slot, loan)) return true;
    PyErr_Clear();  // str_to_value gives the error
  } else if (type == &PyLong_Type) {
    const long long small = PyLong_AsLongLong(obj);
    if (small != -1 || !PyErr_Occurred()) {
      slot.data.emplace<std::int64_t>(small);
      return true;
    }
    PyErr_Clear();  // int_to_value takes the overflow
  } else if (type == &PyFloat_Type) {
    slot.data.emplace<double>(PyFloat_AS_DOUBLE(obj));
    return true;
  } else if (type == &PyBool_Type) {
    slot.data.emplace<bool>(obj == Py_True);
    return true;
  }
  return false;
}

bool convert_plain_scalar(PyObject* obj, Value& slot, WriteLoan* loan) {
  if (!convert_scalar_in_place(obj, slot, loan)) return false;
  if (loan != nullptr) ++loan->scalars;
  return true;
}

// The members of an exact list or dict, taken as they stand when the
// conversion starts. Plain scalars are converted at once while the container
// is read: no Python code runs meanwhile, so they are what a snapshot would
// hold. Every other member is held by reference and converted afterwards, in
// order, since its conversion may run Python code that changes the
// container. Errors keep their order: a member that would fail is held too.
class MemberSnapshot {
 public:
  explicit MemberSnapshot(const EncodeContext& child) : child_(child), eager_(child.depth < kMaxEncodeDepth) {}

  void take(PyObject* member, Value& slot) {
    if (!eager_ || !convert_plain_scalar(member, slot, child_.loan)) held_.emplace_back(Ref::borrow(member), &slot);
  }

  PyResult<void> convert_held() {
    for (auto& [member, slot] : held_) {
      PyResult<void> converted = convert_into(member.get(), child_, *slot);
      if (!converted) return converted;
    }
    return {};
  }

 private:
  const EncodeContext& child_;
  bool eager_;
  absl::InlinedVector<std::pair<Ref, Value*>, 8> held_;
};

PyResult<Value> list_to_value(PyObject* obj, const EncodeContext& child) {
  Sequence items(static_cast<std::size_t>(PyList_GET_SIZE(obj)));
  MemberSnapshot members(child);
  for (std::size_t i = 0; i < items.size(); ++i)
    members.take(PyList_GET_ITEM(obj, static_cast<Py_ssize_t>(i)), items[i]);
  PyResult<void> converted = members.convert_held();
  if (!converted) return std::unexpected(std::move(converted.error()));
  return Value::sequence(std::move(items));
}

// The pairs are read from the dict's own storage, not through methods that
// a subclass may override; each key is converted before its value.
PyResult<Value> dict_to_value(PyObject* obj, const EncodeContext& child) {
  Mapping pairs(static_cast<std::size_t>(PyDict_GET_SIZE(obj)));
  MemberSnapshot members(child);
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  for (ValuePair& pair : pairs) {
    if (!PyDict_Next(obj, &position, &key, &value)) break;
    members.take(key, pair.key);
    members.take(value, pair.value);
  }
  PyResult<void> converted = members.convert_held();
  if (!converted) return std::unexpected(std::move(converted.error()));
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

// Converts `obj` into `slot` (a Null value). Plain scalars are built in
// place and need no deeper stack; everything else is converted under the
// stack guard.
PyResult<void> convert_into(PyObject* obj, const EncodeContext& ctx, Value& slot) {
  if (ctx.depth >= kMaxEncodeDepth) return encode_error(std::string(kTooDeep));
  if (convert_plain_scalar(obj, slot, ctx.loan)) return {};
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
