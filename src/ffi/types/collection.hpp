#pragma once

// QuendrileMapping and QuendrileSequence: the collection node descriptors a
// represent callback returns. One layout and one constructor; they differ in
// the name of the collection (`pairs` or `items`). The dumping side reads
// their fields through mapping_descriptor() and sequence_descriptor().

#include <optional>
#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/types/descriptor_fields.hpp"

namespace quendrile::ffi {

struct CollectionDescriptor {
  PyObject* collection;  // owned: a list or a tuple (or a subclass), as passed
  std::optional<std::string> tag;
  std::optional<bool> flow;  // absent: the writer chooses
  DescriptorComments comments;
};

// The classes, created on first use and kept for the life of the process.
PyResult<PyTypeObject*> quendrile_mapping_class();
PyResult<PyTypeObject*> quendrile_sequence_class();

// The fields of a QuendrileMapping (QuendrileSequence), or nullptr when
// `object` is not one. The collection is borrowed from the descriptor.
const CollectionDescriptor* mapping_descriptor(PyObject* object);
const CollectionDescriptor* sequence_descriptor(PyObject* object);

// True, False or a numpy boolean scalar (numpy is never imported); any other
// object, an int too, is a TypeError. is_numpy_bool only asks.
PyResult<bool> read_bool(PyObject* object);
PyResult<bool> is_numpy_bool(PyObject* object);

}  // namespace quendrile::ffi
