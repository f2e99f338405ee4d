/*
 * Converts Python objects that the built-in type checks did not take, recognising them by
 * attribute, metaclass, type name or numpy class. fallback_to_value tries the kinds in a fixed
 * order; an empty optional means that one declined and the next may try, while an error ends the
 * search. Enum values, dataclass fields and numpy results go back through python_to_value, whose
 * depth limit also ends cycles running through them. The numpy types are looked up once and shared
 * by later calls.
 */
#include "ffi/convert/encode_fallbacks.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "ffi/binding/once_cell.hpp"

namespace quendrile::ffi {
namespace {

// Python's limit on the digits of an int's decimal text; a decimal past it
// would be expanded into megabytes of digits.
constexpr std::int64_t kMaxDecimalDigits = 4300;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// UTF-8 of a str, or nothing (the error discarded) for anything else.
std::optional<std::string> utf8_or_nothing(PyObject* obj) {
  if (!PyUnicode_Check(obj)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(utf8, static_cast<std::size_t>(size));
}

// Stricter than utf8_or_nothing: a non-str is a TypeError that names `what`, and a str with no
// UTF-8 form keeps the exception Python raised.
PyResult<std::string> required_str(PyObject* obj, const char* what) {
  if (!PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be str, not %.200s", what, Py_TYPE(obj)->tp_name);
    return python_error();
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) return python_error();
  return std::string(utf8, static_cast<std::size_t>(size));
}

PyResult<Ref> call_method(PyObject* obj, const char* name) {
  return checked(PyObject_CallMethod(obj, name, nullptr));
}

// The isoformat text with the options: fraction dropped, "+00:00" added to a
// naive date-time, "+00:00" written as "Z".
std::string apply_datetime_options(std::string_view text, const EncodeContext& ctx) {
  // Both are views, into `text` or a literal, so nothing is copied until the result is put
  // together at the end.
  std::string_view body = text;
  std::string_view suffix;
  if (text.ends_with('Z')) {
    body = text.substr(0, text.size() - 1);
    suffix = "Z";
  } else if (text.size() >= 6) {
    const std::string_view tail = text.substr(text.size() - 6);
    // The whole shape is tested because a plain date also has a sign six characters from its end:
    // 2024-01-05 ends in "-01-05", which fails on the missing colon and stays whole.
    if ((tail[0] == '+' || tail[0] == '-') && is_ascii_digit(tail[1]) && is_ascii_digit(tail[2]) &&
        tail[3] == ':' && is_ascii_digit(tail[4]) && is_ascii_digit(tail[5])) {
      body = text.substr(0, text.size() - 6);
      suffix = tail;
    }
  }
  // The zone is already split off, so cutting at the point keeps it: 10:00:00.25+02:00 becomes
  // 10:00:00+02:00. Without a point, find gives npos and the body stays as it is.
  if (ctx.omit_microseconds) body = body.substr(0, body.find('.'));
  // The 'T' test keeps plain dates and plain times from getting an offset. This runs before the
  // utc_z step so that, with both options set, a naive date-time ends in "Z".
  if (ctx.naive_utc && suffix.empty() && body.find('T') != std::string_view::npos) suffix = "+00:00";
  if (ctx.utc_z && suffix == "+00:00") suffix = "Z";
  std::string result(body);
  result += suffix;
  return result;
}

PyResult<std::string> module_name_of(PyTypeObject* type) {
  PyResult<Ref> module = checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
  if (!module) return std::unexpected(std::move(module.error()));
  return required_str(module->get(), "__module__");
}

// A dataclass instance (not the class itself) as a mapping of its fields.
PyResult<std::optional<Value>> dataclass_to_value(PyObject* obj, const EncodeContext& ctx) {
  Mapping pairs;
  PyResult<bool> found = for_each_dataclass_field(obj, [&](std::string name, PyObject* field) -> PyResult<void> {
    PyResult<Value> converted = python_to_value(field, ctx);
    if (!converted) return std::unexpected(std::move(converted.error()));
    pairs.push_back(ValuePair{Value::string(std::move(name)), std::move(*converted)});
    return {};
  });
  if (!found) return std::unexpected(std::move(found.error()));
  // False means that the object is no dataclass instance. A dataclass without fields gives true
  // and becomes an empty mapping.
  if (!*found) return std::optional<Value>();
  return std::optional<Value>(Value::mapping(std::move(pairs)));
}

// numpy's ndarray and generic types, looked up once per process; both null
// when numpy cannot be imported (never retried).
struct NumpyTypes {
  PyObject* ndarray = nullptr;
  PyObject* generic = nullptr;
};
OnceCell<NumpyTypes> numpy_types_cell;

const NumpyTypes* numpy_types() {
  return numpy_types_cell.get_or_init([]() -> std::optional<NumpyTypes> {
    NumpyTypes types;
    Ref numpy = Ref::steal(PyImport_ImportModule("numpy"));
    Ref ndarray = numpy ? Ref::steal(PyObject_GetAttrString(numpy.get(), "ndarray")) : Ref();
    Ref generic = ndarray ? Ref::steal(PyObject_GetAttrString(numpy.get(), "generic")) : Ref();
    // `generic` is set only if the import and both lookups worked, so the two pointers are either
    // both set or both null. The lambda returns a value in either case, which is what lets a
    // failed import be remembered.
    if (generic) {
      types.ndarray = ndarray.release();  // kept for the life of the process
      types.generic = generic.release();
    } else {
      PyErr_Clear();
    }
    return types;
  });
}

// NaN and infinities become floats, and a number whose fixed-point text has no point becomes an
// integer of any size. The rest become a float if that loses nothing, else a string of the
// fixed-point text.
PyResult<Value> decimal_to_value(PyObject* obj) {
  PyResult<Ref> finite = call_method(obj, "is_finite");
  if (!finite) return std::unexpected(std::move(finite.error()));
  // The result is compared by identity with Py_False below, which is only meaningful for a real
  // bool.
  if (!PyBool_Check(finite->get())) {
    PyErr_Format(PyExc_TypeError, "is_finite() must return bool, not %.200s", Py_TYPE(finite->get())->tp_name);
    return python_error();
  }
  if (finite->get() == Py_False) {
    const double value = PyFloat_AsDouble(obj);
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // a signalling NaN refuses float()
      return Value::floating(std::numeric_limits<double>::quiet_NaN());
    }
    return Value::floating(value);
  }
  // Bound the fixed-point text before making it: digits of the coefficient
  // plus the zeros the exponent adds.
  PyResult<Ref> parts = call_method(obj, "as_tuple");
  if (!parts) return std::unexpected(std::move(parts.error()));
  // as_tuple() gives sign, digits and exponent, so items 1 and 2 are read. If the first read
  // fails, the second is skipped and the one test below reports either failure.
  Ref digits = Ref::steal(PySequence_GetItem(parts->get(), 1));
  Ref exponent_obj = digits ? Ref::steal(PySequence_GetItem(parts->get(), 2)) : Ref();
  if (!exponent_obj) return python_error();
  const Py_ssize_t coefficient_digits = PyObject_Length(digits.get());
  if (coefficient_digits < 0) return python_error();
  // An exponent outside 64 bits sets `overflow` to its sign instead of raising, so it can still be
  // judged as too large or too small.
  int overflow = 0;
  const long long exponent = PyLong_AsLongLongAndOverflow(exponent_obj.get(), &overflow);
  if (exponent == -1 && PyErr_Occurred()) return python_error();
  bool zero = false;
  if (coefficient_digits == 1) {
    Ref first = Ref::steal(PySequence_GetItem(digits.get(), 0));
    if (!first) return python_error();
    const long digit = PyLong_AsLong(first.get());
    if (digit == -1 && PyErr_Occurred()) return python_error();
    zero = digit == 0;
  }
  // Zero with a positive exponent is written "0", whatever the exponent.
  std::int64_t total = 0;
  // Extreme exponents are settled first, so the sums below work on small numbers. 12E+3 counts 2 +
  // 3 = 5 digits (12000); 1.23 has three digits and exponent -2, giving max(1, 1) + 2 = 3; 0.005
  // gives max(-2, 1) + 3 = 4.
  if (overflow > 0 || exponent > kMaxDecimalDigits)
    total = zero ? 1 : kMaxDecimalDigits + 1;
  else if (overflow < 0 || exponent < -kMaxDecimalDigits)
    total = kMaxDecimalDigits + 1;
  else if (exponent >= 0)
    total = zero ? 1 : coefficient_digits + exponent;
  else
    total = std::max<std::int64_t>(coefficient_digits + exponent, 1) - exponent;
  if (total > kMaxDecimalDigits)
    return encode_error("cannot serialize a Decimal whose fixed-point form has more than 4300 digits; "
                        "convert it yourself (e.g. with str) before dumping");

  PyResult<Ref> fixed_obj = checked(PyObject_CallMethod(obj, "__format__", "s", "f"));
  if (!fixed_obj) return std::unexpected(std::move(fixed_obj.error()));
  PyResult<std::string> fixed = required_str(fixed_obj->get(), "__format__() result");
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  // No point means a whole number, whose digits are kept as text and so lose no precision: 12E+3
  // gives 12000.
  if (fixed->find('.') == std::string::npos) return Value::big_int(std::move(*fixed));

  const double value = PyFloat_AsDouble(obj);
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return Value::string(std::move(*fixed));
  }
  // Float only when the float's shortest text reads back as the same decimal.
  char* shortest = PyOS_double_to_string(value, 'r', 0, 0, nullptr);
  if (shortest == nullptr) return python_error();
  Ref shortest_str = Ref::steal(PyUnicode_FromString(shortest));
  // Python's allocator owns this buffer. It is freed before the str is checked, so the failure
  // path releases it too.
  PyMem_Free(shortest);
  if (!shortest_str) return python_error();
  // The text is read back by the object's own type, so two decimals are compared. 1.50 gives the
  // float text 1.5, which is equal, and becomes a float; 0.12345678901234567890 has more digits
  // than a double keeps and stays a string.
  PyResult<Ref> round_trip = checked(PyObject_CallOneArg(reinterpret_cast<PyObject*>(Py_TYPE(obj)), shortest_str.get()));
  if (!round_trip) return std::unexpected(std::move(round_trip.error()));
  PyResult<Ref> equal = checked(PyObject_RichCompare(round_trip->get(), obj, Py_EQ));
  if (!equal) return std::unexpected(std::move(equal.error()));
  const int truth = PyObject_IsTrue(equal->get());
  if (truth < 0) return python_error();
  return truth ? Value::floating(value) : Value::string(std::move(*fixed));
}

PyResult<std::optional<Value>> path_to_value(PyObject* obj) {
  Ref name = Ref::steal(PyUnicode_InternFromString("__fspath__"));
  if (!name) return python_error();
  // This call tells a missing attribute (0) from a lookup that raised (-1), so an exception from a
  // property or __getattr__ is passed on and not taken as a refusal.
  const int has_fspath = PyObject_HasAttrWithError(obj, name.get());
  if (has_fspath < 0) return python_error();
  if (has_fspath == 0) return std::optional<Value>();
  PyResult<Ref> path = checked(PyObject_CallMethodNoArgs(obj, name.get()));
  if (!path) return std::unexpected(std::move(path.error()));
  std::optional<std::string> text = utf8_or_nothing(path->get());
  // __fspath__ may also return bytes; such a path is declined, not decoded.
  if (!text) return std::optional<Value>();
  return std::optional<Value>(Value::string(std::move(*text)));
}

}  // namespace

