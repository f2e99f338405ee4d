/*
 * Implements a Python sequence type whose instances hold a plain C struct and build each item when
 * it is asked for. A new record copies the caller's struct and takes its own reference to the
 * texts tuple, which deallocation gives back. Reading by index, iterating and printing all go
 * through the same item slot, so that switch alone fixes the order of the fields.
 */
#include "ffi/convert/scalar_source.hpp"

#include <array>

#include "ffi/binding/type_builder.hpp"

namespace quendrile::ffi {
namespace {

// Numbers fit 33 bits; a long long takes the interpreter's small-int path.
constexpr Py_ssize_t kFieldCount = 10;

struct ScalarSourceObject {
  PyObject_HEAD
  ScalarSourceFields fields;
};

ScalarSourceObject& source_of(PyObject* self) { return *reinterpret_cast<ScalarSourceObject*>(self); }

PyObject* number(std::uint32_t value) { return PyLong_FromLongLong(static_cast<long long>(value)); }

PyObject* text(const ScalarSourceFields& f, Py_ssize_t index) { return Py_NewRef(PyTuple_GET_ITEM(f.texts, index)); }

Py_ssize_t source_length(PyObject*) { return kFieldCount; }

// Python adds the length to a negative index before calling this slot, so record[-1] arrives as 9
// and gives end_offset. The IndexError for 10 is also what ends iteration, since the type has no
// iterator of its own; source_repr relies on it.
PyObject* source_item(PyObject* self, Py_ssize_t index) {
  const ScalarSourceFields& f = source_of(self).fields;
  switch (index) {
    case 0: return number(f.line);
    case 1: return number(f.column);
    case 2: return text(f, 0);
    case 3: return number(f.end_line);
    case 4: return number(f.end_column);
    case 5: return text(f, 1);
    case 6: return text(f, 2);
    case 7: return text(f, 3);
    case 8: return number(f.offset);
    case 9: return number(f.end_offset);
    default:
      PyErr_SetString(PyExc_IndexError, "source record index out of range");
      return nullptr;
  }
}

// Shown as the tuple of its fields.
PyObject* source_repr(PyObject* self) {
  Ref fields = Ref::steal(PySequence_Tuple(self));
  return fields ? PyObject_Repr(fields.get()) : nullptr;
}

void source_dealloc(PyObject* self) {
  // The type is read first because tp_free ends the object's memory. An instance of a heap type
  // owns a reference to its type, released last.
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(source_of(self).fields.texts);
  type->tp_free(self);
  Py_DECREF(type);
}

std::array<PyType_Slot, 5> source_slots = {{
    {Py_sq_length, reinterpret_cast<void*>(source_length)},
    {Py_sq_item, reinterpret_cast<void*>(source_item)},
    {Py_tp_repr, reinterpret_cast<void*>(source_repr)},
    {Py_tp_dealloc, reinterpret_cast<void*>(source_dealloc)},
    {0, nullptr},
}};

// Holds only a tuple of strs and None, so it takes no part in garbage collection; no
// constructor: only annotated loads make records.
PyType_Spec source_spec = {"quendrile.ScalarSource", sizeof(ScalarSourceObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                           source_slots.data()};
TypeCell source_type(source_spec);

static_assert(sizeof(ScalarSourceObject) == 48, "a record is made per annotated scalar");

}  // namespace

PyResult<Ref> new_scalar_source(const ScalarSourceFields& fields) {
  PyResult<PyTypeObject*> type = source_type.get();
  if (!type) return std::unexpected(std::move(type.error()));
  PyObject* made = (*type)->tp_alloc(*type, 0);
  if (made == nullptr) return python_error();
  source_of(made).fields = fields;
  // The struct brought only a borrowed pointer. `texts` must be a real tuple of four here, as
  // neither this nor source_item checks it.
  Py_INCREF(fields.texts);
  return Ref::steal(made);
}

}  // namespace quendrile::ffi
