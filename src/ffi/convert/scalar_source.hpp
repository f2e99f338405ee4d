#pragma once

// The source record of an annotated scalar, as the package's classes keep it
// in `_source`: a read-only sequence of ten fields (line, column, file,
// end_line, end_column, style, source_tag, source_target, offset,
// end_offset) that stores its numbers as plain integers and makes their ints
// only when a field is read. An annotated load makes one per string; a tuple
// of ten ints and strs costs twice the memory and most of the time. The four
// fields that are str or None sit in one tuple, shared by every record with
// the same ones: a record is 48 bytes.

#include <cstdint>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

struct ScalarSourceFields {
  std::uint32_t line = 0;  // 1-based
  std::uint32_t column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  std::uint32_t offset = 0;  // 0-based bytes
  std::uint32_t end_offset = 0;
  // (file, style, source_tag, source_target), each str or None. Borrowed
  // here; the record holds its own reference.
  PyObject* texts = nullptr;
};

PyResult<Ref> new_scalar_source(const ScalarSourceFields& fields);

}  // namespace quendrile::ffi