PyResult<bool> for_each_dataclass_field(PyObject* obj,
                                        absl::FunctionRef<PyResult<void>(std::string, PyObject*)> take) {
  Ref attribute = Ref::steal(PyUnicode_InternFromString("__dataclass_fields__"));
  if (!attribute) return python_error();
  const int has_fields = PyObject_HasAttrWithError(obj, attribute.get());
  if (has_fields < 0) return python_error();
  // The class carries the same attribute as its instances, so types have to be ruled out
  // separately.
  if (has_fields == 0 || PyType_Check(obj)) return false;
  PyResult<Ref> fields = checked(PyObject_GetAttr(obj, attribute.get()));
  if (!fields) return std::unexpected(std::move(fields.error()));
  // Iterating the fields mapping yields its keys, which are the field names; the values are then
  // read from the instance itself.
  Ref iterator = Ref::steal(PyObject_GetIter(fields->get()));
  if (!iterator) return python_error();
  for (;;) {
    PyObject* raw = nullptr;
    const int status = PyIter_NextItem(iterator.get(), &raw);
    if (status < 0) return python_error();
    if (status == 0) return true;
    Ref name = Ref::steal(raw);
    PyResult<std::string> text = required_str(name.get(), "a dataclass field name");
    if (!text) return std::unexpected(std::move(text.error()));
    PyResult<Ref> field = checked(PyObject_GetAttr(obj, name.get()));
    if (!field) return std::unexpected(std::move(field.error()));
    // The reference to the field's value is dropped at the end of each round, so `take` must
    // finish with it or hold its own. An error from `take` stops the walk, and later fields are
    // not read.
    PyResult<void> taken = take(std::move(*text), field->get());
    if (!taken) return std::unexpected(std::move(taken.error()));
  }
}

