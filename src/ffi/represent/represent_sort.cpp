/*
 * Reduces Python mapping keys to plain C++ sort keys and compares those. The first function reads
 * a key object once and stores a rank with the matching payload; the second compares rank first
 * and then payload, without touching Python again. Conversion errors are cleared on the spot, so
 * no exception is left pending and sorting cannot fail.
 */
#include "ffi/represent/represent_sort.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {
namespace {

// A big int as a float: its decimal text read as a double (infinite past
// the float range), or NaN when the conversion raises.
double big_int_as_double(PyObject* key) {
  // Converting to an exact int first means a subclass's own __str__ is not used for the digits.
  // Str can still raise, for instance past the interpreter's digit limit for ints.
  Ref exact = Ref::steal(PyNumber_Long(key));
  Ref text = exact ? Ref::steal(PyObject_Str(exact.get())) : Ref();
  const char* digits = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (digits == nullptr) {
    PyErr_Clear();
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::strtod(digits, nullptr);  // HUGE_VAL with the sign past the range
}

// IEEE 754 total order as a signed integer order: negative NaN, negative
// infinity, ..., negative zero, positive zero, ..., positive NaN.
std::int64_t total_order_bits(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  // Flipping all bits but the sign reverses the order of the negatives. Negative zero has only the
  // sign bit set and becomes -1, just below positive zero at 0.
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// The decoded string serves only as proof; the caller copies the raw bytes.
bool is_valid_utf8(PyObject* bytes) {
  Ref decoded = Ref::steal(PyUnicode_DecodeUTF8(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes), "strict"));
  if (!decoded) PyErr_Clear();
  return static_cast<bool>(decoded);
}

}  // namespace

PythonSortKey python_sort_key(PyObject* key, std::uint32_t position) {
  PythonSortKey sort_key;
  sort_key.position = position;
  if (key == Py_None) {
    sort_key.rank = PythonSortKey::Rank::Null;
  } else if (PyBool_Check(key) && Py_TYPE(key) == &PyBool_Type) {
    // Must be tested before the int branch, because bool is a subclass of int and True would
    // otherwise sort as the number 1.
    sort_key.rank = PythonSortKey::Rank::Bool;
    sort_key.boolean = key == Py_True;
  } else if (PyLong_Check(key)) {
    sort_key.rank = PythonSortKey::Rank::Number;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(key, &overflow);
    // -1 is also a legitimate value, so only a pending exception marks failure. Such a key stays a
    // Number and sorts as NaN, after positive infinity.
    if (value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      sort_key.is_float = true;
      sort_key.floating = std::numeric_limits<double>::quiet_NaN();
    } else if (overflow != 0) {
      sort_key.is_float = true;
      sort_key.floating = big_int_as_double(key);
    } else {
      sort_key.integer = value;
    }
  } else if (PyFloat_Check(key)) {
    sort_key.rank = PythonSortKey::Rank::Number;
    sort_key.is_float = true;
    sort_key.floating = PyFloat_AS_DOUBLE(key);
  } else if (PyUnicode_Check(key)) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size)) {
      sort_key.rank = PythonSortKey::Rank::Text;
      sort_key.text.assign(utf8, static_cast<std::size_t>(size));
    } else {
      // A str with a lone surrogate has no UTF-8 form, so it keeps the default rank Other and its
      // input position.
      PyErr_Clear();
    }
  } else if (PyBytes_Check(key) && is_valid_utf8(key)) {
    // Valid bytes share the rank of str, so b"a" and "a" compare as equal keys.
    sort_key.rank = PythonSortKey::Rank::Text;
    sort_key.text.assign(PyBytes_AS_STRING(key), static_cast<std::size_t>(PyBytes_GET_SIZE(key)));
  }
  return sort_key;
}

bool python_key_less(const PythonSortKey& a, const PythonSortKey& b) {
  using Rank = PythonSortKey::Rank;
  if (a.rank != b.rank) return a.rank < b.rank;
  switch (a.rank) {
    case Rank::Null:
      return false;
    case Rank::Bool:
      return !a.boolean && b.boolean;
    case Rank::Number:
      // Two ints are compared exactly, without rounding to double, so 2^53 and 2^53 + 1 stay
      // distinct.
      if (!a.is_float && !b.is_float) return a.integer < b.integer;
      return total_order_bits(a.is_float ? a.floating : static_cast<double>(a.integer)) <
             total_order_bits(b.is_float ? b.floating : static_cast<double>(b.integer));
    case Rank::Text:
      return a.text < b.text;  // bytewise, the shorter of two prefixes first
    case Rank::Other:
      return a.position < b.position;
  }
  return false;
}

}  // namespace quendrile::ffi
