/*
 * Converts a source record to and from the flat tuple used for pickling. Writing builds the nine
 * items and then moves them into a new tuple; reading checks the type and length, then converts
 * element by element into a local record. Both directions spell out the same order by hand, so a
 * change to one must be made in the other.
 */
#include "ffi/types/annotation_state.hpp"

#include <array>
#include <limits>
#include <utility>
#include <variant>

#include "ffi/binding/text_args.hpp"
#include "ffi/loads/load_options.hpp"

namespace quendrile::ffi {
namespace {

// Sizes the written tuple, the table of fields and the length check alike.
constexpr Py_ssize_t kStateSize = 9;

PyResult<Ref> number(std::uint32_t value) { return checked(PyLong_FromUnsignedLong(value)); }
PyResult<Ref> text(const std::optional<std::string>& value) {
  if (!value) return Ref::borrow(Py_None);
  return make_str(*value);
}

// An int (directly or through __index__) that fits 32 unsigned bits.
PyResult<std::uint32_t> read_u32(PyObject* object) {
  PyResult<std::uint64_t> value = read_unsigned_64(object);
  if (!value) return std::unexpected(std::move(value.error()));
  // 4294967295 is the largest value accepted; 4294967296 raises OverflowError, where the cast
  // below would have turned it into 0.
  if (*value > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "number too large to fit in target type");
    return python_error();
  }
  return static_cast<std::uint32_t>(*value);
}

PyResult<std::optional<std::string>> read_optional_text(PyObject* object) {
  // None means absent, while an empty string is kept as a present text, so both survive a round
  // trip.
  if (object == Py_None) return std::nullopt;
  PyResult<std::string> value = read_str(object);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

}  // namespace

PyResult<Ref> annotation_state_tuple(const AnnotationMetadata& m) {
  std::array<PyResult<Ref>, kStateSize> items = {
      number(m.line),       number(m.column),     text(m.file),
      number(m.end_line),   number(m.end_column), text(m.source_tag),
      text(m.source_target), number(m.offset),     number(m.end_offset)};
  PyResult<Ref> tuple = checked(PyTuple_New(kStateSize));
  if (!tuple) return tuple;
  for (Py_ssize_t i = 0; i < kStateSize; ++i) {
    // Returning midway is fine: the slots not yet filled are null, and the tuple's release skips
    // them.
    if (!items[i]) return std::unexpected(std::move(items[i].error()));
    // PyTuple_SET_ITEM takes over the reference, so the Ref must give it up.
    PyTuple_SET_ITEM(tuple->get(), i, items[i]->release());
  }
  return tuple;
}

PyResult<AnnotationMetadata> read_annotation_state(PyObject* state) {
  // Tuple subclasses pass this check as well.
  if (!PyTuple_Check(state)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'tuple'", Py_TYPE(state)->tp_name);
    return python_error();
  }
  if (PyTuple_GET_SIZE(state) != kStateSize) {
    PyErr_Format(PyExc_TypeError, "expected tuple of length %zd, but got tuple of length %zd", kStateSize,
                 PyTuple_GET_SIZE(state));
    return python_error();
  }
  // A local record, so a failure at a later element leaves nothing half-filled with the caller.
  AnnotationMetadata m;
  // In the tuple's order, so the first bad element is the one reported.
  using Field = std::variant<std::uint32_t*, std::optional<std::string>*>;
  const std::array<Field, kStateSize> fields = {&m.line,     &m.column,     &m.file,
                                                &m.end_line, &m.end_column, &m.source_tag,
                                                &m.source_target, &m.offset, &m.end_offset};
  for (Py_ssize_t i = 0; i < kStateSize; ++i) {
    PyObject* element = PyTuple_GET_ITEM(state, i);
    // The pointer type held in the variant selects the reader: numbers go through read_u32, texts
    // through read_optional_text.
    if (auto* number_field = std::get_if<std::uint32_t*>(&fields[i])) {
      PyResult<std::uint32_t> value = read_u32(element);
      if (!value) return std::unexpected(std::move(value.error()));
      **number_field = *value;
    } else {
      PyResult<std::optional<std::string>> value = read_optional_text(element);
      if (!value) return std::unexpected(std::move(value.error()));
      *std::get<std::optional<std::string>*>(fields[i]) = std::move(*value);
    }
  }
  return m;
}

}  // namespace quendrile::ffi