PyResult<std::optional<Value>> datetime_to_value(PyObject* obj, const EncodeContext& ctx) {
  Ref isoformat = Ref::steal(PyObject_GetAttrString(obj, "isoformat"));
  if (!isoformat) {
    // Whatever the lookup raised counts as having no isoformat. An exception from the call itself,
    // further down, is returned as an error.
    PyErr_Clear();
    return std::optional<Value>();
  }
  // Declining sends the object on through the other fallbacks and, if they decline too, to the
  // default callable in hooks_to_value.
  if (ctx.passthrough_datetime) return std::optional<Value>();
  PyResult<Ref> text_obj = checked(PyObject_CallNoArgs(isoformat.get()));
  if (!text_obj) return std::unexpected(std::move(text_obj.error()));
  std::optional<std::string> text = utf8_or_nothing(text_obj->get());
  if (!text) return std::optional<Value>();
  return std::optional<Value>(Value::string(apply_datetime_options(*text, ctx)));
}

PyResult<bool> is_enum_member(PyObject* obj) {
  // This is the type of the object's type. Only its own name is compared, so a metaclass derived
  // from EnumType under another name does not match.
  PyTypeObject* metaclass = Py_TYPE(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
  PyResult<Ref> name = checked(PyType_GetName(metaclass));
  if (!name) return std::unexpected(std::move(name.error()));
  PyResult<Ref> text = checked(PyObject_Str(name->get()));
  if (!text) return std::unexpected(std::move(text.error()));
  return PyUnicode_CompareWithASCIIString(text->get(), "EnumType") == 0 ||
         PyUnicode_CompareWithASCIIString(text->get(), "EnumMeta") == 0;
}

PyResult<Ref> numpy_to_python(PyObject* obj) {
  const NumpyTypes* types = numpy_types();
  if (types == nullptr) return python_error();
  // An empty Ref means "not numpy" and is no error; callers must test for it before using the
  // object.
  if (types->ndarray == nullptr) return Ref();
  int is_numpy = PyObject_IsInstance(obj, types->ndarray);
  // The scalar test runs only after a clear "no" for arrays. A -1 from either test reaches the
  // check below.
  if (is_numpy == 0) is_numpy = PyObject_IsInstance(obj, types->generic);
  if (is_numpy < 0) return python_error();
  if (is_numpy == 0) return Ref();
  Ref plain = Ref::steal(PyObject_CallMethod(obj, "tolist", nullptr));
  if (plain) return plain;
  // The failure of tolist() is dropped in favour of item(), so if both fail the caller sees the
  // exception from item().
  PyErr_Clear();
  return call_method(obj, "item");
}

PyResult<std::optional<Value>> fallback_to_value(PyObject* obj, const EncodeContext& ctx) {
  PyResult<std::optional<Value>> datetime = datetime_to_value(obj, ctx);
  // Returns on an error as well as on a value; only an empty optional goes on to the next kind.
  if (!datetime || *datetime) return datetime;

  PyResult<std::string> type_name = type_name_of(obj);
  if (!type_name) return std::unexpected(std::move(type_name.error()));

  PyResult<bool> member = is_enum_member(obj);
  if (!member) return std::unexpected(std::move(member.error()));
  // Tested before the dataclass step, so a member that is also a dataclass instance is written as
  // its value. IntEnum members do not get this far, since convert takes them as ints by their type
  // flags.
  if (*member) {
    PyResult<Ref> value = checked(PyObject_GetAttrString(obj, "value"));
    if (!value) return std::unexpected(std::move(value.error()));
    PyResult<Value> converted = python_to_value(value->get(), ctx);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return std::optional<Value>(std::move(*converted));
  }

  if (!ctx.passthrough_dataclass) {
    PyResult<std::optional<Value>> fields = dataclass_to_value(obj, ctx);
    if (!fields || *fields) return fields;
  }

  if (ctx.serialize_numpy) {
    PyResult<Ref> plain = numpy_to_python(obj);
    if (!plain) return std::unexpected(std::move(plain.error()));
    // An array usually gives nested lists here, which python_to_value then walks like any other
    // list, with the same depth limit.
    if (*plain) {
      PyResult<Value> converted = python_to_value(plain->get(), ctx);
      if (!converted) return std::unexpected(std::move(converted.error()));
      return std::optional<Value>(std::move(*converted));
    }
  }

  // The type name is a cheap first filter: __module__ is read only when it matches. A class named
  // UUID from some other module fails the second test and goes on to path_to_value.
  const bool maybe_uuid = *type_name == "UUID";
  const bool maybe_decimal = *type_name == "Decimal";
  if (maybe_uuid || maybe_decimal) {
    PyResult<std::string> module = module_name_of(Py_TYPE(obj));
    if (!module) return std::unexpected(std::move(module.error()));
    if (maybe_uuid && *module == "uuid") {
      PyResult<Ref> text = checked(PyObject_Str(obj));
      if (!text) return std::unexpected(std::move(text.error()));
      PyResult<Value> converted = str_to_value(text->get());
      if (!converted) return std::unexpected(std::move(converted.error()));
      return std::optional<Value>(std::move(*converted));
    }
    if (maybe_decimal && *module == "decimal") {
      PyResult<Value> converted = decimal_to_value(obj);
      if (!converted) return std::unexpected(std::move(converted.error()));
      return std::optional<Value>(std::move(*converted));
    }
  }
  // The last attempt, so an empty result here means that every fallback declined.
  return path_to_value(obj);
}

}  // namespace quendrile::ffi
